// acqhost check: a conformance run on whatever board the plug-in drives, a
// PASS, WARN or FAIL line per step and a summary; 0 only when none failed.
#pragma once

#include "tools/acqhost/commands/command.h"

namespace acqhost {

// check's own exit code: a step did not finish within --timeout seconds (the
// board is stuck in a call that cannot be left; the process ends).
enum : int { kExitCheckStuck = 3 };

struct CheckOptions {
    bool json = false;
    bool external = false;  // also snap under the external trigger
    double timeout = 10;    // seconds one step may take
};

void AddCheckFlags(CLI::App *command, CheckOptions *options);
int RunCheck(const GlobalOptions &global, const CheckOptions &options);

}  // namespace acqhost
