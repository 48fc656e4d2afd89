// What a user waits for: a snap followed by the frame's copy into a
// new host image or into an existing one, and a whole AcqAdd call. Creating
// the host's images and the first touch of their zeroed pages are the host
// library's cost: they are measured apart, on images of the same size and
// type made the same way, and the rest is the plug-in's.

#include <benchmark/benchmark.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "bench/paired_loop.h"
#include "bench/reference.h"
#include "integration/accumulator_set.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"

namespace bench {
namespace {

bool Ready(benchmark::State &state, const Geometry &g) {
    const std::string error = UseBoard(g);
    if (error.empty()) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// The host's images in one call: made and touched (and deleted, where the
// call deletes them too) in the time returned; negative when one could not
// be made.
struct HostImage {
    int32_t typeWord;
    bool deletedInCall;
};

double HostPart(const Geometry &g, const std::vector<HostImage> &images) {
    std::vector<int32_t> kept;
    const Clock::time_point start = Clock::now();
    for (const HostImage &image : images) {
        const int32_t id = CreateAndTouch(g, image.typeWord);
        if (id < 0) return -1;
        if (image.deletedInCall) {
            simhost_delete_image(id);
        } else {
            kept.push_back(id);
        }
    }
    const double seconds = Seconds(start, Clock::now());
    for (int32_t id : kept) simhost_delete_image(id);
    return seconds;
}

// One iteration after another: the call, the host's part alone, then the
// limit's copies (`units`: their time is divided by it). Counters: the
// medians of the call (median_ns), of the host's part (host_ns) and of the
// rest (rest_ns); the call and the rest over the best copy (limit_ratio,
// rest_limit_ratio) and the call over memcpy (memcpy_ratio).
template <class Call>
void EndToEndLoop(benchmark::State &state, const Geometry &g, const char *what, Call &&call,
                  const std::vector<HostImage> &images, const Copies &copies, double units) {
    std::vector<double> totals, hosts, rests, limitRatios, restRatios, memcpyRatios;
    for (auto _ : state) {
        const double seconds = call();
        if (seconds < 0) {
            state.SkipWithError((std::string(what) + " failed").c_str());
            return;
        }
        state.SetIterationTime(seconds);
        const double host = images.empty() ? 0 : HostPart(g, images);
        if (host < 0) {
            state.SkipWithError("the host's images could not be made");
            return;
        }
        double best = 0;
        double plain = 0;
        for (const Baseline &copy : copies) {
            const Clock::time_point start = Clock::now();
            copy.run();
            benchmark::ClobberMemory();
            const double copied = Seconds(start, Clock::now()) / units;
            if (copy.name == "memcpy") plain = copied;
            if (best == 0 || copied < best) best = copied;
        }
        totals.push_back(seconds);
        hosts.push_back(host);
        rests.push_back(seconds - host);
        limitRatios.push_back(seconds / best);
        restRatios.push_back((seconds - host) / best);
        memcpyRatios.push_back(seconds / plain);
    }
    state.counters["median_ns"] = Median(totals) * 1e9;
    state.counters["host_ns"] = Median(hosts) * 1e9;
    state.counters["rest_ns"] = Median(rests) * 1e9;
    state.counters["limit_ratio"] = Median(limitRatios);
    state.counters["rest_limit_ratio"] = Median(restRatios);
    state.counters["memcpy_ratio"] = Median(memcpyRatios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FrameBytes()));
}

std::string Compare(const uint8_t *got, const uint8_t *expected, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (got[i] != expected[i]) {
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
                   std::to_string(expected[i]);
        }
    }
    return "";
}

// AcqSnap, then AcqGetImage into a new image (kNewImage) or into an existing
// one of the frame's size; the new image is deleted outside the time.
void SnapAndImage(benchmark::State &state, Geometry g, bool newImage) {
    if (!Ready(state, g)) return;
    const int32_t typeWord = ImageTypeWord(g.depth);
    const int32_t existing = newImage ? kNewImage : FrameImage(typeWord);
    if (!newImage && existing < 0) {
        state.SkipWithError("the host image could not be created");
        return;
    }
    const size_t pixels = size_t{g.width} * g.height;
    const size_t imageBytes = pixels * OutputBytesPerPixel(g.depth, false);
    {
        AcqSnap();
        const int32_t id = AcqGetImage(existing);
        if (id < 0) {
            state.SkipWithError(("AcqGetImage returned " + std::to_string(id)).c_str());
            return;
        }
        std::vector<uint8_t> expected(imageBytes);
        ReferencePixels(g.depth, false, CaptureBuffer(), pixels, expected.data());
        const std::string error = Compare(simhost_image_line(id, 0), expected.data(), imageBytes);
        if (newImage) simhost_delete_image(id);
        if (!error.empty()) {
            state.SkipWithError(("AcqGetImage: " + error).c_str());
            return;
        }
    }
    std::vector<HostImage> images;
    if (newImage) images.push_back({typeWord, false});
    EndToEndLoop(
        state, g, "AcqGetImage",
        [&] {
            const Clock::time_point start = Clock::now();
            AcqSnap();
            const int32_t id = AcqGetImage(existing);
            benchmark::ClobberMemory();
            const double seconds = Seconds(start, Clock::now());
            if (id < 0) return -1.0;
            if (newImage) simhost_delete_image(id);
            return seconds;
        },
        images, FrameCopies(g), 1);
}

// One whole AcqAdd call of `addFrames` frames without a progress function;
// its output image is deleted outside the time. Its accumulators are host
// images made and deleted within the call, its output is made there.
void WholeAdd(benchmark::State &state, Geometry g, Options options) {
    if (!Ready(state, g)) return;
    IntegrationLayout layout{};
    if (!IntegrationLayoutForDepth(ReportedDepth(g.depth), &layout)) {
        state.SkipWithError("no integration at this depth");
        return;
    }
    std::vector<HostImage> images;
    for (uint32_t k = 0; k < layout.accumulatorCount; ++k) {
        images.push_back({layout.accumulatorType, true});
    }
    images.push_back({layout.outputType, false});
    const int32_t frames = options.addFrames;
    const int32_t checked = AcqAdd(frames, options.addDivisor, nullptr);
    if (checked < 0) {
        state.SkipWithError(("AcqAdd returned " + std::to_string(checked)).c_str());
        return;
    }
    const size_t pixels = size_t{g.width} * g.height;
    const std::vector<uint8_t> expected =
        ReferenceIntegration(g.depth, false, CaptureBuffer(), pixels, static_cast<uint32_t>(frames),
                             static_cast<uint32_t>(options.addDivisor));
    const std::string error = expected.empty() ? ""
                                               : Compare(simhost_image_line(checked, 0),
                                                         expected.data(), expected.size());
    simhost_delete_image(checked);
    if (!error.empty()) {
        state.SkipWithError(("AcqAdd: " + error).c_str());
        return;
    }
    EndToEndLoop(
        state, g, "AcqAdd",
        [&] {
            const Clock::time_point start = Clock::now();
            const int32_t id = AcqAdd(frames, options.addDivisor, nullptr);
            const double seconds = Seconds(start, Clock::now());
            if (id < 0) return -1.0;
            simhost_delete_image(id);
            return seconds;
        },
        images, FrameCopies(g), 1.0 / frames);
    state.counters["frames"] = frames;
}

}  // namespace

void RegisterEndToEnd(const Geometry &g, const Options &options) {
    const std::string at = "/" + GeometryName(g);
    auto add = [&](const std::string &name, std::function<void(benchmark::State &)> run) {
        auto *b = benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond);
        if (options.iterations > 0) {
            b->Iterations(options.iterations);
        } else if (options.minTime > 0) {
            b->MinTime(options.minTime);
        }
        if (options.repetitions > 1) b->Repetitions(options.repetitions);
        b->UseManualTime();
    };
    add("e2e_new" + at, [=](benchmark::State &s) { SnapAndImage(s, g, true); });
    add("e2e_into" + at, [=](benchmark::State &s) { SnapAndImage(s, g, false); });
    add("e2e_add" + at, [=](benchmark::State &s) { WholeAdd(s, g, options); });
}

}  // namespace bench
