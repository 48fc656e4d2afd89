// The sequence capture with every board call recorded (frame
// hashes only) beside the same capture unrecorded: the recorder is put
// between the plug-in's code and the simulated board by rerouting this
// program's Fg* imports, as acqhost --record does for the module.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "tools/host_side/module_imports.h"
#include "tools/host_side/module_loading.h"
#include "tools/record/captfg_record.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

typedef int (*StartFn)(const char *, const char *, int, CaptfgRecordResolve, void *, char *,
                       size_t);

// This program's board imports, the plug-in's and the recorder's.
struct Routes {
    void *self = nullptr;
    void *recorder = nullptr;
    std::vector<void *> plain;
    std::vector<void *> recorded;
    std::string error;
};

void *Original(const char *name, void *routes) {
    const Routes &r = *static_cast<const Routes *>(routes);
    for (size_t k = 0; k < std::size(kFgFunctionNames); ++k) {
        if (strcmp(kFgFunctionNames[k], name) == 0) return r.plain[k];
    }
    return nullptr;
}

Routes &TheRoutes() {
    static Routes routes;
    if (routes.self != nullptr || !routes.error.empty()) return routes;
    routes.self = dlopen(nullptr, RTLD_NOW);
    std::string reason;
    routes.recorder =
        host_side::LoadModule(host_side::ExecutableFolder() + "captfg_record.so", &reason);
    if (routes.recorder == nullptr) {
        routes.error = "cannot load captfg_record.so: " + reason;
        return routes;
    }
    for (const char *name : kFgFunctionNames) {
        // The function the import binds to, not what its slot holds now:
        // this program binds lazily, so a slot not called yet holds the
        // binding stub, and a call through the stub binds the slot anew,
        // undoing the reroute to the recorder for the rest of the run.
        void *bound = nullptr;
        if (host_side::ImportedFunction(routes.self, name) != nullptr) {
            bound = dlsym(RTLD_DEFAULT, name);
            if (bound == nullptr) {
                routes.error = std::string("the board library has no ") + name;
                return routes;
            }
        }
        routes.plain.push_back(bound);
        routes.recorded.push_back(host_side::ModuleExport(routes.recorder, name));
    }
    auto start =
        reinterpret_cast<StartFn>(host_side::ModuleExport(routes.recorder, "captfg_record_start"));
    // A file of this run's own, unlinked once open: runs side by side never
    // write one file, and none is left behind.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("captfg_bench_recording." + std::to_string(getpid()) + ".jsonl"))
                                 .string();
    char why[256] = {};
    if (start == nullptr ||
        start(file.c_str(), "simboard", 0, &Original, &routes, why, sizeof why) == 0) {
        routes.error = std::string("the recorder does not start: ") + why;
    }
    unlink(file.c_str());
    return routes;
}

// Points this program's board imports at the recorder or back.
bool Route(Routes &r, bool recorded) {
    for (size_t k = 0; k < std::size(kFgFunctionNames); ++k) {
        if (r.plain[k] == nullptr) continue;  // not imported: never called
        void *target = recorded ? r.recorded[k] : r.plain[k];
        if (!host_side::RerouteImport(r.self, kFgFunctionNames[k], target)) return false;
    }
    return true;
}

// Whether every board import still reaches the recorder: a recorded run
// that some call bypassed would time less than a recording costs.
bool StillRecorded(const Routes &r) {
    for (size_t k = 0; k < std::size(kFgFunctionNames); ++k) {
        if (r.plain[k] == nullptr) continue;
        if (host_side::ImportedFunction(r.self, kFgFunctionNames[k]) != r.recorded[k]) return false;
    }
    return true;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Every iteration runs the capture unrecorded, then recorded (every frame
// hashed); the time
// reported is the recorded one per kept frame, and recorded_ratio the
// median ratio of the two.
void RecordedSequence(benchmark::State &state, Geometry g, Options options) {
    Routes &routes = TheRoutes();
    if (!routes.error.empty()) {
        state.SkipWithError(routes.error.c_str());
        return;
    }
    // The board is opened afresh through the recorder, which learns the
    // capture buffer from the set-up it sees and hashes every frame in it.
    ReleaseBoard();
    const bool routed = Route(routes, true);
    const std::string ready = UseBoard(g);
    Route(routes, false);
    if (!routed || !ready.empty()) {
        state.SkipWithError(routed ? ready.c_str() : "cannot reroute the board imports");
        return;
    }
    const uint32_t count = options.sequenceFrames;
    std::vector<void *> buffers(count);
    for (uint32_t k = 0; k < count; ++k) buffers[k] = Scratch(kSlotSequence + int(k), FrameBytes());
    std::vector<double> ratios;
    double plainTotal = 0;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        for (int recorded = 0; recorded < 2; ++recorded) {
            if (!Route(routes, recorded != 0)) {
                state.SkipWithError("cannot reroute the board imports");
                return;
            }
            const Clock::time_point start = Clock::now();
            const int32_t result = AcqGetSequence(buffers.data(), count, 0, 0, 0);
            seconds[recorded] = Seconds(start, Clock::now());
            if (recorded != 0 && !StillRecorded(routes)) {
                Route(routes, false);
                state.SkipWithError("a board call bypassed the recorder");
                return;
            }
            if (result != kSequenceCaptured) {
                Route(routes, false);
                state.SkipWithError("AcqGetSequence failed");
                return;
            }
        }
        Route(routes, false);
        plainTotal += seconds[0];
        ratios.push_back(seconds[1] / seconds[0]);
        state.SetIterationTime(seconds[1] / count);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["recorded_ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["unrecorded_ns"] =
        benchmark::Counter(plainTotal * 1e9 / count, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FrameBytes()));
}

}  // namespace

void RegisterRecordedSequence(const Geometry &g, const Options &options) {
    auto *b =
        benchmark::RegisterBenchmark(("sequence_recorded/" + GeometryName(g)).c_str(),
                                     [=](benchmark::State &s) { RecordedSequence(s, g, options); });
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    if (options.minTime > 0) b->MinTime(options.minTime);
}

}  // namespace bench
