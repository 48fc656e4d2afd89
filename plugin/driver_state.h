// The single module-wide record of the plug-in's state. Every entry point
// works on it directly; nothing guards it, so the host must not call the
// entry points concurrently.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/frame_grabber_library.h"

struct DriverState {
    FgBoard boardHandle;       // the open (or last opened) board
    uint32_t isOpen;           // 1 while a board is open and acquisition is set up
    uint32_t connection;       // counts the boards opened: each open that succeeds is a new one
    uint8_t *captureBuffer;    // bufferSize bytes on a 1024-byte boundary, or null
    uint32_t bufferSize;       // bytes of one frame, as the board reports it
    uint32_t width;            // pixels per line
    uint32_t height;           // lines per frame
    uint32_t bitDepth;         // bits per pixel as inquired at open
    uint32_t lutMask;          // the lookup-table mask the board handed back
    uint32_t acquisitionMode;  // 0 when lutMask is 1, else 4
    uint32_t eightBitView;     // nonzero: lines and frames leave as one byte per sample
    uint32_t packed32;         // 1 when the last depth query found a 32-bit board
    uint32_t externalTrigger;  // snaps start on the external trigger input
    uint32_t softwareTrigger;  // the current snap fires a software trigger
    uint32_t triggerMode;      // the board's trigger mode as last read
    uint32_t triggerParam1;
    uint32_t triggerParam2;
    uint32_t triggerParam3;
    uint32_t chosenFamily;  // board picked in the selection dialog
    uint32_t chosenNumber;
    uint32_t boardChosen;   // 1 once the selection dialog was accepted
    void *moduleInstance;   // the plug-in's own module
    const char *errorText;  // always the empty text
};

static_assert(sizeof(FgBoard) == 4, "the board handle is one 32-bit word");
static_assert(sizeof(uint32_t) == 4, "every flag and count is one 32-bit word");

extern DriverState driverState;

// Capture-buffer alignment the board's DMA relies on.
constexpr size_t kCaptureBufferAlignment = 1024;

// Puts every field back as it was right after loading (for tests and
// fuzzers that reuse the module's state); closes and releases nothing.
void ResetDriverState(void);
