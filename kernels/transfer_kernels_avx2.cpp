// AVX2 bodies of the transfer kernels: twice the width of SSE2 (64-bit
// builds only). Each takes whole steps of thirty-two pixels only, and each
// has a form with streaming stores, which needs its destination aligned to
// 32 bytes; the table's finishStores fences its stores.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_AVX2_KERNELS)

#include <immintrin.h>

#include "kernels/transfer_kernels_x86.h"
#include "kernels/vector_access.h"

namespace {

// Thirty-two bytes from two vectors of 16-bit values below 256, in their
// order (the pack works within each 128-bit half).
CAPTFG_TARGET_AVX2 inline __m256i PackInOrder(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// Each word shifted and masked to its low byte, then packed in order.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void ShiftWordsToBytesBy(const uint8_t *source, uint8_t *destination,
                                                   size_t count, unsigned shift) {
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    for (size_t i = 0; i < count; i += 32) {
        const __m256i a = _mm256_and_si256(_mm256_srl_epi16(Load256(source + 2 * i), by), lowByte);
        const __m256i b =
            _mm256_and_si256(_mm256_srl_epi16(Load256(source + 2 * i + 32), by), lowByte);
        Put<kStreaming>(destination + i, PackInOrder(a, b));
    }
}

// Each word shifted down by 8, then packed in order.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void HighBytesOfWordsBy(const uint8_t *source, uint8_t *destination,
                                                  size_t count) {
    for (size_t i = 0; i < count; i += 32) {
        const __m256i a = _mm256_srli_epi16(Load256(source + 2 * i), 8);
        const __m256i b = _mm256_srli_epi16(Load256(source + 2 * i + 32), 8);
        Put<kStreaming>(destination + i, PackInOrder(a, b));
    }
}

// By masks and packs, then a permute back into pixel order.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void FirstBytesOfFourBytePixelsBy(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    const __m256i firstByte = _mm256_set1_epi32(0xFF);
    // The packs interleave 32-bit groups of the four inputs; this puts them
    // back in pixel order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (size_t i = 0; i < count; i += 32) {
        const uint8_t *at = source + 4 * i;
        const __m256i a = _mm256_and_si256(Load256(at), firstByte);
        const __m256i b = _mm256_and_si256(Load256(at + 32), firstByte);
        const __m256i c = _mm256_and_si256(Load256(at + 64), firstByte);
        const __m256i d = _mm256_and_si256(Load256(at + 96), firstByte);
        const __m256i packed =
            _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        Put<kStreaming>(destination + i, _mm256_permutevar8x32_epi32(packed, order));
    }
}

// Thirty-two pixels (96 output bytes) a step. A shuffle within each 128-bit
// half reverses every pixel and packs each half's four pixels into its low
// twelve bytes, leaving the 32-bit groups 0-2 and 4-6 of each vector
// meaningful; a permute of groups then lays out the six groups of input
// vector k where output vectors need them, and blends join neighbours:
// output 0 is input 0's six groups and input 1's first two, output 1
// input 1's last four and input 2's first four, output 2 input 2's last two
// and input 3's six.
template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void FourToThreeReversedBy(const uint8_t *source, uint8_t *destination,
                                                     size_t count) {
    const __m256i reverse =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    // Group j of an output vector from group g of the shuffled input; 3 and
    // 7 hold nothing and fill the places the blends do not take.
    const __m256i place0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i place1 = _mm256_setr_epi32(2, 4, 5, 6, 3, 7, 0, 1);
    const __m256i place2 = _mm256_setr_epi32(5, 6, 3, 7, 0, 1, 2, 4);
    const __m256i place3 = _mm256_setr_epi32(3, 7, 0, 1, 2, 4, 5, 6);
    for (size_t i = 0; i < count; i += 32) {
        const uint8_t *at = source + 4 * i;
        const __m256i p0 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load256(at), reverse), place0);
        const __m256i p1 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load256(at + 32), reverse), place1);
        const __m256i p2 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load256(at + 64), reverse), place2);
        const __m256i p3 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load256(at + 96), reverse), place3);
        uint8_t *out = destination + 3 * i;
        Put<kStreaming>(out, _mm256_blend_epi32(p0, p1, 0xC0));       // groups 6, 7 from p1
        Put<kStreaming>(out + 32, _mm256_blend_epi32(p1, p2, 0xF0));  // groups 4-7 from p2
        Put<kStreaming>(out + 64, _mm256_blend_epi32(p2, p3, 0xFC));  // groups 2-7 from p3
    }
}

}  // namespace

namespace avx2 {

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void ShiftWordsToBytes(const uint8_t *source,
                                                             uint8_t *destination, size_t count,
                                                             unsigned shift) {
    ShiftWordsToBytesBy<false>(source, destination, count, shift);
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void HighBytesOfWords(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    HighBytesOfWordsBy<false>(source, destination, count);
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void FirstBytesOfFourBytePixels(const uint8_t *source,
                                                                      uint8_t *destination,
                                                                      size_t count) {
    FirstBytesOfFourBytePixelsBy<false>(source, destination, count);
}

namespace streaming {

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void ShiftWordsToBytes(const uint8_t *source,
                                                             uint8_t *destination, size_t count,
                                                             unsigned shift) {
    ShiftWordsToBytesBy<true>(source, destination, count, shift);
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void HighBytesOfWords(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    HighBytesOfWordsBy<true>(source, destination, count);
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void FirstBytesOfFourBytePixels(const uint8_t *source,
                                                                      uint8_t *destination,
                                                                      size_t count) {
    FirstBytesOfFourBytePixelsBy<true>(source, destination, count);
}

CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void FourToThreeReversed(const uint8_t *source,
                                                               uint8_t *destination, size_t count) {
    FourToThreeReversedBy<true>(source, destination, count);
}

}  // namespace streaming

}  // namespace avx2

#endif
