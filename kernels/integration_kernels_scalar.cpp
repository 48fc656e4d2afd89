/// \file
/// \brief Scalar per-pixel kernels of frame integration: the reference for
/// the fast versions and the fallback without vectors.

#include "kernels/integration_kernels.h"

#include "kernels/sum_access.h"

namespace {

uint32_t Quotient(uint32_t sum, uint32_t divisor, uint32_t maximum) {
    return AtMost(sum / divisor, maximum);
}

}  // namespace

namespace scalar {

/// \brief Adds bytes into 16-bit sums.
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(sums + 2 * i, uint32_t{LoadSum16(sums + 2 * i)} + samples[i]);
    }
}

/// \brief Adds 16-bit little-endian samples into 32-bit sums.
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t sample = uint32_t{samples[2 * i]} | uint32_t{samples[2 * i + 1]} << 8;
        StoreSum32(sums + 4 * i, LoadSum32(sums + 4 * i) + sample);
    }
}

/// \brief Adds the three bytes of each pixel into three 16-bit sum planes.
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(sums0 + 2 * i, uint32_t{LoadSum16(sums0 + 2 * i)} + pixels[3 * i]);
        StoreSum16(sums1 + 2 * i, uint32_t{LoadSum16(sums1 + 2 * i)} + pixels[3 * i + 1]);
        StoreSum16(sums2 + 2 * i, uint32_t{LoadSum16(sums2 + 2 * i)} + pixels[3 * i + 2]);
    }
}

/// \brief Divides 16-bit sums into bytes, saturating at 255.
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor) {
    for (size_t i = 0; i < count; ++i) {
        output[i] = static_cast<uint8_t>(Quotient(LoadSum16(sums + 2 * i), divisor, 255));
    }
}

/// \brief Divides 32-bit sums into 16-bit pixels, saturating at maximum.
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(output + 2 * i, Quotient(LoadSum32(sums + 4 * i), divisor, maximum));
    }
}

/// \brief Divides three 16-bit sum planes into three-byte pixels,
/// saturating each byte at 255.
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor) {
    for (size_t i = 0; i < count; ++i) {
        output[3 * i] = static_cast<uint8_t>(Quotient(LoadSum16(sums0 + 2 * i), divisor, 255));
        output[3 * i + 1] = static_cast<uint8_t>(Quotient(LoadSum16(sums1 + 2 * i), divisor, 255));
        output[3 * i + 2] = static_cast<uint8_t>(Quotient(LoadSum16(sums2 + 2 * i), divisor, 255));
    }
}

}  // namespace scalar
