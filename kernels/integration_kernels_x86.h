// The vector bodies of the integration kernels, by instruction set, only
// where the level has a gain of its own. Each works in whole steps of the
// pixels named beside it and takes only a multiple of them: the tables in
// integration_kernels.cpp make each whole for any count
// (kernels/any_length.h) and take the level below, or for the divisions the
// exact scalar division (kernels/exact_division.h), for the rest. The
// divisions take the divisor's magic numbers, worked out once per call.
// The divisions in `streaming` write the output with streaming stores: their
// destination must be aligned to the vector's size, and each ends with a
// fence.
#pragma once

#include "kernels/exact_division.h"
#include "kernels/instruction_set.h"
#include "kernels/integration_kernels.h"

#if defined(CAPTFG_X86_KERNELS)
namespace sse2 {
AddBytesToSums16Kernel AddBytesToSums16;                     // 16 pixels a step
AddWordsToSums32Kernel AddWordsToSums32;                     // 8
AddRgbToSums16Kernel AddRgbToSums16;                         // 16
AddRgbToSums16Kernel AddFourBytesReversedToSums16;           // 8
DivideSums16ToBytesExactlyKernel DivideSums16ToBytes;        // 16
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;        // 8
DivideRgbSums16ToBytesExactlyKernel DivideRgbSums16ToBytes;  // 16
namespace streaming {
DivideSums16ToBytesExactlyKernel DivideSums16ToBytes;  // 16
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;  // 8
}  // namespace streaming
}  // namespace sse2

namespace ssse3 {
AddRgbToSums16Kernel AddRgbToSums16;                         // 8
DivideRgbSums16ToBytesExactlyKernel DivideRgbSums16ToBytes;  // 16
namespace streaming {
DivideRgbSums16ToBytesExactlyKernel DivideRgbSums16ToBytes;  // 16
}  // namespace streaming
}  // namespace ssse3

namespace sse41 {
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;  // 8
namespace streaming {
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;  // 8
}  // namespace streaming
}  // namespace sse41
#endif

#if defined(CAPTFG_AVX2_KERNELS)
namespace avx2 {
AddBytesToSums16Kernel AddBytesToSums16;               // 32
AddWordsToSums32Kernel AddWordsToSums32;               // 16
DivideSums16ToBytesExactlyKernel DivideSums16ToBytes;  // 32
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;  // 16
namespace streaming {
DivideSums16ToBytesExactlyKernel DivideSums16ToBytes;  // 32
DivideSums32ToWordsExactlyKernel DivideSums32ToWords;  // 16
}  // namespace streaming
}  // namespace avx2
#endif
