/// \file
/// \brief AcqGetImage: the captured frame into a new or existing host image.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

int32_t CAPTFG_CALL AcqGetImage(int32_t imageId) {
    (void)imageId;
    return kResultNotOpen;
}
