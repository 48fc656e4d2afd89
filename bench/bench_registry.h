// What the benchmark program registers, geometry by geometry, so that every
// benchmark of one geometry runs while its board is open.
#pragma once

#include <stdint.h>

#include "bench/bench_board.h"

namespace bench {

struct Options {
    int32_t addFrames = 4;        // frames per timed AcqAdd
    int32_t addDivisor = 3;       // a run-time divisor that is no power of two
    int64_t addIterations = 8;    // AcqAdd calls per benchmark (each is many frames)
    uint32_t sequenceFrames = 3;  // frames kept per AcqGetSequence
    uint32_t peakFrames = 256;    // frames of the peak-memory integration
    double minTime = 0.25;        // seconds of timed work per benchmark; 0: the flag's
    int64_t iterations = 0;       // per benchmark (and repetition) instead of minTime; 0: minTime
    int repetitions = 1;          // of every path's benchmark (the verdict size: several)
    int imageRepetitions = 1;     // of the image copies (where their goal is read)
    bool offsetRows = false;      // the copies also into destinations off a page's start
};

// Scratch slots shared by the benchmark files.
enum Slot : int {
    kSlotOut = 0,
    kSlotReference,
    kSlotMemcpyOut,
    kSlotLibraryOut,
    kSlotCvSums,
    kSlotLine,
    kSlotAccumulatorFrom,
    kSlotAccumulatorTo,
    kSlotDivideSums,
    kSlotDivideOut,
    kSlotDivideWide,
    kSlotSequence,  // and the next sequenceFrames
};

void RegisterPluginPaths(const Geometry &geometry, const Options &options);
void RegisterBaselines(const Geometry &geometry, const Options &options);
// What a user waits for: AcqSnap then AcqGetImage into a new image and into
// an existing one, and a whole AcqAdd call, with the host's part in them
// (creating its images, their pages zeroed at first touch) measured apart.
void RegisterEndToEnd(const Geometry &geometry, const Options &options);
void RegisterPeakMemory(const Geometry &geometry, const Options &options);
// AcqGetSequence with every board call recorded (hashes only), beside the
// same capture unrecorded.
void RegisterRecordedSequence(const Geometry &geometry, const Options &options);
// The child side of the peak-memory benchmark: runs one integration in this
// fresh process and prints its figures. `request` is "WIDTHxHEIGHT/DEPTH/FRAMES".
int RunPeakIntegration(const char *request);

}  // namespace bench
