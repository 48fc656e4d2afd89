// The transfer kernels' tables, one per instruction-set level, and the
// calls through the table in use. Each table takes the level's own vector
// bodies, made whole for any count by AnyLength, and the level below's
// entries where the level has none.

#include "kernels/transfer_kernels.h"

#include "kernels/any_length.h"
#include "kernels/kernel_tables.h"
#include "kernels/transfer_kernels_x86.h"

namespace {

// The C library's copy is already the fastest on every level.
constexpr TransferKernels kScalar{scalar::CopyPixelBytes,
                                  scalar::ShiftWordsToBytes,
                                  scalar::HighBytesOfWords,
                                  scalar::FirstBytesOfThreeBytePixels,
                                  scalar::FirstBytesOfFourBytePixels,
                                  scalar::FourToThreeReversed};

#if defined(CAPTFG_X86_KERNELS)
// Words to bytes, three- and four-byte pixels to bytes, four bytes to three.
using WordsToBytes = AnyLength<ShiftWordsToBytesKernel, 16, 2, 1>;
using HighBytes = AnyLength<HighBytesOfWordsKernel, 16, 2, 1>;
using ThreesToBytes = AnyLength<FirstBytesOfPixelsKernel, 16, 3, 1>;
using FoursToBytes = AnyLength<FirstBytesOfPixelsKernel, 16, 4, 1>;
using FoursToThrees = AnyLength<FourToThreeReversedKernel, 16, 4, 3>;

constexpr TransferKernels kSse2{
    scalar::CopyPixelBytes,
    WordsToBytes::Of<sse2::ShiftWordsToBytes, scalar::ShiftWordsToBytes>,
    HighBytes::Of<sse2::HighBytesOfWords, scalar::HighBytesOfWords>,
    ThreesToBytes::Of<sse2::FirstBytesOfThreeBytePixels, scalar::FirstBytesOfThreeBytePixels>,
    FoursToBytes::Of<sse2::FirstBytesOfFourBytePixels, scalar::FirstBytesOfFourBytePixels>,
    FoursToThrees::Of<sse2::FourToThreeReversed, scalar::FourToThreeReversed>};

constexpr TransferKernels kSsse3{
    kSse2.copyPixelBytes,
    kSse2.shiftWordsToBytes,
    kSse2.highBytesOfWords,
    ThreesToBytes::Of<ssse3::FirstBytesOfThreeBytePixels, scalar::FirstBytesOfThreeBytePixels>,
    kSse2.firstBytesOfFourBytePixels,
    FoursToThrees::Of<ssse3::FourToThreeReversed, scalar::FourToThreeReversed>};

// SSE4.1 brings nothing the transfer kernels gain from.
constexpr TransferKernels kSse41 = kSsse3;
#endif

#if defined(CAPTFG_AVX2_KERNELS)
// Thirty-two pixels a step; the rest through SSE2's sixteen. The four-to-three
// conversion gains nothing from 256 bits: the shuffles across the halves
// cost what the width saves.
using WideWordsToBytes = AnyLength<ShiftWordsToBytesKernel, 32, 2, 1>;
using WideHighBytes = AnyLength<HighBytesOfWordsKernel, 32, 2, 1>;
using WideFoursToBytes = AnyLength<FirstBytesOfPixelsKernel, 32, 4, 1>;

constexpr TransferKernels kAvx2{
    kSse41.copyPixelBytes,
    WideWordsToBytes::Of<avx2::ShiftWordsToBytes, kSse41.shiftWordsToBytes>,
    WideHighBytes::Of<avx2::HighBytesOfWords, kSse41.highBytesOfWords>,
    kSse41.firstBytesOfThreeBytePixels,
    WideFoursToBytes::Of<avx2::FirstBytesOfFourBytePixels, kSse41.firstBytesOfFourBytePixels>,
    kSse41.fourToThreeReversed};
#endif

constexpr TransferKernels kByLevel[] = CAPTFG_KERNEL_TABLES(kScalar, kSse2, kSsse3, kSse41, kAvx2);

}  // namespace

const TransferKernels &ResolvedTransferKernels() { return KernelTableInUse(kByLevel); }

void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes) {
    ResolvedTransferKernels().copyPixelBytes(source, destination, bytes);
}

void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift) {
    ResolvedTransferKernels().shiftWordsToBytes(source, destination, count, shift);
}

void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count) {
    ResolvedTransferKernels().highBytesOfWords(source, destination, count);
}

void FirstBytesOfThreeBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    ResolvedTransferKernels().firstBytesOfThreeBytePixels(source, destination, count);
}

void FirstBytesOfFourBytePixels(const uint8_t *source, uint8_t *destination, size_t count) {
    ResolvedTransferKernels().firstBytesOfFourBytePixels(source, destination, count);
}

// Picks the kernel of the pixel size from the table in use.
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes) {
    const TransferKernels &kernels = ResolvedTransferKernels();
    if (pixelBytes == 3) {
        kernels.firstBytesOfThreeBytePixels(source, destination, count);
    } else {
        kernels.firstBytesOfFourBytePixels(source, destination, count);
    }
}

void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count) {
    ResolvedTransferKernels().fourToThreeReversed(source, destination, count);
}
