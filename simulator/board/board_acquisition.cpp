// Acquisition on a simulated board: commands, triggers, signals, banks and
// frame delivery, in virtual time unless a frame rate is set. Each call runs
// on an open board through the seam of board_calls.h.

#include <string.h>

#include <algorithm>

#include "platform/frame_grabber_library.h"
#include "simulator/board/board_calls.h"

using namespace simboard;

namespace simboard {
namespace {

// Plays a grabber's acquisition side: a command arms or starts it, and a wait then settles the
// trigger, lets the frame time pass and calls DeliverFrame. What ties the calls together is the
// Board record, above all its acquisition state, its software-trigger flag and its signal count.
// The expected order is set-up, then a command, then waits; a wait on an idle board fails at once.
// The trigger mode and the connected flag together choose which kind of trigger a frame needs, if
// any. Continuous acquisition moves on through signal waits, acquisition waits or AdvanceLive.
bool NeedsExternalTrigger(const Board &board) {
    const uint32_t mode = board.description.triggerMode;
    return board.triggerConnected &&
           (mode == kFgTriggerModeSoftware || mode == kFgTriggerModeExternalKept ||
            mode == kFgTriggerModeExternal);
}

// The software mode counts as software-triggered only while the trigger input is disconnected.
// Once it is connected, NeedsExternalTrigger claims the same mode, so the two are never true
// together.
bool NeedsSoftwareTrigger(const Board &board) {
    return !board.triggerConnected && board.description.triggerMode == kFgTriggerModeSoftware;
}

// The whole milliseconds of one frame, or 0 for an unpaced board. 30 frames per second give 33 ms;
// 2000 would give 0 by integer division and are raised to 1, so that a paced board still lets time
// pass.
uint32_t FramePeriodMs(const Board &board) {
    const uint32_t fps = board.description.framesPerSecond;
    return fps == 0 ? 0 : std::max<uint32_t>(1000 / fps, 1);
}

// Lets time pass: on the virtual clock, and for real when the board is paced.
void Elapse(Board &board, uint32_t ms) {
    board.virtualTimeMs += ms;
    if (board.description.framesPerSecond != 0 && ms != 0) SleepMs(ms);
}

// Waits for the external trigger of the next frame; false on time-out.
// timeoutMs 0 stands for no limit, which the simulation answers with a
// time-out rather than a hang when the trigger never comes.
bool AwaitExternalTrigger(Board &board, uint32_t timeoutMs) {
    switch (board.description.externalTrigger) {
        case kSimTriggerAtOnce: return true;
        case kSimTriggerAfterDelay: {
            const uint32_t delay = board.description.externalTriggerDelayMs;
            // A delay equal to the limit still counts as arriving in time. With a limit of 100 and
            // a delay of 150, 100 ms pass and the wait fails; with a limit of 0 the comparison is
            // skipped and the full 150 pass.
            if (timeoutMs != 0 && delay > timeoutMs) {
                Elapse(board, timeoutMs);
                return false;
            }
            Elapse(board, delay);
            return true;
        }
        default: Elapse(board, timeoutMs); return false;
    }
}

// True while live frames wait for a trigger that does not come: a software
// one, or an external one that never comes.
bool LiveTriggerMissing(const Board &board) {
    return NeedsSoftwareTrigger(board) ||
           (NeedsExternalTrigger(board) && board.description.externalTrigger == kSimTriggerNever);
}

// What an external trigger that comes after a delay holds every live frame
// back by; 0 where no such trigger is waited for.
uint32_t LiveTriggerDelayMs(const Board &board) {
    return NeedsExternalTrigger(board) && board.description.externalTrigger == kSimTriggerAfterDelay
               ? board.description.externalTriggerDelayMs
               : 0;
}

// One live frame of a paced board takes span / fps seconds: the span is
// 1000, plus the trigger's delay x fps; 0 while the trigger is missing.
uint32_t LiveFrameSpan(const Board &board) {
    if (LiveTriggerMissing(board)) return 0;
    return 1000 + LiveTriggerDelayMs(board) * board.description.framesPerSecond;
}

// Frames the board made and wrote over before anyone looked: numbered and
// counted as delivered frames are (a value sequence moves on as well), but
// never rendered.
void SkipFrames(Board &board, uint64_t count) {
    board.framesCompleted += static_cast<uint32_t>(count);
    if (!board.valueSequence.empty()) board.nextValue += static_cast<size_t>(count);
}

// Checks the caller's record before any use: it must carry the signal magic and the index of this
// board. The index is the board's position in the model's vector, so board must be an element of
// that vector and not a copy.
Signal *LiveSignal(Board &board, void *record) {
    if (record == nullptr) return nullptr;
    Signal *signal = static_cast<Signal *>(record);
    const uint32_t boardIndex = static_cast<uint32_t>(&board - TheModel().boards.data());
    if (signal->magic != kSignalMagic || signal->board != boardIndex) return nullptr;
    return signal;
}

}  // namespace

// Continuous acquisition, looked at whenever the host inquires. On a paced
// board the frames come by the wall clock: the latest one made since the
// host last looked lies in the buffer, and the ones before it were made and
// written over unseen (skipped: counted and numbered, never rendered). In
// virtual time nothing passes by itself: the board makes one frame each
// time the host asks its width, which every frame copy asks first, so one
// copy sees one new frame and none is skipped. No frame comes while the
// board waits for a trigger that does not come (a software trigger, or an
// external one that never comes); an external trigger that comes after a
// delay holds every frame back by that delay.
void AdvanceLive(Board &board, uint32_t inquiryCode) {
    if (board.acquisition != Acquisition::Continuous) return;
    if (board.description.framesPerSecond == 0) {
        if (LiveTriggerMissing(board) || inquiryCode != kFgInquireWidth) return;
        board.virtualTimeMs += LiveTriggerDelayMs(board);
        DeliverFrame(board);
        return;
    }
    const uint32_t span = LiveFrameSpan(board);
    // Time spent waiting for a trigger, or at another pace, makes none of
    // the frames that follow: the count starts again from here.
    const uint64_t now = WallClockMs();
    if (span != board.liveFrameSpan) {
        board.liveStartMs = now;
        board.liveFramesDue = 0;
        board.liveFrameSpan = span;
    }
    if (span == 0) return;
    const uint64_t due = (now - board.liveStartMs) * board.description.framesPerSecond / span;
    if (due <= board.liveFramesDue) return;
    const uint64_t made = due - board.liveFramesDue;
    board.liveFramesDue = due;
    SkipFrames(board, made - 1);
    DeliverFrame(board);
}

}  // namespace simboard

