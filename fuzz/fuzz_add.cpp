// AcqAdd with any frame count (integrations kept short), divisor, progress
// hook and progress results, at every depth and view, with creations,
// accesses and the line buffer refused: the result is an id or one of the
// failure codes, the progress protocol opens with the begin call and closes
// with the end call, and nothing but the returned image is left.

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
    SimBoardDescription board = SmallBoard(depth, static_cast<uint32_t>(in.Range(1, 12)),
                                           static_cast<uint32_t>(in.Range(1, 6)));
    board.pattern = in.Pick({kSimPatternGradient, kSimPatternConstant, kSimPatternMoving});
    board.patternValue = in.U32();
    board.noise = in.Byte() % 3;
    simboard_install(&board);
    const bool open = in.Byte() % 8 != 0;
    if (open) Require(AcqOpen() == 0, "the board opens");
    AcqControl(13, in.Bool() ? in.U16() : 0, nullptr);

    const int32_t frames = static_cast<int32_t>(
        in.Byte() % 4 != 0 ? in.Range(-2, 6)
                           : in.Pick({256, 257, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}));
    const int32_t divisor = in.Byte() % 4 != 0 ? static_cast<int32_t>(in.Range(-2, 12)) : in.I32();
    const int hookKind = static_cast<int>(in.Range(0, 2));  // none, no callback, callback
    const int answers = static_cast<int>(in.Range(0, 8));
    for (int i = 0; i < answers; ++i) progressAnswers.push_back(in.Pick({0, 1, 2, 0xFFFFFFFFu}));
    const ProgressHook hook{hookKind == 2 ? Progress : nullptr, in.I32()};
    ScheduleFaults(in,
                   {"HostCreateImage", "HostOpenAccess", "LocalAlloc", "FgWaitAcquisitionDone",
                    "FgGetTriggerMode", "FgInquire"},
                   3);
    const uint32_t imagesBefore = simhost_live_images();
    const int32_t result = AcqAdd(frames, divisor, hookKind == 0 ? nullptr : &hook);
    // -998: a refused access, answered as the frame copy answers it.
    Require(result >= 0 || result == -1 || result == -6 || result == -998 || result == -999,
            "the integration answers an id, -1, -6, -998 or -999");
    if (!open) Require(result == -1, "-1 without a board");
    Require(simhost_open_accesses() == 0, "no access is left open");
    Require(simwin_live_local_allocations() == 0, "the line buffer is freed");
    Require(simhost_live_images() == imagesBefore + (result >= 0 ? 1 : 0),
            "only the returned image is left");
    if (result == -6 || result == -998 || result == -999 || !open) {
        Require(progressCalls.empty(), "no progress call when nothing was made");
    }
    if (!progressCalls.empty()) {
        Require(progressCalls.front().code == 0 && progressCalls.front().a == 0 &&
                    progressCalls.front().c == hook.userValue,
                "the begin call comes first, with the user value");
        const ProgressCall &last = progressCalls.back();
        Require(last.code == 1 && last.a == 0 && last.b == 0 && last.c == 0,
                "the end call comes last");
    }
    if (result >= 0) simhost_delete_image(result);
    simtrace_clear_faults();
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
