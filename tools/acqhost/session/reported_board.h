// A board seen through the plug-in's exports alone: control code 14 tells
// 32-bit boards as 24 and 10-bit boards as 12, so a capture buffer for such
// a board is sized for the larger pixel and the bytes the board wrote tell
// which it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace acqhost {

// The byte a buffer is filled with before the board writes it.
constexpr uint8_t kUnwrittenByte = 0xA5;

// Bytes of a capture buffer that holds a frame of the reported depth
// whatever the board stores (four bytes a pixel for a reported 24).
size_t FrameBufferBytes(uint32_t width, uint32_t height, uint32_t reportedDepth);

// The depth the board stores, from a buffer filled with kUnwrittenByte
// before the capture: a reported 24 is 32 when the board wrote past three
// bytes a pixel. Other depths stay as reported (their pixel size is the same).
uint32_t StoredDepth(uint32_t reportedDepth, const uint8_t *frame, size_t pixels);

// Bytes 0 to 3 of a frame, little-endian: where a board that numbers its
// frames keeps the number.
uint32_t FrameStamp(const uint8_t *frame);

}  // namespace acqhost
