// acqhost select: the board-selection dialog (control code 21), answered on
// the simulated board by the command's flags, elsewhere by the board
// library's own dialog.
#pragma once

#include <stdint.h>

#include "platform/frame_grabber_library.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct SelectOptions {
    uint32_t family = kFgFamily32;
    uint32_t number = 0;
    bool cancel = false;
    bool missing = false;
};

void AddSelectFlags(CLI::App *command, SelectOptions *options);
int RunSelect(const GlobalOptions &global, const SelectOptions &options);

}  // namespace acqhost
