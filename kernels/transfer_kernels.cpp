// The transfer kernels' tables, three per instruction-set level (ordinary
// stores; streaming stores; streaming stores with the string move for the
// plain copy), and the choice among them by the size of the work. Each
// table takes the level's own vector bodies, made whole for any count by
// AnyLength, and the level below's entries where the level has none. A
// streaming table's entries write the first pixels, up to the vector
// alignment of the destination, and the last ones through the same level's
// ordinary kernels.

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
                                  scalar::FourToThreeReversed,
                                  scalar::FinishStores};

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
    FoursToThrees::Of<sse2::FourToThreeReversed, scalar::FourToThreeReversed>,
    scalar::FinishStores};

constexpr TransferKernels kSsse3{
    kSse2.copyPixelBytes,
    kSse2.shiftWordsToBytes,
    kSse2.highBytesOfWords,
    ThreesToBytes::Of<ssse3::FirstBytesOfThreeBytePixels, scalar::FirstBytesOfThreeBytePixels>,
    kSse2.firstBytesOfFourBytePixels,
    FoursToThrees::Of<ssse3::FourToThreeReversed, scalar::FourToThreeReversed>,
    kSse2.finishStores};

// SSE4.1 brings nothing the transfer kernels gain from.
constexpr TransferKernels kSse41 = kSsse3;

// Streaming stores 16 bytes at a time (32 on AVX2); the copy 64 bytes a step. The
// streaming bodies start on a cache line of the destination, so that every
// line they write is whole and leaves its write-combining buffer at once,
// whatever the destination's offset within its page.
constexpr size_t kStreamAlignment = 64;
using StreamedBytes = AnyLength<CopyPixelBytesKernel, 64, 1, 1>;

constexpr TransferKernels kSse2Streaming{
    StreamedBytes::Aligned<sse2::streaming::CopyPixelBytes, scalar::CopyPixelBytes,
                           kStreamAlignment>,
    WordsToBytes::Aligned<sse2::streaming::ShiftWordsToBytes, kSse2.shiftWordsToBytes,
                          kStreamAlignment>,
    HighBytes::Aligned<sse2::streaming::HighBytesOfWords, kSse2.highBytesOfWords, kStreamAlignment>,
    ThreesToBytes::Aligned<sse2::streaming::FirstBytesOfThreeBytePixels,
                           kSse2.firstBytesOfThreeBytePixels, kStreamAlignment>,
    FoursToBytes::Aligned<sse2::streaming::FirstBytesOfFourBytePixels,
                          kSse2.firstBytesOfFourBytePixels, kStreamAlignment>,
    FoursToThrees::Aligned<sse2::streaming::FourToThreeReversed, kSse2.fourToThreeReversed,
                           kStreamAlignment>,
    sse2::streaming::FinishStores};

constexpr TransferKernels kSsse3Streaming{
    kSse2Streaming.copyPixelBytes,
    kSse2Streaming.shiftWordsToBytes,
    kSse2Streaming.highBytesOfWords,
    ThreesToBytes::Aligned<ssse3::streaming::FirstBytesOfThreeBytePixels,
                           kSsse3.firstBytesOfThreeBytePixels, kStreamAlignment>,
    kSse2Streaming.firstBytesOfFourBytePixels,
    FoursToThrees::Aligned<ssse3::streaming::FourToThreeReversed, kSsse3.fourToThreeReversed,
                           kStreamAlignment>,
    kSse2Streaming.finishStores};

constexpr TransferKernels kSse41Streaming = kSsse3Streaming;
#endif

#if defined(CAPTFG_AVX2_KERNELS)
// Thirty-two pixels a step; the rest through SSE2's sixteen. The copy stays
// the C library's, and streams 128 bits at a time: the memory, not the
// width, sets its pace. The four-to-three conversion of lines in the cache
// stays SSSE3's, 16 pixels a step: where the permute across the halves
// costs several operations (as on the first Zen cores) it is a fifth faster
// than the 256-bit body; the streaming conversion, paced by the memory,
// takes the 256-bit body.
using WideWordsToBytes = AnyLength<ShiftWordsToBytesKernel, 32, 2, 1>;
using WideHighBytes = AnyLength<HighBytesOfWordsKernel, 32, 2, 1>;
using WideFoursToBytes = AnyLength<FirstBytesOfPixelsKernel, 32, 4, 1>;
using WideFoursToThrees = AnyLength<FourToThreeReversedKernel, 32, 4, 3>;

constexpr TransferKernels kAvx2{
    kSse41.copyPixelBytes,
    WideWordsToBytes::Of<avx2::ShiftWordsToBytes, kSse41.shiftWordsToBytes>,
    WideHighBytes::Of<avx2::HighBytesOfWords, kSse41.highBytesOfWords>,
    kSse41.firstBytesOfThreeBytePixels,
    WideFoursToBytes::Of<avx2::FirstBytesOfFourBytePixels, kSse41.firstBytesOfFourBytePixels>,
    kSse41.fourToThreeReversed,
    kSse41.finishStores};

constexpr TransferKernels kAvx2Streaming{
    kSse41Streaming.copyPixelBytes,
    WideWordsToBytes::Aligned<avx2::streaming::ShiftWordsToBytes, kAvx2.shiftWordsToBytes,
                              kStreamAlignment>,
    WideHighBytes::Aligned<avx2::streaming::HighBytesOfWords, kAvx2.highBytesOfWords,
                           kStreamAlignment>,
    kSse41Streaming.firstBytesOfThreeBytePixels,
    WideFoursToBytes::Aligned<avx2::streaming::FirstBytesOfFourBytePixels,
                              kAvx2.firstBytesOfFourBytePixels, kStreamAlignment>,
    WideFoursToThrees::Aligned<avx2::streaming::FourToThreeReversed, kSse41.fourToThreeReversed,
                               kStreamAlignment>,
    kSse41Streaming.finishStores};
#endif

constexpr TransferKernels kByLevel[] = CAPTFG_KERNEL_TABLES(kScalar, kSse2, kSsse3, kSse41, kAvx2);
// The scalar level has no streaming stores.
constexpr TransferKernels kStreamingByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, kSse2Streaming, kSsse3Streaming, kSse41Streaming, kAvx2Streaming);

#if defined(CAPTFG_X86_KERNELS)
// A streaming table whose copy is the string move.
constexpr TransferKernels WithStringMove(TransferKernels streaming) {
    streaming.copyPixelBytes = string_move::CopyPixelBytes;
    return streaming;
}

constexpr TransferKernels kStringMoveByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, WithStringMove(kSse2Streaming), WithStringMove(kSsse3Streaming),
                         WithStringMove(kSse41Streaming), WithStringMove(kAvx2Streaming));
#else
constexpr const TransferKernels (&kStringMoveByLevel)[kBuildInstructionSets] = kStreamingByLevel;
#endif

}  // namespace

const TransferKernels &ResolvedTransferKernels() { return KernelTableInUse(kByLevel); }

const TransferKernels &LargeTransferKernels(LargeCopy copy) {
    if (copy == kLargeCopyStringMove) return KernelTableInUse(kStringMoveByLevel);
    return KernelTableInUse(kStreamingByLevel);
}

const TransferKernels &ResolvedTransferKernels(uint64_t destinationBytes) {
    if (destinationBytes <= StreamingThresholdBytes()) return KernelTableInUse(kByLevel);
    return LargeTransferKernels(FastStringMove() ? kLargeCopyStringMove : kLargeCopyStreaming);
}
