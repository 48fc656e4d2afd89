// acqhost --version and info --json: what acqhost is, and which modules the
// plug-in really runs on.
#pragma once

#include <string>
#include <vector>

#include "tools/acqhost/commands/command.h"

namespace acqhost {

// The tool's version, as --version and every written file give it: the
// project's version, which the top-level CMakeLists.txt defines.
inline const char *ToolVersion() { return CAPTFG_TOOL_VERSION; }

// One module the loaded plug-in calls into: what it is to the plug-in
// ("board library", "host image library", "Windows services") and its
// file as the system's loader tells it ("" when it cannot be told).
struct PluginLibrary {
    std::string role;
    std::string path;
};
// The modules a loaded plug-in's imports are bound to, by role: natively
// where its imports of FgOpenBoard, HostCreateImage and LocalAlloc point; on
// Windows every module of its import table (the one of FgOpenBoard the board
// library, the one imported by ordinal only the host image library, the
// others Windows's own).
std::vector<PluginLibrary> PluginLibraries(void *plugin);

// acqhost --version: the tool's version, the plug-in's path and the
// libraries it runs on. 1 (said why) when the plug-in does not load.
int RunVersion(const GlobalOptions &global);

}  // namespace acqhost