extern "C" {

FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard handle, uint32_t command, uint32_t option,
                                          uint32_t a4, uint32_t a5) {
    simtrace::Call call("FgAcquisitionCommand");
    call.Arg(handle).Arg(command).Arg(option).Arg(a4).Arg(a5);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (command == kFgCommandFreeze && option == kFgOptionFreezeStop) {
            board.acquisition = Acquisition::Idle;
            return kFgStatusOk;
        }
        if (!board.setUp) return kSimStatusNotAcquiring;
        if (command == kFgCommandContinuous &&
            (option == kFgOptionContinuousUntriggered || option == kFgOptionContinuousTriggered)) {
            board.acquisition = Acquisition::Continuous;
            board.signalEvents = 0;
            board.liveStartMs = WallClockMs();
            board.liveFramesDue = 0;
            board.liveFrameSpan = LiveFrameSpan(board);
            return kFgStatusOk;
        }
        if (command == kFgCommandSnap && option == kFgOptionSnapOneFrame) {
            board.acquisition = Acquisition::SingleArmed;
            board.softwareTriggerFired = false;
            return kFgStatusOk;
        }
        return kSimStatusBadArgument;
    });
}

// Completes one frame on the spot, for a snap or for continuous acquisition. With an external
// trigger it passes a limit of 0, so a delayed trigger is waited out in full and one that never
// comes ends in a time-out.
FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard handle, uint32_t a2) {
    simtrace::Call call("FgWaitAcquisitionDone");
    call.Arg(handle).Arg(a2);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (board.acquisition == Acquisition::Idle || !board.setUp) {
            return kSimStatusNotAcquiring;
        }
        const bool single = board.acquisition == Acquisition::SingleArmed;
        // The snap is used up before its trigger is examined. A wait that times out therefore
        // disarms the board too, and a second wait answers kSimStatusNotAcquiring.
        if (single) board.acquisition = Acquisition::Idle;
        // Only a snap can be satisfied by a software trigger; a continuous acquisition that needs
        // one times out here even if the flag is set.
        if (NeedsSoftwareTrigger(board) && !(single && board.softwareTriggerFired)) {
            return kSimStatusTimeout;
        }
        if (NeedsExternalTrigger(board) && !AwaitExternalTrigger(board, 0)) {
            return kSimStatusTimeout;
        }
        Elapse(board, FramePeriodMs(board));
        DeliverFrame(board);
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard handle, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3) {
    simtrace::Call call("FgGetTriggerMode");
    call.Arg(handle).Ptr(mode).Ptr(p1).Ptr(p2).Ptr(p3);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        // All four pointers are required, and nothing is written unless all are there.
        if (mode == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) {
            return kSimStatusBadArgument;
        }
        *mode = board.description.triggerMode;
        *p1 = board.description.triggerParam1;
        *p2 = board.description.triggerParam2;
        *p3 = board.description.triggerParam3;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard handle, uint32_t a2, uint32_t mode, uint32_t p1,
                                      uint32_t p2) {
    simtrace::Call call("FgSetTriggerMode");
    call.Arg(handle).Arg(a2).Arg(mode).Arg(p1).Arg(p2);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (a2 != kFgTriggerSetMode) return kSimStatusBadArgument;
        // The mode is stored unchecked and takes effect at the next wait. The third parameter that
        // FgGetTriggerMode reports is left as it was.
        board.description.triggerMode = mode;
        board.description.triggerParam1 = p1;
        board.description.triggerParam2 = p2;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard handle, uint32_t a2, uint32_t how) {
    simtrace::Call call("FgConnectExternalTrigger");
    call.Arg(handle).Arg(a2).Arg(how);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (a2 != kFgTriggerInput || (how != kFgTriggerConnect && how != kFgTriggerDisconnect)) {
            return kSimStatusBadArgument;
        }
        board.triggerConnected = how == kFgTriggerConnect;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard handle, uint32_t a2, uint32_t a3) {
    simtrace::Call call("FgSoftwareTrigger");
    call.Arg(handle).Arg(a2).Arg(a3);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (a2 != kFgTriggerInput || a3 != kFgSoftwareTriggerFire) return kSimStatusBadArgument;
        // Only raises a flag, whatever the acquisition state; FgWaitAcquisitionDone reads it and
        // the next snap clears it.
        board.softwareTriggerFired = true;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgCreateSignal(FgBoard handle, uint32_t kind, void *record) {
    simtrace::Call call("FgCreateSignal");
    call.Arg(handle).Arg(kind).Ptr(record);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (kind != kFgSignalFrame || record == nullptr) {
            return kSimStatusBadArgument;
        }
        Model &model = TheModel();
        // The signal lives in the caller's storage, and the model keeps only a count and the next
        // id. Writing the board's index into it is what lets LiveSignal refuse a record used with
        // another board.
        Signal signal{kSignalMagic, model.nextSignalId++,
                      static_cast<uint32_t>(&board - model.boards.data()), kind};
        // Clears the whole record first, so that any bytes beyond the Signal struct are zero and
        // not leftovers of the caller's.
        memset(record, 0, kFgSignalBytes);
        memcpy(record, &signal, sizeof signal);
        model.liveSignals += 1;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgWaitSignal(FgBoard handle, void *record, uint32_t timeoutMs, uint32_t *out) {
    simtrace::Call call("FgWaitSignal");
    call.Arg(handle).Ptr(record).Arg(timeoutMs).Ptr(out);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (LiveSignal(board, record) == nullptr) return kSimStatusInvalidSignal;
        // No signal can come in this state, so the full time-out is charged to the virtual clock
        // without sleeping, even on a paced board.
        if (board.acquisition != Acquisition::Continuous || NeedsSoftwareTrigger(board)) {
            board.virtualTimeMs += timeoutMs;
            return kSimStatusTimeout;
        }
        // A description with 0 signals per frame is treated as 1, which also keeps the remainders
        // and the division below defined.
        const uint32_t perFrame = std::max<uint32_t>(board.description.signalsPerFrame, 1);
        // With 2 signals per frame, event 0 gives 1 % 2 = 1 and completes nothing, while event 1
        // gives 2 % 2 = 0 and completes the frame.
        const bool completesFrame = (board.signalEvents + 1) % perFrame == 0;
        // The trigger starts a whole frame, so it is awaited only before the frame's first signal.
        // A time-out leaves signalEvents alone, and the next wait tries the same signal again.
        if (NeedsExternalTrigger(board) && board.signalEvents % perFrame == 0 &&
            !AwaitExternalTrigger(board, timeoutMs)) {
            return kSimStatusTimeout;
        }
        // Each signal takes its share of the frame time: at 25 frames per second with 2 signals,
        // 40 / 2 = 20 ms.
        Elapse(board, FramePeriodMs(board) / perFrame);
        board.signalEvents += 1;
        if (completesFrame) DeliverFrame(board);
        if (out != nullptr) *out = board.lastStamp;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgFreeSignal(FgBoard handle, void *record) {
    simtrace::Call call("FgFreeSignal");
    call.Arg(handle).Ptr(record);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        Signal *signal = LiveSignal(board, record);
        if (signal == nullptr) return kSimStatusInvalidSignal;
        // Wiping the magic in the caller's record makes a second free, or a later wait, answer
        // kSimStatusInvalidSignal, so liveSignals is lowered once per signal.
        signal->magic = 0;
        TheModel().liveSignals -= 1;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgSetNextBank(FgBoard handle, uint32_t bank, uint32_t a3) {
    simtrace::Call call("FgSetNextBank");
    call.Arg(handle).Arg(bank).Arg(a3);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (bank > kFgBank1) return kSimStatusBadArgument;
        board.bank = bank;
        return kFgStatusOk;
    });
}

}  // extern "C"
