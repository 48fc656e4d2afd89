// The flags of every command that writes image files: --format and
// --raw-samples.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/acqhost/files/image_files.h"

namespace acqhost {

void AddFormatFlags(CLI::App *command, FormatFlags *flags);

// The help of -o for a command whose default file is STEM.png.
std::string OutputHelp(const char *what, const char *stem);

}  // namespace acqhost
