// The 26 entry points the host calls, by name and (on Windows, through the
// module definition file) by fixed ordinal. Every parameter is one 32-bit
// word on 32-bit Windows.
#pragma once

#include <stdint.h>

#include "platform/call_convention.h"

#if defined(_WIN32)
#define CAPTFG_EXPORT
#else
#define CAPTFG_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(CAPTFG_CALL *ProgressFunction)(int32_t code, int32_t a, int32_t b, int32_t c);

// The host's progress record: word 0 the callback (or 0), word 1 its user value.
typedef struct ProgressHook {
    ProgressFunction callback;
    int32_t userValue;
} ProgressHook;

CAPTFG_EXPORT int32_t CAPTFG_CALL WEP(int32_t unused);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqGetImage(int32_t imageId);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqAdd(int32_t frameCount, int32_t divisor,
                                         const ProgressHook *progress);
CAPTFG_EXPORT void CAPTFG_CALL AcqClearScreen(void);
CAPTFG_EXPORT void CAPTFG_CALL AcqClose(void);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqConfigDlgProc(uint32_t, uint32_t, uint32_t, uint32_t);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqControl(uint32_t command, int32_t value, void *data);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqErrorMsg(char *buffer);
CAPTFG_EXPORT void CAPTFG_CALL AcqFreeze(void);
CAPTFG_EXPORT void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count,
                                          void *destination);
CAPTFG_EXPORT void CAPTFG_CALL AcqPutLine(uint32_t, uint32_t, uint32_t, uint32_t);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqOpen(void);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqSetPalette(uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqSnap(void);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqHardPassThruOpen(uint32_t, uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruClose(void);
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruPaint(uint32_t, uint32_t, uint32_t, uint32_t,
                                                    uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruSetWindow(uint32_t, uint32_t);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqSoftPassThruOpen(uint32_t, uint32_t, uint32_t, uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqSoftPassThru(uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqSoftPassThruClose(void);
CAPTFG_EXPORT void CAPTFG_CALL AcqStart(void);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqTimeLapse(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                               uint32_t, uint32_t);
CAPTFG_EXPORT uint16_t CAPTFG_CALL AcqTimerCallBack(uint32_t, uint32_t, uint32_t, uint32_t);
CAPTFG_EXPORT void CAPTFG_CALL AcqTimeLapseKill(void);
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqGetSequence(void *const *frameBuffers, uint32_t frameCount,
                                                 uint32_t skipFirst, uint32_t skipBetween,
                                                 uint32_t triggerFlag);

#ifdef __cplusplus
}
#endif

// Control codes of AcqControl: bits 0 to 14 of the command word. Bit 15 asks
// codes 5, 12 and 13 for their report only; bits 16 to 31 are ignored.
enum : uint32_t {
    kControlWidth = 0,             // inquires the width
    kControlHeight = 1,            // inquires the height
    kControlYesNo = 2,             // 0 when inquiry 65541 answers 1, else 1
    kControlZero = 3,              // answers 0
    kControlVendor = 5,            // the vendor text into data; its length
    kControlExternalTrigger = 12,  // switch: snaps wait for the external trigger
    kControlEightBitView = 13,     // switch: lines and frames as one byte per sample
    kControlDepth = 14,            // the depth as the host is told it (10 as 12, 32 as 24)
    kControlSelectBoard = 21,      // the board-selection dialog, then a reopen
    kControlSetupRecord = 25,      // 1 into words 12 and 21 of the record at data
    kControlSizeRecord = 68,       // 256 into words 0 to 3 of the record at data
};
constexpr uint32_t kControlQueryFlag = 0x8000;
constexpr uint32_t kControlCodeMask = 0x7FFF;
constexpr uint32_t kControlWordMask = 0xFFFF;
constexpr int32_t kControlUnknown = -1;  // the answer to a code without a meaning

// Codes of the host's progress function (AcqAdd), and the position answer
// that cancels.
enum : int32_t {
    kProgressBegin = 0,
    kProgressEnd = 1,
    kProgressRange = 2,
    kProgressPosition = 4,
};
constexpr int32_t kProgressCancel = 1;

// AcqGetImage's image id that asks for a new image.
constexpr int32_t kNewImage = -1;

// Results of AcqGetSequence.
enum : int32_t {
    kSequenceCaptured = 0,
    kSequenceFailed = 1,
};

// Result codes of AcqOpen.
enum : int32_t {
    kOpenSucceeded = 0,
    kOpenFailed = 1,
    kOpenAllocationFailed = 4,
    kOpenInquiryFailed = 6,
};

// Result codes of the transfer and integration entry points.
enum : int32_t {
    kResultNotOpen = -1,
    kResultCancelled = -1,
    kResultTooManyFrames = -6,
    kResultAccessRefused = -998,
    kResultNotCreated = -999,
};
