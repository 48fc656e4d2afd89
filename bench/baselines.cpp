// The references every path is read against, on the same bytes:
// the copies whose best is one core's memory limit (memcpy, a loop of
// ordinary stores, streaming stores, `rep movsb`, libyuv CopyPlane), libyuv's plane conversions,
// OpenCV's add for the sums and libdivide's vector division for the
// normalisation. The i686 build has the copies of its own only.

#include "bench/baselines.h"

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/copy_limits.h"

#if CAPTFG_BENCH_LIBRARIES
#include <libyuv.h>

#include <opencv2/core.hpp>

#include "bench/libdivide_normalise.h"
#endif

namespace bench {
namespace {

// libyuv and OpenCV take widths, heights and strides as int, so a value passed through here has to
// fit in one.
int Int(size_t value) { return static_cast<int>(value); }

}  // namespace

// Sized on the reported depth, so 10 bits count as 12 and 32 bits as 24. A 1920x1080 frame has
// 2073600 pixels, which gives 4147200 bytes at 8 bits, 12441600 at 24 or 32 and 8294400 at the
// other depths.
size_t AccumulatorBytes(const Geometry &g) {
    const size_t pixels = size_t{g.width} * g.height;
    switch (ReportedDepth(g.depth)) {
        case 8: return pixels * 2;   // 16-bit sums
        case 24: return pixels * 6;  // three planes of 16-bit sums
        default: return pixels * 4;  // 32-bit sums
    }
}

// The closures capture by value, the list of destinations included, so the kernels can outlive
// this call; the buffers behind the pointers stay borrowed. memcpy has to remain the first entry,
// because MemcpyFrame and RegisterBaselines take it with front().
Copies CopiesOf(const uint8_t *from, const std::vector<uint8_t *> &to, size_t lineBytes,
                size_t lines) {
    const size_t bytes = lineBytes * lines;
    Copies copies{
        {"memcpy",
         [=] {
             for (uint8_t *out : to) memcpy(out, from, bytes);
         }},
        {"store",
         [=] {
             for (uint8_t *out : to) StoreCopySse2(out, from, bytes);
         }},
        {"stream",
         [=] {
             for (uint8_t *out : to) StreamCopy(out, from, bytes);
         }},
        {"movsb",
         [=] {
             for (uint8_t *out : to) StringMoveCopy(out, from, bytes);
         }},
    };
#if CAPTFG_BENCH_LIBRARIES
    const int line = Int(lineBytes);
    const int height = Int(lines);
    // The plane is described in bytes, with the width and both strides equal to lineBytes, so the
    // pixel size plays no part.
    copies.push_back({"yuv_plane", [=] {
                          for (uint8_t *out : to)
                              libyuv::CopyPlane(from, line, out, line, line, height);
                      }});
#endif
    return copies;
}

Copies FrameCopies(const Geometry &g) {
    const size_t lineBytes = FrameBytes() / g.height;
    return CopiesOf(CaptureBuffer(), {Scratch(kSlotMemcpyOut, FrameBytes())}, lineBytes, g.height);
}

// Takes consecutive slots from kSlotSequence on. A frame written at an offset below kMostOffset
// still ends inside its buffer, because each one is that much larger than a frame.
Copies SequenceCopies(const Geometry &g, const Options &options, size_t offset) {
    std::vector<uint8_t *> buffers(options.sequenceFrames);
    for (size_t k = 0; k < buffers.size(); ++k) {
        buffers[k] = Scratch(kSlotSequence + Int(k), FrameBytes() + kMostOffset) + offset;
    }
    return CopiesOf(CaptureBuffer(), buffers, FrameBytes() / g.height, g.height);
}

Copies LineCopies(const Geometry &g, uint8_t *to, bool reused) {
    const size_t lineBytes = FrameBytes() / g.height;
    const size_t lines = g.height;
    const uint8_t *from = CaptureBuffer();
    // A step of zero sends every line to the same destination while the source still advances;
    // otherwise line y lands at y * lineBytes.
    const size_t step = reused ? 0 : lineBytes;
    // Each copy line by line, as a host's line reads would make it.
    auto lineByLine = [=](void (*copy)(uint8_t *, const uint8_t *, size_t)) {
        return [=] {
            for (size_t y = 0; y < lines; ++y) copy(to + y * step, from + y * lineBytes, lineBytes);
        };
    };
    // memcpy is wrapped because its void pointers and return value do not match the function
    // pointer lineByLine takes; a lambda without captures converts to that pointer.
    return Copies{
        {"memcpy", lineByLine([](uint8_t *d, const uint8_t *s, size_t n) { memcpy(d, s, n); })},
        {"store", lineByLine(StoreCopySse2)},
        {"stream", lineByLine(StreamCopy)},
        {"movsb", lineByLine(StringMoveCopy)},
    };
}

Copies AccumulatorCopies(const Geometry &g) {
    const size_t bytes = AccumulatorBytes(g);
    const uint8_t *from = Scratch(kSlotAccumulatorFrom, bytes);
    uint8_t *to = Scratch(kSlotAccumulatorTo, bytes);
    // The accumulators hold a whole number of bytes per pixel, so dividing by the height is exact
    // and the copies cover all the sums.
    return CopiesOf(from, {to}, bytes / g.height, g.height);
}

Kernel MemcpyFrame(const Geometry &g) { return FrameCopies(g).front().run; }

#if CAPTFG_BENCH_LIBRARIES

Baseline LineLibrary(const Geometry &g, bool view) {
    const int w = Int(g.width);
    const int h = Int(g.height);
    const uint8_t *frame = CaptureBuffer();
    const uint32_t b = BytesPerPixel(g.depth);
    // Room for the full-depth output: three bytes for a four-byte pixel, otherwise the pixel's own
    // size. The view kernels write one byte per pixel and leave the rest alone.
    uint8_t *out = Scratch(kSlotLibraryOut, size_t{g.width} * g.height * (b == 4 ? 3 : b));
    if (b == 1 || (!view && b != 4)) {
        // libyuv CopyPlane of the frame's bytes (the 8-bit view of 8 bits is the copy).
        const int line = w * Int(b);
        return {"yuv_copy", [=] { libyuv::CopyPlane(frame, line, out, line, line, h); }};
    }
    if (b == 4 && !view) {
        // libyuv ARGBToRAW: bytes 2, 1, 0 of every four-byte pixel, the plug-in's order.
        return {"yuv_argb_to_raw", [=] { libyuv::ARGBToRAW(frame, w * 4, out, w * 3, w, h); }};
    }
    if (b == 4) {
        // libyuv ARGBExtractAlpha: one byte of four (byte 3 where the view takes byte 0).
        return {"yuv_extract_byte", [=] { libyuv::ARGBExtractAlpha(frame, w * 4, out, w, w, h); }};
    }
    if (b == 2) {
        // libyuv Convert16To8Plane, scaled to keep the depth's top eight bits
        // (it clamps where the plug-in drops the bits above the depth).
        const int scale = 1 << (24 - g.depth);
        const uint16_t *words = reinterpret_cast<const uint16_t *>(frame);
        return {"yuv_16to8", [=] { libyuv::Convert16To8Plane(words, w, out, w, scale, w, h); }};
    }
    return {"", nullptr};  // three-byte pixels in the view: no library does just that
}

Baseline SumLibrary(const Geometry &g) {
    const int w = Int(g.width);
    const int h = Int(g.height);
    const uint32_t d = ReportedDepth(g.depth);
    const int sumType = d == 8 ? CV_16UC1 : d == 24 ? CV_16UC3 : CV_32SC1;
    // The matrix is a header over scratch memory and does not own it; the shared pointer lets
    // copies of the kernel use the same header. The clearing below happens once, while the kernel
    // is built, so it is not timed and successive runs go on adding to the same sums.
    auto sums = std::make_shared<cv::Mat>(h, w, sumType, Scratch(kSlotCvSums, AccumulatorBytes(g)));
    sums->setTo(0);
    uint8_t *frame = const_cast<uint8_t *>(CaptureBuffer());  // only read
    if (BytesPerPixel(g.depth) == 4) {
        // Lines arrive as three bytes per pixel: libyuv ARGBToRAW, then the add.
        auto line =
            std::make_shared<cv::Mat>(1, w, CV_8UC3, Scratch(kSlotLine, size_t{g.width} * 3));
        return {"cv_add", [=] {
                    for (int y = 0; y < h; ++y) {
                        libyuv::ARGBToRAW(frame + size_t(y) * g.width * 4, w * 4, line->data, w * 3,
                                          w, 1);
                        // row is a header into sums that already has the result's size and type,
                        // so cv::add writes in place. With another output depth it would allocate
                        // new storage for row and leave sums unchanged.
                        cv::Mat row = sums->row(y);
                        cv::add(row, *line, row, cv::noArray(), CV_16U);
                    }
                }};
    }
    // Here 24 means packed three-byte pixels, since four-byte frames have returned above.
    const int frameType = d == 8 ? CV_8UC1 : d == 24 ? CV_8UC3 : CV_16UC1;
    auto samples = std::make_shared<cv::Mat>(h, w, frameType, frame);
    // cv::add needs an explicit output depth when its inputs differ in type, and it has to agree
    // with sumType for the result to stay in scratch memory.
    const int sumDepth = d == 8 || d == 24 ? CV_16U : CV_32S;
    return {"cv_add", [=] { cv::add(*sums, *samples, *sums, cv::noArray(), sumDepth); }};
}

Baseline DivideLibrary(const Geometry &g, const Options &options) {
    const size_t pixels = size_t{g.width} * g.height;
    const uint32_t d = ReportedDepth(g.depth);
    NormaliseJob job{};
    job.width = g.width;
    job.height = g.height;
    job.planes = d == 24 ? 3 : 1;
    job.wideSums = d != 8 && d != 24;
    // 10-bit frames are reported as 12 and so get 4095, while 14 and 16 bits both get 65535.
    job.maximum = d == 12 ? 4095 : job.wideSums ? 65535 : 255;
    job.divisor = static_cast<uint32_t>(options.addDivisor);
    uint8_t *sums = Scratch(kSlotDivideSums, AccumulatorBytes(g));
    job.sums = sums;
    job.out = Scratch(kSlotDivideOut, pixels * (job.wideSums ? 2 : job.planes));
    job.wide = reinterpret_cast<uint32_t *>(Scratch(kSlotDivideWide, size_t{g.width} * 12));
    // Sums as the frames could have left them.
    const uint32_t most = job.maximum * static_cast<uint32_t>(options.addFrames) + 1;
    if (job.wideSums) {
        uint32_t *s = reinterpret_cast<uint32_t *>(sums);
        for (size_t i = 0; i < pixels; ++i) s[i] = static_cast<uint32_t>(i * 2654435761u % most);
    } else {
        uint16_t *s = reinterpret_cast<uint16_t *>(sums);
        for (size_t i = 0; i < pixels * job.planes; ++i) {
            // 16-bit sums hold up to 257 full-scale frames, as 255 * 257 is 65535.
            s[i] = static_cast<uint16_t>(i * 2654435761u % most);
        }
    }
    // The processor is asked while the kernel is built, which keeps the check out of the timed
    // runs. The kernel holds its own copy of job, whose pointers still lead into scratch buffers.
    if (__builtin_cpu_supports("avx2")) return {"libdivide", [=] { NormaliseAvx2(job); }};
    return {"libdivide", [=] { NormaliseSse2(job); }};
}

#else

Baseline LineLibrary(const Geometry &, bool) { return {"", nullptr}; }
Baseline SumLibrary(const Geometry &) { return {"", nullptr}; }
Baseline DivideLibrary(const Geometry &, const Options &) { return {"", nullptr}; }

#endif

namespace {

// SkipWithError marks the run as failed but does not leave the function, so the caller has to
// return when this answers false.
bool Ready(benchmark::State &state, const Geometry &g) {
    const std::string error = UseBoard(g);
    if (error.empty()) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// One baseline on its own: `make` builds the kernel once the board is open.
void Alone(benchmark::State &state, const Geometry &g, const std::function<Kernel()> &make,
           size_t bytes, double units) {
    if (!Ready(state, g)) return;
    // Built only after Ready, because the kernels take their pointers from the open board, and a
    // change of geometry frees the scratch buffers of the one before.
    const Kernel run = make();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        // Makes the compiler treat the written memory as read, so the stores cannot be dropped or
        // moved past the second clock reading.
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        // Time per frame: a run that copies 8 frames in 16 ms is entered as 2 ms.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / units);
    }
    // The rate is taken over the manual times, which are already per frame, so bytes has to be one
    // frame's worth even when a run copies several.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

void RegisterBaselines(const Geometry &g, const Options &options) {
    struct Entry {
        const char *path;
        std::function<Kernel()> make;
        size_t bytes;
        double units;  // frames per run
    };
    // Worked out from the geometry, because FrameBytes() speaks for the open board and none need
    // be open at registration.
    const size_t frameBytes = size_t{g.width} * g.height * BytesPerPixel(g.depth);
    const auto library = [g](bool view) { return [g, view] { return LineLibrary(g, view).run; }; };
    std::vector<Entry> entries;
    for (const char *copy : {"memcpy", "store", "stream", "movsb", "yuv_plane"}) {
        // The copies are made anew when the benchmark runs and the wanted one is picked by name.
        // An unmatched name would give an empty kernel, which must not be called; the check below
        // keeps yuv_plane out of builds without libyuv.
        const auto make = [g, copy]() -> Kernel {
            for (const Baseline &c : FrameCopies(g)) {
                if (c.name == copy) return c.run;
            }
            return nullptr;
        };
        if (std::string(copy) == "yuv_plane" && !CAPTFG_BENCH_LIBRARIES) continue;
        entries.push_back({copy, make, frameBytes, 1});
    }
#if CAPTFG_BENCH_LIBRARIES
    // Only combinations for which LineLibrary has a kernel are registered; three-byte pixels have
    // none for the view and get yuv_copy alone.
    if (BytesPerPixel(g.depth) == 4) {
        entries.push_back({"yuv_argb_to_raw", library(false), frameBytes, 1});
        entries.push_back({"yuv_extract_byte", library(true), frameBytes, 1});
    } else {
        entries.push_back({"yuv_copy", library(false), frameBytes, 1});
        if (BytesPerPixel(g.depth) == 2) {
            entries.push_back({"yuv_16to8", library(true), frameBytes, 1});
        }
    }
    entries.push_back({"cv_add", [g] { return SumLibrary(g).run; }, frameBytes, 1});
    entries.push_back({"libdivide", [g, options] { return DivideLibrary(g, options).run; },
                       AccumulatorBytes(g), 1});
#else
    (void)library;
#endif
    entries.push_back({"stream_pages",
                       [g]() -> Kernel {
                           const uint8_t *from = CaptureBuffer();
                           // The same slot and size as in FrameCopies, so both write to the same
                           // destination buffer.
                           uint8_t *to = Scratch(kSlotMemcpyOut, FrameBytes());
                           const size_t bytes = FrameBytes();
                           return [=] { StreamCopyFourPages(to, from, bytes); };
                       },
                       frameBytes, 1});
    entries.push_back(
        {"memcpy_acc", [g] { return AccumulatorCopies(g).front().run; }, AccumulatorBytes(g), 1});
    // A run fills all the sequence buffers; dividing by sequenceFrames makes its time comparable
    // with the single-frame memcpy.
    entries.push_back({"memcpy_seq",
                       [g, options] { return SequenceCopies(g, options, 0).front().run; },
                       frameBytes, double(options.sequenceFrames)});
    for (const Entry &e : entries) {
        // Names come out as "memcpy/1920x1080/16". The closure copies the geometry and the entry,
        // since both are gone from this function when the benchmark runs.
        auto *b = benchmark::RegisterBenchmark(
            (std::string(e.path) + "/" + GeometryName(g)).c_str(),
            [g, e](benchmark::State &s) { Alone(s, g, e.make, e.bytes, e.units); });
        b->Unit(benchmark::kMillisecond)->UseManualTime();
        // A fixed iteration count wins over a minimum time, as Google Benchmark does not take
        // both; with neither set its own default applies.
        if (options.iterations > 0) {
            b->Iterations(options.iterations);
        } else if (options.minTime > 0) {
            b->MinTime(options.minTime);
        }
    }
}

}  // namespace bench
