// The plug-in's pixel paths, timed through its entry points on the
// simulated board and host: line extraction, the frame copy, the
// integration and the sequence capture.

#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "bench/paired_loop.h"
#include "bench/reference.h"
#include "integration/accumulator_set.h"
#include "platform/host_image_library.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"

namespace bench {
namespace {

// Runs `check` once per benchmark name; a failed check skips the benchmark
// with its message, so only a path that delivers the right bytes is timed.
bool Verified(benchmark::State &state, const std::string &name,
              const std::function<std::string()> &check) {
    // The library may call a benchmark function several times, to settle the iteration count and
    // for repetitions, so passed names outlive the call. Only successes are kept; a failed check
    // runs again on the next call.
    static std::set<std::string> passed;
    if (passed.count(name) != 0) return true;
    const std::string error = check();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    passed.insert(name);
    return true;
}

// Reports the first differing byte, or an empty string when all match. The checks that fill their
// buffer with 0xA5 first make an unwritten byte show up as 165 in the message.
std::string Compare(const char *what, const uint8_t *got, const uint8_t *expected, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (got[i] != expected[i]) {
            return std::string(what) + ": byte " + std::to_string(i) + " is " +
                   std::to_string(got[i]) + ", expected " + std::to_string(expected[i]);
        }
    }
    return "";
}

// On false the benchmark is already marked as skipped, and the caller has to return without
// entering its loop.
bool Ready(benchmark::State &state, const Geometry &g) {
    const std::string error = UseBoard(g);
    if (error.empty()) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// The whole frame as its lines leave the plug-in, in slot kSlotReference.
const uint8_t *ReferenceFrame(const Geometry &g, bool view) {
    // Computed anew from the capture buffer at each call, into the one shared slot; widening to
    // size_t comes before the multiplication so that it cannot wrap at 32 bits.
    const size_t pixels = size_t{g.width} * g.height;
    uint8_t *reference = Scratch(kSlotReference, pixels * OutputBytesPerPixel(g.depth, view));
    ReferencePixels(g.depth, view, CaptureBuffer(), pixels, reference);
    return reference;
}

// To be called after the loop, when state.iterations() holds the final count.
void SetBytes(benchmark::State &state, size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(perIteration));
}

// The limit's pairs, and the library pair where there is one; the library's
// name goes into the label.
std::vector<Pair> FramePairs(benchmark::State &state, const Geometry &g, const Baseline &library) {
    // An empty library.run means that there is no library to compare with; then neither the pair
    // nor the label is set.
    std::vector<Pair> pairs;
    AddLimitPairs(pairs, FrameCopies(g), 1, false);
    if (library.run) {
        pairs.push_back({"library", library.run, 1, false});
        state.SetLabel(library.name);
    }
    return pairs;
}

// AcqGetLine over every line of the frame, into one frame-sized destination
// offset bytes past a page's start, each line after the last (a host
// filling a frame); against the limit's copies of the frame (the 8-bit
// view) or the same pattern's copies, line by line into the same lines.
void LineFrame(benchmark::State &state, const std::string &name, Geometry g, bool view,
               size_t offset) {
    if (!Ready(state, g)) return;
    SetEightBitView(view);
    const size_t lineBytes = size_t{g.width} * OutputBytesPerPixel(g.depth, view);
    const size_t outBytes = lineBytes * g.height;
    constexpr size_t kGuard = 64;  // bytes after the last line that must stay untouched
    uint8_t *out = Scratch(kSlotOut, outBytes + kGuard + kMostOffset) + offset;
    const int32_t width = static_cast<int32_t>(g.width);
    auto run = [&] {
        uint8_t *line = out;
        for (uint32_t y = 0; y < g.height; ++y, line += lineBytes) AcqGetLine(0, y, width, line);
    };
    const bool ok = Verified(state, name, [&] {
        memset(out, 0xA5, outBytes + kGuard);
        run();
        for (size_t i = outBytes; i < outBytes + kGuard; ++i) {
            if (out[i] != 0xA5) return std::string("AcqGetLine wrote past the last line's end");
        }
        return Compare("AcqGetLine", out, ReferenceFrame(g, view), outBytes);
    });
    if (ok) {
        std::vector<Pair> pairs;
        if (view) {
            pairs = FramePairs(state, g, LineLibrary(g, view));
        } else {
            AddLimitPairs(
                pairs,
                LineCopies(g, Scratch(kSlotMemcpyOut, FrameBytes() + kMostOffset) + offset, false),
                1, false);
            const Baseline library = LineLibrary(g, view);
            if (library.run) {
                pairs.push_back({"library", library.run, 1, false});
                state.SetLabel(library.name);
            }
        }
        PairedLoop(
            state, "AcqGetLine",
            [&] {
                const Clock::time_point start = Clock::now();
                run();
                benchmark::ClobberMemory();
                return PathTimes{Seconds(start, Clock::now()), -1};
            },
            pairs);
        SetBytes(state, FrameBytes());
    }
    SetEightBitView(false);
}

// AcqGetLine over every line of the frame at full depth, every line into
// the same one-line buffer (a host that handles a line before it reads the
// next); against the same pattern's copies into one buffer.
void LineReused(benchmark::State &state, const std::string &name, Geometry g) {
    if (!Ready(state, g)) return;
    const size_t lineBytes = size_t{g.width} * OutputBytesPerPixel(g.depth, false);
    constexpr size_t kGuard = 64;
    uint8_t *line = Scratch(kSlotLine, lineBytes + kGuard);
    // The copies move the capture buffer's lines, four bytes a pixel where
    // the line read writes three.
    uint8_t *copies = Scratch(kSlotLibraryOut, FrameBytes() / g.height);
    const int32_t width = static_cast<int32_t>(g.width);
    const bool ok = Verified(state, name, [&] {
        const uint8_t *reference = ReferenceFrame(g, false);
        memset(line, 0xA5, lineBytes + kGuard);
        for (uint32_t y = 0; y < g.height; ++y) {
            AcqGetLine(0, y, width, line);
            const std::string error = Compare("AcqGetLine into one buffer", line,
                                              reference + size_t{y} * lineBytes, lineBytes);
            if (!error.empty()) return error + " of line " + std::to_string(y);
        }
        for (size_t i = lineBytes; i < lineBytes + kGuard; ++i) {
            if (line[i] != 0xA5) return std::string("AcqGetLine wrote past the line's end");
        }
        return std::string();
    });
    if (!ok) return;
    std::vector<Pair> pairs;
    AddLimitPairs(pairs, LineCopies(g, copies, true), 1, false);
    PairedLoop(
        state, "AcqGetLine",
        [&] {
            const Clock::time_point start = Clock::now();
            for (uint32_t y = 0; y < g.height; ++y) AcqGetLine(0, y, width, line);
            benchmark::ClobberMemory();
            return PathTimes{Seconds(start, Clock::now()), -1};
        },
        pairs);
    state.counters["line_ns"] = state.counters["median_ns"].value / g.height;
    SetBytes(state, FrameBytes());
}

// The pairs of an image copy. The line-by-line copy asks the host library
// for every line's address; those calls alone (an access opened, every
// line's pointer, the access closed) run as the pair "host_lines": the host
// library's part, as the images' first touch is in the AcqAdd rows.
std::vector<Pair> ImagePairs(benchmark::State &state, const Geometry &g, int32_t id,
                             bool wholeBuffer) {
    std::vector<Pair> pairs = FramePairs(state, g, LineLibrary(g, false));
    if (!wholeBuffer) {
        const int32_t height = static_cast<int32_t>(g.height);
        pairs.push_back({"host_lines",
                         [id, height] {
                             const HostAccess access = HostOpenAccess(id, kHostAccessReadWrite, 0);
                             void *last = nullptr;
                             for (int32_t y = 0; y < height; ++y) last = HostLinePointer(access, y);
                             benchmark::DoNotOptimize(last);
                             HostCloseAccess(access);
                         },
                         1, false});
    }
    return pairs;
}

// AcqGetImage into an existing image of the frame's size: the whole-buffer
// copy while the host offers its buffer, the line-by-line copy otherwise.
// (A new image per call would time the host's allocation, not the copy.)
void ImageCopy(benchmark::State &state, const std::string &name, Geometry g, bool wholeBuffer) {
    if (!Ready(state, g)) return;
    const int32_t id = FrameImage(ImageTypeWord(g.depth));
    if (id < 0) {
        state.SkipWithError("the host image could not be created");
        return;
    }
    simhost_offer_buffer(wholeBuffer ? 1 : 0);
    const size_t imageBytes = size_t{g.width} * g.height * OutputBytesPerPixel(g.depth, false);
    uint8_t *pixels = simhost_image_line(id, 0);
    const bool ok = Verified(state, name, [&] {
        memset(pixels, 0xA5, imageBytes);
        const int32_t result = AcqGetImage(id);
        if (result != id) return "AcqGetImage returned " + std::to_string(result);
        return Compare("AcqGetImage", pixels, ReferenceFrame(g, false), imageBytes);
    });
    if (ok) {
        PairedLoop(
            state, "AcqGetImage",
            [&] {
                const Clock::time_point start = Clock::now();
                const int32_t result = AcqGetImage(id);
                benchmark::ClobberMemory();
                return PathTimes{result == id ? Seconds(start, Clock::now()) : -1.0, -1};
            },
            ImagePairs(state, g, id, wholeBuffer));
        SetBytes(state, FrameBytes());
    }
    simhost_offer_buffer(1);
}

// AcqSnap alone: what the per-frame figure of AcqAdd holds besides its own work.
void Snap(benchmark::State &state, Geometry g) {
    // Times the loop with the library's own clock and has neither pairs nor a check, so it must
    // not be registered for manual time.
    if (!Ready(state, g)) return;
    for (auto _ : state) AcqSnap();
}

// Time stamps taken in the host's progress callback: the range call opens
// the frames, the frames-th position call closes them, and the last line's
// position call closes the normalisation.
struct AddClock {
    int32_t frames = 0;
    int32_t height = 0;
    int32_t positions = 0;
    bool ranged = false;
    Clock::time_point start, firstFrameDone, framesDone, normalised;

