// AVX2 bodies of the transfer kernels: twice the width of SSE2, for lines
// that sit in the cache (64-bit builds only). Each takes whole steps of
// thirty-two pixels only.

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

}  // namespace

namespace avx2 {

// Each word shifted and masked to its low byte, then packed in order.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void ShiftWordsToBytes(const uint8_t *source,
                                                             uint8_t *destination, size_t count,
                                                             unsigned shift) {
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    for (size_t i = 0; i < count; i += 32) {
        const __m256i a = _mm256_and_si256(_mm256_srl_epi16(Load256(source + 2 * i), by), lowByte);
        const __m256i b =
            _mm256_and_si256(_mm256_srl_epi16(Load256(source + 2 * i + 32), by), lowByte);
        Store(destination + i, PackInOrder(a, b));
    }
}

// Each word shifted down by 8, then packed in order.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void HighBytesOfWords(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; i += 32) {
        const __m256i a = _mm256_srli_epi16(Load256(source + 2 * i), 8);
        const __m256i b = _mm256_srli_epi16(Load256(source + 2 * i + 32), 8);
        Store(destination + i, PackInOrder(a, b));
    }
}

// By masks and packs, then a permute back into pixel order.
CAPTFG_TARGET_AVX2 CAPTFG_ALIGN_STACK void FirstBytesOfFourBytePixels(const uint8_t *source,
                                                                      uint8_t *destination,
                                                                      size_t count) {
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
        Store(destination + i, _mm256_permutevar8x32_epi32(packed, order));
    }
}

}  // namespace avx2

#endif
