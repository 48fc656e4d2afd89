// The vector versions of the integration kernels, by instruction set; each
// gives the same values as its scalar reference. Only where the level has a
// gain of its own: the dispatch in accumulate_kernels.cpp takes the next
// lower level for the rest.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)
namespace sse2 {
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count);
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count);
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count);
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor);
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum);
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor);
}  // namespace sse2

namespace ssse3 {
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count);
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor);
}  // namespace ssse3

namespace sse41 {
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum);
}  // namespace sse41
#endif

#if defined(CAPTFG_AVX2_KERNELS)
namespace avx2 {
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count);
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count);
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor);
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum);
}  // namespace avx2
#endif
