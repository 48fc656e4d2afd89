// acqhost view: the board's frames in a window, on the command line.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/files/image_files.h"

namespace acqhost {

struct ViewOptions {
    uint32_t frames = 0;           // end after this many copies, shown or failed; 0: when asked to
    std::string screenshot;        // at the end, what the window shows, as PNG
    std::string frameFile;         // at the end, the frame shown, as the other commands write it
    std::string saveDir = ".";     // where 's' writes
    FormatFlags file;              // the format of what 's' and --frame-file write
    double rate = 60;              // display frames per second at most; 0: as fast as it can
    int32_t integrateFrames = 16;  // what 'i' integrates
    std::string window;            // "WxH": the largest frame area; default 1280x960
    std::string title = "acqhost view";  // the window's title, before the status
    bool fullRange = false;              // start with the depth's full range instead of auto levels
    double levelsIgnore = 0.1;           // automatic levels: percent left out at each end
    std::string levels;                  // "LOW:HIGH": start with these manual levels
    int32_t fontScale = 0;               // the text's size, 1 to 4; 0: from the display's size
    bool histogram = false;              // start with the histogram shown
    bool eightBit = false;               // start in the 8-bit view
    bool externalTrigger = false;        // start with the external trigger on
    // The simulated board's selection dialog (key b) picks this board
    // instead of being cancelled.
    std::string dialogPicks;  // "FAMILY:NUMBER", or empty
};

// The keys of the window, one per line, for --help and docs/acqhost.md.
extern const char kViewKeys[];

// --window's WIDTHxHEIGHT, each from 16 to 16384; false when it is not one.
bool ParseViewArea(const std::string &text, int32_t *width, int32_t *height);

// --dialog-picks's FAMILY:NUMBER; false when it is not one.
bool ParseDialogPick(const std::string &text, uint32_t *family, uint32_t *number);

// --levels's LOW:HIGH, LOW below HIGH, HIGH at most 65535; false when it is
// not one.
bool ParseLevelLimits(const std::string &text, uint32_t *low, uint32_t *high);

// Describes view and adds its flags.
void AddViewFlags(CLI::App *command, ViewOptions *options);

// Whether this build has the viewer (it is built where SDL2 is found).
bool ViewerBuilt();

// The live view: AcqStart, frames copied through the exports at the
// display's rate, AcqFreeze at the end. 0 when it ended as asked, 1 when the
// board or a file failed on the way (the window stays up until asked to go,
// or until --frames copies were made).
int RunView(const GlobalOptions &global, const ViewOptions &options);

}  // namespace acqhost
