// Scalar per-pixel kernels of line extraction and frame copy, one pixel at
// a time in plain C++: the reference for the vector versions and the
// fallback without them. They move single bytes only, so they hold on any
// machine's byte order.

#include <string.h>

#include "kernels/transfer_kernels.h"

namespace {

// Byte 0 of each pixel of pixelBytes bytes.
void FirstBytes(const uint8_t *source, uint8_t *destination, size_t count, size_t pixelBytes) {
    for (size_t i = 0; i < count; ++i) destination[i] = source[pixelBytes * i];
}

}  // namespace

namespace scalar {

void FinishStores() {}

// The C library's copy, skipped for an empty run, whose pointers may be
// null.
void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes) {
    if (bytes != 0) memcpy(destination, source, bytes);
}

// The word put together from its two bytes, low byte first.
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned word = unsigned{source[2 * i]} | unsigned{source[2 * i + 1]} << 8;
        destination[i] = static_cast<uint8_t>(word >> shift);
    }
}

void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = source[2 * i + 1];
}

void FirstBytesOfThreeBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    FirstBytes(source, destination, count, 3);
}

void FirstBytesOfFourBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    FirstBytes(source, destination, count, 4);
}

void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        destination[3 * i] = source[4 * i + 2];
        destination[3 * i + 1] = source[4 * i + 1];
        destination[3 * i + 2] = source[4 * i];
    }
}

}  // namespace scalar
