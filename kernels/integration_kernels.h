// The per-pixel work of frame integration, one pass each: adding one line of
// samples into running sums, and dividing the sums into output pixels with
// saturation. Sums and output pixels lie in host images in the machine's
// byte order; no pointer needs any alignment, and nothing past the run is
// read or written. Every kernel has a version for each instruction set that
// gains from one (kernels/kernel_tables.h); all give the same values.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The signature of each kernel, shared by its scalar reference, its fast
// versions and its entry in the table.

// count bytes into count unsigned 16-bit sums.
using AddBytesToSums16Kernel = void(const uint8_t *samples, uint8_t *sums, size_t count);

// count 16-bit little-endian samples into count unsigned 32-bit sums.
using AddWordsToSums32Kernel = void(const uint8_t *samples, uint8_t *sums, size_t count);

// count three-byte pixels: byte k of each into the unsigned 16-bit sums of
// plane k.
using AddRgbToSums16Kernel = void(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1,
                                  uint8_t *sums2, size_t count);

// The same kind of kernel for count four-byte pixels b0 b1 b2 b3 as a line
// read leaves them (three bytes b2 b1 b0): b2 into the sums of plane 0, b1
// into plane 1, b0 into plane 2 (AddFourBytesReversedToSums16); the fourth
// byte is never summed.

// count unsigned 16-bit sums divided by divisor (1 or more), at most 255,
// into one byte each.
using DivideSums16ToBytesKernel = void(const uint8_t *sums, uint8_t *output, size_t count,
                                       uint32_t divisor);

// count unsigned 32-bit sums divided by divisor (1 or more), at most
// maximum (65535 or less), into one unsigned 16-bit pixel each.
using DivideSums32ToWordsKernel = void(const uint8_t *sums, uint8_t *output, size_t count,
                                       uint32_t divisor, uint32_t maximum);

// count pixels of three 16-bit sum planes divided by divisor (1 or more),
// each at most 255, into three bytes per pixel: byte k from plane k.
using DivideRgbSums16ToBytesKernel = void(const uint8_t *sums0, const uint8_t *sums1,
                                          const uint8_t *sums2, uint8_t *output, size_t count,
                                          uint32_t divisor);

// The kernels of one instruction-set level.
struct IntegrationKernels {
    AddBytesToSums16Kernel *addBytesToSums16;
    AddWordsToSums32Kernel *addWordsToSums32;
    AddRgbToSums16Kernel *addRgbToSums16;
    AddRgbToSums16Kernel *addFourBytesReversedToSums16;
    DivideSums16ToBytesKernel *divideSums16ToBytes;
    DivideSums32ToWordsKernel *divideSums32ToWords;
    DivideRgbSums16ToBytesKernel *divideRgbSums16ToBytes;
    // Orders the divisions' streaming stores before whatever follows (a
    // fence; nothing after ordinary stores): once, after the last line.
    void (*finishStores)();
};

// The kernels of the level in use: fetch once for a whole integration or
// frame, then call through the table.
const IntegrationKernels &ResolvedIntegrationKernels();

// The same for an integration whose output image takes outputBytes: where
// that is more than StreamingThresholdBytes() (kernels/instruction_set.h),
// the divisions write the output with streaming stores. Both give the same
// values; call finishStores once the output is written.
const IntegrationKernels &ResolvedIntegrationKernels(uint64_t outputBytes);

// The plain one-pixel-at-a-time versions, dividing with the divide
// instruction: the reference that every fast version must match, and the
// fallback on processors without vectors.
namespace scalar {
AddBytesToSums16Kernel AddBytesToSums16;
AddWordsToSums32Kernel AddWordsToSums32;
AddRgbToSums16Kernel AddRgbToSums16;
AddRgbToSums16Kernel AddFourBytesReversedToSums16;
DivideSums16ToBytesKernel DivideSums16ToBytes;
DivideSums32ToWordsKernel DivideSums32ToWords;
DivideRgbSums16ToBytesKernel DivideRgbSums16ToBytes;
}  // namespace scalar
