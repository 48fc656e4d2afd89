// Loading the plug-in module and finding its exports, on Windows
// and elsewhere.

#include "tools/host_side/module_loading.h"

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
    // *error is written only on failure, so callers must test the returned pointer, not the text.
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) *error = "Windows error " + std::to_string(GetLastError());
    return module;
#else
    // RTLD_NOW binds every function at load, so an unresolved one fails here instead of at its
    // first call. RTLD_LOCAL keeps the module's symbols from resolving references in modules
    // loaded later.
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
    // dlsym also searches the libraries the module depends on, so a name found here may come from
    // one of them.
    return dlsym(module, name);
#endif
}

void *ModuleExportByOrdinal(void *module, int ordinal) {
#if defined(_WIN32)
    // The ordinal travels in the low word of the name pointer.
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
    if (n > 0 && n < MAX_PATH) program.assign(path, n);
    const size_t slash = program.find_last_of("\\/");
#else
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator, so the length has to come from its result.
    if (n > 0) program.assign(path, static_cast<size_t>(n));
    const size_t slash = program.find_last_of('/');
#endif
    // "/opt/run/acqhost" has its last slash at 8, giving the 9 characters "/opt/run/". An unknown
    // path is empty, has no slash and gives "".
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace host_side
