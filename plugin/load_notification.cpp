// The system's load and unload notifications: DllMain on Windows, a
// constructor and destructor elsewhere, both calling the same handlers so
// that dlopen/dlclose exercise what LoadLibrary/FreeLibrary do. Thread
// attach and detach need nothing. Linked into the module alone.

#include "plugin/module_lifecycle.h"

#include "platform/windows_services.h"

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
