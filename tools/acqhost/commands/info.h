// acqhost info: the board opened and what the plug-in reports of it, as
// lines in words (with --verbose, the codes behind them) or one JSON
// document.
#pragma once

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct InfoOptions {
    bool json = false;
    bool verbose = false;  // the control codes and their answers as well
};

void AddInfoFlags(CLI::App *command, InfoOptions *options);
int RunInfo(const GlobalOptions &global, const InfoOptions &options);

}  // namespace acqhost
