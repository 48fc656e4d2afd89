// Which board library the loaded plug-in really calls, and whether it is the
// simulated board that acqhost installs boards into and injects faults into.
#pragma once

#include <string>
#include <vector>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct BoardLibrary {
    // The file of the module that resolves the plug-in's FgOpenBoard ("" when
    // it cannot be told).
    std::string path;
    // That module, as the system's loader knows it (not a reference of ours).
    void *module = nullptr;
    // The module is the simulated board acqhost itself drives: its boards,
    // faults and error count reach what the plug-in sees.
    bool simulated = false;
    // The module exports the simulated board's control API (simboard_*),
    // possibly as a copy acqhost does not drive.
    bool simulatorControl = false;
};

// Looks up the board library of a loaded plug-in module. False with a
// sentence when the plug-in resolves no FgOpenBoard that can be traced to a
// module.
bool FindBoardLibrary(void *plugin, BoardLibrary *library, std::string *error);

// Loads the plug-in at path, looks up its board library and unloads it
// again. False with a sentence when the module cannot be loaded or looked at.
bool ProbeBoardLibrary(const std::string &pluginPath, BoardLibrary *library, std::string *error);

// A function of the board library by its export name (on Windows also the
// stdcall-decorated name with the given argument bytes); null when missing.
void *BoardLibraryFunction(const BoardLibrary &library, const char *name, int argumentBytes);

// Before a command: finds the plug-in's board library and records it in
// *global. On another library than the simulated board, the flags that
// describe or script the simulated board (given, by name) are refused with a
// sentence: the answer is kExitUsage; otherwise kExitOk. A plug-in that does
// not load is left for the command to report.
int ChooseBoardLibrary(GlobalOptions *global, const std::vector<std::string> &simulatorFlags);

}  // namespace acqhost
