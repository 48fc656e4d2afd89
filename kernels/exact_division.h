// Division by a divisor known only at run time as a multiply and two shifts
// (the round-up method): q = (t + ((n - t) >> shift1)) >> shift2 with
// t = the high half of n x multiplier. Exact for every dividend of the width
// and every divisor from 1 up; the magic numbers are worked out once per
// call, the divisions then cost no divide instruction.
#pragma once

#include <stddef.h>
#include <stdint.h>

// For 32-bit dividends.
struct ExactDivisor32 {
    uint32_t multiplier;
    uint32_t shift1;  // 0 (divisor 1) or 1
    uint32_t shift2;
};

// For 16-bit dividends, in the form the 16-bit vector multiply takes.
struct ExactDivisor16 {
    uint16_t multiplier;
    uint16_t shift1;
    uint16_t shift2;
};

// The magic numbers for dividing 32-bit values by divisor (1 or more; 0 is
// taken as 1).
ExactDivisor32 ExactDivisor32For(uint32_t divisor);

// The magic numbers for dividing 16-bit values by divisor (1 or more; 0 is
// taken as 1); every divisor above 65536 divides like 65536, to 0.
ExactDivisor16 ExactDivisor16For(uint32_t divisor);

// dividend / divisor, rounded down, by the divisor's magic numbers; one
// form for each width.
inline uint32_t DivideExactly(uint32_t dividend, const ExactDivisor32 &by) {
    const uint32_t t = static_cast<uint32_t>((uint64_t{dividend} * by.multiplier) >> 32);
    return (t + ((dividend - t) >> by.shift1)) >> by.shift2;
}

inline uint32_t DivideExactly(uint16_t dividend, const ExactDivisor16 &by) {
    const uint32_t n = dividend;
    const uint32_t t = (n * by.multiplier) >> 16;
    return (t + ((n - t) >> by.shift1)) >> by.shift2;
}

// The three divisions of the integration kernels
// (kernels/integration_kernels.h) by magic numbers worked out beforehand:
// the form of their vector bodies, which share one set of numbers per call
// with the scalar versions below that take the rest of a run.
using DivideSums16ToBytesExactlyKernel = void(const uint8_t *sums, uint8_t *output, size_t count,
                                              const ExactDivisor16 &by);
using DivideSums32ToWordsExactlyKernel = void(const uint8_t *sums, uint8_t *output, size_t count,
                                              const ExactDivisor32 &by, uint32_t maximum);
using DivideRgbSums16ToBytesExactlyKernel = void(const uint8_t *sums0, const uint8_t *sums1,
                                                 const uint8_t *sums2, uint8_t *output,
                                                 size_t count, const ExactDivisor16 &by);

namespace exact {
DivideSums16ToBytesExactlyKernel DivideSums16ToBytes;
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;
DivideRgbSums16ToBytesExactlyKernel DivideRgbSums16ToBytes;
}  // namespace exact
