// acqhost live: live acquisition for a while (or until Ctrl-C), the frame
// copied into one image and its file rewritten at the copy rate, with a
// status line.
#pragma once

#include <string>

#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct LiveOptions {
    std::string output;  // empty: live and the format's extension
    FormatFlags file;
    double seconds = -1;  // below 0: until Ctrl-C
    double fps = 10;      // copies per second
};

void AddLiveFlags(CLI::App *command, LiveOptions *options);
int RunLive(const GlobalOptions &global, const LiveOptions &options);

}  // namespace acqhost
