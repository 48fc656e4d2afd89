// Pictures out of host images and out of raw frames in the capture buffer's
// layout, the way acqhost writes them: one byte per pixel as 8-bit grey, two
// as 16-bit grey (samples as stored), three as 8-bit RGB, byte 0 first.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/acqhost/png_file.h"

namespace acqhost {

// A host image of the simulated host image library; significantBits goes
// into a 16-bit picture (0: all 16). False with a sentence.
bool PictureFromHostImage(int32_t id, uint32_t significantBits, Picture *picture,
                          std::string *error);

// A frame as the board stores it (the capture buffer's layout): four-byte
// pixels become RGB from bytes 2, 1 and 0, as the plug-in passes them on.
Picture PictureFromFrame(const uint8_t *frame, uint32_t width, uint32_t height, uint32_t depth);

// The host image type (kHostType*) that holds a frame of a depth as control
// code 14 reports it (for the 8-bit view, pass 8): one byte for 8, unsigned
// 16-bit for 12, the other unsigned 16-bit type for 16 and any other depth
// below 16, RGB for 24 and above.
int32_t HostTypeForDepth(int32_t depth);

}  // namespace acqhost
