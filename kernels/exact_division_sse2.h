// Exact division of eight 16-bit or four 32-bit values in SSE2 lanes by the
// magic numbers of kernels/exact_division.h, for the integration kernels of
// SSE2 and the levels above.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

#include "kernels/exact_division.h"
#include "kernels/instruction_set.h"

namespace sse2 {

// The magic numbers of one divisor, spread over the lanes.
struct Divisor16 {
    __m128i multiplier;
    __m128i shift1;
    __m128i shift2;
};

CAPTFG_TARGET_SSE2 inline Divisor16 SpreadDivisor(const ExactDivisor16 &by) {
    return Divisor16{_mm_set1_epi16(static_cast<short>(by.multiplier)),
                     _mm_cvtsi32_si128(by.shift1), _mm_cvtsi32_si128(by.shift2)};
}

// Eight unsigned 16-bit values divided exactly.
CAPTFG_TARGET_SSE2 inline __m128i Divide(__m128i n, const Divisor16 &by) {
    const __m128i t = _mm_mulhi_epu16(n, by.multiplier);
    return _mm_srl_epi16(_mm_add_epi16(t, _mm_srl_epi16(_mm_sub_epi16(n, t), by.shift1)),
                         by.shift2);
}

// Eight unsigned 16-bit values, each at most 255, packed into sixteen bytes
// with the next eight.
CAPTFG_TARGET_SSE2 inline __m128i SaturateToBytes(__m128i a, __m128i b) {
    const __m128i most = _mm_set1_epi16(255);
    // min(x, 255) = x - (x - 255, saturated at 0).
    return _mm_packus_epi16(_mm_sub_epi16(a, _mm_subs_epu16(a, most)),
                            _mm_sub_epi16(b, _mm_subs_epu16(b, most)));
}

struct Divisor32 {
    __m128i multiplier;
    __m128i shift1;
    __m128i shift2;
};

CAPTFG_TARGET_SSE2 inline Divisor32 SpreadDivisor(const ExactDivisor32 &by) {
    return Divisor32{_mm_set1_epi32(static_cast<int>(by.multiplier)),
                     _mm_cvtsi32_si128(static_cast<int>(by.shift1)),
                     _mm_cvtsi32_si128(static_cast<int>(by.shift2))};
}

// Four unsigned 32-bit values divided exactly.
CAPTFG_TARGET_SSE2 inline __m128i Divide(__m128i n, const Divisor32 &by) {
    // The high halves of the four 64-bit products, two lanes at a time.
    const __m128i even = _mm_mul_epu32(n, by.multiplier);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(n, 32), by.multiplier);
    const __m128i t =
        _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
    return _mm_srl_epi32(_mm_add_epi32(t, _mm_srl_epi32(_mm_sub_epi32(n, t), by.shift1)),
                         by.shift2);
}

}  // namespace sse2
