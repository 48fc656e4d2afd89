/// \file
/// \brief Wrappers around the plug-in's exports that print each call.

#include "tools/acqhost/export_trace.h"

#include <stdarg.h>
#include <stdio.h>

namespace acqhost {
namespace {

// Holds the plug-in's real entry points while the caller's table points at the wrappers below.
// Each wrapper reports the call with its arguments, forwards it unchanged through this copy, then
// reports the return and hands back the result. TraceExports must fill the copy before a wrapper
// runs. The copy is shared by all wrappers, so it serves one loaded plug-in at a time.
host_side::PluginExports original;

void Line(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "trace %-7s %s\n", "plugin", text);
}

int32_t CAPTFG_CALL TracedAcqOpen(void) {
    Line("AcqOpen()");
    const int32_t r = original.AcqOpen();
    Line("AcqOpen = %d", static_cast<int>(r));
    return r;
}

void CAPTFG_CALL TracedAcqClose(void) {
    Line("AcqClose()");
    original.AcqClose();
    Line("AcqClose done");
}

int32_t CAPTFG_CALL TracedAcqControl(uint32_t command, int32_t value, void *data) {
    Line("AcqControl(0x%x, %d, %p)", command, static_cast<int>(value), data);
    const int32_t r = original.AcqControl(command, value, data);
    Line("AcqControl = %d", static_cast<int>(r));
    return r;
}

void CAPTFG_CALL TracedAcqSnap(void) {
    Line("AcqSnap()");
    original.AcqSnap();
    Line("AcqSnap done");
}

void CAPTFG_CALL TracedAcqStart(void) {
    Line("AcqStart()");
    original.AcqStart();
    Line("AcqStart done");
}

void CAPTFG_CALL TracedAcqFreeze(void) {
    Line("AcqFreeze()");
    original.AcqFreeze();
    Line("AcqFreeze done");
}

int32_t CAPTFG_CALL TracedAcqGetImage(int32_t imageId) {
    Line("AcqGetImage(%d)", static_cast<int>(imageId));
    const int32_t r = original.AcqGetImage(imageId);
    Line("AcqGetImage = %d", static_cast<int>(r));
    return r;
}

void CAPTFG_CALL TracedAcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    Line("AcqGetLine(%d, %u, %d, %p)", static_cast<int>(start), line, static_cast<int>(count),
         destination);
    original.AcqGetLine(start, line, count, destination);
    Line("AcqGetLine done");
}

int32_t CAPTFG_CALL TracedAcqAdd(int32_t frameCount, int32_t divisor,
                                 const ProgressHook *progress) {
    Line("AcqAdd(%d, %d, %p)", static_cast<int>(frameCount), static_cast<int>(divisor),
         static_cast<const void *>(progress));
    const int32_t r = original.AcqAdd(frameCount, divisor, progress);
    Line("AcqAdd = %d", static_cast<int>(r));
    return r;
}

int32_t CAPTFG_CALL TracedAcqGetSequence(void *const *frameBuffers, uint32_t frameCount,
                                         uint32_t skipFirst, uint32_t skipBetween,
                                         uint32_t triggerFlag) {
    Line("AcqGetSequence(%p, %u, %u, %u, %u)", static_cast<const void *>(frameBuffers), frameCount,
         skipFirst, skipBetween, triggerFlag);
    const int32_t r =
        original.AcqGetSequence(frameBuffers, frameCount, skipFirst, skipBetween, triggerFlag);
    Line("AcqGetSequence = %d", static_cast<int>(r));
    return r;
}

}  // namespace

void TraceExports(host_side::PluginExports *exports) {
    // The copy must come before the assignments. Calling this again on a table that is already
    // wrapped would store the wrappers as originals, and each would then call itself without end.
    // Pointers taken from the table earlier stay untraced.
    original = *exports;
    exports->AcqOpen = &TracedAcqOpen;
    exports->AcqClose = &TracedAcqClose;
    exports->AcqControl = &TracedAcqControl;
    exports->AcqSnap = &TracedAcqSnap;
    exports->AcqStart = &TracedAcqStart;
    exports->AcqFreeze = &TracedAcqFreeze;
    exports->AcqGetImage = &TracedAcqGetImage;
    exports->AcqGetLine = &TracedAcqGetLine;
    exports->AcqAdd = &TracedAcqAdd;
    exports->AcqGetSequence = &TracedAcqGetSequence;
}

}  // namespace acqhost
