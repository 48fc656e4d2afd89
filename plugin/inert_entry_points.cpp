// AcqErrorMsg, which always answers the empty text, and the entry points
// the host may call but the plug-in does not carry out: each answers a fixed
// value and touches nothing.

#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

int32_t CAPTFG_CALL AcqErrorMsg(char *buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    lstrcpyA(buffer, driverState.errorText);
    return lstrlenA(driverState.errorText);
}

void CAPTFG_CALL AcqPutLine(uint32_t, uint32_t, uint32_t, uint32_t) {}
int32_t CAPTFG_CALL AcqSetPalette(uint32_t) { return kInertZero; }
int32_t CAPTFG_CALL AcqHardPassThruOpen(uint32_t, uint32_t) { return kInertZero; }
void CAPTFG_CALL AcqHardPassThruSetWindow(uint32_t, uint32_t) {}
void CAPTFG_CALL AcqHardPassThruPaint(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void CAPTFG_CALL AcqHardPassThruClose(void) {}
int32_t CAPTFG_CALL AcqSoftPassThruOpen(uint32_t, uint32_t, uint32_t, uint32_t) {
    return kInertFive;
}
void CAPTFG_CALL AcqSoftPassThru(uint32_t) {}
void CAPTFG_CALL AcqSoftPassThruClose(void) {}
int32_t CAPTFG_CALL AcqTimeLapse(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t) {
    return kInertFive;
}
uint16_t CAPTFG_CALL AcqTimerCallBack(uint32_t, uint32_t, uint32_t, uint32_t) { return kInertFive; }
void CAPTFG_CALL AcqTimeLapseKill(void) {}
int32_t CAPTFG_CALL AcqConfigDlgProc(uint32_t, uint32_t, uint32_t, uint32_t) { return kInertFive; }
void CAPTFG_CALL AcqClearScreen(void) {}
