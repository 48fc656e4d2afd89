/// \file
/// \brief Scalar per-pixel kernels of line extraction and frame copy: the
/// reference for the vector versions and the fallback without them.

#include <string.h>

#include "kernels/transfer_kernels.h"

namespace {

/// \brief Byte 0 of each pixel of pixelBytes bytes.
void FirstBytes(const uint8_t *source, uint8_t *destination, size_t count, size_t pixelBytes) {
    for (size_t i = 0; i < count; ++i) destination[i] = source[pixelBytes * i];
}

}  // namespace

namespace scalar {

/// \brief Copies bytes unchanged.
void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes) {
    if (bytes != 0) memcpy(destination, source, bytes);
}

/// \brief One byte per 16-bit little-endian word: the word shifted right.
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned word = unsigned{source[2 * i]} | unsigned{source[2 * i + 1]} << 8;
        destination[i] = static_cast<uint8_t>(word >> shift);
    }
}

/// \brief One byte per 16-bit word: its high byte.
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = source[2 * i + 1];
}

/// \brief One byte per three-byte pixel: its byte 0.
void FirstBytesOfThreeBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    FirstBytes(source, destination, count, 3);
}

/// \brief One byte per four-byte pixel: its byte 0.
void FirstBytesOfFourBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    FirstBytes(source, destination, count, 4);
}

/// \brief Three bytes per four-byte pixel, the first three reversed.
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        destination[3 * i] = source[4 * i + 2];
        destination[3 * i + 1] = source[4 * i + 1];
        destination[3 * i + 2] = source[4 * i];
    }
}

}  // namespace scalar
