// acqhost integrate: frames integrated through AcqAdd with a progress
// display and the result written, with a warning of saturated pixels; a
// cancel (Ctrl-C or --cancel-after) writes nothing.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct IntegrateOptions {
    std::string output;  // empty: integrated and the format's extension
    FormatFlags file;
    int32_t frames = 16;
    int32_t divisor = 0;  // 0: the number of frames (the mean)
    int32_t cancelAfter = 0;
    bool eightBit = false;
};

void AddIntegrateFlags(CLI::App *command, IntegrateOptions *options);
int RunIntegrate(const GlobalOptions &global, const IntegrateOptions &options);

}  // namespace acqhost
