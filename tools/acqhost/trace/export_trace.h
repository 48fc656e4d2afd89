// --trace for the plug-in's exports: the resolved pointers are replaced by
// wrappers that report every call with its arguments on entry and its result
// on return into the trace stream (trace_stream.h), where the stand-ins'
// calls made in between are nested under it.
#pragma once

#include "tools/host_side/plugin_exports.h"

namespace acqhost {

// Wraps the exports acqhost calls; the originals are kept for the wrappers.
// One set of exports at a time (acqhost loads one plug-in).
void TraceExports(host_side::PluginExports *exports);

}  // namespace acqhost
