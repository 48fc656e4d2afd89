#include "fuzz/fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include "platform/frame_grabber_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "simulator/windows/simwin_control.h"
#include "tests/support/stand_ins.h"

namespace {
std::set<std::string> scheduled;
}

void ResetEverything() {
    stand_ins::Reset();
    simtrace_set_enabled(0);
    ResetDriverState();
    scheduled.clear();
}

SimBoardDescription SmallBoard(uint32_t depth, uint32_t width, uint32_t height) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = depth;
    board.width = width;
    board.height = height;
    return board;
}

void ScheduleFaults(FuzzInput &in, std::initializer_list<const char *> functions, int most) {
    const int count = static_cast<int>(in.Range(0, most));
    for (int i = 0; i < count; ++i) {
        const char *function = *(functions.begin() + in.Byte() % functions.size());
        const uint32_t nth = static_cast<uint32_t>(in.Range(0, 12));
        // Statuses the board's library answers with, the mask call's second
        // accepted one, the dialog's cancel, and any other word.
        const uint32_t status =
            in.Pick({kSimStatusBadArgument, kSimStatusTimeout, kFgStatusLutMaskAccepted,
                     kFgDialogCancelled, 0xFFFFFFFFu, in.U32()});
        simtrace_fail(function, nth, status == 0 ? 1 : status);
        if (getenv("CAPTFG_FUZZ_VERBOSE") != nullptr) {
            fprintf(stderr, "fault: %s call %u from now, status 0x%x\n", function, nth, status);
        }
        scheduled.insert(function);
    }
}

bool Scheduled(const char *function) { return scheduled.count(function) != 0; }

std::string HeldBeyondRefusals() {
    std::string held = stand_ins::Leaks();
    // Any count of the kind: a refusal scheduled for every call can keep
    // more than one.
    auto tolerate = [&](const char *function, const char *kind) {
        if (!Scheduled(function)) return;
        const size_t at = held.find(kind);
        if (at != std::string::npos) held.erase(at, held.find(' ', at) + 1 - at);
    };
    // A board the library would not close keeps what it had: its set-up
    // (when the clean-up was refused as well) and its trigger input.
    tolerate("FgCloseBoard", "openBoards=");
    tolerate("FgCloseBoard", "setUpAcquisitions=");
    tolerate("FgCloseBoard", "connectedTriggers=");
    tolerate("FgFreeSignal", "liveSignals=");
    return held;
}

bool MaybeOpenAndSnap(FuzzInput &in, uint16_t *view) {
    const bool open = in.Byte() % 8 != 0;
    if (open) {
        Require(AcqOpen() == kOpenSucceeded, "the board opens");
        AcqSnap();
    }
    *view = in.Bool() ? in.U16() : 0;
    AcqControl(kControlEightBitView, *view, nullptr);
    return open;
}

void Require(bool condition, const char *what) {
    if (condition) return;
    fprintf(stderr, "invariant broken: %s (stand-ins hold: %s)\n", what,
            stand_ins::Leaks().c_str());
    abort();
}
