// The baselines as kernels on the open board's frame, so a path's benchmark
// can run them between its own runs (ratios from the same moments of the
// same run) and each also runs as a benchmark of its own.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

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

// memcpy of one frame out of the capture buffer.
Kernel MemcpyFrame(const Geometry &geometry);
// memcpy of the frame into each sequence buffer (sequenceFrames frames per run).
Kernel MemcpySequence(const Geometry &geometry, const Options &options);
// memcpy of the accumulators' bytes.
Kernel MemcpyAccumulators(const Geometry &geometry);
// The library doing a line's work over the frame: at full depth or in the
// 8-bit view.
Baseline LineLibrary(const Geometry &geometry, bool eightBitView);
// OpenCV adding one frame into sums.
Baseline SumLibrary(const Geometry &geometry);
// libdivide normalising the sums.
Baseline DivideLibrary(const Geometry &geometry, const Options &options);

// Bytes of the integration's accumulators.
size_t AccumulatorBytes(const Geometry &geometry);

}  // namespace bench
