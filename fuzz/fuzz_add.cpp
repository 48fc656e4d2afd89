// AcqAdd with any frame count (integrations kept short), divisor, progress
// hook and progress results, at every depth and view, on boards from a pixel
// to a few hundred pixels wide (so that the accumulate and divide kernels run
// their vector bodies and their tails), with creations, accesses and the line
// buffer refused: the result is an id or one of the failure codes, the
// progress protocol opens with the begin call and closes with the end call,
// and nothing but the returned image is left.

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "simulator/windows/simwin_control.h"

namespace {

struct ProgressCall {
    int32_t code, a, b, c;
};
std::vector<ProgressCall> progressCalls;
std::vector<int32_t> progressAnswers;

int32_t CAPTFG_CALL Progress(int32_t code, int32_t a, int32_t b, int32_t c) {
    progressCalls.push_back({code, a, b, c});
    const size_t n = progressCalls.size() - 1;
    return n < progressAnswers.size() ? progressAnswers[n] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    progressCalls.clear();
    progressAnswers.clear();
    const uint32_t depth =
        in.Byte() % 8 != 0 ? in.Pick({8, 10, 12, 14, 16, 24, 32}) : in.Byte() % 41;
    // Wide boards get few lines, so that long integrations stay quick.
    const bool wide = in.Bool();
    const uint32_t width = static_cast<uint32_t>(wide ? in.Range(13, 320) : in.Range(1, 12));
    const uint32_t height = static_cast<uint32_t>(in.Range(1, wide ? 3 : 6));
    SimBoardDescription board = SmallBoard(depth, width, height);
    board.pattern = in.Pick({kSimPatternGradient, kSimPatternConstant, kSimPatternMoving});
    board.patternValue = in.U32();
    board.noise = in.Byte() % 3;
    simboard_install(&board);
    const bool open = in.Byte() % 8 != 0;
    if (open) Require(AcqOpen() == kOpenSucceeded, "the board opens");
    AcqControl(kControlEightBitView, in.Bool() ? in.U16() : 0, nullptr);

    // Mostly a few frames; else counts about the limit of 256 frames, far
    // beyond it, and negative.
    const int32_t frames = static_cast<int32_t>(
        in.Byte() % 4 != 0 ? in.Range(-2, 6)
                           : in.Pick({256, 257, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}));
    const int32_t divisor = in.Byte() % 4 != 0 ? static_cast<int32_t>(in.Range(-2, 12)) : in.I32();
    const int hookKind = static_cast<int>(in.Range(0, 2));  // none, no callback, callback
    const int answers = static_cast<int>(in.Range(0, 8));
    // The cancel answer among answers that mean nothing.
    for (int i = 0; i < answers; ++i) {
        progressAnswers.push_back(
            static_cast<int32_t>(in.Pick({0, kProgressCancel, 2, 0xFFFFFFFFu})));
    }
    const ProgressHook hook{hookKind == 2 ? Progress : nullptr, in.I32()};
    ScheduleFaults(in,
                   {"HostCreateImage", "HostOpenAccess", "LocalAlloc", "FgWaitAcquisitionDone",
                    "FgGetTriggerMode", "FgInquire"},
                   3);
    const uint32_t imagesBefore = simhost_live_images();
    if (getenv("CAPTFG_FUZZ_VERBOSE") != nullptr) {
        fprintf(stderr, "board %ux%u depth %u, open %d, frames %d, divisor %d\n", width, height,
                depth, open, frames, divisor);
    }
    const int32_t result = AcqAdd(frames, divisor, hookKind == 0 ? nullptr : &hook);
    // A refused access is answered as the frame copy answers it.
    Require(result >= 0 || result == kResultCancelled || result == kResultTooManyFrames ||
                result == kResultAccessRefused || result == kResultNotCreated,
            "the integration answers an id, -1, -6, -998 or -999");
    if (!open) Require(result == kResultNotOpen, "-1 without a board");
    Require(simhost_open_accesses() == 0, "no access is left open");
    Require(simwin_live_local_allocations() == 0, "the line buffer is freed");
    Require(simhost_live_images() == imagesBefore + (result >= 0 ? 1 : 0),
            "only the returned image is left");
    if (result == kResultTooManyFrames || result == kResultAccessRefused ||
        result == kResultNotCreated || !open) {
        Require(progressCalls.empty(), "no progress call when nothing was made");
    }
    if (!progressCalls.empty()) {
        Require(progressCalls.front().code == kProgressBegin && progressCalls.front().a == 0 &&
                    progressCalls.front().c == hook.userValue,
                "the begin call comes first, with the user value");
        const ProgressCall &last = progressCalls.back();
        Require(last.code == kProgressEnd && last.a == 0 && last.b == 0 && last.c == 0,
                "the end call comes last");
    }
    if (result >= 0) simhost_delete_image(result);
    simtrace_clear_faults();
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
