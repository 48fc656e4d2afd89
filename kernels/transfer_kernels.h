// The per-pixel work of line extraction and frame copy, one pass each. The
// callers do the clipping; these only move count pixels from source to
// destination. Neither pointer needs any alignment, and nothing past the
// run is read or written. Every kernel has a version for each instruction
// set that gains from one (kernels/kernel_tables.h); all give the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The signature of each kernel, shared by its scalar reference, its vector
// versions and its entry in the table.

// bytes bytes unchanged (full-depth reads of 1-, 2- and 3-byte pixels).
using CopyPixelBytesKernel = void(const uint8_t *source, uint8_t *destination, size_t bytes);

// count 16-bit little-endian words to one byte each: the word shifted right
// by shift (logically, 0 to 8), low 8 bits. Bits above the depth are dropped.
using ShiftWordsToBytesKernel = void(const uint8_t *source, uint8_t *destination, size_t count,
                                     unsigned shift);

// count 16-bit words to their high byte (byte 1 of each pixel).
using HighBytesOfWordsKernel = void(const uint8_t *source, uint8_t *destination, size_t count);

// count pixels of three bytes (FirstBytesOfThreeBytePixels) or four bytes
// (FirstBytesOfFourBytePixels) to their byte 0.
using FirstBytesOfPixelsKernel = void(const uint8_t *source, uint8_t *destination, size_t count);

// count four-byte pixels b0 b1 b2 b3 to the three bytes b2 b1 b0.
using FourToThreeReversedKernel = void(const uint8_t *source, uint8_t *destination, size_t count);

// Orders every store that the kernels of a table made so far before
// whatever follows: a fence after streaming stores, nothing after ordinary
// ones. Called once after a piece of work (a frame, a line handed back to
// the host), so that a line-by-line copy pays for one fence, not one a line.
using FinishStoresKernel = void();

// The kernels of one instruction-set level.
struct TransferKernels {
    CopyPixelBytesKernel *copyPixelBytes;
    ShiftWordsToBytesKernel *shiftWordsToBytes;
    HighBytesOfWordsKernel *highBytesOfWords;
    FirstBytesOfPixelsKernel *firstBytesOfThreeBytePixels;
    FirstBytesOfPixelsKernel *firstBytesOfFourBytePixels;
    FourToThreeReversedKernel *fourToThreeReversed;
    FinishStoresKernel *finishStores;
};

// How a piece of work up to the last-level cache copies bytes unchanged:
// with the level's own loop of ordinary stores, or with the C library's
// memcpy where cpuid reports a fast string move (FastStringMove(),
// kernels/instruction_set.h), which the library then takes itself. The
// conversions are the level's own in both.
enum CachedCopy : uint32_t {
    kCachedCopyVectorLoop,
    kCachedCopyLibrary,
};

// The kernels of the level in use with ordinary stores, copying as copy
// says (on the scalar level memcpy in both).
const TransferKernels &CachedTransferKernels(CachedCopy copy);

// The kernels of the level in use, with ordinary stores, the copy by the
// processor as CachedCopy says: fetch once for a whole frame or run of
// lines, then call through the table.
const TransferKernels &ResolvedTransferKernels();

// How a piece of work above the last-level cache copies bytes unchanged:
// with streaming stores, or with the processor's string move where cpuid
// reports it fast (FastStringMove(), kernels/instruction_set.h). The
// conversions stream in both.
enum LargeCopy : uint32_t {
    kLargeCopyStreaming,
    kLargeCopyStringMove,
};

// The kernels of the level in use for a piece of work above the cache,
// copying as copy says (kLargeCopyStringMove only on x86; elsewhere, and on
// the scalar level, the ordinary table).
const TransferKernels &LargeTransferKernels(LargeCopy copy);

// The kernels of the level in use for one piece of work (a frame, a
// sequence, a run of lines into one destination) that writes
// destinationBytes in all. Up to StreamingThresholdBytes()
// (kernels/instruction_set.h) the ordinary stores, which leave the
// destination in the cache for the host; above it LargeTransferKernels with
// the string move where the processor reports it fast, else streaming
// stores. All give the same bytes; call finishStores once the work is done.
const TransferKernels &ResolvedTransferKernels(uint64_t destinationBytes);

// The plain one-pixel-at-a-time versions: the reference that every vector
// version must match, and the fallback on processors without one.
namespace scalar {
FinishStoresKernel FinishStores;  // nothing: ordinary stores need no fence
CopyPixelBytesKernel CopyPixelBytes;
ShiftWordsToBytesKernel ShiftWordsToBytes;
HighBytesOfWordsKernel HighBytesOfWords;
FirstBytesOfPixelsKernel FirstBytesOfThreeBytePixels;
FirstBytesOfPixelsKernel FirstBytesOfFourBytePixels;
FourToThreeReversedKernel FourToThreeReversed;
}  // namespace scalar
