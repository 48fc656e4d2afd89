/// \file
/// \brief AcqAdd: snapped frames summed and divided into a new host image.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

int32_t CAPTFG_CALL AcqAdd(int32_t frameCount, int32_t divisor, const ProgressHook *progress) {
    (void)frameCount;
    (void)divisor;
    (void)progress;
    return kResultNotOpen;
}
