// AcqGetLine with any start, line, count, depth, 8-bit view, geometry and
// reported frame size (smaller or larger than the geometry, not always a
// whole number of pixels). Each call is made twice into destinations
// prefilled differently, so that exactly the bytes it writes are known; they
// must be what a plain per-pixel reading of the conversion table gives over
// the frame the simulated board rendered, clipped at the line end and at the
// end of the reported frame, and nothing else.

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"

namespace {

// Bytes per pixel in the capture buffer: 8 bits one byte, any other depth up
// to 16 one little-endian word, 24 bits three bytes, anything deeper four.
uint32_t StoredBytes(uint32_t depth) {
    if (depth == 8) return 1;
    if (depth <= 16) return 2;
    return depth == 24 ? 3 : 4;
}

// Appends what the line read must write for one stored pixel, by the
// conversion table; a two-byte depth without an 8-bit form writes nothing.
void ExpectPixel(const uint8_t *pixel, uint32_t depth, bool view, std::vector<uint8_t> *out) {
    if (depth == 8) {
        out->push_back(pixel[0]);
    } else if (depth <= 16 && !view) {
        out->insert(out->end(), {pixel[0], pixel[1]});
    } else if (depth <= 16) {
        const uint32_t word = uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8;
        switch (depth) {
            case 10: out->push_back(static_cast<uint8_t>(word >> 2)); break;
            case 12: out->push_back(static_cast<uint8_t>(word >> 4)); break;
            case 14: out->push_back(static_cast<uint8_t>(word >> 6)); break;
            case 16: out->push_back(pixel[1]); break;
            default: break;
        }
    } else if (view) {
        out->push_back(pixel[0]);
    } else if (depth == 24) {
        out->insert(out->end(), {pixel[0], pixel[1], pixel[2]});
    } else {
        out->insert(out->end(), {pixel[2], pixel[1], pixel[0]});
    }
}

// The frame in the capture buffer, rendered afresh from the board's
// description: the last frame the board delivered, over as many bytes as it
// reports a frame to take (the size of the buffer the plug-in set up).
std::vector<uint8_t> RenderedFrame(uint32_t frameBytes) {
    SimBoardDescription now{};
    Require(simboard_description(0, &now) == 1, "the installed board describes itself");
    Require(simboard_frames_completed(0) > 0, "the snap delivered a frame");
    std::vector<uint8_t> frame(frameBytes);
    simboard_render_frame(&now, simboard_last_stamp(0), frame.data(), frame.size());
    return frame;
}

// The reported frame size: mostly the geometry's own, else anything from a
// part of the first pixel to a little more than the geometry.
uint32_t ReportedFrameBytes(FuzzInput &in, uint32_t geometryBytes, uint32_t pixelBytes) {
    switch (in.Byte() % 8) {
        case 0: return static_cast<uint32_t>(in.Range(1, geometryBytes + 2 * pixelBytes));
        case 1: return geometryBytes - static_cast<uint32_t>(in.Range(0, geometryBytes - 1));
        case 2: return geometryBytes + static_cast<uint32_t>(in.Range(1, 3 * pixelBytes));
        default: return 0;  // the board reports its geometry's size
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    const uint32_t depth = in.Bool() ? in.Pick({8, 10, 12, 14, 16, 24, 32}) : in.Byte() % 41;
    // Mostly short lines; now and then (fewer of them) long enough for the
    // kernels' vector bodies at every pixel size.
    const bool wide = in.Byte() % 4 == 0;
    const uint32_t width = static_cast<uint32_t>(wide ? in.Range(65, 300) : in.Range(1, 64));
    const uint32_t height = static_cast<uint32_t>(in.Range(1, wide ? 4 : 16));
    const uint32_t pixelBytes = StoredBytes(depth);
    const uint32_t geometryBytes = width * height * pixelBytes;
    SimBoardDescription board = SmallBoard(depth, width, height);
    board.pattern = in.Pick({kSimPatternGradient, kSimPatternMoving, kSimPatternConstant});
    board.patternValue = in.U32();  // a constant word may hold bits above the depth
    board.noise = in.Byte() % 4;
    board.firstFrameNumber = in.U32();
    board.frameBytes = ReportedFrameBytes(in, geometryBytes, pixelBytes);
    const uint32_t frameBytes = board.frameBytes != 0 ? board.frameBytes : geometryBytes;
    simboard_install(&board);
    uint16_t view = 0;
    const bool open = MaybeOpenAndSnap(in, &view);
    if (getenv("CAPTFG_FUZZ_VERBOSE") != nullptr) {
        fprintf(stderr, "board %ux%u depth %u, frame %u bytes, open %d, view %u\n", width, height,
                depth, frameBytes, open, view);
    }
    std::vector<uint8_t> frame = open ? RenderedFrame(frameBytes) : std::vector<uint8_t>{};

    const int calls = static_cast<int>(in.Range(1, 8));
    for (int i = 0; i < calls; ++i) {
        if (open && in.Byte() % 8 == 0) {
            AcqSnap();  // a moving or noisy pattern changes with the frame
            frame = RenderedFrame(frameBytes);
        }
        const int32_t start = in.Edgy(-2, static_cast<int32_t>(width) + 2);
        const uint32_t line = static_cast<uint32_t>(in.Edgy(-1, static_cast<int32_t>(height)));
        const int32_t count = in.Edgy(-2, static_cast<int32_t>(width) + 4);
        if (in.Byte() % 16 == 0) AcqGetLine(start, line, count, nullptr);  // nowhere to write
        // The destination holds count output pixels (the caller's part),
        // bounded where count asks for more than any line can give.
        const int64_t most =
            static_cast<int64_t>(width) + (start < 0 ? -static_cast<int64_t>(start) : 0);
        const int64_t pixels = count <= 0 ? 0 : (count < most ? count : most);
        const size_t bytes = static_cast<size_t>(pixels > (1 << 16) ? (1 << 16) : pixels) * 3 + 1;
        std::vector<uint8_t> first(bytes, 0xA5);
        std::vector<uint8_t> second(bytes, 0x5A);
        AcqGetLine(start, line, count, first.data());
        AcqGetLine(start, line, count, second.data());

        // The run: nothing before the open, below the last line or from a
        // negative start; clipped at the line end, and then to the whole
        // pixels the reported frame holds from the run's first pixel on.
        std::vector<uint8_t> expected;
        int64_t run = count;
        if (int64_t{start} + count >= int64_t{width}) run = int64_t{width} - start;
        if (open && line < height && start >= 0 && run > 0) {
            const uint64_t from = uint64_t{line} * width + static_cast<uint64_t>(start);
            for (uint64_t x = from; x < from + static_cast<uint64_t>(run); ++x) {
                if ((x + 1) * pixelBytes > frameBytes) break;
                ExpectPixel(&frame[x * pixelBytes], depth, view != 0, &expected);
            }
        }
        for (size_t k = 0; k < bytes; ++k) {
            const bool written = first[k] == second[k];
            if (k < expected.size()) {
                if (!written || first[k] != expected[k]) {
                    fprintf(stderr, "byte %zu: wrote 0x%02x/0x%02x, expected 0x%02x\n", k, first[k],
                            second[k], expected[k]);
                }
                Require(written && first[k] == expected[k], "the run holds the converted pixels");
            } else {
                if (written) fprintf(stderr, "byte %zu written past %zu\n", k, expected.size());
                Require(!written, "nothing is written past the run");
            }
        }
    }
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
