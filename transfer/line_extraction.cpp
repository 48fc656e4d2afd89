// AcqGetLine and the line reads under it: one run of one line, at full
// depth or as 8 bits. PrepareLineReads settles once per frame what every
// run shares; ClipRun clips the run and ConvertRun calls the kernel.

#include "transfer/line_extraction.h"

#include <stddef.h>

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "transfer/capture_layout.h"

namespace {

LineConversion ConversionFor(uint32_t bitDepth, bool eightBitView, uint32_t *shift) {
    *shift = 0;
    switch (CaptureBytesPerPixel(bitDepth)) {
        case 1: return kConvertCopy;
        case 2:
            if (!eightBitView) return kConvertCopy;
            switch (bitDepth) {
                case 10: *shift = 2; return kConvertShiftedWords;
                case 12: *shift = 4; return kConvertShiftedWords;
                case 14: *shift = 6; return kConvertShiftedWords;
                case 16: return kConvertHighBytes;
                default: return kConvertNothing;
            }
        case 3: return eightBitView ? kConvertFirstOfThree : kConvertCopy;
        default: return eightBitView ? kConvertFirstOfFour : kConvertFourToThree;
    }
}

// The destinations of the line reads a host made one after another, each
// following on from the last: the span they cover and the bytes written
// into it. Single-threaded by the plug-in's contract.
struct DestinationSpan {
    uintptr_t first;
    uintptr_t end;
    uint64_t bytes;  // 0: none yet
};
DestinationSpan hostLines{};

// The most a host image's rows leave between one line's end and the next
// line's start (their padding): a page.
constexpr uintptr_t kLineGap = 4096;

}  // namespace

uint64_t LineReadFootprint(const void *destination, uint64_t bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t end = at + static_cast<uintptr_t>(bytes);
    const bool follows =
        hostLines.bytes != 0 && at >= hostLines.end && at - hostLines.end <= kLineGap;
    const bool precedes =
        hostLines.bytes != 0 && end <= hostLines.first && hostLines.first - end <= kLineGap;
    if (follows) {
        hostLines.end = end;
    } else if (precedes) {
        hostLines.first = at;
    } else {
        hostLines = DestinationSpan{at, end, 0};
    }
    hostLines.bytes += bytes;
    return hostLines.bytes;
}

LineReads PrepareLineReads(const TransferKernels &kernels) {
    LineReads reads{};
    reads.kernels = &kernels;
    reads.buffer = driverState.captureBuffer;
    reads.open = driverState.isOpen;
    reads.width = driverState.width;
    reads.height = driverState.height;
    reads.pixelBytes = CaptureBytesPerPixel(driverState.bitDepth);
    reads.conversion =
        ConversionFor(driverState.bitDepth, driverState.eightBitView != 0, &reads.shift);
    reads.outputBytes =
        reads.conversion == kConvertNothing
            ? 0
            : LineOutputBytesPerPixel(driverState.bitDepth, driverState.eightBitView != 0);
    reads.bufferSize = driverState.bufferSize;
    return reads;
}

ClippedRun ClipRun(const LineReads &reads, int32_t start, uint32_t line, int32_t count,
                   const void *destination) {
    const ClippedRun none{nullptr, 0};
    if (reads.open == 0 || reads.conversion == kConvertNothing) return none;
    if (line >= reads.height) return none;
    // A negative start would read before the line, and a null destination
    // has nowhere to take the pixels.
    if (start < 0 || count <= 0 || destination == nullptr) return none;
    const uint32_t first = static_cast<uint32_t>(start);
    if (first >= reads.width) return none;
    const uint32_t left = reads.width - first;
    uint32_t pixels = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;

    // A board that reports a frame smaller than its geometry: read nothing
    // beyond the capture buffer. The first pixel's index cannot overflow 64
    // bits, and below the buffer's 32-bit size it is a byte offset that
    // fits the address space.
    const uint64_t index = uint64_t{line} * reads.width + first;
    if (index >= reads.bufferSize) return none;
    const uint64_t offset = index * reads.pixelBytes;
    if (offset >= reads.bufferSize) return none;
    const uint32_t room = reads.bufferSize - static_cast<uint32_t>(offset);
    if (uint64_t{pixels} * reads.pixelBytes > room) pixels = room / reads.pixelBytes;
    return ClippedRun{reads.buffer + static_cast<size_t>(offset), pixels};
}

void ConvertRun(const LineReads &reads, const ClippedRun &run, void *destination) {
    if (run.pixels == 0) return;
    const uint8_t *source = run.source;
    const uint32_t pixels = run.pixels;
    uint8_t *out = static_cast<uint8_t *>(destination);
    const TransferKernels &kernels = *reads.kernels;
    switch (reads.conversion) {
        case kConvertNothing: return;
        case kConvertCopy: kernels.copyPixelBytes(source, out, pixels * reads.pixelBytes); return;
        case kConvertShiftedWords:
            kernels.shiftWordsToBytes(source, out, pixels, reads.shift);
            return;
        case kConvertHighBytes: kernels.highBytesOfWords(source, out, pixels); return;
        case kConvertFirstOfThree: kernels.firstBytesOfThreeBytePixels(source, out, pixels); return;
        case kConvertFirstOfFour: kernels.firstBytesOfFourBytePixels(source, out, pixels); return;
        case kConvertFourToThree: kernels.fourToThreeReversed(source, out, pixels); return;
    }
}

void ReadRun(const LineReads &reads, int32_t start, uint32_t line, int32_t count,
             void *destination) {
    ConvertRun(reads, ClipRun(reads, start, line, count, destination), destination);
}

// One run. The store mode follows what the host's destinations add up to:
// a host that reads its lines one after another into memory that follows
// on (a frame filled line by line, top down or bottom up) writes as much
// as the frame, and past the last-level cache gets its lines with
// streaming stores; a host that reads every line into the same small
// buffer keeps that buffer in its cache.
void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    if (driverState.isOpen == 0) return;
    LineReads reads = PrepareLineReads(ResolvedTransferKernels());
    const ClippedRun run = ClipRun(reads, start, line, count, destination);
    if (run.pixels == 0) return;
    const uint64_t bytes = uint64_t{run.pixels} * reads.outputBytes;
    const TransferKernels &kernels = ResolvedTransferKernels(LineReadFootprint(destination, bytes));
    reads.kernels = &kernels;
    ConvertRun(reads, run, destination);
    kernels.finishStores();
}
