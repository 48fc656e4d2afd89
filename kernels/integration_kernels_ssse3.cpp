// SSSE3 bodies of the integration kernels that gain from a byte shuffle:
// the colour sums and the colour division. Each takes whole steps only, of
// the size named in kernels/integration_kernels_x86.h.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <tmmintrin.h>

#include "kernels/exact_division_sse2.h"
#include "kernels/integration_kernels_x86.h"
#include "kernels/vector_access.h"

namespace ssse3 {

// Eight pixels (24 bytes) a step: shuffles pick byte k of every pixel
// straight into zero-extended 16-bit lanes.
CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0,
                                                           uint8_t *sums1, uint8_t *sums2,
                                                           size_t count) {
    // From bytes 0-15 and from bytes 8-23 of the step; -1 gives a zero byte.
    const __m128i fromLow[3] = {
        _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1),
        _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1)};
    // An index j here means byte 8 + j of the step: 10 in the first mask is byte 18, the first
    // byte of pixel 6. Each 16-bit lane has its index in just one of the two masks for a plane.
    // Plane 0 takes six pixels from the low load and two from the high; the other planes take five
    // and three.
    const __m128i fromHigh[3] = {
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1)};
    uint8_t *planes[3] = {sums0, sums1, sums2};
    // The count must be a multiple of 8, since each step reads 24 bytes of pixels and rewrites 16
    // bytes in each plane.
    for (size_t i = 0; i < count; i += 8) {
        const __m128i low = Load128(pixels + 3 * i);
        // The second load overlaps the first by eight bytes so that it ends at byte 23, the last
        // of the step; starting at byte 16 would read eight bytes past the run in the last step.
        const __m128i high = Load128(pixels + 3 * i + 8);
        for (int k = 0; k < 3; ++k) {
            // The lanes one shuffle leaves zero are those the other fills, so the OR merges them
            // without mixing. For plane 1, lane 5 comes from index 8 of the high load, which is
            // byte 16 = 3 * 5 + 1.
            const __m128i samples = _mm_or_si128(_mm_shuffle_epi8(low, fromLow[k]),
                                                 _mm_shuffle_epi8(high, fromHigh[k]));
            uint8_t *at = planes[k] + 2 * i;
            // The sums wrap at 65536, so the caller must bound the number of lines added, as for
            // the one-channel sums.
            Store(at, _mm_add_epi16(Load128(at), samples));
        }
    }
}

// Sixteen pixels a step; shuffles interleave the three planes' bytes.
template <bool kStreaming>
CAPTFG_TARGET_SSSE3 inline void DivideRgbSums16ToBytesBy(const uint8_t *sums0, const uint8_t *sums1,
                                                         const uint8_t *sums2, uint8_t *output,
                                                         size_t count, const ExactDivisor16 &by) {
    // Output vector v takes byte p of plane k at its byte 3p + k - 16v.
    const __m128i place[3][3] = {
        {_mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
         _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1),
         _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1)},
        {_mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
         _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10),
         _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1)},
        {_mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1),
         _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1),
         _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15)}};
    const sse2::Divisor16 lanes = sse2::SpreadDivisor(by);
    const uint8_t *planes[3] = {sums0, sums1, sums2};
    // The count must be a multiple of 16: each step reads 32 bytes from every plane and writes 48
    // bytes of output.
    for (size_t i = 0; i < count; i += 16) {
        for (const uint8_t *plane : planes) PrefetchSums(plane + 2 * i);
        __m128i q[3];
        for (int k = 0; k < 3; ++k) {
            // The quotients of pixels 0-7 must land in the low half and those of 8-15 in the high
            // half, so that byte p of q[k] belongs to pixel p; the masks in place count on that
            // order.
            q[k] = sse2::SaturateToBytes(sse2::Divide(Load128(planes[k] + 2 * i), lanes),
                                         sse2::Divide(Load128(planes[k] + 2 * i + 16), lanes));
        }
        for (int v = 0; v < 3; ++v) {
            // For each output byte just one of the three masks holds an index and the other two
            // give zero, so the OR puts the planes together. In vector 1, byte 0 takes index 5 of
            // plane 1, since 3 * 5 + 1 - 16 = 0, and byte 2 takes index 6 of plane 0, since 3 * 6
            // - 16 = 2.
            const __m128i out = _mm_or_si128(_mm_shuffle_epi8(q[0], place[v][0]),
                                             _mm_or_si128(_mm_shuffle_epi8(q[1], place[v][1]),
                                                          _mm_shuffle_epi8(q[2], place[v][2])));
            // The three vectors fill the 48 bytes of the step without gap or overlap.
            Put<kStreaming>(output + 3 * i + 16 * v, out);
        }
    }
}

CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void DivideRgbSums16ToBytes(const uint8_t *sums0,
                                                                   const uint8_t *sums1,
                                                                   const uint8_t *sums2,
                                                                   uint8_t *output, size_t count,
                                                                   const ExactDivisor16 &by) {
    DivideRgbSums16ToBytesBy<false>(sums0, sums1, sums2, output, count, by);
}

namespace streaming {
// The output must start on a 16-byte boundary. A step of 48 bytes keeps it there, and sixteen is
// the smallest number of three-byte pixels that does.
CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void DivideRgbSums16ToBytes(const uint8_t *sums0,
                                                                   const uint8_t *sums1,
                                                                   const uint8_t *sums2,
                                                                   uint8_t *output, size_t count,
                                                                   const ExactDivisor16 &by) {
    DivideRgbSums16ToBytesBy<true>(sums0, sums1, sums2, output, count, by);
}
}  // namespace streaming

}  // namespace ssse3

#endif
