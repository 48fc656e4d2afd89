/// \file
/// \brief The references every path is read against, on the same bytes:
/// memcpy (the memory limit of one core), libyuv's plane copies and
/// conversions, OpenCV's saturating add for the sums and libdivide's vector
/// division for the normalisation.

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "bench/libdivide_normalise.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

bool Ready(benchmark::State &state, const Geometry &g) {
    const std::string error = UseBoard(g);
    if (error.empty()) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void SetBytes(benchmark::State &state, size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(perIteration));
}

int Int(size_t value) { return static_cast<int>(value); }

// Bytes of the integration's accumulators: 16-bit sums at depth 8, three
// planes of them at 24, 32-bit sums otherwise.
size_t AccumulatorBytes(const Geometry &g) {
    const size_t pixels = size_t{g.width} * g.height;
    switch (ReportedDepth(g.depth)) {
        case 8: return pixels * 2;
        case 24: return pixels * 6;
        default: return pixels * 4;
    }
}

// memcpy of one frame out of the capture buffer.
void MemcpyFrame(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    uint8_t *out = Scratch(kSlotOut, FrameBytes());
    for (auto _ : state) {
        memcpy(out, CaptureBuffer(), FrameBytes());
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameBytes());
}

// memcpy of the frame into each of the sequence's buffers; time per frame.
void MemcpySequence(benchmark::State &state, Geometry g, Options options) {
    if (!Ready(state, g)) return;
    const uint32_t count = options.sequenceFrames;
    std::vector<uint8_t *> buffers(count);
    for (uint32_t k = 0; k < count; ++k) buffers[k] = Scratch(kSlotSequence + int(k), FrameBytes());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (uint8_t *buffer : buffers) memcpy(buffer, CaptureBuffer(), FrameBytes());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / count);
    }
    SetBytes(state, FrameBytes());
}

