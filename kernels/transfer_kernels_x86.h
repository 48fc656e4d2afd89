// The vector versions of the pixel kernels, by instruction set; each gives
// the same bytes as its scalar reference. Only where the level has a gain of
// its own: the dispatch in pixel_kernels.cpp takes the next lower level for
// the rest.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)
namespace sse2 {
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift);
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count);
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes);
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count);
}  // namespace sse2

namespace ssse3 {
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes);
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count);
}  // namespace ssse3
#endif

#if defined(CAPTFG_AVX2_KERNELS)
namespace avx2 {
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift);
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count);
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes);
}  // namespace avx2
#endif
