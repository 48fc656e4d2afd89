// acqhost --version (the tool, the plug-in and the modules beneath
// it) and info --json.

#include "tools/acqhost/commands/version_info.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#include "plugin/entry_points.h"
#include "tools/acqhost/session/board_library.h"
#include "tools/acqhost/session/plugin_loader.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"
#include "tools/host_side/module_imports.h"
#include "tools/host_side/module_loading.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace acqhost {
namespace {

// Finds the modules beneath the loaded plug-in and prints them for --version. On Windows the roles
// are read from the plug-in's import table; elsewhere one known function per role is followed to
// the module it is bound to. Both ways fill the same list, which is then sorted by role, and these
// role texts serve both as printed labels and as the keys that sorting and printing compare. The
// plug-in has to stay loaded while its handle is examined, so RunVersion unloads it last.
const char kBoardRole[] = "board library";
const char kHostRole[] = "host image library";
const char kWindowsRole[] = "Windows services";

#if defined(_WIN32)
// One module the plug-in imports from, and what its imports tell of its role:
// the board library imports FgOpenBoard, the host image library is imported
// by ordinal alone, the rest are the system's.
struct ImportedModule {
    std::string name;
    bool board = false;
    // Turns true at the first import that has a name. A module where it stays false is taken for
    // the host image library.
    bool byName = false;
};

bool NoteImport(const host_side::ModuleImport &import, void *context) {
    auto *modules = static_cast<std::vector<ImportedModule> *>(context);
    // Only the last entry is compared, so this counts on the imports of one library arriving in a
    // row; otherwise a library would be listed twice.
    if (modules->empty() || modules->back().name != import.library) {
        modules->push_back({import.library});
    }
    ImportedModule &m = modules->back();
    if (import.function != nullptr) {
        m.byName = true;
        // Once set, the mark stays, whatever the module's later imports are called.
        m.board = m.board || host_side::SameFunction(import.function, "FgOpenBoard");
    }
    return true;
}
#endif

}  // namespace

std::vector<PluginLibrary> PluginLibraries(void *plugin) {
    std::vector<PluginLibrary> libraries;
#if defined(_WIN32)
    std::vector<ImportedModule> modules;
    host_side::ForEachImport(plugin, &NoteImport, &modules);
    for (const ImportedModule &m : modules) {
        // The bare name from the import table is kept when the module is not found or its path
        // cannot be had.
        std::string path = m.name;
        if (HMODULE module = GetModuleHandleA(m.name.c_str()); module != nullptr) {
            char file[MAX_PATH];
            const DWORD n = GetModuleFileNameA(module, file, MAX_PATH);
            // The call returns 0 when it fails and the full buffer size when the path was cut off,
            // so both cases fall back to the name.
            if (n > 0 && n < MAX_PATH) path.assign(file, n);
        }
        // The board test comes first, so a module that imports FgOpenBoard is the board library
        // whatever else it imports.
        libraries.push_back({m.board ? kBoardRole : !m.byName ? kHostRole : kWindowsRole, path});
    }
#else
    const struct {
        const char *role;
        const char *function;
    } kRoles[] = {
        {kBoardRole, "FgOpenBoard"},
        {kHostRole, "HostCreateImage"},
        {kWindowsRole, "LocalAlloc"},
    };
    for (const auto &r : kRoles) {
        // The function stands for its whole library. When it is not bound the role is still
        // listed, with an empty path that RunVersion prints as "cannot be told".
        void *bound = host_side::ImportedFunction(plugin, r.function);
        // The loader names a module found through acqhost's own run path
        // ("bin/../lib/captfgnt/...") with the dots; the file is the same.
        const std::string path = bound != nullptr ? host_side::ModulePathOf(bound) : std::string();
        libraries.push_back(
            {r.role,
             path.empty() ? path : std::filesystem::path(path).lexically_normal().string()});
    }
#endif
    // The board library first, then the host's, then the system's.
    const auto rank = [](const PluginLibrary &l) {
        return l.role == kBoardRole ? 0 : l.role == kHostRole ? 1 : 2;
    };
    // Several system modules share rank 2, and the stable sort keeps them in the order in which
    // they were imported.
    std::stable_sort(
        libraries.begin(), libraries.end(),
        [&](const PluginLibrary &a, const PluginLibrary &b) { return rank(a) < rank(b); });
    return libraries;
}

int RunVersion(const GlobalOptions &global) {
    printf("acqhost %s (%s)\n", ToolVersion(),
#if defined(_WIN32)
           "32-bit Windows build"
#else
           "native build"
#endif
    );
    const std::string path = global.plugin.empty() ? DefaultPluginPath() : global.plugin;
    Plugin plugin;
    std::string error;
    // On failure the tool's version and the path tried are already on standard output or follow
    // there, and only the reason goes to standard error.
    if (!plugin.Load(path, &error)) {
        printf("plug-in:            %s (does not load)\n", path.c_str());
        fprintf(stderr, "acqhost: %s\n", error.c_str());
        return kExitFailed;
    }
    printf("plug-in:            %s\n", path.c_str());
    BoardLibrary board;
    std::string unknown;
    // A board library that is not found is no failure here: the list is printed all the same, just
    // without the note on the simulated board.
    const bool found = FindBoardLibrary(plugin.handle, &board, &unknown);
    for (const PluginLibrary &library : PluginLibraries(plugin.handle)) {
        std::string note;
        if (library.role == kBoardRole && found) {
            note = board.simulated ? " (the simulated board)" : " (not the simulated board)";
        }
        // The width of 19 fits the longest label, "host image library:", so the paths line up with
        // the plug-in's path above.
        printf("%-19s %s%s\n", (library.role + ":").c_str(),
               library.path.empty() ? "cannot be told" : library.path.c_str(), note.c_str());
    }
    plugin.Unload();
    return kExitOk;
}

}  // namespace acqhost
