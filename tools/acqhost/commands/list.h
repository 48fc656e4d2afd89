// acqhost list: every installed board (simulated) or what the exports tell
// of the board the plug-in opens.
#pragma once

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct ListOptions {
    bool json = false;
};

void AddListFlags(CLI::App *command, ListOptions *options);
int RunList(const GlobalOptions &global, const ListOptions &options);

}  // namespace acqhost
