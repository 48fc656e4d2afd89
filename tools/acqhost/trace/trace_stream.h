// --trace's one stream on standard error: the calls into the board, host
// image and Windows libraries (from the stand-ins' journal) and the
// plug-in's exports (from acqhost's wrappers), one line a call:
//
//   trace     WALL  VIRTUAL SOURCE  CALL
//   trace 0.000105    0.000 plugin  AcqSnap()
//   trace 0.000118    0.000 board     FgSetupAcquisition(256,*,307200,1)=0
//   trace 0.000152    0.000 host      HostLinePointer(1,0)=*
//   trace 0.000398    0.000 host      HostLinePointer x 480, the last HostLinePointer(1,479)=*
//   trace 0.000410    0.000 plugin  AcqSnap done
//
// WALL: seconds since the trace began. VIRTUAL: the simulated board's own
// clock in seconds (frame periods, trigger delays and time-outs it let
// pass); "-" on another board library. Calls an export makes are indented
// under it. A board call's nonzero status is written in hex, as the board's
// error display shows it. A run of calls of one function with one answer
// and the same arguments, or arguments of which one counts up by one (a line
// number), is folded: its first call, then one line with the run's length
// and its last call.
#pragma once

#include <stdint.h>

#include <string>

namespace acqhost {

// The sources --trace can show.
enum : uint32_t {
    kTraceBoard = 1u << 0,
    kTraceHost = 1u << 1,
    kTraceWindows = 1u << 2,
    kTracePlugin = 1u << 3,
    kTraceAll = kTraceBoard | kTraceHost | kTraceWindows | kTracePlugin,
};

// "all" or a comma-separated list of board, host, windows and plugin; false
// with a sentence for anything else.
bool ParseTraceSources(const std::string &text, uint32_t *sources, std::string *error);

// Starts the stream for the sources: the stand-ins' journal is listened to
// from now on. simulated: the board is the simulated one, whose clock the
// lines show.
void BeginTrace(uint32_t sources, bool simulated);
// Prints what a folded run still holds and stops listening.
void EndTrace();

// The export wrappers' side: a call made and returned (the text without
// "trace" and the times). Calls reported between them are nested.
void TraceExportEntered(const std::string &call);
void TraceExportReturned(const std::string &result);

}  // namespace acqhost
