// The 26 entry points the host calls, by name and (on Windows, through the
// module definition file) by fixed ordinal, declared here in ordinal order,
// each with what it does and answers; after them the numbers of their
// protocol: control codes, progress codes and result codes. Every parameter
// is one 32-bit word on 32-bit Windows.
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

// The host's progress function of AcqAdd: a kProgress* code and three
// values; its answer matters only after a frame (kProgressCancel).
typedef int32_t(CAPTFG_CALL *ProgressFunction)(int32_t code, int32_t a, int32_t b, int32_t c);

// The host's progress record: word 0 the callback (or 0), word 1 its user value.
typedef struct ProgressHook {
    ProgressFunction callback;
    int32_t userValue;
} ProgressHook;

// The unload entry point, which the host may call as well: closes a board
// that is still open (as AcqClose does) and answers 1. The parameter is not
// looked at.
CAPTFG_EXPORT int32_t CAPTFG_CALL WEP(int32_t unused);

// Copies the frame in the capture buffer into a new image (imageId
// kNewImage), of the frame's size and of the pixel type of the reported
// depth, or into the host's image imageId: centred on a smaller image, in
// the top-left corner of a larger one. Into an existing image it writes at
// most its size attribute: no more lines than its height, and into each no
// more than its width in pixels of the depth's type (1, 2 or 3 bytes); of an
// image of two lines or more, no line takes more bytes than the distance
// between its first two lines as the host gives them. An image of one line
// has no such distance: it receives up to its width in pixels of the
// depth's type, and that it holds them (that its pixel type is the one the
// depth asks for) is the host's part. Reads
// width, height and depth as control codes 0, 1 and 14 do, copies the whole
// buffer in one pass where the image's buffer has the frame's layout and
// line by line as AcqGetLine reads otherwise, then sets the image's
// acquired attribute. Answers the image's id; kResultNotOpen with no board
// open, kResultNotCreated when the host made no new image,
// kResultAccessRefused when it refused access (a new image is deleted
// again). Neither snaps nor waits.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqGetImage(int32_t imageId);

// Snaps frameCount frames as AcqSnap does, adds each into sums held in host
// images (the accumulators) and divides every sum by divisor, saturated at
// the depth's maximum, into a new host image; answers its id. The depth is
// the reported one, 8 in the 8-bit view. progress may be null, or its
// callback 0: then no progress call is made. Otherwise the callback gets
// kProgressBegin with the user value, kProgressRange up to frameCount +
// height, kProgressPosition after every frame (an answer of
// kProgressCancel cancels) and after every output line, and kProgressEnd.
// Answers kResultNotOpen with no board open; kResultTooManyFrames for more
// than 256 frames, a divisor below 1 or a depth it cannot integrate, before
// any image is made; kResultNotCreated when the host makes no image or the
// line buffer cannot be allocated; kResultAccessRefused when the host
// refuses an access; kResultCancelled after a cancel, or when the board was
// closed from the callback, with the new image deleted. Everything else the
// call makes is released before it returns.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqAdd(int32_t frameCount, int32_t divisor,
                                         const ProgressHook *progress);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqClearScreen(void);

// Cleans up the acquisition, closes the board and releases the capture
// buffer, without testing whether a board is open (the library refuses a
// stale handle). Leaves the geometry fields of DriverState as they were.
CAPTFG_EXPORT void CAPTFG_CALL AcqClose(void);

// Not carried out: answers 5 and touches nothing.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqConfigDlgProc(uint32_t, uint32_t, uint32_t, uint32_t);

// The host's channel for queries and switches. Bits 0 to 14 of command are
// the code (kControl* below), kControlQueryFlag asks codes 5, 12 and 13 for
// their report only, bits 16 to 31 are ignored. Codes 0, 1, 2 and 14
// inquire the board afresh into value itself, with or without a board open:
// a failed inquiry is shown and the code goes on with what value then
// holds. Codes 12 and 13 take the low 16 bits of value. data is the host's
// buffer or record of codes 5, 25 and 68; a null data is not written. Code
// 21 runs the board-selection dialog and, unless the user cancels, reopens
// on the chosen board. Answers the code's value, kControlUnknown for a code
// without a meaning.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqControl(uint32_t command, int32_t value, void *data);

