// --format and --raw-samples, the same on every command.

#include "tools/acqhost/cli/format_flags.h"

namespace acqhost {

// Declares the shared image-format options on a command and words the help for its output file;
// CLI11 writes into *flags when it parses, so flags must live until then.
void AddFormatFlags(CLI::App *command, FormatFlags *flags) {
    command->add_option("--format", flags->format,
                        std::string("file format: png, tiff, ome-tiff or raw (default: the file "
                                    "name's extension, .png, .tif/.tiff, .ome.tif or .raw; png "
                                    "where acqhost names the files)"));
    command->add_flag("--raw-samples", flags->rawSamples,
                      "PNG: keep 10- to 14-bit samples unscaled (under sBIT) instead of scaling "
                      "them to 16 bits");
}

// With stem "snap" the default reads "snap.png, or snap.tif, snap.ome.tif or snap.raw".
std::string OutputHelp(const char *what, const char *stem) {
    return std::string(what) + " (default " + stem + ".png, or " + stem + ".tif, " + stem +
           ".ome.tif or " + stem + ".raw by --format)";
}

}  // namespace acqhost
