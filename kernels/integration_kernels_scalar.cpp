// Scalar per-pixel kernels of frame integration, one pixel at a time in
// plain C++ and dividing with the divide instruction: the reference for the
// fast versions and the fallback without vectors. Sums are read and written
// through kernels/sum_access.h, which needs no alignment.

#include "kernels/integration_kernels.h"

#include "kernels/sum_access.h"

namespace {

// sum / divisor, rounded down and saturated at maximum.
uint32_t Quotient(uint32_t sum, uint32_t divisor, uint32_t maximum) {
    return AtMost(sum / divisor, maximum);
}

}  // namespace

namespace scalar {

void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(sums + 2 * i, uint32_t{LoadSum16(sums + 2 * i)} + samples[i]);
    }
}

// The sample put together from its two bytes, low byte first.
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t sample = uint32_t{samples[2 * i]} | uint32_t{samples[2 * i + 1]} << 8;
        StoreSum32(sums + 4 * i, LoadSum32(sums + 4 * i) + sample);
    }
}

void AddFourBytesReversedToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1,
                                  uint8_t *sums2, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(sums0 + 2 * i, uint32_t{LoadSum16(sums0 + 2 * i)} + pixels[4 * i + 2]);
        StoreSum16(sums1 + 2 * i, uint32_t{LoadSum16(sums1 + 2 * i)} + pixels[4 * i + 1]);
        StoreSum16(sums2 + 2 * i, uint32_t{LoadSum16(sums2 + 2 * i)} + pixels[4 * i]);
    }
}

void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(sums0 + 2 * i, uint32_t{LoadSum16(sums0 + 2 * i)} + pixels[3 * i]);
        StoreSum16(sums1 + 2 * i, uint32_t{LoadSum16(sums1 + 2 * i)} + pixels[3 * i + 1]);
        StoreSum16(sums2 + 2 * i, uint32_t{LoadSum16(sums2 + 2 * i)} + pixels[3 * i + 2]);
    }
}

void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor) {
    for (size_t i = 0; i < count; ++i) {
        output[i] = static_cast<uint8_t>(Quotient(LoadSum16(sums + 2 * i), divisor, 255));
    }
}

void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(output + 2 * i, Quotient(LoadSum32(sums + 4 * i), divisor, maximum));
    }
}

void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor) {
    for (size_t i = 0; i < count; ++i) {
        output[3 * i] = static_cast<uint8_t>(Quotient(LoadSum16(sums0 + 2 * i), divisor, 255));
        output[3 * i + 1] = static_cast<uint8_t>(Quotient(LoadSum16(sums1 + 2 * i), divisor, 255));
        output[3 * i + 2] = static_cast<uint8_t>(Quotient(LoadSum16(sums2 + 2 * i), divisor, 255));
    }
}

}  // namespace scalar
