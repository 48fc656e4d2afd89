// Finds the board library behind the plug-in: natively the module
// that dladdr names for the FgOpenBoard the plug-in's handle resolves; on
// Windows the module that the plug-in's import address table entry of
// FgOpenBoard points into.

#include "tools/acqhost/session/board_library.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/session/plugin_loader.h"
#include "tools/host_side/module_imports.h"
#include "tools/host_side/module_loading.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace acqhost {
namespace {

const char kOpenFunction[] = "FgOpenBoard";
const char kControlProbe[] = "simboard_install";

#if defined(_WIN32)
HMODULE ModuleOf(const void *address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module)) {
        return nullptr;
    }
    return module;
}
#endif

}  // namespace

bool FindBoardLibrary(void *plugin, BoardLibrary *library, std::string *error) {
    *library = BoardLibrary{};
#if defined(_WIN32)
    void *open = host_side::ImportedFunction(plugin, kOpenFunction);
    if (open == nullptr) {
        *error = "the plug-in imports no FgOpenBoard, so its board library cannot be told";
        return false;
    }
    HMODULE module = ModuleOf(open);
    if (module == nullptr) {
        *error = "the plug-in's FgOpenBoard lies in no module the system knows";
        return false;
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) library->path.assign(path, n);
    library->module = module;
    library->simulatorControl = GetProcAddress(module, kControlProbe) != nullptr;
    library->simulated = module == ModuleOf(reinterpret_cast<const void *>(&simboard_install));
#else
    // A library loaded with local scope binds its imports in the global
    // scope first (the program and what it was linked against), then in its
    // own dependencies.
    void *open = dlsym(RTLD_DEFAULT, kOpenFunction);
    if (open == nullptr) open = host_side::ModuleExport(plugin, kOpenFunction);
    Dl_info where{};
    if (open == nullptr || dladdr(open, &where) == 0 || where.dli_fname == nullptr) {
        *error = "the plug-in resolves no FgOpenBoard, so its board library cannot be told";
        return false;
    }
    library->path = where.dli_fname;
    // The simulated board acqhost drives is the one beside it.
    const std::string simulator = ModuleFolder() + "simboard.so";
    void *ours = dlopen(simulator.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (ours != nullptr) {
        Dl_info at{};
        void *install = dlsym(ours, kControlProbe);
        library->simulated =
            install != nullptr && dladdr(install, &at) != 0 && at.dli_fbase == where.dli_fbase;
        dlclose(ours);
    }
    // A reference of our own for the look-up, dropped at once: the plug-in
    // keeps the module loaded.
    void *module = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module != nullptr) {
        library->simulatorControl = dlsym(module, kControlProbe) != nullptr;
        dlclose(module);
    }
    library->module = where.dli_fbase;
#endif
    return true;
}

bool ProbeBoardLibrary(const std::string &pluginPath, BoardLibrary *library, std::string *error) {
    std::string reason;
    void *plugin = host_side::LoadModule(pluginPath, &reason);
    if (plugin == nullptr) {
        *error =
            "cannot load the plug-in " + pluginPath + " (" + reason + "); name it with --plugin";
        return false;
    }
    const bool found = FindBoardLibrary(plugin, library, error);
    host_side::UnloadModule(plugin);
    return found;
}

void *BoardLibraryFunction(const BoardLibrary &library, const char *name, int argumentBytes) {
    if (library.path.empty()) return nullptr;
#if defined(_WIN32)
    auto *module = static_cast<HMODULE>(library.module);
    void *f = reinterpret_cast<void *>(GetProcAddress(module, name));
    if (f == nullptr) {
        const std::string decorated = std::string(name) + "@" + std::to_string(argumentBytes);
        f = reinterpret_cast<void *>(GetProcAddress(module, decorated.c_str()));
    }
    return f;
#else
    (void)argumentBytes;
    // The plug-in holds the module; this reference is dropped at once and
    // the address stays valid while the plug-in is loaded.
    void *module = dlopen(library.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return nullptr;
    void *f = dlsym(module, name);
    dlclose(module);
    return f;
#endif
}

int ChooseBoardLibrary(GlobalOptions *global, const std::vector<std::string> &simulatorFlags) {
    const std::string plugin = global->plugin.empty() ? DefaultPluginPath() : global->plugin;
    BoardLibrary library;
    std::string error;
    if (!ProbeBoardLibrary(plugin, &library, &error)) {
        // A module that does not load is reported by the command; one that
        // loads but whose board library cannot be told is driven through its
        // exports alone.
        std::string reason;
        void *module = host_side::LoadModule(plugin, &reason);
        if (module == nullptr) return kExitOk;
        host_side::UnloadModule(module);
        library = BoardLibrary{};
    }
    global->boardLibrary = library.path;
    global->simulatedBoard = library.simulated;
    if (library.simulated || simulatorFlags.empty()) return kExitOk;
    std::string flags;
    for (size_t i = 0; i < simulatorFlags.size(); ++i) {
        flags += (i == 0                           ? ""
                  : i + 1 == simulatorFlags.size() ? " and "
                                                   : ", ") +
                 simulatorFlags[i];
    }
    fprintf(stderr,
            "acqhost: %s %s only the simulated board, but the plug-in uses the board library %s%s; "
            "leave %s out (board flags, --board, --fail and the dialog's flags need the "
            "simulated board).\n",
            flags.c_str(), simulatorFlags.size() == 1 ? "scripts" : "script",
            library.path.empty() ? "that cannot be told" : library.path.c_str(),
            library.simulatorControl
                ? " (a copy of the simulated board that acqhost does not drive)"
                : "",
            simulatorFlags.size() == 1 ? "it" : "them");
    return kExitUsage;
}

}  // namespace acqhost
