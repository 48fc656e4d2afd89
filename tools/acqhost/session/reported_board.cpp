// Capture buffers for a board known only by what the exports report.

#include "tools/acqhost/session/reported_board.h"

#include "transfer/capture_layout.h"

namespace acqhost {

// Sizes a capture buffer from the reported depth and afterwards tells from the bytes written what
// the board really stores. A reported 24 gets room for 32-bit pixels, and StoredDepth needs that
// room because it reads up to the wide size.
size_t FrameBufferBytes(uint32_t width, uint32_t height, uint32_t reportedDepth) {
    const size_t pixels = size_t{width} * height;
    const uint32_t bytes =
        reportedDepth == 24 ? CaptureBytesPerPixel(32) : CaptureBytesPerPixel(reportedDepth);
    return pixels * bytes;
}

uint32_t StoredDepth(uint32_t reportedDepth, const uint8_t *frame, size_t pixels) {
    if (reportedDepth != 24) return reportedDepth;
    const size_t packed = pixels * CaptureBytesPerPixel(24);
    const size_t wide = pixels * CaptureBytesPerPixel(32);
    // At 640 x 480 this looks at bytes 921600 to 1228799, which a board with three-byte pixels
    // leaves at the fill value. One changed byte is enough to mean 32.
    for (size_t i = packed; i < wide; ++i) {
        if (frame[i] != kUnwrittenByte) return 32;
    }
    return 24;
}

// The frame must hold at least four bytes; 01 02 00 00 gives 513.
uint32_t FrameStamp(const uint8_t *frame) {
    return static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
           static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
}

}  // namespace acqhost
