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

// Statuses. Every call answers 0 for success; the mask call's second
// accepted status is the only other one with a meaning to the plug-in.
enum : uint32_t {
    kFgStatusOk = 0,
    kFgStatusLutMaskAccepted = 0x10000002u,
};

// Board families, in the order the plug-in searches them (board number 0).
enum : uint32_t {
    kFgFamily16 = 16,
    kFgFamily32 = 32,
    kFgFamily64 = 64,
};
inline constexpr uint32_t kFgSearchedFamilies[] = {kFgFamily16, kFgFamily32, kFgFamily64};
constexpr uint32_t kFgSearchedBoardNumber = 0;

// FgOpenBoard's third argument and FgRequestTableMode's second.
constexpr uint32_t kFgOpenMode = 1;
constexpr uint32_t kFgTableModeRequest = 1;

// Inquiry codes.
enum : uint32_t {
    kFgInquireWidth = 65537,
    kFgInquireHeight = 65538,
    kFgInquireSignalsPerFrame = 65539,  // 2: two signals per frame
    kFgInquirePixelDepth = 65540,
    kFgInquireYesNo = 65541,  // compared with 1 by control code 2
    kFgInquireFrameBytes = 65543,
};
constexpr uint32_t kFgTwoSignalsPerFrame = 2;

// FgSetupAcquisition's arguments after the buffer and byte count, in order:
// 0, format 3, the acquisition mode, the mask, 0, 1, 1, 0.
enum : uint32_t {
    kFgSetupFormat = 3,
    kFgSetupBanks = 1,
    kFgSetupLoop = 1,
};
// The acquisition mode: plain where the mask call handed back 1, masked
// otherwise.
enum : uint32_t {
    kFgAcquisitionPlain = 0,
    kFgAcquisitionMasked = 4,
};
constexpr uint32_t kFgLutMaskPlain = 1;

// Acquisition commands and their options (FgAcquisitionCommand's second
// and third arguments).
enum : uint32_t {
    kFgCommandFreeze = 0,
    kFgCommandSnap = 2,
    kFgCommandContinuous = 3,
};
enum : uint32_t {
    kFgOptionFreezeStop = 1,             // with kFgCommandFreeze
    kFgOptionSnapOneFrame = 2,           // with kFgCommandSnap
    kFgOptionContinuousUntriggered = 1,  // with kFgCommandContinuous: untriggered sequence
    kFgOptionContinuousTriggered = 2,    // with kFgCommandContinuous: live, triggered sequence
};

// Trigger modes, as FgGetTriggerMode reports them and FgSetTriggerMode sets them.
enum : uint32_t {
    kFgTriggerModeFreeRunning = 1,
    kFgTriggerModeSoftware = 2,  // waits for FgSoftwareTrigger
    kFgTriggerModeExternalKept = 6,
    kFgTriggerModeExternal = 11,
};
// FgSetTriggerMode's second argument, and the two values a snap and a
// sequence pass with the mode.
constexpr uint32_t kFgTriggerSetMode = 3;
constexpr uint32_t kFgSnapTriggerValue = 239;
constexpr uint32_t kFgSequenceTriggerValue = 13;

// The trigger input (second argument of FgConnectExternalTrigger and
// FgSoftwareTrigger) and what is done to it.
constexpr uint32_t kFgTriggerInput = 1;
enum : uint32_t {
    kFgSoftwareTriggerFire = 17,
    kFgTriggerConnect = 19,
    kFgTriggerDisconnect = 20,
};

// Signal kinds (FgCreateSignal's second argument).
enum : uint32_t {
    kFgSignalFrame = 4,
};

// Banks of FgSetNextBank.
enum : uint32_t {
    kFgBank0 = 0,
    kFgBank1 = 1,
};

// FgBoardOpenDialog: its first two arguments and its answer when the user cancels.
constexpr uint32_t kFgDialogStyle = 1;
constexpr uint32_t kFgDialogOptions = 112;
constexpr uint32_t kFgDialogCancelled = 2;

// The names of the library's functions declared below, in their order (tools
// that stand between the plug-in and the library reroute them by name).
inline constexpr const char *kFgFunctionNames[] = {
    "FgFindBoard",
    "FgOpenBoard",
    "FgCloseBoard",
    "FgInquire",
    "FgSetLutMask",
    "FgSetupAcquisition",
    "FgCleanUpAcquisition",
    "FgAcquisitionCommand",
    "FgWaitAcquisitionDone",
    "FgGetTriggerMode",
    "FgSetTriggerMode",
    "FgConnectExternalTrigger",
    "FgSoftwareTrigger",
    "FgCreateSignal",
    "FgWaitSignal",
    "FgFreeSignal",
    "FgSetNextBank",
    "FgShowError",
    "FgIsV96",
    "FgRequestTableMode",
    "FgBoardOpenDialog",
};

