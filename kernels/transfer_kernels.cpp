// The transfer kernels' tables, four per instruction-set level (ordinary
// stores, with the level's own copy or with the C library's; streaming
// stores; streaming stores with the string move for the plain copy), and
// the choice among them by the size of the work and the processor. Each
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

// The scalar level copies with the C library's memcpy.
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

// The copy of work that stays in the cache: one loop of 64-byte steps with
// ordinary stores. Reading every line of a frame in memory into one line
// buffer (first Zen cores, no fast string move), it took 16.4-16.7 ms a
// 96 MiB frame where glibc's memcpy took 18.9-19.3, and copying frames in
// the cache as fast as memcpy. Where the processor reports a fast string
// move, memcpy copies with it, and the table with the library's copy is
// taken instead (ResolvedTransferKernels).
using CopiedBytes = AnyLength<CopyPixelBytesKernel, 64, 1, 1>;

constexpr TransferKernels kSse2{
    CopiedBytes::Of<sse2::CopyPixelBytes, scalar::CopyPixelBytes>,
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

// Streaming stores 16 bytes at a time (32 on AVX2). The copy streams 64
// bytes a step from the destination's first cache line, so that every line
// it writes is whole and leaves its write-combining buffer at once; the few
// bytes before that line go through memcpy. The conversions stream from
// the first 16-byte boundary of the destination (32 for AVX2's stores,
// whose first 16 bytes stream through SSE2's): an ordinary store that
// misses the cache among streaming stores holds up every store behind it
// until its line has been read, once per line read into a host's frame.
// Into lines 4080 bytes past a page (16 bytes short of the next one) the
// 8-bit view of 16-bit samples took 1.13-1.18 x limit with ordinary
// heads and tails at 64 bytes, and 0.97-1.00 with streamed ones; the copy
// measured 2-3 % faster with its whole lines.
constexpr size_t kCopyStreamAlignment = 64;
constexpr size_t kStreamAlignment = 16;
using StreamedBytes = AnyLength<CopyPixelBytesKernel, 64, 1, 1>;

constexpr TransferKernels kSse2Streaming{
    StreamedBytes::Aligned<sse2::streaming::CopyPixelBytes, scalar::CopyPixelBytes,
                           kCopyStreamAlignment>,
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
constexpr size_t kWideStreamAlignment = 32;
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
    WideWordsToBytes::Aligned<avx2::streaming::ShiftWordsToBytes, kSse41Streaming.shiftWordsToBytes,
                              kWideStreamAlignment>,
    WideHighBytes::Aligned<avx2::streaming::HighBytesOfWords, kSse41Streaming.highBytesOfWords,
                           kWideStreamAlignment>,
    kSse41Streaming.firstBytesOfThreeBytePixels,
    WideFoursToBytes::Aligned<avx2::streaming::FirstBytesOfFourBytePixels,
                              kSse41Streaming.firstBytesOfFourBytePixels, kWideStreamAlignment>,
    WideFoursToThrees::Aligned<avx2::streaming::FourToThreeReversed,
                               kSse41Streaming.fourToThreeReversed, kWideStreamAlignment>,
    kSse41Streaming.finishStores};
#endif

constexpr TransferKernels kByLevel[] = CAPTFG_KERNEL_TABLES(kScalar, kSse2, kSsse3, kSse41, kAvx2);
// The scalar level has no streaming stores.
constexpr TransferKernels kStreamingByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, kSse2Streaming, kSsse3Streaming, kSse41Streaming, kAvx2Streaming);

#if defined(CAPTFG_X86_KERNELS)
// An ordinary table whose copy is the C library's.
constexpr TransferKernels WithLibraryCopy(TransferKernels cached) {
    cached.copyPixelBytes = scalar::CopyPixelBytes;
    return cached;
}

constexpr TransferKernels kLibraryCopyByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, WithLibraryCopy(kSse2), WithLibraryCopy(kSsse3),
                         WithLibraryCopy(kSse41), WithLibraryCopy(kAvx2));

// A streaming table whose copy is the string move.
constexpr TransferKernels WithStringMove(TransferKernels streaming) {
    streaming.copyPixelBytes = string_move::CopyPixelBytes;
    return streaming;
}

constexpr TransferKernels kStringMoveByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, WithStringMove(kSse2Streaming), WithStringMove(kSsse3Streaming),
                         WithStringMove(kSse41Streaming), WithStringMove(kAvx2Streaming));
#else
constexpr const TransferKernels (&kLibraryCopyByLevel)[kBuildInstructionSets] = kByLevel;
constexpr const TransferKernels (&kStringMoveByLevel)[kBuildInstructionSets] = kStreamingByLevel;
#endif

}  // namespace

const TransferKernels &CachedTransferKernels(CachedCopy copy) {
    if (copy == kCachedCopyLibrary) return KernelTableInUse(kLibraryCopyByLevel);
    return KernelTableInUse(kByLevel);
}

const TransferKernels &ResolvedTransferKernels() {
    return CachedTransferKernels(FastStringMove() ? kCachedCopyLibrary : kCachedCopyVectorLoop);
}

const TransferKernels &LargeTransferKernels(LargeCopy copy) {
    if (copy == kLargeCopyStringMove) return KernelTableInUse(kStringMoveByLevel);
    return KernelTableInUse(kStreamingByLevel);
}

const TransferKernels &ResolvedTransferKernels(uint64_t destinationBytes) {
    if (destinationBytes <= StreamingThresholdBytes()) return ResolvedTransferKernels();
    return LargeTransferKernels(FastStringMove() ? kLargeCopyStringMove : kLargeCopyStreaming);
}
