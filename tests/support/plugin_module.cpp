#include "tests/support/plugin_module.h"

#include "tests/support/windows_double.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

std::string PluginModulePath() {
#if defined(_WIN32)
    return "CAPTFGNT.dll";
#else
    return CAPTFG_MODULE_PATH;
#endif
}

bool PluginModuleIsLoaded() {
#if defined(_WIN32)
    return GetModuleHandleA("CAPTFGNT.dll") != nullptr;
#else
    void *handle = dlopen(PluginModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
#endif
}

void *PluginModule::ByName(const char *name) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void *PluginModule::ByOrdinal(int ordinal) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle),
                                                   MAKEINTRESOURCEA(ordinal)));
#else
    (void)ordinal;
    return nullptr;
#endif
}

bool PluginModule::Load(std::string *error) {
#if defined(_WIN32)
    handle = LoadLibraryA(PluginModulePath().c_str());
    if (handle == nullptr) {
        *error = "LoadLibrary failed with " + std::to_string(GetLastError());
        return false;
    }
#else
    handle = dlopen(PluginModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = dlerror();
        return false;
    }
#endif
    windows_double::Attach(handle);
#define CAPTFG_RESOLVE(name, ordinal)                                   \
    name = reinterpret_cast<decltype(name)>(ByName(#name));             \
    if (name == nullptr) {                                              \
        *error = "export " #name " missing";                            \
        return false;                                                   \
    }
    CAPTFG_ENTRY_POINTS(CAPTFG_RESOLVE)
#undef CAPTFG_RESOLVE
    return true;
}

void PluginModule::Unload() {
    if (handle == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
    handle = nullptr;
}
