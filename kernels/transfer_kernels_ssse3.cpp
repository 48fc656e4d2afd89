// SSSE3 bodies of the transfer kernels that gain from a byte shuffle: the
// colour conversions. Each takes whole steps of sixteen pixels only, and
// each has a form with streaming stores, which needs its destination
// aligned to 16 bytes; the table's finishStores fences its stores.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <tmmintrin.h>

#include "kernels/transfer_kernels_x86.h"
#include "kernels/vector_access.h"

namespace {

// By shuffles (48 input bytes a step).
template <bool kStreaming>
CAPTFG_TARGET_SSSE3 inline void FirstBytesOfThreeBytePixelsBy(const uint8_t *source,
                                                              uint8_t *destination, size_t count) {
    // Pixels 0-5 lie in the first 16 bytes, 6-10 in the next, 11-15 in the
    // last; a negative index yields 0, so the three parts can be ORed.
    const __m128i fromA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromB =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i fromC =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = source + 3 * i;
        const __m128i a = _mm_shuffle_epi8(Load128(at), fromA);
        const __m128i b = _mm_shuffle_epi8(Load128(at + 16), fromB);
        const __m128i c = _mm_shuffle_epi8(Load128(at + 32), fromC);
        Put<kStreaming>(destination + i, _mm_or_si128(a, _mm_or_si128(b, c)));
    }
}

// By one shuffle per four pixels (48 output bytes a step).
template <bool kStreaming>
CAPTFG_TARGET_SSSE3 inline void FourToThreeReversedBy(const uint8_t *source, uint8_t *destination,
                                                      size_t count) {
    const __m128i reverse = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = source + 4 * i;
        const __m128i t0 = _mm_shuffle_epi8(Load128(at), reverse);
        const __m128i t1 = _mm_shuffle_epi8(Load128(at + 16), reverse);
        const __m128i t2 = _mm_shuffle_epi8(Load128(at + 32), reverse);
        const __m128i t3 = _mm_shuffle_epi8(Load128(at + 48), reverse);
        uint8_t *out = destination + 3 * i;
        Put<kStreaming>(out, _mm_or_si128(t0, _mm_slli_si128(t1, 12)));
        Put<kStreaming>(out + 16, _mm_or_si128(_mm_srli_si128(t1, 4), _mm_slli_si128(t2, 8)));
        Put<kStreaming>(out + 32, _mm_or_si128(_mm_srli_si128(t2, 8), _mm_slli_si128(t3, 4)));
    }
}

}  // namespace

namespace ssse3 {

CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void FirstBytesOfThreeBytePixels(const uint8_t *source,
                                                                        uint8_t *destination,
                                                                        size_t count) {
    FirstBytesOfThreeBytePixelsBy<false>(source, destination, count);
}

CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void FourToThreeReversed(const uint8_t *source,
                                                                uint8_t *destination,
                                                                size_t count) {
    FourToThreeReversedBy<false>(source, destination, count);
}

namespace streaming {

CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void FirstBytesOfThreeBytePixels(const uint8_t *source,
                                                                        uint8_t *destination,
                                                                        size_t count) {
    FirstBytesOfThreeBytePixelsBy<true>(source, destination, count);
}

CAPTFG_TARGET_SSSE3 CAPTFG_ALIGN_STACK void FourToThreeReversed(const uint8_t *source,
                                                                uint8_t *destination,
                                                                size_t count) {
    FourToThreeReversedBy<true>(source, destination, count);
}

}  // namespace streaming

}  // namespace ssse3

#endif
