// Flags that describe or script the simulated board (the board fields,
// --board, --fail, the selection dialog's answers): marked where they are
// added, and refused on another board library when given.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace acqhost {

// Marks option as one that needs the simulated board; returns it.
CLI::Option *SimulatedBoardOnly(CLI::Option *option);

// The marked flags given on the command line, in the order they were added.
std::vector<std::string> GivenSimulatedBoardFlags();

}  // namespace acqhost
