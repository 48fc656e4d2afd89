/// \file
/// \brief AcqGetSequence: frames from continuous acquisition into host buffers.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

int32_t CAPTFG_CALL AcqGetSequence(void *const *frameBuffers, uint32_t frameCount,
                                   uint32_t skipFirst, uint32_t skipBetween,
                                   uint32_t triggerFlag) {
    (void)frameBuffers;
    (void)frameCount;
    (void)skipFirst;
    (void)skipBetween;
    (void)triggerFlag;
    return 1;
}
