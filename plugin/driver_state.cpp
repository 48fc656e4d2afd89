// The module-wide DriverState with its load-time values: every field zero
// or null but errorText, which designates the empty text; ResetDriverState
// puts the same values back.

#include "plugin/driver_state.h"

namespace {
const char kEmptyText[] = "";
}

DriverState driverState = {0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0,       0,         0,
                           0, 0, 0, 0,       0, 0, 0, 0, 0, nullptr, kEmptyText};

void ResetDriverState(void) {
    driverState = DriverState{};
    driverState.errorText = kEmptyText;
}
