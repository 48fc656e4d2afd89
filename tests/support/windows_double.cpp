// The Windows doubles: recording replacements patched into the module on
// Windows, the stand-in library's accounting elsewhere.

#include "tests/support/windows_double.h"

#include "simulator/trace/simtrace.h"
#include "tools/host_side/message_boxes.h"
#include "tools/host_side/module_imports.h"

#if defined(_WIN32)

#include <malloc.h>
#include <windows.h>

#include <string.h>

namespace windows_double {
namespace {

// The doubles below, which the module reaches through its patched imports, share these variables
// with the accessors at the end, which the tests call. A test sets the focus window or the cap
// before it runs plug-in code and reads the counts afterwards.
void *focusWindow = nullptr;
// Both counts start at 0 and are unsigned, so Attach has to precede the module's first allocation:
// freeing a block that was never counted would wrap 0 to 4294967295.
uint32_t localAllocations = 0;
uint32_t alignedAllocations = 0;
size_t allocationCap = 0;  // 0: none

// Whether an allocation of bytes is to fail: injected, or past the cap.
bool Refused(const char *function, size_t bytes) {
    uint32_t status = 0;
    // The fault seam is asked before the cap, so it sees every allocation, including those the cap
    // would refuse. The status it fills in is dropped, because these allocators report failure by
    // a null pointer alone.
    if (simtrace_should_fail(function, &status) != 0) return true;
    // The cap itself is still granted: with a cap of 4096, a request for 4096 bytes passes and one
    // for 4097 is refused.
    return allocationCap != 0 && bytes > allocationCap;
}

// The calling conventions must match the real functions. In 32-bit code a __cdecl caller clears
// the stack while a WINAPI callee does, so a mismatch corrupts it.
typedef void *(__cdecl *AlignedMalloc)(size_t, size_t);
typedef void(__cdecl *AlignedFree)(void *);
typedef BOOL(WINAPI *SetPriority)(HANDLE, int);
typedef HLOCAL(WINAPI *LocalAllocFunction)(UINT, SIZE_T);
typedef HLOCAL(WINAPI *LocalFreeFunction)(HLOCAL);

// The real services, reached by name so that a patched import table of the
// calling module (white-box tests patch their own) cannot loop back here.
template <typename Function>
Function Real(const char *dll, const char *name) {
    // GetProcAddress reads the DLL's own export table, which import patches leave alone.
    // GetModuleHandleA finds only a DLL that is already loaded and takes no reference to it.
    return reinterpret_cast<Function>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(dll), name)));
}

HWND WINAPI RecordGetFocus(void) {
    simtrace::Call call("GetFocus");
    call.PtrResult("windows", focusWindow);
    return static_cast<HWND>(focusWindow);
}

BOOL WINAPI RecordSetThreadPriority(HANDLE thread, int priority) {
    simtrace::Call call("SetThreadPriority");
    call.Ptr(thread).Signed(priority);
    uint32_t status = 0;
    // An injected fault leaves the thread's priority as it was and returns FALSE, since the real
    // service is then not called.
    BOOL ok = FALSE;
    if (simtrace_should_fail("SetThreadPriority", &status) == 0) {
        ok = Real<SetPriority>("kernel32.dll", "SetThreadPriority")(thread, priority);
    }
    call.Result("windows", static_cast<uint64_t>(ok));
    return ok;
}

HLOCAL WINAPI RecordLocalAlloc(UINT flags, SIZE_T bytes) {
    simtrace::Call call("LocalAlloc");
    call.Arg(flags).Arg(bytes);
    HLOCAL memory = nullptr;
    if (!Refused(call.Name(), bytes)) {
        memory = Real<LocalAllocFunction>("kernel32.dll", "LocalAlloc")(flags, bytes);
        // Only a granted block counts; a refusal or a real failure returns null and leaves the
        // count alone.
        if (memory != nullptr) localAllocations += 1;
    }
    call.PtrResult("windows", memory);
    return memory;
}

