/// \file
/// \brief The module-wide DriverState and its load-time values.

#include "plugin/driver_state.h"

namespace {
const char kEmptyText[] = "";
}

DriverState driverState = {0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0,       0,
                           0, 0, 0,       0, 0, 0, 0, 0, 0, nullptr, kEmptyText};

void ResetDriverState(void) {
    driverState = DriverState{};
    driverState.errorText = kEmptyText;
}
