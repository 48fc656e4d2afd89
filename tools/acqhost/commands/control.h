// acqhost control: one control code (by name or number) sent, its answer
// printed with its meaning; without a code, every named code asked for its
// current value.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct ControlOptions {
    std::string code;  // a name (width, height, ...) or a number; empty: every code listed
    int32_t value = 0;
    bool query = false;
    bool json = false;
};

void AddControlFlags(CLI::App *command, ControlOptions *options);
int RunControl(const GlobalOptions &global, const ControlOptions &options);

}  // namespace acqhost
