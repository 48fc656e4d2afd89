// The plug-in's exports as every host-side program reaches them (tests, the
// soak, acqhost): one list of the 26 entry points by name and ordinal, and a
// record of pointers to them, each typed as plugin/entry_points.h declares it.
#pragma once

#include "plugin/entry_points.h"

// X(name, ordinal) for every export, in the order of their ordinals.
// clang-format off
#define CAPTFG_ENTRY_POINTS(X)                                            \
    X(WEP, 1) X(AcqGetImage, 2) X(AcqAdd, 3) X(AcqClearScreen, 4)         \
    X(AcqClose, 5) X(AcqConfigDlgProc, 6) X(AcqControl, 7)                \
    X(AcqErrorMsg, 8) X(AcqFreeze, 9) X(AcqGetLine, 10) X(AcqPutLine, 11) \
    X(AcqOpen, 12) X(AcqSetPalette, 13) X(AcqSnap, 14)                    \
    X(AcqHardPassThruOpen, 15) X(AcqHardPassThruClose, 16)                \
    X(AcqHardPassThruPaint, 17) X(AcqHardPassThruSetWindow, 18)           \
    X(AcqSoftPassThruOpen, 19) X(AcqSoftPassThru, 20)                     \
    X(AcqSoftPassThruClose, 21) X(AcqStart, 22) X(AcqTimeLapse, 23)       \
    X(AcqTimerCallBack, 24) X(AcqTimeLapseKill, 25) X(AcqGetSequence, 26)
// clang-format on

namespace host_side {

// A pointer to every export of one loaded module, named and typed as the
// export; null until resolved.
struct PluginExports {
#define CAPTFG_DECLARE_EXPORT(name, ordinal) decltype(&::name) name = nullptr;
    CAPTFG_ENTRY_POINTS(CAPTFG_DECLARE_EXPORT)
#undef CAPTFG_DECLARE_EXPORT
};

// Resolves every export of a loaded module by name. False when one is
// missing, with its name in *missing (the pointers resolved so far are set,
// the rest stay null).
bool ResolveExports(void *module, PluginExports *exports, const char **missing);

}  // namespace host_side
