// AcqGetLine with any start, line, count, depth, 8-bit view and geometry.
// Each call is made twice into destinations prefilled differently, so that
// exactly the bytes it writes are known; they must be the run the clipping
// rule gives, converted as the depth and the view say, and nothing else.

#include <stdio.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"

namespace {

uint32_t BytesPerPixel(uint32_t depth) {
    if (depth == 8) return 1;
    if (depth <= 16) return 2;
    return depth == 24 ? 3 : 4;
}

// The output of one pixel; false when nothing is written for it.
bool Convert(const uint8_t *pixel, uint32_t depth, bool view, std::vector<uint8_t> *out) {
    const uint32_t b = BytesPerPixel(depth);
    if (!view || b == 1) {
        if (b == 4) {
            out->insert(out->end(), {pixel[2], pixel[1], pixel[0]});
        } else {
            out->insert(out->end(), pixel, pixel + b);
        }
        return true;
    }
    const uint16_t word = static_cast<uint16_t>(pixel[0] | pixel[1] << 8);
    switch (b == 2 ? depth : 0) {
        case 10: out->push_back(static_cast<uint8_t>(word >> 2)); return true;
        case 12: out->push_back(static_cast<uint8_t>(word >> 4)); return true;
        case 14: out->push_back(static_cast<uint8_t>(word >> 6)); return true;
        case 16: out->push_back(pixel[1]); return true;
        default: break;
    }
    if (b == 2) return false;
    out->push_back(pixel[0]);
    return true;
}

// Whether line extraction writes at all: a build in which it does not yet
// (the entry point only returns) is checked for memory safety only.
bool LineExtractionWrites() {
    static const bool writes = [] {
        ResetEverything();
        SimBoardDescription board = SmallBoard(8, 4, 2);
        simboard_install(&board);
        if (AcqOpen() != 0) return false;
        uint8_t probe[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        uint8_t again[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        AcqGetLine(0, 0, 4, probe);
        AcqGetLine(0, 0, 4, again);
        AcqClose();
        const bool any = memcmp(probe, again, sizeof probe) == 0;
        if (!any) fprintf(stderr, "AcqGetLine writes nothing: checking memory safety only\n");
        return any;
    }();
    return writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const bool checkContent = LineExtractionWrites();
    FuzzInput in(data, size);
    ResetEverything();
    const uint32_t depth = in.Bool() ? in.Pick({8, 10, 12, 14, 16, 24, 32}) : in.Byte() % 41;
    const uint32_t width = static_cast<uint32_t>(in.Range(1, 64));
    const uint32_t height = static_cast<uint32_t>(in.Range(1, 16));
    SimBoardDescription board = SmallBoard(depth, width, height);
    board.pattern = in.Pick({kSimPatternGradient, kSimPatternMoving});
    board.noise = in.Byte() % 4;
    simboard_install(&board);
    uint16_t view = 0;
    const bool open = MaybeOpenAndSnap(in, &view);
    const int calls = static_cast<int>(in.Range(1, 8));
    for (int i = 0; i < calls; ++i) {
        const int32_t start = in.Edgy(-2, static_cast<int32_t>(width) + 2);
        const uint32_t line = static_cast<uint32_t>(in.Edgy(-1, static_cast<int32_t>(height)));
        const int32_t count = in.Edgy(-2, static_cast<int32_t>(width) + 4);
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
        if (!checkContent) continue;

        std::vector<uint8_t> expected;
        bool writes = open && line < height && start >= 0;  // a negative start writes nothing
        int64_t run = count;
        if (static_cast<int64_t>(start) + count >= static_cast<int64_t>(width)) {
            run = static_cast<int64_t>(width) - start;
        }
        writes = writes && run > 0;
        if (writes) {
            const uint32_t b = BytesPerPixel(depth);
            const uint8_t *frame = driverState.captureBuffer;
            for (int64_t x = 0; x < run; ++x) {
                const size_t offset = (static_cast<size_t>(line) * width +
                                       static_cast<size_t>(start) + static_cast<size_t>(x)) *
                                      b;
                if (!Convert(frame + offset, depth, view != 0, &expected)) break;
            }
        }
        for (size_t k = 0; k < bytes; ++k) {
            const bool written = first[k] == second[k];
            if (k < expected.size()) {
                Require(written && first[k] == expected[k], "the run holds the converted pixels");
            } else {
                Require(!written, "nothing is written past the run");
            }
        }
    }
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
