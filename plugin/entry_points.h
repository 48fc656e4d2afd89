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
