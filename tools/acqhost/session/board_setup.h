// What acqhost installs before it loads the plug-in: the simulated boards
// (from flags or a board file) and the faults to inject.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "simulator/board/simboard_control.h"

namespace acqhost {

// One --fail FUNCTION[:NTH[:STATUS]]: the NTH call from the command's start
// (0, the default: every call) fails with STATUS (decimal or 0x hex;
// default: the simulated "bad argument" status, or -1 for HostCreateImage).
struct Fault {
    std::string function;
    uint32_t nth = 0;
    uint32_t status = 0;
};
// Parses one --fail value; false with a sentence that says what is wrong.
bool ParseFault(const std::string &text, Fault *fault, std::string *error);

// Board flags; a flag that was not given leaves the board file's (or the
// default board's) value.
struct BoardFlags {
    std::string file;
    std::vector<std::pair<std::string, uint32_t>> numbers;  // field name, value, in order given
    std::string pattern;
    std::string externalTrigger;
    bool v96 = false;
    bool noStamp = false;
};

// The boards to install: the board file's (or the default board), with the
// flags applied to the first.
bool BuildBoards(const BoardFlags &flags, std::vector<SimBoardDescription> *boards,
                 std::string *error);

// The boards the selection dialog can pick family:number from: when none
// of boards is that board, a copy of the first under that family and
// number is added (the board picked is as the flags describe it).
void AddPickedBoard(uint32_t family, uint32_t number, std::vector<SimBoardDescription> *boards);

// Installs the boards afresh (forgetting all earlier stand-in state); false
// with a sentence when the library's table cannot take them all.
bool InstallBoards(const std::vector<SimBoardDescription> &boards, std::string *error);
// Arms the faults in the shared fault seam, counted from now on.
void InjectFaults(const std::vector<Fault> &faults);

}  // namespace acqhost
