// The per-pixel work of frame integration, one pass each: adding one line of
// samples into running sums, and dividing the sums into output pixels with
// saturation. Sums and output pixels lie in host images in the machine's
// byte order; no pointer needs any alignment, and nothing past the run is
// read or written. Each call goes to the fastest version that the processor
// supports (kernels/instruction_set.h); all give the same values.
#pragma once

#include <stddef.h>
#include <stdint.h>

// count bytes into count unsigned 16-bit sums.
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count);

// count 16-bit little-endian samples into count unsigned 32-bit sums.
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count);

// count three-byte pixels: byte k of each into the unsigned 16-bit sums of
// plane k.
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count);

// count unsigned 16-bit sums divided by divisor (1 or more), at most 255,
// into one byte each.
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor);

// count unsigned 32-bit sums divided by divisor (1 or more), at most
// maximum (65535 or less), into one unsigned 16-bit pixel each.
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum);

// count pixels of three 16-bit sum planes divided by divisor (1 or more),
// each at most 255, into three bytes per pixel: byte k from plane k.
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor);

// The plain one-pixel-at-a-time versions, dividing with the divide
// instruction: the reference that every fast version must match, and the
// fallback on processors without vectors.
namespace scalar {
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count);
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count);
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count);
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor);
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum);
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor);
}  // namespace scalar
