/// \file
/// \brief The benchmark program: every pixel path of the plug-in beside its
/// baselines, geometry by geometry, in one process.

#include <benchmark/benchmark.h>
#include <string.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "simulator/trace/simtrace.h"

namespace {

const char kPeakFlag[] = "--peak-integration=";
const char kQuickFlag[] = "--captfg_quick";

}  // namespace

int main(int argc, char **argv) {
    simtrace_set_enabled(0);
    bool quick = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], kPeakFlag, sizeof kPeakFlag - 1) == 0) {
            return bench::RunPeakIntegration(argv[i] + sizeof kPeakFlag - 1);
        }
        if (strcmp(argv[i], kQuickFlag) == 0) {
            quick = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    cv::setNumThreads(1);

    bench::Options options;
    if (quick) {
        options.addIterations = 2;
        options.minTime = 0.05;
    }
    const uint32_t sizes[][2] = {{1920, 1080}, {4096, 3072}};
    const uint32_t depths[] = {8, 10, 12, 14, 16, 24, 32};
    for (const auto &size : sizes) {
        for (uint32_t depth : depths) {
            const bench::Geometry geometry{size[0], size[1], depth};
            bench::RegisterBaselines(geometry, options);
            bench::RegisterPluginPaths(geometry, options);
            if (size[0] == 4096 && depth == 8) bench::RegisterRecordedSequence(geometry, options);
        }
    }
    bench::RegisterPeakMemory(bench::Geometry{4096, 3072, 16}, options);
    if (!quick) bench::RegisterPeakMemory(bench::Geometry{4096, 3072, 32}, options);

    benchmark::AddCustomContext("captfg_add_frames", std::to_string(options.addFrames));
    benchmark::AddCustomContext("captfg_add_divisor", std::to_string(options.addDivisor));
    benchmark::AddCustomContext("captfg_sequence_frames", std::to_string(options.sequenceFrames));
    benchmark::AddCustomContext("captfg_quick", quick ? "1" : "0");

    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    bench::ReleaseBoard();
    benchmark::Shutdown();
    return 0;
}
