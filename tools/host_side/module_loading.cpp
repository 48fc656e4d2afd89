/// \file
/// \brief Loading the plug-in module and patching its imports, on Windows
/// and elsewhere.

#include "tools/host_side/module_loading.h"

#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace host_side {

void *LoadModule(const std::string &path, std::string *error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    // *error is written only on failure; after a successful load it keeps its old content.
    if (module == nullptr) *error = "Windows error " + std::to_string(GetLastError());
    return module;
#else
    // RTLD_NOW resolves every function while loading, so a missing one fails here with a reason
    // instead of at its first call; RTLD_LOCAL keeps the module's symbols from satisfying
    // libraries loaded later.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) *error = dlerror();
    return module;
#endif
}

void UnloadModule(void *module) {
    if (module == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

void *ModuleExport(void *module, const char *name) {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void *ModuleExportByOrdinal(void *module, int ordinal) {
#if defined(_WIN32)
    // MAKEINTRESOURCEA carries the ordinal in the pointer's low word, which GetProcAddress takes
    // as a number, not as a name.
    return reinterpret_cast<void *>(
        GetProcAddress(static_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal)));
#else
    (void)module;
    (void)ordinal;
    return nullptr;
#endif
}

std::string ExecutableFolder() {
    std::string program;
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Zero means failure and MAX_PATH a truncated path; both leave program empty, so the result is
    // "".
    if (n > 0 && n < MAX_PATH) program.assign(path, n);
    const size_t slash = program.find_last_of("\\/");
#else
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating null, so the length must come from n.
    if (n > 0) program.assign(path, static_cast<size_t>(n));
    const size_t slash = program.find_last_of('/');
#endif
    // The +1 keeps the separator: "/opt/t/acq" has its last slash at 6 and gives "/opt/t/".
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

void **ImportSlot(void *module, const char *function) {
#if defined(_WIN32)
    // A module handle is the address of the mapped image, and the offsets in its headers count
    // from there.
    auto *base = static_cast<uint8_t *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        // The loader overwrites FirstThunk with function addresses, so names are read from
        // OriginalFirstThunk; both arrays run in step, entry for entry.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            // Returns the slot's own address, not the function in it, so that PatchImport can
            // overwrite it.
            return reinterpret_cast<void **>(&slots->u1.Function);
        }
    }
    return nullptr;
#else
    (void)module;
    (void)function;
    return nullptr;
#endif
}

bool PatchImport(void *module, const char *function, void *replacement) {
#if defined(_WIN32)
    void **slot = ImportSlot(module, function);
    if (slot == nullptr) return false;
    DWORD protection = 0;
    // The import table may be read-only once loaded, and writing to it then would fault.
    VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &protection);
    *slot = replacement;
    // Restores the earlier protection; the call needs somewhere to store the old value, so the
    // variable is reused.
    VirtualProtect(slot, sizeof(void *), protection, &protection);
    return true;
#else
    (void)module;
    (void)function;
    (void)replacement;
    return false;
#endif
}

}  // namespace host_side
