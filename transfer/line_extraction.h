// Runs of lines of the captured frame, as AcqGetLine delivers them, for the
// plug-in's own frame copy and integration.
#pragma once

#include <stdint.h>

#include "kernels/transfer_kernels.h"

// How a run's pixels leave, by the board's depth and the 8-bit view.
enum LineConversion : uint32_t {
    kConvertNothing,       // a two-byte depth without an 8-bit form: nothing written
    kConvertCopy,          // full depth of 1-, 2- and 3-byte pixels: the bytes as they are
    kConvertShiftedWords,  // 10 to 14 bits in the 8-bit view
    kConvertHighBytes,     // 16 bits in the 8-bit view
    kConvertFirstOfThree,  // 24 bits in the 8-bit view
    kConvertFirstOfFour,   // four-byte pixels in the 8-bit view
    kConvertFourToThree,   // four-byte pixels at full depth
};

// What every run read from one frame shares, taken once from DriverState
// (the frame's geometry, the capture buffer, the conversion and its
// kernels), so that a run costs its clipping and its kernel alone. The
// clipping divides nothing unless the run crosses the buffer's end, and then
// 32-bit values only, on every build.
struct LineReads {
    const TransferKernels *kernels;
    const uint8_t *buffer;
    uint32_t open;
    uint32_t bufferSize;
    uint32_t width;
    uint32_t height;
    uint32_t pixelBytes;   // in the capture buffer
    uint32_t outputBytes;  // per pixel written: 0 where nothing is
    LineConversion conversion;
    uint32_t shift;  // kConvertShiftedWords
};

// The line reads of the frame as DriverState describes it now, through
// kernels (fetched once for the whole piece of work).
LineReads PrepareLineReads(const TransferKernels &kernels);

// The bytes that a host's line reads have written into memory that
// follows on, with this one of bytes at destination: what decides a line
// read's store mode. The span of destinations grows where this one starts
// at most a row's padding (a page) after the span's end, or ends at most
// that before its start (lines filled bottom up); anywhere else, over the
// span (one buffer reused) or far from it, a new span begins with this one.
uint64_t LineReadFootprint(const void *destination, uint64_t bytes);

// A run after clipping: its first pixel in the capture buffer and how many
// pixels it takes; none where nothing is to be written.
struct ClippedRun {
    const uint8_t *source;
    uint32_t pixels;
};

// Clips count pixels of line `line` from pixel `start` at the line end and
// at the capture buffer's end. No pixels with no board open, a line past
// the frame, a negative start, a null destination, a conversion that
// writes nothing or nothing left after clipping.
ClippedRun ClipRun(const LineReads &reads, int32_t start, uint32_t line, int32_t count,
                   const void *destination);

// Writes a clipped run into destination through the reads' kernels, at the
// board's depth or reduced to one byte per pixel in the 8-bit view.
void ConvertRun(const LineReads &reads, const ClippedRun &run, void *destination);

// ClipRun, then ConvertRun.
void ReadRun(const LineReads &reads, int32_t start, uint32_t line, int32_t count,
             void *destination);
