/// \file
/// \brief AcqControl: the host's channel for queries and switches.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

int32_t CAPTFG_CALL AcqControl(uint32_t command, int32_t value, void *data) {
    (void)command;
    (void)value;
    (void)data;
    return -1;
}
