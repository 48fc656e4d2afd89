// Loads the built plug-in module afresh, as the host does, and resolves its
// entry points by name (and, on Windows, by ordinal).
#pragma once

#include <string>

#include "tools/host_side/plugin_exports.h"

// The module and a pointer to each of its exports (host_side::PluginExports).
struct PluginModule : host_side::PluginExports {
    void *handle = nullptr;

    // Loads the module, puts the Windows doubles in place and resolves every
    // entry point; false with a reason in *error.
    bool Load(std::string *error);
    // Unloads the module (nothing when it is not loaded).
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
