// AcqGetLine and ExtractRun: one run of one line, at full depth or as 8
// bits. ExtractRun clips the run and picks the kernel by the depth; the
// kernels move the pixels.

#include "transfer/line_extraction.h"

#include <stddef.h>

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "transfer/capture_layout.h"

namespace {

// Writes count pixels that start at source, as the board's depth and the
// 8-bit view ask; a two-byte depth without an 8-bit form writes nothing.
void ConvertRun(const TransferKernels &kernels, const uint8_t *source, uint8_t *destination,
                size_t count, uint32_t bitDepth, bool eightBitView) {
    const uint32_t pixelBytes = CaptureBytesPerPixel(bitDepth);
    switch (pixelBytes) {
        case 1: kernels.copyPixelBytes(source, destination, count); return;
        case 2:
            if (!eightBitView) {
                kernels.copyPixelBytes(source, destination, 2 * count);
                return;
            }
            switch (bitDepth) {
                case 10: kernels.shiftWordsToBytes(source, destination, count, 2); return;
                case 12: kernels.shiftWordsToBytes(source, destination, count, 4); return;
                case 14: kernels.shiftWordsToBytes(source, destination, count, 6); return;
                case 16: kernels.highBytesOfWords(source, destination, count); return;
                default: return;
            }
        case 3:
            if (eightBitView) {
                kernels.firstBytesOfThreeBytePixels(source, destination, count);
            } else {
                kernels.copyPixelBytes(source, destination, 3 * count);
            }
            return;
        default:
            if (eightBitView) {
                kernels.firstBytesOfFourBytePixels(source, destination, count);
            } else {
                kernels.fourToThreeReversed(source, destination, count);
            }
            return;
    }
}

}  // namespace

void ExtractRun(const TransferKernels &kernels, int32_t start, uint32_t line, int32_t count,
                void *destination) {
    if (driverState.isOpen == 0) return;
    if (line >= driverState.height) return;
    // A negative start would read before the line, and a null destination
    // has nowhere to take the pixels.
    if (start < 0 || destination == nullptr) return;
    const int64_t width = driverState.width;
    int64_t pixels = count;  // 64 bits: start + count cannot overflow
    if (int64_t{start} + pixels >= width) pixels = width - start;
    if (pixels <= 0) return;

    const uint32_t pixelBytes = CaptureBytesPerPixel(driverState.bitDepth);
    const uint64_t offset = (uint64_t{line} * uint64_t(width) + uint64_t(start)) * pixelBytes;
    // A board that reports a frame smaller than its geometry: read nothing
    // beyond the capture buffer.
    if (offset >= driverState.bufferSize) return;
    const uint64_t inBuffer = (driverState.bufferSize - offset) / pixelBytes;
    if (uint64_t(pixels) > inBuffer) pixels = static_cast<int64_t>(inBuffer);
    if (pixels == 0) return;

    ConvertRun(kernels, driverState.captureBuffer + static_cast<size_t>(offset),
               static_cast<uint8_t *>(destination), static_cast<size_t>(pixels),
               driverState.bitDepth, driverState.eightBitView != 0);
}

// One run: the kernels are fetched for this call alone.
void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    ExtractRun(ResolvedTransferKernels(), start, line, count, destination);
}
