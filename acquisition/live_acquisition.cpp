// AcqStart, AcqFreeze and AcqSnap, whose body SnapFrame the integration
// shares. Every failed board call is shown through ShowOnFailure and the
// steps go on; only a refused switch to the external-trigger mode ends a
// snap early.

#include "acquisition/snap.h"

#include "acquisition/board_errors.h"
#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

namespace {

// Connects the external input and puts the board into a mode that waits
// for it (the software and kept external modes already do); false when the
// board refuses the mode, after telling the user (the V96 message box on a
// V96 board) and disconnecting the input again.
bool ConnectExternalTrigger(void) {
    const FgBoard board = driverState.boardHandle;
    ShowOnFailure(FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerConnect));
    if (driverState.triggerMode == kFgTriggerModeSoftware ||
        driverState.triggerMode == kFgTriggerModeExternalKept) {
        return true;
    }
    if (FgSetTriggerMode(board, kFgTriggerSetMode, kFgTriggerModeExternal, kFgSnapTriggerValue,
                         kFgSnapTriggerValue) == 0) {
        return true;
    }
    if (FgIsV96(board) != 0) {
        MessageBoxA(GetFocus(),
                    "Trigger mode not supported by V96. Please use One-shot trigger mode",
                    "Trigger Error", MB_ICONERROR | MB_TOPMOST);
    } else {
        FgShowError(board);
    }
    FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerDisconnect);
    return false;
}

}  // namespace

void CAPTFG_CALL AcqStart(void) {
    if (driverState.isOpen == 0) return;
    ShowOnFailure(FgAcquisitionCommand(driverState.boardHandle, kFgCommandContinuous,
                                       kFgOptionContinuousTriggered, 0, 0));
}

void CAPTFG_CALL AcqFreeze(void) {
    if (driverState.isOpen == 0) return;
    ShowOnFailure(
        FgAcquisitionCommand(driverState.boardHandle, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0));
}

void SnapFrame(void) {
    const FgBoard board = driverState.boardHandle;
    ShowOnFailure(FgGetTriggerMode(board, &driverState.triggerMode, &driverState.triggerParam1,
                                   &driverState.triggerParam2, &driverState.triggerParam3));
    if (driverState.externalTrigger != 0) {
        if (!ConnectExternalTrigger()) return;
    } else {
        ShowOnFailure(FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerDisconnect));
    }
    // triggerMode is still what the board reported: the switch to the
    // external mode does not write it.
    driverState.softwareTrigger = driverState.triggerMode == kFgTriggerModeSoftware ? 1 : 0;
    ShowOnFailure(FgAcquisitionCommand(board, kFgCommandSnap, kFgOptionSnapOneFrame, 0, 0));
    // The software trigger only after the snap command, once the board
    // waits for it; with the external input connected the input triggers.
    if (driverState.externalTrigger == 0 && driverState.softwareTrigger != 0) {
        ShowOnFailure(FgSoftwareTrigger(board, kFgTriggerInput, kFgSoftwareTriggerFire));
    }
    ShowOnFailure(FgWaitAcquisitionDone(board, 0));
    if (driverState.externalTrigger != 0) {
        ShowOnFailure(FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerDisconnect));
    }
}

void CAPTFG_CALL AcqSnap(void) {
    if (driverState.isOpen == 0) return;
    SnapFrame();
}
