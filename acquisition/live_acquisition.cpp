/// \file
/// \brief AcqStart, AcqFreeze and AcqSnap with its trigger routing.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

void CAPTFG_CALL AcqStart(void) {}
void CAPTFG_CALL AcqFreeze(void) {}
void CAPTFG_CALL AcqSnap(void) {}
