// The field kit's commands: list (the boards), control (one control code by
// name or number) and check (a conformance run on whatever board the plug-in
// drives), registered on acqhost's command line.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/commands/command.h"

namespace CLI {
class App;
}

namespace acqhost {

// check's own exit code: a step did not finish within --timeout seconds (the
// board is stuck in a call that cannot be left; the process ends).
enum : int { kExitCheckStuck = 3 };

struct ListOptions {
    bool json = false;
};

struct ControlOptions {
    std::string code;  // a name (width, height, ...) or a number
    int32_t value = 0;
    bool query = false;
};

struct CheckOptions {
    bool json = false;
    bool external = false;  // also snap under the external trigger
    double timeout = 10;    // seconds one step may take
};

struct FieldCommands {
    CLI::App *list = nullptr;
    CLI::App *control = nullptr;
    CLI::App *check = nullptr;
    ListOptions listOptions;
    ControlOptions controlOptions;
    CheckOptions checkOptions;
};

// The name acqhost control gives a control code ("width", "eight-bit", ...);
// null for a code without a name.
const char *ControlCodeName(uint32_t code);

// Adds list, control and check to the command line.
void AddFieldCommands(CLI::App &app, FieldCommands *commands);
// Runs the one that was parsed; -1 when none was.
int RunFieldCommand(const GlobalOptions &global, const FieldCommands &commands);

// Prints every installed board (simulated) or what the exports tell of the
// board the plug-in opens.
int RunList(const GlobalOptions &global, const ListOptions &options);
// Sends one control code and prints its answer with its meaning.
int RunControl(const GlobalOptions &global, const ControlOptions &options);
// The conformance run: a line per step, a summary; 0 only when none failed.
int RunCheck(const GlobalOptions &global, const CheckOptions &options);

}  // namespace acqhost