// Copies the error text (always the empty text) with its terminating zero
// into a non-null buffer and answers its length, so always 0; writes
// nothing into a null buffer.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqErrorMsg(char *buffer);

// Stops live acquisition (the freeze command); does nothing with no board
// open. A refused command is shown.
CAPTFG_EXPORT void CAPTFG_CALL AcqFreeze(void);

// Copies count pixels of line `line` from pixel start into destination: at
// the board's depth as inquired at open (colour as three bytes), or one
// byte per pixel in the 8-bit view. Clipped at the line end and at the
// capture buffer's end; writes nothing with no board open, a line past the
// frame, a negative start, a null destination or nothing left. destination
// holds count pixels of that output size. Calls no library.
CAPTFG_EXPORT void CAPTFG_CALL AcqGetLine(int32_t start, uint32_t line, int32_t count,
                                          void *destination);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqPutLine(uint32_t, uint32_t, uint32_t, uint32_t);

// Finds and opens the board, allocates the capture buffer and sets up
// acquisition into it (OpenBoard); turns the 8-bit view off. Answers
// kOpenSucceeded, kOpenFailed, kOpenAllocationFailed or kOpenInquiryFailed;
// after a failure no board is open and nothing is held.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqOpen(void);

// Not carried out: answers 0 and touches nothing.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqSetPalette(uint32_t);

// Acquires one frame into the capture buffer under the board's trigger mode
// and the external-trigger switch (kControlExternalTrigger), and returns
// once the board reports it complete; does nothing with no board open.
// Failures are shown and gone past, but a board that cannot take the
// external-trigger mode ends the snap without a frame.
CAPTFG_EXPORT void CAPTFG_CALL AcqSnap(void);

// Not carried out: answers 0 and touches nothing.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqHardPassThruOpen(uint32_t, uint32_t);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruClose(void);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruPaint(uint32_t, uint32_t, uint32_t, uint32_t,
                                                    uint32_t);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqHardPassThruSetWindow(uint32_t, uint32_t);

// Not carried out: answers 5 and touches nothing.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqSoftPassThruOpen(uint32_t, uint32_t, uint32_t, uint32_t);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqSoftPassThru(uint32_t);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqSoftPassThruClose(void);

// Starts live acquisition into the capture buffer (the continuous command);
// does nothing with no board open. A refused command is shown.
CAPTFG_EXPORT void CAPTFG_CALL AcqStart(void);

// Not carried out: answers 5 and touches nothing.
CAPTFG_EXPORT int32_t CAPTFG_CALL AcqTimeLapse(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                               uint32_t, uint32_t);

// Not carried out: answers 5, as a 16-bit value, and touches nothing.
CAPTFG_EXPORT uint16_t CAPTFG_CALL AcqTimerCallBack(uint32_t, uint32_t, uint32_t, uint32_t);

// Not carried out: does nothing.
CAPTFG_EXPORT void CAPTFG_CALL AcqTimeLapseKill(void);

// Captures frameCount frames from continuous acquisition into the host's
// buffers frameBuffers[0] to frameBuffers[frameCount - 1], bufferSize
// bytes each, dropping skipFirst frames at the start and skipBetween before
// every kept one. A nonzero triggerFlag connects the external trigger input
// and sets the external-trigger mode; a triggerFlag of 0 or 1 lets a board
// in software-trigger mode run free for the capture and sets that mode back
// afterwards. The frame loop runs at time-critical priority, and every path
// after that leaves the thread at normal priority. Answers
// kSequenceCaptured, or kSequenceFailed with no board open or a missing
// buffer, and after a failed signal, start or wait, which tear the
// acquisition set-up down.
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

// What the entry points that the plug-in does not carry out answer.
constexpr int32_t kInertZero = 0;
constexpr int32_t kInertFive = 5;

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
