// Failed board calls are shown to the user through the board library's
// error display, and the operation goes on.
#pragma once

#include "plugin/driver_state.h"

// Shows the board's pending error when status reports a failure.
inline void ShowOnFailure(FgStatus status) {
    if (status != kFgStatusOk) FgShowError(driverState.boardHandle);
}
