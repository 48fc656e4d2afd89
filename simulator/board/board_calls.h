// How every call of the simulated board library runs: under its own name
// (the simtrace::Call), the fault seam asked first, its status journaled,
// and nothing thrown out of it.
#pragma once

#include "simulator/board/board_model.h"
#include "simulator/trace/simtrace.h"

namespace simboard {

// Journals the status and keeps a failure as the pending error of board (when
// there is one), which FgShowError displays.
inline FgStatus Finish(simtrace::Call &call, Board *board, FgStatus status) {
    if (status != kFgStatusOk && board != nullptr) board->pendingStatus = status;
    call.Result("board", status);
    return status;
}

// One call of the library. The fault seam is asked under the call's name
// first, and an injected status is the answer. Otherwise work() answers its
// status, or kSimStatusNoMemory should it throw (memory exhausted or past the
// cap; a work changes the board only once it has all it allocates). The
// status is journaled, and a failure becomes the pending error of board.
template <typename Work>
FgStatus LibraryCall(simtrace::Call &call, Board *board, Work work) {
    FgStatus status = kFgStatusOk;
    if (simtrace_should_fail(call.Name(), &status) != 0) return Finish(call, board, status);
    return Finish(call, board, simtrace::NoThrow(FgStatus{kSimStatusNoMemory}, work));
}

// One call on an open board, as LibraryCall: after the fault seam, a handle
// that names no open board (0, unknown, or of a closed board) fails
// harmlessly with kSimStatusInvalidHandle; otherwise work(board) answers.
template <typename Work>
FgStatus OnOpenBoard(simtrace::Call &call, FgBoard handle, Work work) {
    Board *board = OpenBoard(handle);
    return LibraryCall(call, board, [&]() -> FgStatus {
        if (board == nullptr) return kSimStatusInvalidHandle;
        return work(*board);
    });
}

// Continuous acquisition on a live board, at an inquiry of `inquiryCode`:
// the latest frame due lies in the buffer, the ones before it counted as
// skipped (see board_acquisition.cpp for the clock).
void AdvanceLive(Board &board, uint32_t inquiryCode);

}  // namespace simboard
