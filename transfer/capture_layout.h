// The layout of the capture buffer that every reader of a frame relies on:
// lines back to back from line 0, pixels back to back from pixel 0, no gap
// and no header, B bytes per pixel by the board's depth.
#pragma once

#include <stdint.h>

// Bytes per pixel of a board depth: 8 bits take one byte, any other depth up
// to 16 one 16-bit little-endian word, 24 bits three channel bytes, anything
// deeper four bytes of which the fourth is never passed on.
constexpr uint32_t CaptureBytesPerPixel(uint32_t bitDepth) {
    if (bitDepth == 8) return 1;
    if (bitDepth <= 16) return 2;
    if (bitDepth == 24) return 3;
    return 4;
}

static_assert(CaptureBytesPerPixel(8) == 1, "8-bit samples are bytes");
static_assert(CaptureBytesPerPixel(0) == 2 && CaptureBytesPerPixel(10) == 2 &&
                  CaptureBytesPerPixel(16) == 2,
              "every other depth up to 16 is one 16-bit word");
static_assert(CaptureBytesPerPixel(24) == 3, "24-bit pixels are three channel bytes");
static_assert(CaptureBytesPerPixel(17) == 4 && CaptureBytesPerPixel(32) == 4,
              "deeper pixels are four bytes");

// Colour pixels leave the plug-in at full depth as three bytes, whether the
// board stores three or four.
constexpr uint32_t kColourOutputBytes = 3;

// Bytes per pixel that a line read leaves as: one in the 8-bit view, three
// for colour at full depth, the pixel's own size otherwise.
constexpr uint32_t LineOutputBytesPerPixel(uint32_t bitDepth, bool eightBitView) {
    if (eightBitView) return 1;
    const uint32_t pixelBytes = CaptureBytesPerPixel(bitDepth);
    return pixelBytes >= 3 ? kColourOutputBytes : pixelBytes;
}

static_assert(LineOutputBytesPerPixel(32, false) == 3 && LineOutputBytesPerPixel(24, false) == 3 &&
                  LineOutputBytesPerPixel(16, true) == 1,
              "colour leaves as three bytes, the 8-bit view as one");
