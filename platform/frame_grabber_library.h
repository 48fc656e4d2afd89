// The board maker's frame-grabber library as the plug-in uses it. Declared
// here from what the plug-in needs, so the same binary links against the
// vendor's library or against any library that keeps this contract.
#pragma once

#include <stdint.h>

#include "platform/call_convention.h"

typedef uint32_t FgBoard;   // opaque handle written by FgOpenBoard
typedef uint32_t FgStatus;  // 0: success

enum : uint32_t {
    kFgBoardIdentityBytes = 280,  // storage the caller provides for a board identity
    kFgSignalBytes = 16,          // storage the caller provides for a signal
};

// Inquiry codes.
enum : uint32_t {
    kFgInquireWidth = 65537,
    kFgInquireHeight = 65538,
    kFgInquireSignalsPerFrame = 65539,
    kFgInquirePixelDepth = 65540,
    kFgInquireYesNo = 65541,
    kFgInquireFrameBytes = 65543,
};

// Status of the mask call that still counts as accepted.
constexpr uint32_t kFgLutMaskAcceptedStatus = 0x10000002u;
// FgBoardOpenDialog's answer when the user cancels.
constexpr uint32_t kFgDialogCancelled = 2;
// FgConnectExternalTrigger's third argument.
constexpr uint32_t kFgTriggerConnect = 19;
constexpr uint32_t kFgTriggerDisconnect = 20;

#ifdef __cplusplus
extern "C" {
#endif

FgStatus CAPTFG_CALL FgFindBoard(uint32_t family, uint32_t number, void *identity);
FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode);
FgStatus CAPTFG_CALL FgCloseBoard(FgBoard board);
FgStatus CAPTFG_CALL FgInquire(FgBoard board, uint32_t code, uint32_t *value);
FgStatus CAPTFG_CALL FgSetLutMask(FgBoard board, uint32_t depth, uint32_t *mask);
FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard board, void *buffer, uint32_t bytes, uint32_t a4,
                                        uint32_t a5, uint32_t mode, uint32_t mask, uint32_t a8,
                                        uint32_t a9, uint32_t a10, uint32_t a11);
FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard board, uint32_t a2);
FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                          uint32_t a4, uint32_t a5);
FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard board, uint32_t a2);
FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3);
FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                      uint32_t p2);
FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how);
FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3);
FgStatus CAPTFG_CALL FgCreateSignal(FgBoard board, uint32_t kind, void *signal);
FgStatus CAPTFG_CALL FgWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs, uint32_t *out);
FgStatus CAPTFG_CALL FgFreeSignal(FgBoard board, void *signal);
FgStatus CAPTFG_CALL FgSetNextBank(FgBoard board, uint32_t bank, uint32_t a3);
FgStatus CAPTFG_CALL FgShowError(FgBoard board);
int32_t CAPTFG_CALL FgIsV96(FgBoard board);
FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch);
FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2);

#ifdef __cplusplus
}
#endif