#ifdef __cplusplus
extern "C" {
#endif

// Looks for board `number` of `family`; 0: found, and its identity written
// into the kFgBoardIdentityBytes bytes the caller provides at identity.
FgStatus CAPTFG_CALL FgFindBoard(uint32_t family, uint32_t number, void *identity);

// Opens the board that an identity from FgFindBoard names, with
// kFgOpenMode; 0: open, and its handle written to board.
FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode);

// Closes the board; the status is not looked at. Also called with a handle
// of 0 or of a closed board, and must then fail without harm.
FgStatus CAPTFG_CALL FgCloseBoard(FgBoard board);

// Answers one inquiry (kFgInquire*); 0: the answer written to value. Also
// called with a handle of 0 or of a closed board, and must then fail
// without harm.
FgStatus CAPTFG_CALL FgInquire(FgBoard board, uint32_t code, uint32_t *value);

// Sets the lookup-table mask for the pixel depth; 0 or
// kFgStatusLutMaskAccepted: accepted, and the mask written to mask.
FgStatus CAPTFG_CALL FgSetLutMask(FgBoard board, uint32_t depth, uint32_t *mask);

// Sets up acquisition into the caller's buffer of bytes bytes, with the
// acquisition mode, the mask and the fixed values kFgSetup* names; 0: every
// frame acquired from then on lands in that buffer.
FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard board, void *buffer, uint32_t bytes, uint32_t a4,
                                        uint32_t a5, uint32_t mode, uint32_t mask, uint32_t a8,
                                        uint32_t a9, uint32_t a10, uint32_t a11);

// Tears the acquisition set-up down (a2 0); the status is not looked at.
// Also called with no set-up, or with a handle of 0 or of a closed board,
// and must then fail without harm.
FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard board, uint32_t a2);

// Issues an acquisition command with its option (kFgCommand*, kFgOption*;
// a4 and a5 0); 0: accepted. A snap does not wait for its frame:
// FgWaitAcquisitionDone does.
FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                          uint32_t a4, uint32_t a5);

// Returns once the snapped frame is complete in the capture buffer (a2 0:
// no time limit of the plug-in's own); nonzero when the wait failed.
FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard board, uint32_t a2);

// 0: the board's trigger mode (kFgTriggerMode*) and its three parameters
// written.
FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3);

// Sets a trigger mode (a2 kFgTriggerSetMode, then the mode and its two
// values); 0: set.
FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                      uint32_t p2);

// Connects (kFgTriggerConnect) or disconnects (kFgTriggerDisconnect) the
// external trigger input (a2 kFgTriggerInput); 0: done.
FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how);

// Fires the software trigger (kFgTriggerInput, kFgSoftwareTriggerFire); 0:
// fired.
FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3);

// Creates a signal of the kind (kFgSignalFrame: one event per frame) in the
// kFgSignalBytes bytes the caller provides at signal; 0: ready for
// FgWaitSignal until FgFreeSignal.
FgStatus CAPTFG_CALL FgCreateSignal(FgBoard board, uint32_t kind, void *signal);

// Waits at most timeoutMs for the signal's next event, filling the word at
// out; 0: the event came, nonzero on a failure or the time-out.
FgStatus CAPTFG_CALL FgWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs, uint32_t *out);

// Frees a signal from FgCreateSignal; the status is not looked at.
FgStatus CAPTFG_CALL FgFreeSignal(FgBoard board, void *signal);

// Chooses the bank (kFgBank0 or kFgBank1) for the next frame, a3 0; the
// status is not looked at.
FgStatus CAPTFG_CALL FgSetNextBank(FgBoard board, uint32_t bank, uint32_t a3);

// Shows the board's pending error to the user; the status is not looked at.
FgStatus CAPTFG_CALL FgShowError(FgBoard board);

// Nonzero when the open board is of the V96 model.
int32_t CAPTFG_CALL FgIsV96(FgBoard board);

// Requests the transfer-table mode (a2 kFgTableModeRequest) with a scratch
// word; neither the status nor the word is looked at.
FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch);

// The board-selection dialog (kFgDialogStyle, kFgDialogOptions):
// kFgDialogCancelled when the user cancels; any other answer means the
// chosen board's family and number were written, in the form FgFindBoard
// takes. The two scratch words are not read.
FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2);

#ifdef __cplusplus
}
#endif
