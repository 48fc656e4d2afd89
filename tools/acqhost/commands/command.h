// What every acqhost command shares: the exit codes, the global flags as
// the command sees them, and the shape of a command on the command line
// (its name, the flags it adds, its run), which main.cpp's table lists.
// Every command returns the process exit code: 0 done, 1 failed, 2 bad
// input, 130 cancelled.
#pragma once

#include <stdint.h>

#include <any>
#include <string>
#include <vector>

#include "tools/acqhost/session/board_setup.h"

namespace CLI {
class App;
}

namespace acqhost {

enum : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitCancelled = 130 };

struct GlobalOptions {
    std::string plugin;  // empty: beside the executable
    BoardFlags board;
    std::vector<std::string> faults;
    uint32_t trace = 0;  // the sources --trace shows (kTrace* of trace_stream.h); 0: none
    // Set before a command runs (ChooseBoardLibrary): the board library the
    // plug-in calls, and whether it is the simulated board acqhost drives.
    // When it is not, the commands use the plug-in's exports alone.
    std::string boardLibrary;
    bool simulatedBoard = true;
    // --record-frames: the recorder keeps a copy of every frame.
    bool recordFrames = false;
    // --select FAMILY:NUMBER: the board the selection dialog (control code
    // 21) opens right after the open, on the simulated board.
    bool select = false;
    uint32_t selectFamily = 0;
    uint32_t selectNumber = 0;
};

// One command: addFlags describes its subcommand and adds its flags, bound
// to the command's options held in *options; run reads them once parsed.
struct Command {
    const char *name;
    void (*addFlags)(CLI::App *command, std::any *options);
    int (*run)(const GlobalOptions &global, const std::any &options);
};

// The row of a command whose options are an Options, its flags added by
// AddFlags and its run Run.
template <typename Options, void (*AddFlags)(CLI::App *, Options *),
          int (*Run)(const GlobalOptions &, const Options &)>
constexpr Command CommandOf(const char *name) {
    return Command{
        name,
        [](CLI::App *command, std::any *options) {
            AddFlags(command, &options->emplace<Options>());
        },
        [](const GlobalOptions &global, const std::any &options) {
            return Run(global, std::any_cast<const Options &>(options));
        },
    };
}

}  // namespace acqhost
