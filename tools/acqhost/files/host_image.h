// Images out of host images and out of raw frames in the capture buffer's
// layout, the way acqhost writes them: one byte per pixel as 8-bit grey, two
// as 16-bit grey (samples as stored), three as 8-bit RGB, byte 0 first, and
// four (a 32-bit board's frame) as the board stores them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/acqhost/files/image_files.h"

namespace acqhost {

// A host image as the simulated host image library holds it, read in place
// (not copied: valid while the image lives).
struct HostImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t typeWord = 0;
    uint32_t bytesPerPixel = 0;
    const uint8_t *data = nullptr;  // row 0
    size_t stride = 0;              // bytes from one row to the next
    const uint8_t *Row(int32_t y) const { return data + stride * static_cast<uint32_t>(y); }
};

// The one reader of a host image: its size, type and rows. False with a
// sentence when the library knows no image of that id (or one without
// pixels).
bool ReadHostImage(int32_t id, HostImage *image, std::string *error);

// A host image of the simulated host image library as *image, its lines
// read where the library keeps them (not copied: valid while the image
// lives); significantBits is the depth of a 16-bit image's samples (16 or
// more, or 0: all 16). False with a sentence.
bool ImageFromHostImage(int32_t id, uint32_t significantBits, ImageBytes *image,
                        std::string *error);

// A frame as the board stores it (the capture buffer's layout), not copied.
ImageBytes ImageFromFrame(const uint8_t *frame, uint32_t width, uint32_t height, uint32_t depth);

// The host image type (kHostType*) that holds a frame of a depth as control
// code 14 reports it (for the 8-bit view, pass 8): one byte for 8, unsigned
// 16-bit for 12, the other unsigned 16-bit type for 16 and any other depth
// below 16, RGB for 24 and above.
int32_t HostTypeForDepth(int32_t depth);

}  // namespace acqhost
