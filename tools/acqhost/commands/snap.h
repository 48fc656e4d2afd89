// acqhost snap: one frame snapped, copied into a new image (or one of
// --into's size) and written (PNG, TIFF or raw); nothing is written when the
// board showed an error.
#pragma once

#include <string>

#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct SnapOptions {
    std::string output;  // empty: snap.png, or snap.tif or snap.raw by --format
    FormatFlags file;
    bool externalTrigger = false;
    bool eightBit = false;
    std::string into;   // "WxH": copy into an existing image of that size
    bool json = false;  // one JSON document of what was written
};

void AddSnapFlags(CLI::App *command, SnapOptions *options);
int RunSnap(const GlobalOptions &global, const SnapOptions &options);

}  // namespace acqhost
