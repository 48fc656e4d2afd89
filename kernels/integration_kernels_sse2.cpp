// SSE2 bodies of the integration kernels (the baseline of every x86
// processor the plug-in supports; the rest of the build does not assume
// it). Each takes whole steps only, of the size named in
// kernels/integration_kernels_x86.h.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <emmintrin.h>

#include "kernels/deinterleave_sse2.h"
#include "kernels/exact_division_sse2.h"
#include "kernels/integration_kernels_x86.h"
#include "kernels/vector_access.h"

namespace {

constexpr size_t kRgbStep = 16;  // pixels per step of the colour division

}  // namespace

namespace sse2 {

// The bytes widened against zero and added, sixteen a step.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void AddBytesToSums16(const uint8_t *samples, uint8_t *sums,
                                                            size_t count) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < count; i += 16) {
        const __m128i s = Load128(samples + i);
        uint8_t *at = sums + 2 * i;
        Store(at, _mm_add_epi16(Load128(at), _mm_unpacklo_epi8(s, zero)));
        Store(at + 16, _mm_add_epi16(Load128(at + 16), _mm_unpackhi_epi8(s, zero)));
    }
}

// The words widened against zero and added, eight a step.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void AddWordsToSums32(const uint8_t *samples, uint8_t *sums,
                                                            size_t count) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < count; i += 8) {
        const __m128i s = Load128(samples + 2 * i);
        uint8_t *at = sums + 4 * i;
        Store(at, _mm_add_epi32(Load128(at), _mm_unpacklo_epi16(s, zero)));
        Store(at + 16, _mm_add_epi32(Load128(at + 16), _mm_unpackhi_epi16(s, zero)));
    }
}

// The channels split into planes, then widened and added plane by plane,
// sixteen pixels (48 bytes) a step.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0,
                                                          uint8_t *sums1, uint8_t *sums2,
                                                          size_t count) {
    const __m128i zero = _mm_setzero_si128();
    uint8_t *planes[3] = {sums0, sums1, sums2};
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = pixels + 3 * i;
        const ChannelPlanes split = SplitChannels(Load128(at), Load128(at + 16), Load128(at + 32));
        for (int k = 0; k < 3; ++k) {
            uint8_t *sums = planes[k] + 2 * i;
            Store(sums, _mm_add_epi16(Load128(sums), _mm_unpacklo_epi8(split.plane[k], zero)));
            Store(sums + 16,
                  _mm_add_epi16(Load128(sums + 16), _mm_unpackhi_epi8(split.plane[k], zero)));
        }
    }
}

// Byte k of eight four-byte pixels, as eight 16-bit values (values below
// 256 survive the signed pack), added into the sums of its plane: byte 2
// into plane 0, byte 1 into plane 1, byte 0 into plane 2.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void AddFourBytesReversedToSums16(
    const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2, size_t count) {
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (size_t i = 0; i < count; i += 8) {
        const __m128i a = Load128(pixels + 4 * i);
        const __m128i b = Load128(pixels + 4 * i + 16);
        const __m128i byte2 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), lowByte),
                                              _mm_and_si128(_mm_srli_epi32(b, 16), lowByte));
        const __m128i byte1 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), lowByte),
                                              _mm_and_si128(_mm_srli_epi32(b, 8), lowByte));
        const __m128i byte0 = _mm_packs_epi32(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte));
        uint8_t *at0 = sums0 + 2 * i;
        uint8_t *at1 = sums1 + 2 * i;
        uint8_t *at2 = sums2 + 2 * i;
        Store(at0, _mm_add_epi16(Load128(at0), byte2));
        Store(at1, _mm_add_epi16(Load128(at1), byte1));
        Store(at2, _mm_add_epi16(Load128(at2), byte0));
    }
}

// Eight sums a division, saturated and packed into bytes, sixteen a step.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void DivideSums16ToBytesBy(const uint8_t *sums, uint8_t *output,
                                                     size_t count, const ExactDivisor16 &by) {
    const Divisor16 lanes = SpreadDivisor(by);
    for (size_t i = 0; i < count; i += 16) {
        PrefetchSums(sums + 2 * i);
        const __m128i a = Divide(Load128(sums + 2 * i), lanes);
        const __m128i b = Divide(Load128(sums + 2 * i + 16), lanes);
        Put<kStreaming>(output + i, SaturateToBytes(a, b));
    }
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor16 &by) {
    DivideSums16ToBytesBy<false>(sums, output, count, by);
}

namespace streaming {
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor16 &by) {
    DivideSums16ToBytesBy<true>(sums, output, count, by);
}
}  // namespace streaming

// Saturated through a signed comparison of biased values (SSE2 compares
// no unsigned ones), eight a step.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void DivideSums32ToWordsBy(const uint8_t *sums, uint8_t *output,
                                                     size_t count, const ExactDivisor32 &by,
                                                     uint32_t maximum) {
    const Divisor32 lanes = SpreadDivisor(by);
    // Unsigned comparison through signed: both sides offset by 2^31.
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i most = _mm_set1_epi32(static_cast<int>(maximum));
    const __m128i mostBiased = _mm_xor_si128(most, bias);
    for (size_t i = 0; i < count; i += 8) {
        PrefetchSums(sums + 4 * i);
        __m128i q[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i x = Divide(Load128(sums + 4 * i + 16 * h), lanes);
            const __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(x, bias), mostBiased);
            const __m128i kept = _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, x));
            // The low 16 bits, sign-extended, survive the signed pack.
            q[h] = _mm_srai_epi32(_mm_slli_epi32(kept, 16), 16);
        }
        Put<kStreaming>(output + 2 * i, _mm_packs_epi32(q[0], q[1]));
    }
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor32 &by,
                                                               uint32_t maximum) {
    DivideSums32ToWordsBy<false>(sums, output, count, by, maximum);
}

namespace streaming {
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums, uint8_t *output,
                                                               size_t count,
                                                               const ExactDivisor32 &by,
                                                               uint32_t maximum) {
    DivideSums32ToWordsBy<true>(sums, output, count, by, maximum);
}
}  // namespace streaming

// The division sixteen pixels a step, the interleave of the bytes (which
// needs a byte shuffle in vectors) one by one from a small block on the
// stack.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void DivideRgbSums16ToBytes(const uint8_t *sums0,
                                                                  const uint8_t *sums1,
                                                                  const uint8_t *sums2,
                                                                  uint8_t *output, size_t count,
                                                                  const ExactDivisor16 &by) {
    const Divisor16 lanes = SpreadDivisor(by);
    const uint8_t *planes[3] = {sums0, sums1, sums2};
    uint8_t quotients[3][kRgbStep];
    for (size_t i = 0; i < count; i += kRgbStep) {
        for (int k = 0; k < 3; ++k) {
            const __m128i a = Divide(Load128(planes[k] + 2 * i), lanes);
            const __m128i b = Divide(Load128(planes[k] + 2 * i + 16), lanes);
            Store(quotients[k], SaturateToBytes(a, b));
        }
        uint8_t *out = output + 3 * i;
        for (size_t p = 0; p < kRgbStep; ++p) {
            out[3 * p] = quotients[0][p];
            out[3 * p + 1] = quotients[1][p];
            out[3 * p + 2] = quotients[2][p];
        }
    }
}

}  // namespace sse2

#endif
