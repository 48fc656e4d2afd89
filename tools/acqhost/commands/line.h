// acqhost line: a snap, then one run of one line as AcqGetLine hands it
// over, printed.
#pragma once

#include <stdint.h>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct LineOptions {
    uint32_t line = 0;
    int32_t start = 0;
    int32_t count = 16;
    bool decimal = false;
    bool eightBit = false;
    bool json = false;
};

void AddLineFlags(CLI::App *command, LineOptions *options);
int RunLine(const GlobalOptions &global, const LineOptions &options);

}  // namespace acqhost
