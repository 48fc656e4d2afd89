// AcqGetSequence with any counts (kept small), skips, trigger flag, board
// trigger mode, signals per frame and external trigger behaviour, under any
// failure schedule of the calls the capture makes: the result is 0 or 1,
// the thread is at normal priority afterwards, the signal is freed, a
// failure exit tears down the set-up, and nothing outlives the close.

#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/frame_grabber_library.h"
#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    SimBoardDescription board =
        SmallBoard(in.Pick({8, 16, 24, 32}), static_cast<uint32_t>(in.Range(1, 8)),
                   static_cast<uint32_t>(in.Range(1, 4)));
    board.triggerMode = in.Pick({kFgTriggerModeFreeRunning, kFgTriggerModeSoftware,
                                 kFgTriggerModeExternalKept, kFgTriggerModeExternal, in.U32()});
    // One signal per frame, two, and counts the board should not report.
    board.signalsPerFrame = in.Pick({1, kFgTwoSignalsPerFrame, 0, 3});
    board.externalTrigger = in.Pick({kSimTriggerAtOnce, kSimTriggerAfterDelay, kSimTriggerNever});
    board.externalTriggerDelayMs = in.Pick({0, 10, 700000});
    simboard_install(&board);
    const bool open = in.Byte() % 8 != 0;
    if (open) Require(AcqOpen() == kOpenSucceeded, "the board opens");
    if (in.Bool()) AcqStart();
    // Normal, below normal (-1), highest (2) and time-critical to start from.
    SetThreadPriority(GetCurrentThread(),
                      static_cast<int>(in.Pick({THREAD_PRIORITY_NORMAL, 0xFFFFFFFFu, 2,
                                                THREAD_PRIORITY_TIME_CRITICAL})));

    const uint32_t frameCount = static_cast<uint32_t>(in.Range(0, 4));
    const uint32_t skipFirst = static_cast<uint32_t>(in.Range(0, 4));
    const uint32_t skipBetween = static_cast<uint32_t>(in.Range(0, 3));
    // 0: no external trigger; 1: the trigger; 2 and more: the trigger, and a
    // software-triggered board is not switched to free running meanwhile.
    const uint32_t triggerFlag = in.Pick({0, 1, 2, in.U32()});
    const size_t bytes = open ? driverState.bufferSize : 16;
    std::vector<std::vector<uint8_t>> frames(frameCount, std::vector<uint8_t>(bytes));
    std::vector<void *> buffers;
    for (auto &frame : frames) buffers.push_back(frame.data());
    ScheduleFaults(
        in,
        {"FgInquire", "FgCreateSignal", "FgGetTriggerMode", "FgSetTriggerMode",
         "FgConnectExternalTrigger", "FgSetNextBank", "FgAcquisitionCommand", "FgWaitSignal",
         "FgFreeSignal", "FgCleanUpAcquisition", "SetThreadPriority", "FgShowError"},
        3);
    const uint32_t priorityCallsBefore = simtrace_calls("SetThreadPriority");
    const int32_t result = AcqGetSequence(buffers.empty() ? nullptr : buffers.data(), frameCount,
                                          skipFirst, skipBetween, triggerFlag);
    Require(result == kSequenceCaptured || result == kSequenceFailed, "the capture answers 0 or 1");
    // Every path of a capture that raised the priority ends at normal.
    if (!Scheduled("SetThreadPriority") &&
        simtrace_calls("SetThreadPriority") != priorityCallsBefore) {
        Require(GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_NORMAL,
                "the thread is back at normal priority");
    }
    if (!Scheduled("FgFreeSignal")) Require(simboard_live_signals() == 0, "the signal is freed");
    if (result == kSequenceFailed && simtrace_calls("FgCreateSignal") != 0 &&
        !Scheduled("FgCleanUpAcquisition")) {
        Require(simboard_setup_acquisitions() == 0, "a failure exit tears down the set-up");
    }
    simtrace_clear_faults();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
