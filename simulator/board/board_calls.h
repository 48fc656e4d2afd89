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

// Continuous acquisition on a live board: deliver the frames that are due.
void AdvanceLive(Board &board);

}  // namespace simboard