HLOCAL WINAPI RecordLocalFree(HLOCAL memory) {
    simtrace::Call call("LocalFree");
    call.Ptr(memory);
    // LocalFree accepts null and frees nothing, so a null must not lower the count.
    if (memory != nullptr) localAllocations -= 1;
    HLOCAL result = Real<LocalFreeFunction>("kernel32.dll", "LocalFree")(memory);
    call.PtrResult("windows", result);
    return result;
}

void *__cdecl RecordAlignedMalloc(size_t bytes, size_t alignment) {
    simtrace::Call call("_aligned_malloc");
    call.Arg(bytes).Arg(alignment);
    void *memory = nullptr;
    if (!Refused(call.Name(), bytes)) {
        memory = Real<AlignedMalloc>("msvcrt.dll", "_aligned_malloc")(bytes, alignment);
        if (memory != nullptr) alignedAllocations += 1;
    }
    call.PtrResult("windows", memory);
    return memory;
}

void __cdecl RecordAlignedFree(void *memory) {
    simtrace::Call call("_aligned_free");
    call.Ptr(memory);
    if (memory != nullptr) alignedAllocations -= 1;
    // A block must go back to the runtime that made it, so this names the same DLL as
    // RecordAlignedMalloc.
    Real<AlignedFree>("msvcrt.dll", "_aligned_free")(memory);
    call.NoResult("windows");
}

}  // namespace

// The patches live in the loaded image's import table, so they vanish with it and each fresh load
// needs another call.
void Attach(void *module) {
    host_side::RecordMessageBoxes(module);
    host_side::RerouteImport(module, "GetFocus", reinterpret_cast<void *>(&RecordGetFocus));
    host_side::RerouteImport(module, "SetThreadPriority",
                             reinterpret_cast<void *>(&RecordSetThreadPriority));
    host_side::RerouteImport(module, "LocalAlloc", reinterpret_cast<void *>(&RecordLocalAlloc));
    host_side::RerouteImport(module, "LocalFree", reinterpret_cast<void *>(&RecordLocalFree));
    host_side::RerouteImport(module, "_aligned_malloc",
                             reinterpret_cast<void *>(&RecordAlignedMalloc));
    host_side::RerouteImport(module, "_aligned_free", reinterpret_cast<void *>(&RecordAlignedFree));
}

// The import patches stay in place, so a module remains attached across a Reset.
void Reset() {
    host_side::ForgetMessageBoxes();
    focusWindow = nullptr;
    allocationCap = 0;
}
std::vector<ShownMessageBox> MessageBoxes() { return host_side::MessageBoxes(); }
void SetFocusWindow(void *window) { focusWindow = window; }
void SetAllocationCap(size_t bytes) { allocationCap = bytes; }
int CurrentThreadPriority() { return GetThreadPriority(GetCurrentThread()); }
void SetCurrentThreadPriority(int priority) {
    // Going past the double keeps the test's own change out of the journal and away from any fault
    // injected for the plug-in's call.
    Real<SetPriority>("kernel32.dll", "SetThreadPriority")(GetCurrentThread(), priority);
}
uint32_t LiveLocalAllocations() { return localAllocations; }
uint32_t LiveAlignedAllocations() { return alignedAllocations; }

}  // namespace windows_double

#else

#include "platform/windows_services.h"
#include "simulator/windows/simwin_control.h"

namespace windows_double {

void Attach(void *) {}
void Reset() { simwin_reset(); }
std::vector<ShownMessageBox> MessageBoxes() { return host_side::MessageBoxes(); }
void SetFocusWindow(void *window) { simwin_set_focus(window); }
void SetAllocationCap(size_t bytes) { simwin_set_allocation_cap(bytes); }
int CurrentThreadPriority() { return GetThreadPriority(GetCurrentThread()); }
void SetCurrentThreadPriority(int priority) { SetThreadPriority(GetCurrentThread(), priority); }
uint32_t LiveLocalAllocations() { return simwin_live_local_allocations(); }
uint32_t LiveAlignedAllocations() { return simwin_live_aligned_allocations(); }

}  // namespace windows_double

#endif
