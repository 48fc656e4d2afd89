// Wrappers around the plug-in's exports that report each call and
// its return into --trace's stream.

#include "tools/acqhost/trace/export_trace.h"

#include <stdio.h>

#include <string>

#include "plugin/entry_points.h"
#include "tools/acqhost/console/text_format.h"
#include "tools/acqhost/session/control_codes.h"
#include "tools/acqhost/trace/trace_stream.h"

namespace acqhost {
namespace {

// Puts a reporting function in front of each export acqhost calls, by swapping the pointers in the
// table the callers use. Each wrapper reports the call, forwards the arguments unchanged through
// the table saved here, then reports the return. The two reports must stay paired, because the
// trace stream raises this thread's nesting depth on the first and lowers it on the second. The
// saved table is shared by all wrappers without a lock, so it has to be filled before any of them
// runs.
host_side::PluginExports original;

// Addresses as the stand-ins' journal writes them: 0 or *.
const char *Address(const void *p) { return p == nullptr ? "0" : "*"; }

// The command word in hex, with the code's name and the query flag.
std::string Command(uint32_t command) {
    // The hex shows the whole word, flag included, while the name is looked up from the masked
    // code alone. A word 0x15 with a name prints as "0x15 (name)"; a query without a name ends in
    // "(query)", and a word with neither stays bare hex.
    std::string text = Format("0x%x", command);
    const char *name = ControlCodeName(command & kControlCodeMask);
    const bool query = (command & kControlQueryFlag) != 0;
    if (name != nullptr || query) {
        text += " (";
        text += name != nullptr ? name : "";
        text += query ? (name != nullptr ? ", query" : "query") : "";
        text += ")";
    }
    return text;
}

// The entry is reported before forwarding, so that calls the plug-in makes meanwhile are printed
// one level deeper. The answer is held in r so it can be reported and still returned as it came.
int32_t CAPTFG_CALL TracedAcqOpen(void) {
    TraceExportEntered("AcqOpen()");
    const int32_t r = original.AcqOpen();
    TraceExportReturned(Format("AcqOpen = %d", static_cast<int>(r)));
    return r;
}

void CAPTFG_CALL TracedAcqClose(void) {
    TraceExportEntered("AcqClose()");
    original.AcqClose();
    TraceExportReturned("AcqClose done");
}

// Only whether data is null is shown; what it points to is not read, as its layout depends on the
// command. The string from Command lives until Format has returned, which keeps c_str() valid.
int32_t CAPTFG_CALL TracedAcqControl(uint32_t command, int32_t value, void *data) {
    TraceExportEntered(Format("AcqControl(%s, %d, %s)", Command(command).c_str(),
                              static_cast<int>(value), Address(data)));
    const int32_t r = original.AcqControl(command, value, data);
    TraceExportReturned(Format("AcqControl = %d", static_cast<int>(r)));
    return r;
}

void CAPTFG_CALL TracedAcqSnap(void) {
    TraceExportEntered("AcqSnap()");
    original.AcqSnap();
    TraceExportReturned("AcqSnap done");
}

void CAPTFG_CALL TracedAcqStart(void) {
    TraceExportEntered("AcqStart()");
    original.AcqStart();
    TraceExportReturned("AcqStart done");
}

void CAPTFG_CALL TracedAcqFreeze(void) {
    TraceExportEntered("AcqFreeze()");
    original.AcqFreeze();
    TraceExportReturned("AcqFreeze done");
}

int32_t CAPTFG_CALL TracedAcqGetImage(int32_t imageId) {
    TraceExportEntered(Format("AcqGetImage(%d)", static_cast<int>(imageId)));
    const int32_t r = original.AcqGetImage(imageId);
    TraceExportReturned(Format("AcqGetImage = %d", static_cast<int>(r)));
    return r;
}

void CAPTFG_CALL TracedAcqGetLine(int32_t start, uint32_t line, int32_t count, void *destination) {
    TraceExportEntered(Format("AcqGetLine(%d, %u, %d, %s)", static_cast<int>(start), line,
                              static_cast<int>(count), Address(destination)));
    original.AcqGetLine(start, line, count, destination);
    TraceExportReturned("AcqGetLine done");
}

int32_t CAPTFG_CALL TracedAcqAdd(int32_t frameCount, int32_t divisor,
                                 const ProgressHook *progress) {
    TraceExportEntered(Format("AcqAdd(%d, %d, %s)", static_cast<int>(frameCount),
                              static_cast<int>(divisor), Address(progress)));
    const int32_t r = original.AcqAdd(frameCount, divisor, progress);
    TraceExportReturned(Format("AcqAdd = %d", static_cast<int>(r)));
    return r;
}

// The buffer array appears as one address; its entries are not looked at, so a null array can be
// traced as well.
int32_t CAPTFG_CALL TracedAcqGetSequence(void *const *frameBuffers, uint32_t frameCount,
                                         uint32_t skipFirst, uint32_t skipBetween,
                                         uint32_t triggerFlag) {
    TraceExportEntered(Format("AcqGetSequence(%s, %u, %u, %u, %u)", Address(frameBuffers),
                              frameCount, skipFirst, skipBetween, triggerFlag));
    const int32_t r =
        original.AcqGetSequence(frameBuffers, frameCount, skipFirst, skipBetween, triggerFlag);
    TraceExportReturned(Format("AcqGetSequence = %d", static_cast<int>(r)));
    return r;
}

}  // namespace

// Needs a resolved table that is not yet wrapped. Wrapping the same table twice would save the
// wrappers as the originals, and each would then call itself without end.
void TraceExports(host_side::PluginExports *exports) {
    original = *exports;
    // From here on no replaced pointer is null, so a check for a missing export has to come before
    // the wrapping.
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
