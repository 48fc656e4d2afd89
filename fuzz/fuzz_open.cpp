// AcqOpen (directly, or through the board-selection dialog) over any set of
// installed boards and any failure schedule: the result is one of the open's
// codes, a failed open holds nothing, a successful one holds exactly the
// board, its set-up and the aligned capture buffer, and the close releases all.

#include "fuzz/fuzz_support.h"
#include "platform/frame_grabber_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"
#include "simulator/windows/simwin_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    const int boards = static_cast<int>(in.Range(0, 3));
    for (int i = 0; i < boards; ++i) {
        SimBoardDescription board = SmallBoard(
            in.Bool() ? in.Pick({8, 10, 12, 14, 16, 24, 32}) : in.Byte() % 41,
            static_cast<uint32_t>(in.Range(1, 64)), static_cast<uint32_t>(in.Range(1, 32)));
        // The searched families, and two the search never asks for.
        board.family = in.Pick({kFgFamily16, kFgFamily32, kFgFamily64, 0, 7});
        board.number = static_cast<uint32_t>(in.Range(0, 2));
        board.lutMask = in.Pick({0xFF, kFgLutMaskPlain, 0, in.U32()});
        board.lutMaskStatus =
            in.Pick({kFgStatusOk, kFgStatusLutMaskAccepted, kSimStatusBadArgument});
        if (in.Byte() % 8 == 0) board.frameBytes = static_cast<uint32_t>(in.Range(1, 64 * 32 * 4));
        simboard_install(&board);
    }
    const bool viaDialog = in.Bool();
    if (viaDialog) {
        // Accepted (any result but the cancel), or cancelled; a searched
        // family or none.
        simboard_script_dialog(in.Pick({0, 1, kFgDialogCancelled}),
                               in.Pick({kFgFamily16, kFgFamily32, kFgFamily64, 0}),
                               static_cast<uint32_t>(in.Range(0, 2)));
    }
    ScheduleFaults(in,
                   {"FgFindBoard", "FgOpenBoard", "FgRequestTableMode", "FgInquire",
                    "_aligned_malloc", "FgSetLutMask", "FgSetupAcquisition", "FgCleanUpAcquisition",
                    "FgCloseBoard", "FgShowError", "FgBoardOpenDialog"},
                   4);
    const int attempts = static_cast<int>(in.Range(1, 3));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (viaDialog && attempt == 0) {
            const int32_t chosen = AcqControl(kControlSelectBoard, 0, nullptr);
            Require(chosen == 0 || chosen == 1, "the dialog answers 0 or 1");
            Require((chosen == 1) == (driverState.isOpen == 1), "1 exactly when a board is open");
            continue;
        }
        const int32_t result = AcqOpen();
        Require(result == kOpenSucceeded || result == kOpenFailed ||
                    result == kOpenAllocationFailed || result == kOpenInquiryFailed,
                "the open answers 0, 1, 4 or 6");
        if (result == kOpenSucceeded) {
            Require(driverState.isOpen == 1, "open after success");
            Require(driverState.captureBuffer != nullptr &&
                        reinterpret_cast<uintptr_t>(driverState.captureBuffer) %
                                kCaptureBufferAlignment ==
                            0,
                    "the capture buffer lies on a 1024-byte boundary");
            Require(simboard_setup_acquisitions() == 1 && simwin_live_aligned_allocations() == 1,
                    "one set-up and one capture buffer");
        } else {
            Require(driverState.isOpen == 0, "closed after a failure");
            Require(HeldBeyondRefusals().empty(), "a failed open releases what it acquired");
        }
    }
    simtrace_clear_faults();
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
