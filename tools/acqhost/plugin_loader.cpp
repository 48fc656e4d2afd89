/// \file
/// \brief Loads the plug-in module as the imaging application does and, on
/// Windows, routes its message boxes to standard error.

#include "tools/acqhost/plugin_loader.h"

#include <stdio.h>
#include <string.h>

#include "simulator/trace/simtrace.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "simulator/windows/simwin_control.h"
#endif

namespace acqhost {
namespace {

#if defined(_WIN32)
const char kModuleName[] = "CAPTFGNT.dll";

// The plug-in's message boxes are modal; a command-line tool prints them
// instead, journaled like the stand-in does off Windows.
size_t boxesShown = 0;

int WINAPI PrintMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    boxesShown += 1;
    simtrace::Call call("MessageBoxA");
    call.Ptr(owner).Text(text).Text(caption).Arg(style);
    fprintf(stderr, "[%s] %s\n", caption == nullptr ? "" : caption, text == nullptr ? "" : text);
    call.Result("windows", IDOK);
    return IDOK;
}

/// \brief Replaces one imported function in a module's import address table.
bool PatchImport(HMODULE module, const char *function, void *replacement) {
    auto *base = reinterpret_cast<uint8_t *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return false;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof(void *), PAGE_READWRITE, &protection);
            slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void *), protection, &protection);
            return true;
        }
    }
    return false;
}
#else
const char kModuleName[] = "CAPTFGNT.so";
#endif

void *Symbol(void *handle, const char *name) {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

}  // namespace

std::string DefaultPluginPath() {
    std::string exe;
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) exe.assign(path, n);
    const size_t slash = exe.find_last_of("\\/");
#else
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n > 0) exe.assign(path, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
#endif
    if (slash == std::string::npos) return kModuleName;
    return exe.substr(0, slash + 1) + kModuleName;
}

bool Plugin::Load(const std::string &path, std::string *error) {
#if defined(_WIN32)
    handle = LoadLibraryA(path.c_str());
    if (handle == nullptr) {
        *error = "cannot load the plug-in " + path + " (Windows error " +
                 std::to_string(GetLastError()) + "); name it with --plugin";
        return false;
    }
    PatchImport(static_cast<HMODULE>(handle), "MessageBoxA",
                reinterpret_cast<void *>(&PrintMessageBox));
#else
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = std::string("cannot load the plug-in: ") + dlerror() + "; name it with --plugin";
        return false;
    }
#endif
#define ACQHOST_RESOLVE(name)                                                                \
    name = reinterpret_cast<decltype(name)>(Symbol(handle, #name));                          \
    if (name == nullptr) {                                                                   \
        *error = "the module " + path + " has no entry point " #name "; is it the plug-in?"; \
        Unload();                                                                            \
        return false;                                                                        \
    }
    ACQHOST_RESOLVE(AcqOpen)
    ACQHOST_RESOLVE(AcqClose)
    ACQHOST_RESOLVE(AcqControl)
    ACQHOST_RESOLVE(AcqStart)
    ACQHOST_RESOLVE(AcqFreeze)
    ACQHOST_RESOLVE(AcqSnap)
    ACQHOST_RESOLVE(AcqGetLine)
    ACQHOST_RESOLVE(AcqGetImage)
    ACQHOST_RESOLVE(AcqAdd)
    ACQHOST_RESOLVE(AcqGetSequence)
#undef ACQHOST_RESOLVE
    return true;
}

void Plugin::Unload() {
    if (handle == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
    handle = nullptr;
}

}  // namespace acqhost

namespace acqhost {

size_t MessageBoxesShown() {
#if defined(_WIN32)
    return boxesShown;
#else
    return simwin_message_box_count();
#endif
}

void EchoMessageBoxes() {
#if !defined(_WIN32)
    simwin_set_message_box_echo(1);
#endif
}

}  // namespace acqhost
