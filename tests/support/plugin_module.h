// Loads the built plug-in module afresh, as the host does, and resolves its
// entry points by name (and, on Windows, by ordinal).
#pragma once

#include <string>

#include "plugin/entry_points.h"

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

struct PluginModule {
    void *handle = nullptr;
#define CAPTFG_DECLARE_POINTER(name, ordinal) decltype(&::name) name = nullptr;
    CAPTFG_ENTRY_POINTS(CAPTFG_DECLARE_POINTER)
#undef CAPTFG_DECLARE_POINTER

    // Loads the module and resolves every entry point; false with a reason.
    bool Load(std::string *error);
    void Unload();
    // Address of an export by name or by ordinal (Windows), or null.
    void *ByName(const char *name) const;
    void *ByOrdinal(int ordinal) const;
};

// Path of the built module beside the test program: the plug-in, or in a
// run held to one instruction-set level the copy held to it.
std::string PluginModulePath();
// The level ("scalar", "sse2", "ssse3", "sse41" or "avx2") that this run of
// the tests is held to, from CAPTFG_TEST_KERNEL_LEVEL (tests/CMakeLists.txt);
// null in the ordinary run, which loads the plug-in itself.
const char *KernelLevelOfThisRun();
// Whether the module is still mapped into the process.
bool PluginModuleIsLoaded();
