// What a command line got wrong, said where CLI11's own words would leave
// a new user guessing: a misspelt command or flag with the nearest name
// ("snpa is not a command; did you mean snap?"), and a command's flag given
// before the command ("--eight-bit belongs after the command: snap
// --eight-bit").
#pragma once

#include <stddef.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace acqhost {

// The edits (a character inserted, removed, replaced, or two neighbours
// swapped) that make a into b.
size_t EditDistance(const std::string &a, const std::string &b);

// The name of names nearest to word, when it is near enough to be what was
// meant (one edit in a word of up to four characters, two in a longer
// one); empty when none is.
std::string NearestName(const std::string &word, const std::vector<std::string> &names);

// The sentence for a command line app refused (after its parse threw);
// empty when there is nothing better to say than CLI11's message.
std::string ExplainRefusedCommandLine(CLI::App &app, int argc, const char *const *argv);

}  // namespace acqhost
