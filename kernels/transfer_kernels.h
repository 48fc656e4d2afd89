// The per-pixel work of line extraction and frame copy, one pass each. The
// callers do the clipping; these only move count pixels from source to
// destination. Neither pointer needs any alignment, and nothing past the
// run is read or written. Each call goes to the fastest version that the
// processor supports (kernels/instruction_set.h); all give the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// bytes bytes unchanged (full-depth reads of 1-, 2- and 3-byte pixels).
void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes);

// count 16-bit little-endian words to one byte each: the word shifted right
// by shift (logically, 0 to 8), low 8 bits. Bits above the depth are dropped.
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift);

// count 16-bit words to their high byte (byte 1 of each pixel).
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count);

// count pixels of pixelBytes (3 or 4) bytes to their byte 0.
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes);

// count four-byte pixels b0 b1 b2 b3 to the three bytes b2 b1 b0.
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count);

// The plain one-pixel-at-a-time versions: the reference that every vector
// version must match, and the fallback on processors without one.
namespace scalar {
void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes);
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift);
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count);
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes);
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count);
}  // namespace scalar
