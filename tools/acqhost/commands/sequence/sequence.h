// acqhost sequence: a sequence captured into host buffers, every kept frame
// told as it arrives, and every frame written into a file of its own, or
// all into one multi-page TIFF (--stack): all of them, none, or on Ctrl-C
// the whole files written until then. A folder that holds files of an
// earlier sequence (or the stack file) is refused unless told to overwrite
// them.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost {

struct SequenceOptions {
    std::string outputDir = ".";
    std::string prefix = "frame";
    uint32_t frames = 8;
    uint32_t skipFirst = 0;
    uint32_t skipBetween = 0;
    uint32_t trigger = 0;
    bool overwrite = false;  // clear the files of an earlier sequence first
    FormatFlags file;
    std::string stack;  // one multi-page TIFF instead of a file per frame
    bool json = false;  // one JSON document of what was written
};

void AddSequenceFlags(CLI::App *command, SequenceOptions *options);
int RunSequence(const GlobalOptions &global, const SequenceOptions &options);

}  // namespace acqhost
