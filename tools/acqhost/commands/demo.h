// acqhost demo: the main job, a snap and an integration of a noisy board
// written as PNG files into one folder.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct DemoOptions {
    std::string outputDir = "acqhost-output";
    int32_t frames = 16;
};

void AddDemoFlags(CLI::App *command, DemoOptions *options);
int RunDemo(const GlobalOptions &global, const DemoOptions &options);

}  // namespace acqhost
