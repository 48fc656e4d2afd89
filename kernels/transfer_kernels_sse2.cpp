// SSE2 bodies of the transfer kernels (the baseline of every x86 processor
// the plug-in supports; the rest of the build does not assume it). Each
// takes whole steps of sixteen pixels only (the streaming copy: 64 bytes),
// and each has a form with streaming stores, which needs its destination
// aligned to 16 bytes; the table's finishStores fences its stores.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <emmintrin.h>

#include "kernels/deinterleave_sse2.h"
#include "kernels/transfer_kernels_x86.h"
#include "kernels/vector_access.h"

namespace {

// Sixty-four bytes with streaming stores (destination aligned to 16).
CAPTFG_TARGET_SSE2 inline void StreamSixtyFourBytes(const uint8_t *from, uint8_t *to) {
    const __m128i a = Load128(from);
    const __m128i b = Load128(from + 16);
    const __m128i c = Load128(from + 32);
    const __m128i d = Load128(from + 48);
    Put<true>(to, a);
    Put<true>(to + 16, b);
    Put<true>(to + 32, c);
    Put<true>(to + 48, d);
}

// Four four-byte pixels as twelve bytes b2 b1 b0 each, in bytes 0 to 11 of
// the result; bytes 12 to 15 are 0.
CAPTFG_TARGET_SSE2 inline __m128i FourPixelsToTwelveBytes(__m128i pixels) {
    // Within each pixel: b1 stays, b2 comes down to byte 0, b0 goes up to 2.
    const __m128i middle = _mm_and_si128(pixels, _mm_set1_epi32(0x0000FF00));
    const __m128i down = _mm_and_si128(_mm_srli_epi32(pixels, 16), _mm_set1_epi32(0x000000FF));
    const __m128i up = _mm_and_si128(_mm_slli_epi32(pixels, 16), _mm_set1_epi32(0x00FF0000));
    const __m128i reversed = _mm_or_si128(middle, _mm_or_si128(down, up));
    // Two pixels per 64 bits: the second moves down by a byte onto the first.
    const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i next24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                         static_cast<int>(0xFF000000u));
    const __m128i sixes = _mm_or_si128(_mm_and_si128(reversed, low24),
                                       _mm_and_si128(_mm_srli_epi64(reversed, 8), next24));
    // The upper six bytes move down by two onto the lower six.
    const __m128i upperHalf = _mm_set_epi32(-1, -1, 0, 0);
    return _mm_or_si128(_mm_move_epi64(sixes), _mm_srli_si128(_mm_and_si128(sixes, upperHalf), 2));
}

// Each word shifted and masked to its low byte, two vectors of words
// packed into one of bytes.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void ShiftWordsToBytesBy(const uint8_t *source, uint8_t *destination,
                                                   size_t count, unsigned shift) {
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (size_t i = 0; i < count; i += 16) {
        const __m128i a = _mm_and_si128(_mm_srl_epi16(Load128(source + 2 * i), by), lowByte);
        const __m128i b = _mm_and_si128(_mm_srl_epi16(Load128(source + 2 * i + 16), by), lowByte);
        Put<kStreaming>(destination + i, _mm_packus_epi16(a, b));
    }
}

// Each word shifted down by 8, two vectors packed into one.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void HighBytesOfWordsBy(const uint8_t *source, uint8_t *destination,
                                                  size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        const __m128i a = _mm_srli_epi16(Load128(source + 2 * i), 8);
        const __m128i b = _mm_srli_epi16(Load128(source + 2 * i + 16), 8);
        Put<kStreaming>(destination + i, _mm_packus_epi16(a, b));
    }
}

// By splitting the channels and keeping plane 0.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void FirstBytesOfThreeBytePixelsBy(const uint8_t *source,
                                                             uint8_t *destination, size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = source + 3 * i;
        const ChannelPlanes split = SplitChannels(Load128(at), Load128(at + 16), Load128(at + 32));
        Put<kStreaming>(destination + i, split.plane[0]);
    }
}

