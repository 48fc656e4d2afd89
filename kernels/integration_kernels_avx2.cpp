// AVX2 bodies of the integration kernels: twice the width of SSE2, with the
// unsigned minimum and pack that SSE2 lacks (64-bit builds only). Each takes
// whole steps only, of the size named in kernels/integration_kernels_x86.h.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_AVX2_KERNELS)

#include <immintrin.h>

#include "kernels/integration_kernels_x86.h"
#include "kernels/vector_access.h"

namespace avx2 {

// The bytes zero-extended and added, thirty-two a step.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void AddBytesToSums16(const uint8_t *samples, uint8_t *sums,
                                                            size_t count) {
    // The count must be a multiple of 32: a shorter last step would still read 32 samples and
    // rewrite 64 bytes of sums. A count of zero touches nothing.
    for (size_t i = 0; i < count; i += 32) {
        uint8_t *at = sums + 2 * i;
        // The addition wraps at 65536 instead of saturating, so the caller bounds the number of
        // lines: 257 lines of 255 reach exactly 65535, and one more could wrap. The widening keeps
        // the samples in order across both halves, so no permute is needed.
        Store(at, _mm256_add_epi16(Load256(at), _mm256_cvtepu8_epi16(Load128(samples + i))));
        Store(at + 32,
              _mm256_add_epi16(Load256(at + 32), _mm256_cvtepu8_epi16(Load128(samples + i + 16))));
    }
}

// The words zero-extended and added, sixteen a step.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void AddWordsToSums32(const uint8_t *samples, uint8_t *sums,
                                                            size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        uint8_t *at = sums + 4 * i;
        // These lanes wrap too, but only past 65537 lines of 65535, which sum to exactly 2^32 - 1.
        Store(at, _mm256_add_epi32(Load256(at), _mm256_cvtepu16_epi32(Load128(samples + 2 * i))));
        Store(at + 32, _mm256_add_epi32(Load256(at + 32),
                                        _mm256_cvtepu16_epi32(Load128(samples + 2 * i + 16))));
    }
}

// Saturated by the unsigned minimum, thirty-two a step.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void DivideSums16ToBytesBy(const uint8_t *sums, uint8_t *output,
                                                     size_t count, const ExactDivisor16 &by) {
    // The cast only keeps the bit pattern; the unsigned high multiply below reads it as 0 to
    // 65535.
    const __m256i multiplier = _mm256_set1_epi16(static_cast<short>(by.multiplier));
    const __m128i shift1 = _mm_cvtsi32_si128(by.shift1);
    const __m128i shift2 = _mm_cvtsi32_si128(by.shift2);
    const __m256i most = _mm256_set1_epi16(255);
    for (size_t i = 0; i < count; i += 32) {
        PrefetchSums(sums + 2 * i);
        __m256i q[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i n = Load256(sums + 2 * i + 32 * h);
            // The high half of the product is at most n, so n - t cannot go below zero, and adding
            // its shifted value back stays within 16 bits. With multiplier 21846 and both shifts
            // 1, a sum of 100 gives t = 33, then 33 + (67 >> 1) = 66, then 66 >> 1 = 33, which is
            // 100 / 3.
            const __m256i t = _mm256_mulhi_epu16(n, multiplier);
            const __m256i x = _mm256_srl_epi16(
                _mm256_add_epi16(t, _mm256_srl_epi16(_mm256_sub_epi16(n, t), shift1)), shift2);
            // This must come before the pack, which reads its input as signed: a quotient of 40000
            // would count as negative and become 0 instead of 255.
            q[h] = _mm256_min_epu16(x, most);
        }
        // The pack works within each 128-bit half; the permute restores order.
        Put<kStreaming>(output + i,
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(q[0], q[1]), 0xD8));
    }
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor16 &by) {
    DivideSums16ToBytesBy<false>(sums, output, count, by);
}

namespace streaming {
// The output must start on a 32-byte boundary; each step writes 32 bytes, so every later store
// stays on one.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor16 &by) {
    DivideSums16ToBytesBy<true>(sums, output, count, by);
}
}  // namespace streaming

// Saturated by the unsigned minimum, sixteen a step.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void DivideSums32ToWordsBy(const uint8_t *sums, uint8_t *output,
                                                     size_t count, const ExactDivisor32 &by,
                                                     uint32_t maximum) {
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(by.multiplier));
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(by.shift1));
    const __m128i shift2 = _mm_cvtsi32_si128(static_cast<int>(by.shift2));
    const __m256i most = _mm256_set1_epi32(static_cast<int>(maximum));
    // The arguments run from the highest lane down, so the mask keeps the odd 32-bit lanes, the
    // upper half of each 64-bit product.
    const __m256i oddHalves = _mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
    for (size_t i = 0; i < count; i += 16) {
        PrefetchSums(sums + 4 * i);
        __m256i q[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i n = Load256(sums + 4 * i + 32 * h);
            // The multiply takes only the even 32-bit lanes and gives 64-bit products, so the odd
            // lanes are shifted down and multiplied apart. The high half of an even product then
            // moves down into its lane, while that of an odd product already stands in place.
            const __m256i even = _mm256_mul_epu32(n, multiplier);
            const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(n, 32), multiplier);
            const __m256i t =
                _mm256_or_si256(_mm256_srli_epi64(even, 32), _mm256_and_si256(odd, oddHalves));
            // Adding n and t directly could overflow 32 bits; halving the difference first avoids
            // it. With multiplier 1431655766 and both shifts 1, n = 3000000000 gives t =
            // 1000000000, then 2000000000, then 1000000000.
            const __m256i x = _mm256_srl_epi32(
                _mm256_add_epi32(t, _mm256_srl_epi32(_mm256_sub_epi32(n, t), shift1)), shift2);
            q[h] = _mm256_min_epu32(x, most);
        }
        // The minimum has brought each quotient to 65535 or less, so the pack changes no value. It
        // leaves the quarters as q[0] low, q[1] low, q[0] high, q[1] high, and 0xD8 swaps the
        // middle two.
        Put<kStreaming>(output + 2 * i,
                        _mm256_permute4x64_epi64(_mm256_packus_epi32(q[0], q[1]), 0xD8));
    }
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor32 &by,
                                                               uint32_t maximum) {
    DivideSums32ToWordsBy<false>(sums, output, count, by, maximum);
}

namespace streaming {
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor32 &by,
                                                               uint32_t maximum) {
    DivideSums32ToWordsBy<true>(sums, output, count, by, maximum);
}
}  // namespace streaming

}  // namespace avx2

#endif
