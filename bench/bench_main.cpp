// The benchmark program: every pixel path of the plug-in beside its
// baselines, geometry by geometry, in one process.

#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#if CAPTFG_BENCH_LIBRARIES
#include <opencv2/core.hpp>
#endif

#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "kernels/instruction_set.h"
#include "simulator/trace/simtrace.h"

namespace {

const char kPeakFlag[] = "--peak-integration=";
const char kQuickFlag[] = "--captfg_quick";

struct Size {
    uint32_t width;
    uint32_t height;
};

// 1, 2, 12 and 50 megapixels.
const Size kSizes[] = {{1024, 1024}, {1920, 1080}, {4096, 3072}, {8192, 6144}};

// The largest cache of this processor in bytes (0 when it cannot be told).
size_t LastLevelCache() {
    size_t largest = 0;
    for (const auto &cache : benchmark::CPUInfo::Get().caches) {
        if (cache.type != "Instruction" && size_t(cache.size) > largest) largest = cache.size;
    }
    return largest;
}

// The size whose goals count on this machine: the smallest whose frame and
// its destination, at one byte per pixel, take at least four times the
// last-level cache, so that caching cannot carry a copy; the largest where
// none does.
Size VerdictSize(size_t cache) {
    for (const Size &size : kSizes) {
        if (cache > 0 && 2 * size_t{size.width} * size.height >= 4 * cache) return size;
    }
    return kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
}

// The processor as it names itself (cpuid's brand string), and its family
// and model as cpuid leaf 1 gives them (the extended fields added in).
std::string ProcessorModel() {
    unsigned words[12] = {};
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return "unknown";
    for (unsigned k = 0; k < 3; ++k) {
        __get_cpuid(0x80000002u + k, &words[4 * k], &words[4 * k + 1], &words[4 * k + 2],
                    &words[4 * k + 3]);
    }
    char brand[sizeof words + 1] = {};
    memcpy(brand, words, sizeof words);
    std::string name(brand);
    const size_t first = name.find_first_not_of(' ');
    const size_t last = name.find_last_not_of(' ');
    return first == std::string::npos ? "unknown" : name.substr(first, last - first + 1);
}

std::string ProcessorFamily() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return "unknown";
    unsigned family = (a >> 8) & 0xF;
    unsigned model = (a >> 4) & 0xF;
    if (family == 0xF) family += (a >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model += ((a >> 16) & 0xF) << 4;
    char text[64];
    snprintf(text, sizeof text, "family %u (0x%X), model %u (0x%X), stepping %u", family, family,
             model, model, a & 0xF);
    return text;
}

bool Same(const Size &a, uint32_t width, uint32_t height) {
    return a.width == width && a.height == height;
}

}  // namespace

int main(int argc, char **argv) {
    simtrace_set_enabled(0);
    bool quick = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
#if !defined(_WIN32)
        if (strncmp(argv[i], kPeakFlag, sizeof kPeakFlag - 1) == 0) {
            return bench::RunPeakIntegration(argv[i] + sizeof kPeakFlag - 1);
        }
#endif
        if (strcmp(argv[i], kQuickFlag) == 0) {
            quick = true;
            continue;
        }
        args.push_back(argv[i]);
    }
#if CAPTFG_BENCH_LIBRARIES
    cv::setNumThreads(1);
#endif

    bench::Options options;
    if (quick) {
        options.addIterations = 2;
        options.minTime = 0.05;
    }
    const size_t cache = LastLevelCache();
    const Size verdict = VerdictSize(cache);
    // Where the goals are read: medians of five repetitions.
    const int repetitions = quick ? 1 : 5;
    const uint32_t depths[] = {8, 10, 12, 14, 16, 24, 32};
    for (const Size &size : kSizes) {
        bench::Options atSize = options;
        // A tenth of a second of each path's own time per benchmark (per
        // repetition where there are several) keeps the whole run short
        // enough to run both builds one after the other.
        if (!quick) atSize.minTime = 0.1;
        if (Same(verdict, size.width, size.height)) atSize.repetitions = repetitions;
        // The line-by-line copy is held to the whole-buffer copy at 1 and 12 MP.
        if (Same(size, 1024, 1024) || Same(size, 4096, 3072)) atSize.imageRepetitions = repetitions;
        // The large frames take long enough per run to need no growing
        // count of iterations: a fixed one spares the rounds that find it.
        if (!quick && size_t{size.width} * size.height >= 4096u * 3072u) atSize.iterations = 8;
        // Destinations off a page's start where the memory sets the pace: at
        // 12 and 50 MP (the verdict size alone in a quick run).
        atSize.offsetRows = quick ? Same(verdict, size.width, size.height)
                                  : size_t{size.width} * size.height >= 4096u * 3072u;
        if (size_t{size.width} * size.height >= 8192u * 6144u) {
            atSize.iterations = quick ? 1 : 3;
            atSize.addIterations = 1;  // one call is four frames already, five repetitions
        }
        const bool endToEnd = !Same(size, 1920, 1080);
        for (uint32_t depth : depths) {
            const bench::Geometry geometry{size.width, size.height, depth};
            bench::RegisterBaselines(geometry, atSize);
            bench::RegisterPluginPaths(geometry, atSize);
            if (endToEnd && (depth == 8 || depth == 16)) bench::RegisterEndToEnd(geometry, atSize);
#if !defined(_WIN32)
            if (Same(size, 4096, 3072) && depth == 8) {
                bench::RegisterRecordedSequence(geometry, options);
            }
#endif
        }
    }
#if !defined(_WIN32)
    bench::RegisterPeakMemory(bench::Geometry{4096, 3072, 16}, options);
    if (!quick) bench::RegisterPeakMemory(bench::Geometry{4096, 3072, 32}, options);
#endif

    benchmark::AddCustomContext("captfg_cache_bytes", std::to_string(cache));
    benchmark::AddCustomContext("captfg_cpu_model", ProcessorModel());
    benchmark::AddCustomContext("captfg_cpu_family", ProcessorFamily());
    // What the plug-in's copy choice reads (kernels/instruction_set.h).
    benchmark::AddCustomContext("captfg_plugin_cache_bytes", std::to_string(LastLevelCacheBytes()));
    benchmark::AddCustomContext("captfg_fast_string_move", FastStringMove() ? "1" : "0");
    benchmark::AddCustomContext("captfg_instruction_set",
                                std::to_string(static_cast<unsigned>(BestInstructionSet())));
    benchmark::AddCustomContext("captfg_verdict_size", std::to_string(verdict.width) + "x" +
                                                           std::to_string(verdict.height));
    benchmark::AddCustomContext("captfg_repetitions", std::to_string(repetitions));
#if defined(_WIN32)
    benchmark::AddCustomContext("captfg_build", "i686");
#else
    benchmark::AddCustomContext("captfg_build", "native");
#endif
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
