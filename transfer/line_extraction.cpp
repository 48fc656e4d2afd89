/// \file
/// \brief AcqGetLine: one run of one line, at full depth or as 8 bits.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    (void)start;
    (void)line;
    (void)count;
    (void)destination;
}