    // Needed before each AcqAdd: the callback only counts upwards, so positions left from the
    // previous call would put the stamps in the wrong place.
    void Reset(int32_t frameCount, int32_t lines) {
        *this = AddClock{};
        frames = frameCount;
        height = lines;
    }
    // The stamps are meaningful only when the range call came and the position calls number
    // exactly one per frame and one per line.
    bool Complete() const { return ranged && positions == frames + height; }
};

// The callback takes nothing from its arguments but the code, so it reaches its state through this
// one object; two AcqAdd calls at the same time would mix their counts.
AddClock addClock;

int32_t CAPTFG_CALL OnProgress(int32_t code, int32_t, int32_t, int32_t) {
    if (code == kProgressRange) {
        addClock.ranged = true;
        addClock.start = Clock::now();
        addClock.framesDone = addClock.start;
    } else if (code == kProgressPosition) {
        addClock.positions += 1;
        if (addClock.positions == 1) addClock.firstFrameDone = Clock::now();
        if (addClock.positions == addClock.frames) addClock.framesDone = Clock::now();
        if (addClock.positions == addClock.frames + addClock.height) {
            addClock.normalised = Clock::now();
        }
    }
    return 0;
}

// AcqAdd of `frames` frames (two at least). The iteration time is the
// plug-in's time of one frame (its snap, line extraction and sums); the
// normalisation of the same call is its extra figure. Each iteration makes
// two calls. The first into images whose pages the host library touched as
// it made them (simhost_prefault_pages), before the first frame: the
// plug-in's own figures. The second as a host's allocator gives large
// blocks, fresh pages that the system zeroes at their first touch: the
// first frame touches the accumulators' pages first, the normalisation the
// output's, and what each takes beyond the first call is the host's part.
// Counters, medians: the host's parts (touch_ns for the accumulators in the
// first frame, out_touch_ns for the output) and both figures with them
// (with_touch_ns per frame, extra_with_touch_ns).
void Add(benchmark::State &state, const std::string &name, Geometry g, Options options) {
    if (!Ready(state, g)) return;
    const ProgressHook hook{&OnProgress, 0};
    const int32_t frames = options.addFrames;
    const int32_t height = static_cast<int32_t>(g.height);
    IntegrationLayout layout{};
    if (!IntegrationLayoutForDepth(ReportedDepth(g.depth), &layout) || frames < 2) {
        state.SkipWithError("no integration of two frames or more at this depth");
        return;
    }
    const bool ok = Verified(state, name, [&]() -> std::string {
        addClock.Reset(frames, height);
        const int32_t id = AcqAdd(frames, options.addDivisor, &hook);
        if (id < 0) return "AcqAdd returned " + std::to_string(id);
        std::string error;
        if (!addClock.Complete()) {
            error = "AcqAdd reported " + std::to_string(addClock.positions) +
                    " positions, expected " + std::to_string(frames + height);
        }
        const size_t pixels = size_t{g.width} * g.height;
        const std::vector<uint8_t> expected = ReferenceIntegration(
            g.depth, false, CaptureBuffer(), pixels, static_cast<uint32_t>(frames),
            static_cast<uint32_t>(options.addDivisor));
        if (error.empty() && !expected.empty()) {
            error = Compare("AcqAdd", simhost_image_line(id, 0), expected.data(), expected.size());
        }
        simhost_delete_image(id);
        return error;
    });
    if (!ok) return;
    // Both figures against the copy of one frame: the traffic floors are
    // stated in frames.
    std::vector<Pair> pairs;
    AddLimitPairs(pairs, FrameCopies(g), 1, false);
    AddLimitPairs(pairs, FrameCopies(g), 1, true);
    const Baseline sums = SumLibrary(g);
    if (sums.run) pairs.push_back({"library", sums.run, 1, false});
    const Baseline division = DivideLibrary(g, options);
    if (division.run) pairs.push_back({"acc_library", division.run, 1, true});
    std::vector<double> touches, outTouches, withTouch, extraWithTouch;
    PairedLoop(
        state, "AcqAdd",
        [&] {
            // Once into images whose pages the host touched as it made
            // them: the plug-in's own time. Then into fresh pages, as the
            // host library gives them: the difference is the host's first
            // touch, as the path meets it.
            simhost_prefault_pages(1);
            addClock.Reset(frames, height);
            const int32_t touched = AcqAdd(frames, options.addDivisor, &hook);
            simhost_prefault_pages(0);
            if (touched < 0 || !addClock.Complete()) return PathTimes{-1, -1};
            simhost_delete_image(touched);
            const double perFrame =
                Seconds(addClock.firstFrameDone, addClock.framesDone) / (frames - 1);
            const double normalised = Seconds(addClock.framesDone, addClock.normalised);
            addClock.Reset(frames, height);
            const int32_t id = AcqAdd(frames, options.addDivisor, &hook);
            if (id < 0 || !addClock.Complete()) return PathTimes{-1, -1};
            simhost_delete_image(id);
            const double first = Seconds(addClock.start, addClock.firstFrameDone);
            const double freshNormalised = Seconds(addClock.framesDone, addClock.normalised);
            touches.push_back(first - perFrame);
            outTouches.push_back(freshNormalised - normalised);
            withTouch.push_back(Seconds(addClock.start, addClock.framesDone) / frames);
            extraWithTouch.push_back(freshNormalised);
            return PathTimes{perFrame, normalised};
        },
        pairs);
    state.counters["touch_ns"] = Median(touches) * 1e9;
    state.counters["out_touch_ns"] = Median(outTouches) * 1e9;
    state.counters["with_touch_ns"] = Median(withTouch) * 1e9;
    state.counters["extra_with_touch_ns"] = Median(extraWithTouch) * 1e9;
    state.counters["frames"] = frames;
    SetBytes(state, FrameBytes());
}

// AcqGetSequence keeping every frame, each into a host buffer offset bytes
// past a page's start; the iteration time is per kept frame.
void Sequence(benchmark::State &state, const std::string &name, Geometry g, Options options,
              size_t offset) {
    if (!Ready(state, g)) return;
    const uint32_t count = options.sequenceFrames;
    std::vector<void *> buffers(count);
    for (uint32_t k = 0; k < count; ++k) {
        buffers[k] = Scratch(kSlotSequence + int(k), FrameBytes() + kMostOffset) + offset;
    }
    const bool ok = Verified(state, name, [&]() -> std::string {
        for (void *buffer : buffers) memset(buffer, 0xA5, FrameBytes());
        const int32_t result = AcqGetSequence(buffers.data(), count, 0, 0, 0);
        if (result != kSequenceCaptured) {
            return "AcqGetSequence returned " + std::to_string(result);
        }
        for (void *buffer : buffers) {
            const std::string error = Compare("AcqGetSequence", static_cast<uint8_t *>(buffer),
                                              CaptureBuffer(), FrameBytes());
            if (!error.empty()) return error;
        }
        return "";
    });
    if (!ok) return;
    double total = 0;
    PairedLoop(
        state, "AcqGetSequence",
        [&] {
            const Clock::time_point start = Clock::now();
            const int32_t result = AcqGetSequence(buffers.data(), count, 0, 0, 0);
            const double seconds = Seconds(start, Clock::now());
            total += seconds;
            return PathTimes{result == 0 ? seconds / count : -1.0, -1};
        },
        [&] {
            std::vector<Pair> pairs;
            AddLimitPairs(pairs, SequenceCopies(g, options, offset), double(count), false);
            return pairs;
        }());
    state.counters["fps"] = total > 0 ? double(state.iterations()) * count / total : 0;
    SetBytes(state, FrameBytes());
}

}  // namespace

