/// \file
/// \brief The magic numbers of exact division by a run-time divisor, and
/// the scalar divisions of sum lines by them.

#include "kernels/exact_division.h"

#include "kernels/sum_access.h"

namespace {

struct Magic {
    uint64_t multiplier;
    uint32_t shift1;
    uint32_t shift2;
};

/// \brief With l = ceil(log2 divisor): multiplier = floor(2^bits (2^l -
/// divisor) / divisor) + 1, which fits bits bits; shift1 = min(l, 1),
/// shift2 = max(l - 1, 0). Exact for every dividend below 2^bits.
Magic MagicFor(uint64_t divisor, uint32_t bits) {
    uint32_t l = 0;
    while ((uint64_t{1} << l) < divisor) ++l;
    // At most 2^bits x 2^(bits - 1) for bits 32: fits 64 bits.
    const uint64_t multiplier = (((uint64_t{1} << l) - divisor) << bits) / divisor + 1;
    return Magic{multiplier, l < 1 ? l : 1, l > 1 ? l - 1 : 0};
}

/// \brief A 16-bit sum's quotient as a byte, saturated at 255.
uint8_t QuotientByte(const uint8_t *sum, const ExactDivisor16 &by) {
    return static_cast<uint8_t>(AtMost(DivideExactly(LoadSum16(sum), by), 255));
}

}  // namespace

/// \brief Magic numbers for dividing 32-bit values by divisor (1 or more).
ExactDivisor32 ExactDivisor32For(uint32_t divisor) {
    const Magic m = MagicFor(divisor == 0 ? 1 : divisor, 32);
    return ExactDivisor32{static_cast<uint32_t>(m.multiplier), m.shift1, m.shift2};
}

/// \brief Magic numbers for dividing 16-bit values by divisor (1 or more);
/// every divisor above 65536 gives 0 like 65536 does.
ExactDivisor16 ExactDivisor16For(uint32_t divisor) {
    const uint64_t clamped = divisor == 0 ? 1 : divisor > 65536 ? 65536 : divisor;
    const Magic m = MagicFor(clamped, 16);
    return ExactDivisor16{static_cast<uint16_t>(m.multiplier), static_cast<uint16_t>(m.shift1),
                          static_cast<uint16_t>(m.shift2)};
}

namespace exact {

/// \brief Divides 16-bit sums into bytes, saturating at 255.
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count,
                         const ExactDivisor16 &by) {
    for (size_t i = 0; i < count; ++i) output[i] = QuotientByte(sums + 2 * i, by);
}

/// \brief Divides 32-bit sums into 16-bit pixels, saturating at maximum.
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count,
                         const ExactDivisor32 &by, uint32_t maximum) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(output + 2 * i, AtMost(DivideExactly(LoadSum32(sums + 4 * i), by), maximum));
    }
}

/// \brief Divides three 16-bit sum planes into three-byte pixels,
/// saturating each byte at 255.
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, const ExactDivisor16 &by) {
    for (size_t i = 0; i < count; ++i) {
        output[3 * i] = QuotientByte(sums0 + 2 * i, by);
        output[3 * i + 1] = QuotientByte(sums1 + 2 * i, by);
        output[3 * i + 2] = QuotientByte(sums2 + 2 * i, by);
    }
}

}  // namespace exact