// memcpy of the accumulators' bytes: the limit for the normalisation.
void MemcpyAccumulators(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    const size_t bytes = AccumulatorBytes(g);
    uint8_t *from = Scratch(kSlotAccumulator, bytes);
    uint8_t *to = Scratch(kSlotAccumulatorCopy, bytes);
    for (auto _ : state) {
        memcpy(to, from, bytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state, bytes);
}

// libyuv CopyPlane of the frame (one, two or three bytes per pixel).
void YuvCopy(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    const size_t line = size_t{g.width} * BytesPerPixel(g.depth);
    uint8_t *out = Scratch(kSlotOut, FrameBytes());
    for (auto _ : state) {
        libyuv::CopyPlane(CaptureBuffer(), Int(line), out, Int(line), Int(line), Int(g.height));
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameBytes());
}

// libyuv ARGBToRAW: bytes 2, 1, 0 of every four-byte pixel.
void YuvArgbToRaw(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    uint8_t *out = Scratch(kSlotOut, size_t{g.width} * g.height * 3);
    for (auto _ : state) {
        libyuv::ARGBToRAW(CaptureBuffer(), Int(g.width) * 4, out, Int(g.width) * 3, Int(g.width),
                          Int(g.height));
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameBytes());
}

// libyuv Convert16To8Plane with the scale that keeps the top eight bits of
// the depth (it clamps where the plug-in drops the bits above the depth).
void Yuv16To8(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    uint8_t *out = Scratch(kSlotOut, size_t{g.width} * g.height);
    const int scale = 1 << (24 - g.depth);
    const uint16_t *words = reinterpret_cast<const uint16_t *>(CaptureBuffer());
    for (auto _ : state) {
        libyuv::Convert16To8Plane(words, Int(g.width), out, Int(g.width), scale, Int(g.width),
                                  Int(g.height));
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameBytes());
}

// libyuv ARGBExtractAlpha: one byte of every four-byte pixel (byte 3 where
// the 8-bit view takes byte 0; the same work).
void YuvExtractByte(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    uint8_t *out = Scratch(kSlotOut, size_t{g.width} * g.height);
    for (auto _ : state) {
        libyuv::ARGBExtractAlpha(CaptureBuffer(), Int(g.width) * 4, out, Int(g.width), Int(g.width),
                                 Int(g.height));
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameBytes());
}

// OpenCV (one thread) adding one frame into sums, as the integration does:
// bytes into 16-bit sums, 16-bit samples into 32-bit sums, colour as three
// 16-bit channels. A four-byte frame is first turned into three bytes per
// line with libyuv ARGBToRAW, as the integration's lines arrive.
void CvAdd(benchmark::State &state, Geometry g) {
    if (!Ready(state, g)) return;
    const int w = Int(g.width);
    const int h = Int(g.height);
    void *frame = const_cast<uint8_t *>(CaptureBuffer());
    const uint32_t d = ReportedDepth(g.depth);
    const int sumType = d == 8 ? CV_16UC1 : d == 24 ? CV_16UC3 : CV_32SC1;
    cv::Mat sums(h, w, sumType, Scratch(kSlotAccumulator, AccumulatorBytes(g)));
    sums.setTo(0);
    if (BytesPerPixel(g.depth) == 4) {
        cv::Mat line(1, w, CV_8UC3, Scratch(kSlotLine, size_t{g.width} * 3));
        const uint8_t *pixels = CaptureBuffer();
        for (auto _ : state) {
            for (int y = 0; y < h; ++y) {
                libyuv::ARGBToRAW(pixels + size_t(y) * g.width * 4, w * 4, line.data, w * 3, w, 1);
                cv::Mat row = sums.row(y);
                cv::add(row, line, row, cv::noArray(), CV_16U);
            }
            benchmark::ClobberMemory();
        }
    } else {
        const int frameType = d == 8 ? CV_8UC1 : d == 24 ? CV_8UC3 : CV_16UC1;
        const cv::Mat samples(h, w, frameType, frame);
        const int depth = d == 8 || d == 24 ? CV_16U : CV_32S;
        for (auto _ : state) {
            cv::add(sums, samples, sums, cv::noArray(), depth);
            benchmark::ClobberMemory();
        }
    }
    SetBytes(state, FrameBytes());
}

// The normalisation written with libdivide's vector division: per line the
// sums (widened to 32 bits where they are 16), divided, saturated at the
// output maximum and narrowed into the output line.
void LibdivideNormalise(benchmark::State &state, Geometry g, Options options) {
    if (!Ready(state, g)) return;
    const size_t pixels = size_t{g.width} * g.height;
    const uint32_t d = ReportedDepth(g.depth);
    NormaliseJob job{};
    job.width = g.width;
    job.height = g.height;
    job.planes = d == 24 ? 3 : 1;
    job.wideSums = d != 8 && d != 24;
    job.maximum = d == 12 ? 4095 : job.wideSums ? 65535 : 255;
    job.divisor = static_cast<uint32_t>(options.addDivisor);
    uint8_t *sums = Scratch(kSlotAccumulator, AccumulatorBytes(g));
    job.sums = sums;
    job.out = Scratch(kSlotOut, pixels * (job.wideSums ? 2 : job.planes));
    job.wide = reinterpret_cast<uint32_t *>(Scratch(kSlotLine, size_t{g.width} * 12));
    // Sums as the frames could have left them.
    const uint32_t most = job.maximum * static_cast<uint32_t>(options.addFrames) + 1;
    if (job.wideSums) {
        uint32_t *s = reinterpret_cast<uint32_t *>(sums);
        for (size_t i = 0; i < pixels; ++i) s[i] = static_cast<uint32_t>(i * 2654435761u % most);
    } else {
        uint16_t *s = reinterpret_cast<uint16_t *>(sums);
        for (size_t i = 0; i < pixels * job.planes; ++i) {
            s[i] = static_cast<uint16_t>(i * 2654435761u % most);
        }
    }
    const bool avx2 = __builtin_cpu_supports("avx2");
    state.SetLabel(avx2 ? "avx2" : "sse2");
    for (auto _ : state) {
        if (avx2) {
            NormaliseAvx2(job);
        } else {
            NormaliseSse2(job);
        }
        benchmark::ClobberMemory();
    }
    SetBytes(state, AccumulatorBytes(g));
}

}  // namespace

void RegisterBaselines(const Geometry &g, const Options &options) {
    const std::string at = "/" + GeometryName(g);
    auto add = [&](const char *path, std::function<void(benchmark::State &)> run) {
        return benchmark::RegisterBenchmark((path + at).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("memcpy", [=](benchmark::State &s) { MemcpyFrame(s, g); });
    const uint32_t b = BytesPerPixel(g.depth);
    if (b == 4) {
        add("yuv_argb_to_raw", [=](benchmark::State &s) { YuvArgbToRaw(s, g); });
        add("yuv_extract_byte", [=](benchmark::State &s) { YuvExtractByte(s, g); });
    } else {
        add("yuv_copy", [=](benchmark::State &s) { YuvCopy(s, g); });
    }
    if (b == 2 && g.depth >= 9) add("yuv_16to8", [=](benchmark::State &s) { Yuv16To8(s, g); });
    add("cv_add", [=](benchmark::State &s) { CvAdd(s, g); });
    add("memcpy_acc", [=](benchmark::State &s) { MemcpyAccumulators(s, g); });
    add("libdivide", [=](benchmark::State &s) { LibdivideNormalise(s, g, options); });
    add("memcpy_seq", [=](benchmark::State &s) { MemcpySequence(s, g, options); })->UseManualTime();
}

}  // namespace bench
