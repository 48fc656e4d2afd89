// The vector bodies of the transfer kernels, by instruction set, only where
// the level has a gain of its own. Each works in whole steps of the pixels
// named beside it and takes only a multiple of them: the tables in
// transfer_kernels.cpp make each whole for any count (kernels/any_length.h)
// and take the level below for the rest. The bodies in `streaming` write
// with streaming stores: their destination must be aligned to the vector's
// size (16 bytes, 32 for AVX2), and their stores are ordered before anything
// that follows only by sse2::streaming::FinishStores, a fence (the tables'
// finishStores).
#pragma once

#include "kernels/instruction_set.h"
#include "kernels/transfer_kernels.h"

#if defined(CAPTFG_X86_KERNELS)
namespace sse2 {
CopyPixelBytesKernel CopyPixelBytes;                   // 64 bytes a step
ShiftWordsToBytesKernel ShiftWordsToBytes;             // 16 pixels a step
HighBytesOfWordsKernel HighBytesOfWords;               // 16
FirstBytesOfPixelsKernel FirstBytesOfThreeBytePixels;  // 16
FirstBytesOfPixelsKernel FirstBytesOfFourBytePixels;   // 16
FourToThreeReversedKernel FourToThreeReversed;         // 16
namespace streaming {
FinishStoresKernel FinishStores;
CopyPixelBytesKernel CopyPixelBytes;                   // 64 bytes a step
ShiftWordsToBytesKernel ShiftWordsToBytes;             // 16
HighBytesOfWordsKernel HighBytesOfWords;               // 16
FirstBytesOfPixelsKernel FirstBytesOfThreeBytePixels;  // 16
FirstBytesOfPixelsKernel FirstBytesOfFourBytePixels;   // 16
FourToThreeReversedKernel FourToThreeReversed;         // 16
}  // namespace streaming
}  // namespace sse2

namespace ssse3 {
FirstBytesOfPixelsKernel FirstBytesOfThreeBytePixels;  // 16
FourToThreeReversedKernel FourToThreeReversed;         // 16
namespace streaming {
FirstBytesOfPixelsKernel FirstBytesOfThreeBytePixels;  // 16
FourToThreeReversedKernel FourToThreeReversed;         // 16
}  // namespace streaming
}  // namespace ssse3

// `rep movsb`: any length, any alignment, ordinary ordering.
namespace string_move {
CopyPixelBytesKernel CopyPixelBytes;
}  // namespace string_move
#endif

#if defined(CAPTFG_AVX2_KERNELS)
namespace avx2 {
ShiftWordsToBytesKernel ShiftWordsToBytes;            // 32
HighBytesOfWordsKernel HighBytesOfWords;              // 32
FirstBytesOfPixelsKernel FirstBytesOfFourBytePixels;  // 32
namespace streaming {
ShiftWordsToBytesKernel ShiftWordsToBytes;            // 32
HighBytesOfWordsKernel HighBytesOfWords;              // 32
FirstBytesOfPixelsKernel FirstBytesOfFourBytePixels;  // 32
FourToThreeReversedKernel FourToThreeReversed;        // 32
}  // namespace streaming
}  // namespace avx2
#endif
