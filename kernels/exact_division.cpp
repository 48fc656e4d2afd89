// The magic numbers of exact division by a run-time divisor, worked out by
// the round-up method, and the scalar divisions of sum lines by them, one
// value at a time: the rest of a run after a vector body.

#include "kernels/exact_division.h"

#include "kernels/sum_access.h"

namespace {

struct Magic {
    uint64_t multiplier;
    uint32_t shift1;
    uint32_t shift2;
};

// With l = ceil(log2 divisor): multiplier = floor(2^bits (2^l - divisor) /
// divisor) + 1, which fits bits bits; shift1 = min(l, 1), shift2 = max(l -
// 1, 0). Exact for every dividend below 2^bits.
Magic MagicFor(uint64_t divisor, uint32_t bits) {
    uint32_t l = 0;
    while ((uint64_t{1} << l) < divisor) ++l;
    // At most 2^bits x 2^(bits - 1) for bits 32: fits 64 bits.
    const uint64_t multiplier = (((uint64_t{1} << l) - divisor) << bits) / divisor + 1;
    return Magic{multiplier, l < 1 ? l : 1, l > 1 ? l - 1 : 0};
}

// A 16-bit sum's quotient as a byte, saturated at 255.
uint8_t QuotientByte(const uint8_t *sum, const ExactDivisor16 &by) {
    return static_cast<uint8_t>(AtMost(DivideExactly(LoadSum16(sum), by), 255));
}

}  // namespace

ExactDivisor32 ExactDivisor32For(uint32_t divisor) {
    const Magic m = MagicFor(divisor == 0 ? 1 : divisor, 32);
    return ExactDivisor32{static_cast<uint32_t>(m.multiplier), m.shift1, m.shift2};
}

// A divisor above 65536 is taken as 65536: on 16-bit values all of them
// give the quotient 0.
ExactDivisor16 ExactDivisor16For(uint32_t divisor) {
    const uint64_t clamped = divisor == 0 ? 1 : divisor > 65536 ? 65536 : divisor;
    const Magic m = MagicFor(clamped, 16);
    return ExactDivisor16{static_cast<uint16_t>(m.multiplier), static_cast<uint16_t>(m.shift1),
                          static_cast<uint16_t>(m.shift2)};
}

namespace exact {

void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count,
                         const ExactDivisor16 &by) {
    for (size_t i = 0; i < count; ++i) output[i] = QuotientByte(sums + 2 * i, by);
}

void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count,
                         const ExactDivisor32 &by, uint32_t maximum) {
    for (size_t i = 0; i < count; ++i) {
        StoreSum16(output + 2 * i, AtMost(DivideExactly(LoadSum32(sums + 4 * i), by), maximum));
    }
}

void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, const ExactDivisor16 &by) {
    for (size_t i = 0; i < count; ++i) {
        output[3 * i] = QuotientByte(sums0 + 2 * i, by);
        output[3 * i + 1] = QuotientByte(sums1 + 2 * i, by);
        output[3 * i + 2] = QuotientByte(sums2 + 2 * i, by);
    }
}

}  // namespace exact
