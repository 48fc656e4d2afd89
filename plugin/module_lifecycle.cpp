/// \file
/// \brief Load and unload notifications: DllMain on Windows, a constructor
/// and destructor elsewhere, both calling the same handlers so that
/// dlopen/dlclose exercise what LoadLibrary/FreeLibrary do.

#include "plugin/module_lifecycle.h"

#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

/// \brief Process attach: remember the module, touch no board.
void OnProcessAttach(void *moduleInstance) { driverState.moduleInstance = moduleInstance; }

/// \brief Process detach: close a board the host left open.
void OnProcessDetach(void) { WEP(1); }

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        OnProcessAttach(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        OnProcessDetach();
    }
    return TRUE;
}

#else

#include <dlfcn.h>

namespace {

__attribute__((constructor)) void ModuleConstructor(void) {
    // The module's base address plays the part of the Windows instance handle.
    Dl_info info{};
    void *base = nullptr;
    if (dladdr(reinterpret_cast<void *>(&ModuleConstructor), &info) != 0) {
        base = info.dli_fbase;
    }
    OnProcessAttach(base);
}

__attribute__((destructor)) void ModuleDestructor(void) { OnProcessDetach(); }

}  // namespace

#endif