void RegisterPluginPaths(const Geometry &g, const Options &options) {
    const std::string at = "/" + GeometryName(g);
    auto add = [&](const std::string &name, std::function<void(benchmark::State &)> run,
                   int64_t iterations = 0) {
        auto *b = benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond);
        if (iterations > 0) {
            b->Iterations(iterations);
        } else if (options.iterations > 0) {
            b->Iterations(options.iterations);
        } else if (options.minTime > 0) {
            b->MinTime(options.minTime);
        }
        if (options.repetitions > 1) b->Repetitions(options.repetitions);
        return b->UseManualTime();
    };
    // Destinations at a page's start, and (where the options ask) off it by
    // a vector, a cache line and all but a vector of the page.
    std::vector<size_t> offsets{0};
    if (options.offsetRows) offsets.insert(offsets.end(), {16, 64, 4080});
    auto withOffset = [](const char *path, size_t offset) {
        return offset == 0 ? std::string(path) : std::string(path) + "_o" + std::to_string(offset);
    };
    for (size_t offset : offsets) {
        for (bool view : {false, true}) {
            const std::string name = withOffset(view ? "line_view" : "line_full", offset) + at;
            add(name, [=](benchmark::State &s) { LineFrame(s, name, g, view, offset); });
        }
        const std::string sequenceName = withOffset("sequence", offset) + at;
        add(sequenceName,
            [=](benchmark::State &s) { Sequence(s, sequenceName, g, options, offset); });
    }
    const std::string reusedName = "line_reused" + at;
    add(reusedName, [=](benchmark::State &s) { LineReused(s, reusedName, g); });
    for (bool whole : {true, false}) {
        const std::string name = (whole ? "image_whole" : "image_lines") + at;
        auto *b = add(name, [=](benchmark::State &s) { ImageCopy(s, name, g, whole); });
        if (options.imageRepetitions > options.repetitions)
            b->Repetitions(options.imageRepetitions);
    }
    auto *snap = benchmark::RegisterBenchmark(("snap" + at).c_str(),
                                              [=](benchmark::State &s) { Snap(s, g); });
    snap->Unit(benchmark::kMicrosecond);
    if (options.minTime > 0) snap->MinTime(options.minTime);
    const std::string addName = "add" + at;
    add(
        addName, [=](benchmark::State &s) { Add(s, addName, g, options); }, options.addIterations);
}

}  // namespace bench
