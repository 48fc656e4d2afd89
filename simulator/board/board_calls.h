// How every simulated library call starts and ends: journal it and ask the
// fault seam first.
#pragma once

#include "simulator/board/board_model.h"
#include "simulator/trace/simtrace.h"

namespace simboard {

// Asks the fault seam; true (status set) when this call is to fail.
inline bool Injected(const char *function, FgStatus *status) {
    return simtrace_should_fail(function, status) != 0;
}

inline FgStatus Finish(simtrace::Call &call, Board *board, FgStatus status) {
    if (status != 0 && board != nullptr) board->pendingStatus = status;
    call.Result("board", status);
    return status;
}

// One call on an open board: the fault seam first, then the handle (0, an
// unknown one or one of a closed board fails harmlessly), then the call's
// own work, whose status is journaled and kept as the board's pending error.
template <typename Work>
FgStatus OnOpenBoard(simtrace::Call &call, const char *function, FgBoard handle, Work work) {
    Board *board = OpenBoard(handle);
    FgStatus status = 0;
    if (Injected(function, &status)) return Finish(call, board, status);
    if (board == nullptr) return Finish(call, nullptr, kSimStatusInvalidHandle);
    return Finish(call, board, work(*board));
}

// Continuous acquisition on a live board: deliver the frames that are due.
void AdvanceLive(Board &board);

}  // namespace simboard
