// The plug-in module loaded by path, its exports resolved, the doubles attached.

#include "tests/support/plugin_module.h"

#include "tests/support/windows_double.h"
#include "tools/host_side/module_loading.h"

#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

const char *KernelLevelOfThisRun() {
    const char *level = getenv("CAPTFG_TEST_KERNEL_LEVEL");
    // A variable that is set but empty counts as unset, so such a run loads the plug-in itself.
    return level != nullptr && level[0] != '\0' ? level : nullptr;
}

std::string PluginModulePath() {
    // A run held to one level loads the copy of the module built for it,
    // bin/levels/<level>/ beside the plug-in.
    const char *level = KernelLevelOfThisRun();
#if defined(_WIN32)
    if (level == nullptr) return "CAPTFGNT.dll";
    return host_side::ExecutableFolder() + "levels\\" + level + "\\CAPTFGNT.dll";
#else
    const std::string plugin = CAPTFG_MODULE_PATH;
    if (level == nullptr) return plugin;
    const size_t slash = plugin.find_last_of('/');
    // The slash is kept on both sides of the cut: "/b/plugin.so" at level "sse2" becomes "/b/" +
    // "levels/" + "sse2" + "/plugin.so". The configured path has to contain a slash, because
    // substr(slash) throws when find_last_of finds none.
    return plugin.substr(0, slash + 1) + "levels/" + level + plugin.substr(slash);
#endif
}

bool PluginModuleIsLoaded() {
#if defined(_WIN32)
    return GetModuleHandleA("CAPTFGNT.dll") != nullptr;
#else
    void *handle = dlopen(PluginModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Unless it is given back here,
    // the query itself would keep the module mapped.
    dlclose(handle);
    return true;
#endif
}

void *PluginModule::ByName(const char *name) const { return host_side::ModuleExport(handle, name); }

void *PluginModule::ByOrdinal(int ordinal) const {
    return host_side::ModuleExportByOrdinal(handle, ordinal);
}

bool PluginModule::Load(std::string *error) {
    handle = host_side::LoadModule(PluginModulePath(), error);
    if (handle == nullptr) return false;
    // A fresh load brings a fresh import table, so the doubles are attached on every Load and
    // before any entry point is called.
    windows_double::Attach(handle);
    const char *missing = nullptr;
    if (!host_side::ResolveExports(handle, this, &missing)) {
        *error = std::string("export ") + missing + " missing";
        // The handle stays set on this path, so Unload can still release the module.
        return false;
    }
    return true;
}

void PluginModule::Unload() {
    host_side::UnloadModule(handle);
    handle = nullptr;
}
