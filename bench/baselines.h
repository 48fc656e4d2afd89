// The baselines as kernels on the open board's frame, so a path's benchmark
// can run them between its own runs (ratios from the same moments of the
// same run) and each also runs as a benchmark of its own.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_registry.h"

namespace bench {

using Kernel = std::function<void()>;

struct Baseline {
    std::string name;  // the benchmark name's first part, e.g. "yuv_copy"; empty: none
    Kernel run;
};

// Every kernel expects UseBoard(geometry) to have succeeded and lives only
// as long as the board's scratch buffers.

// The copies whose best is the limit of a path, on the same bytes: memcpy
// first ("memcpy"), then a loop of ordinary stores ("store"), streaming
// stores ("stream"), `rep movsb` ("movsb") and, where the benchmarks have
// libyuv, its CopyPlane ("yuv_plane").
using Copies = std::vector<Baseline>;

// The most a destination is put off a page's start (kMostOffset - 1 bytes
// at most): buffers that take offsets are this much larger.
constexpr size_t kMostOffset = 4096;

// One frame out of the capture buffer.
Copies FrameCopies(const Geometry &geometry);
// The frame into each sequence buffer (sequenceFrames frames per run),
// offset bytes past the start of each buffer (below kMostOffset).
Copies SequenceCopies(const Geometry &geometry, const Options &options, size_t offset);
// The frame line by line, each line in its own call, as a host reading
// lines makes it: into the lines of a frame at `to`, or every line into the
// one line at `to` (reused).
Copies LineCopies(const Geometry &geometry, uint8_t *to, bool reused);
// The accumulators' bytes.
Copies AccumulatorCopies(const Geometry &geometry);

// memcpy of one frame out of the capture buffer.
Kernel MemcpyFrame(const Geometry &geometry);
// The library doing a line's work over the frame: at full depth or in the
// 8-bit view. No run where the build has no libraries to compare with
// (the i686 build), as for the functions below.
Baseline LineLibrary(const Geometry &geometry, bool eightBitView);
// OpenCV adding one frame into sums.
Baseline SumLibrary(const Geometry &geometry);
// libdivide normalising the sums.
Baseline DivideLibrary(const Geometry &geometry, const Options &options);

// Bytes of the integration's accumulators.
size_t AccumulatorBytes(const Geometry &geometry);

}  // namespace bench
