// AcqGetLine and the line reads under it: one run of one line, at full
// depth or as 8 bits. PrepareLineReads settles once per frame what every
// run shares; ReadRun clips the run and calls the kernel.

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

}  // namespace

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
    reads.bufferSize = driverState.bufferSize;
    return reads;
}

uint64_t FrameLineBytes() {
    return uint64_t{driverState.width} * driverState.height *
           LineOutputBytesPerPixel(driverState.bitDepth, driverState.eightBitView != 0);
}

void ReadRun(const LineReads &reads, int32_t start, uint32_t line, int32_t count,
             void *destination) {
    if (reads.open == 0) return;
    if (line >= reads.height) return;
    // A negative start would read before the line, and a null destination
    // has nowhere to take the pixels.
    if (start < 0 || count <= 0 || destination == nullptr) return;
    const uint32_t first = static_cast<uint32_t>(start);
    if (first >= reads.width) return;
    const uint32_t left = reads.width - first;
    uint32_t pixels = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;

    // A board that reports a frame smaller than its geometry: read nothing
    // beyond the capture buffer. The first pixel's index cannot overflow 64
    // bits, and below the buffer's 32-bit size it is a byte offset that
    // fits the address space.
    const uint64_t index = uint64_t{line} * reads.width + first;
    if (index >= reads.bufferSize) return;
    const uint64_t offset = index * reads.pixelBytes;
    if (offset >= reads.bufferSize) return;
    const uint32_t room = reads.bufferSize - static_cast<uint32_t>(offset);
    if (uint64_t{pixels} * reads.pixelBytes > room) pixels = room / reads.pixelBytes;
    if (pixels == 0) return;

    const uint8_t *source = reads.buffer + static_cast<size_t>(offset);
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

void ExtractRun(const TransferKernels &kernels, int32_t start, uint32_t line, int32_t count,
                void *destination) {
    ReadRun(PrepareLineReads(kernels), start, line, count, destination);
}

// One run, with the kernels of a frame's worth of such runs: a host that
// reads a frame above the last-level cache line by line gets its lines
// with streaming stores, as the frame copy would write them.
void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    if (driverState.isOpen == 0) return;
    const TransferKernels &kernels = ResolvedTransferKernels(FrameLineBytes());
    ExtractRun(kernels, start, line, count, destination);
    kernels.finishStores();
}
