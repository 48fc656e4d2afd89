/// \file
/// \brief The magic numbers of exact division by a run-time divisor.

#include "kernels/exact_division.h"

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