// By masks and packs.
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void FirstBytesOfFourBytePixelsBy(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    const __m128i firstByte = _mm_set1_epi32(0xFF);
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = source + 4 * i;
        // Values below 256 survive the signed packs unchanged.
        const __m128i a = _mm_and_si128(Load128(at), firstByte);
        const __m128i b = _mm_and_si128(Load128(at + 16), firstByte);
        const __m128i c = _mm_and_si128(Load128(at + 32), firstByte);
        const __m128i d = _mm_and_si128(Load128(at + 48), firstByte);
        Put<kStreaming>(destination + i,
                        _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
}

// With shifts and masks only, four pixels a vector (48 output bytes a
// step).
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void FourToThreeReversedBy(const uint8_t *source, uint8_t *destination,
                                                     size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        const uint8_t *at = source + 4 * i;
        const __m128i t0 = FourPixelsToTwelveBytes(Load128(at));
        const __m128i t1 = FourPixelsToTwelveBytes(Load128(at + 16));
        const __m128i t2 = FourPixelsToTwelveBytes(Load128(at + 32));
        const __m128i t3 = FourPixelsToTwelveBytes(Load128(at + 48));
        uint8_t *out = destination + 3 * i;
        Put<kStreaming>(out, _mm_or_si128(t0, _mm_slli_si128(t1, 12)));
        Put<kStreaming>(out + 16, _mm_or_si128(_mm_srli_si128(t1, 4), _mm_slli_si128(t2, 8)));
        Put<kStreaming>(out + 32, _mm_or_si128(_mm_srli_si128(t2, 8), _mm_slli_si128(t3, 4)));
    }
}

}  // namespace

namespace sse2 {

// One pass, 64 bytes a step, with ordinary stores.
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void CopyPixelBytes(const uint8_t *source,
                                                          uint8_t *destination, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 64) {
        const __m128i a = Load128(source + i);
        const __m128i b = Load128(source + i + 16);
        const __m128i c = Load128(source + i + 32);
        const __m128i d = Load128(source + i + 48);
        Put<false>(destination + i, a);
        Put<false>(destination + i + 16, b);
        Put<false>(destination + i + 32, c);
        Put<false>(destination + i + 48, d);
    }
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void ShiftWordsToBytes(const uint8_t *source,
                                                             uint8_t *destination, size_t count,
                                                             unsigned shift) {
    ShiftWordsToBytesBy<false>(source, destination, count, shift);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void HighBytesOfWords(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    HighBytesOfWordsBy<false>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FirstBytesOfThreeBytePixels(const uint8_t *source,
                                                                       uint8_t *destination,
                                                                       size_t count) {
    FirstBytesOfThreeBytePixelsBy<false>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FirstBytesOfFourBytePixels(const uint8_t *source,
                                                                      uint8_t *destination,
                                                                      size_t count) {
    FirstBytesOfFourBytePixelsBy<false>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FourToThreeReversed(const uint8_t *source,
                                                               uint8_t *destination, size_t count) {
    FourToThreeReversedBy<false>(source, destination, count);
}

namespace streaming {

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FinishStores() { FinishStreaming(); }

// One pass, 64 bytes a step, in order: the plain form, which the memory
// keeps up with on every processor measured; no blocking, interleaving or
// software prefetch (the hardware prefetchers follow one forward stream).
CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void CopyPixelBytes(const uint8_t *source,
                                                          uint8_t *destination, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 64) StreamSixtyFourBytes(source + i, destination + i);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void ShiftWordsToBytes(const uint8_t *source,
                                                             uint8_t *destination, size_t count,
                                                             unsigned shift) {
    ShiftWordsToBytesBy<true>(source, destination, count, shift);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void HighBytesOfWords(const uint8_t *source,
                                                            uint8_t *destination, size_t count) {
    HighBytesOfWordsBy<true>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FirstBytesOfThreeBytePixels(const uint8_t *source,
                                                                       uint8_t *destination,
                                                                       size_t count) {
    FirstBytesOfThreeBytePixelsBy<true>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FirstBytesOfFourBytePixels(const uint8_t *source,
                                                                      uint8_t *destination,
                                                                      size_t count) {
    FirstBytesOfFourBytePixelsBy<true>(source, destination, count);
}

CAPTFG_TARGET_SSE2 CAPTFG_ALIGN_STACK void FourToThreeReversed(const uint8_t *source,
                                                               uint8_t *destination, size_t count) {
    FourToThreeReversedBy<true>(source, destination, count);
}

}  // namespace streaming

}  // namespace sse2

#endif
