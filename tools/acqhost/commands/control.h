// acqhost control: one control code (by name or number) sent, its answer
// printed with its meaning.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct ControlOptions {
    std::string code;  // a name (width, height, ...) or a number
    int32_t value = 0;
    bool query = false;
};

void AddControlFlags(CLI::App *command, ControlOptions *options);
int RunControl(const GlobalOptions &global, const ControlOptions &options);

}  // namespace acqhost
