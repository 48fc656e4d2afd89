// The Windows services the plug-in uses, for platforms without Windows:
// message boxes are recorded (and printed by tools), priorities are kept per
// thread, allocations are counted and can be made to fail, through the fault
// seam or past the allocation cap. Nothing is thrown out of them.

#include "platform/windows_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "simulator/trace/simtrace.h"
#include "simulator/windows/simwin_control.h"

// Answers Windows calls from one process-wide state, so that code written against them runs
// elsewhere. A traced call formats its arguments into a simtrace::Call, does its work and records
// the line last, with the result in it. Calls that can be made to fail ask the fault seam before
// they act, and a refused call leaves the state as it was. The simwin_ functions at the end read
// and set that same state from a test or tool; the thread priority alone lives outside it, one
// value per thread.
#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

struct MessageBoxRecord {
    void *owner;
    std::string text;
    std::string caption;
    uint32_t style;
};

struct WindowsState {
    std::vector<MessageBoxRecord> boxes;
    bool echo = false;
    void *focus = nullptr;
    uint32_t localAllocations = 0;
    uint32_t alignedAllocations = 0;
    size_t allocationCap = 0;  // 0: none
};

// Made on first use and not deleted, so a call that comes while the process is shutting down,
// after static objects are destroyed, still finds it.
WindowsState &State() {
    static WindowsState *state = new WindowsState;
    return *state;
}

thread_local int threadPriority = THREAD_PRIORITY_NORMAL;
// A marker that is compared by value and stands for whichever thread makes the call. The two
// priority functions act on no other handle.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// Whether an allocation of bytes is to fail: injected, or past the cap.
bool Refused(const char *function, size_t bytes) {
    uint32_t status = 0;
    // The seam is asked before the cap is looked at, so a call the cap refuses is counted as well.
    // The injected status goes unused: the callers can answer only null.
    if (simtrace_should_fail(function, &status) != 0) return true;
    const size_t cap = State().allocationCap;
    // The cap itself is still granted: with a cap of 1024, 1024 bytes pass and 1025 are refused.
    return cap != 0 && bytes > cap;
}

}  // namespace

STANDIN_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    simtrace::Call call("MessageBoxA");
    call.Ptr(owner).Text(text).Text(caption).Arg(style);
    WindowsState &state = State();
    // A box that cannot be recorded for want of memory is not shown: 0.
    const int answer = simtrace::NoThrow(0, [&] {
        // Null becomes an empty string here because a std::string must not be built from a null
        // pointer.
        state.boxes.push_back(MessageBoxRecord{owner, text == nullptr ? "" : text,
                                               caption == nullptr ? "" : caption, style});
        return IDOK;
    });
    // Echo follows the recording, so a box that was not recorded is not printed either.
    if (answer == IDOK && state.echo) {
        fprintf(stderr, "[%s] %s\n", caption == nullptr ? "" : caption,
                text == nullptr ? "" : text);
    }
    call.Result("windows", static_cast<uint64_t>(answer));
    return answer;
}

STANDIN_API HWND GetFocus(void) {
    simtrace::Call call("GetFocus");
    HWND focus = State().focus;
    call.PtrResult("windows", focus);
    return focus;
}

STANDIN_API HANDLE GetCurrentThread(void) { return kCurrentThreadPseudoHandle; }

STANDIN_API BOOL SetThreadPriority(HANDLE thread, int priority) {
    simtrace::Call call("SetThreadPriority");
    call.Ptr(thread).Signed(priority);
    uint32_t status = 0;
    BOOL ok = FALSE;
    // The seam comes first, so a call with a foreign handle is counted too. Either way of failing
    // answers FALSE and keeps the old priority.
    if (simtrace_should_fail(call.Name(), &status) == 0 && thread == kCurrentThreadPseudoHandle) {
        threadPriority = priority;
        ok = TRUE;
    }
    call.Result("windows", static_cast<uint64_t>(ok));
    return ok;
}

STANDIN_API int GetThreadPriority(HANDLE thread) {
    // A foreign handle gets the largest int in place of a priority. This query leaves no journal
    // line.
    return thread == kCurrentThreadPseudoHandle ? threadPriority : 0x7FFFFFFF;
}

STANDIN_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    simtrace::Call call("LocalAlloc");
    call.Arg(flags).Arg(bytes);
    void *memory = nullptr;
    if (!Refused(call.Name(), bytes)) {
        // Zero bytes are raised to one, since malloc(0) and calloc of nothing may answer null,
        // which a caller would take for a failure. Of the flags, only LMEM_ZEROINIT changes what
        // is done.
        memory = (flags & LMEM_ZEROINIT) != 0 ? calloc(1, bytes == 0 ? 1 : bytes)
                                              : malloc(bytes == 0 ? 1 : bytes);
        if (memory != nullptr) State().localAllocations += 1;
    }
    call.PtrResult("windows", memory);
    return memory;
}

STANDIN_API HLOCAL LocalFree(HLOCAL memory) {
    simtrace::Call call("LocalFree");
    call.Ptr(memory);
    // Freeing null must not touch the count: it is unsigned, and one step below 0 would read
    // 4294967295.
    if (memory != nullptr) {
        free(memory);
        State().localAllocations -= 1;
    }
    call.PtrResult("windows", nullptr);
    return nullptr;
}

STANDIN_API LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return strcpy(destination, source);
}

STANDIN_API int lstrlenA(LPCSTR text) {
    return text == nullptr ? 0 : static_cast<int>(strlen(text));
}

STANDIN_API void *_aligned_malloc(size_t bytes, size_t alignment) {
    simtrace::Call call("_aligned_malloc");
    call.Arg(bytes).Arg(alignment);
    void *memory = nullptr;
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0 and passes, 24 & 23
    // is 16 and is refused. Zero would pass that test, so it is ruled out apart.
    if (!Refused(call.Name(), bytes) && alignment != 0 && (alignment & (alignment - 1)) == 0) {
        // posix_memalign takes no alignment smaller than a pointer; with 8-byte pointers, 4
        // becomes 8.
        if (alignment < sizeof(void *)) alignment = sizeof(void *);
        // Failure is told by the return value, and the pointer is not to be relied on then, so it
        // is set to null again.
        if (posix_memalign(&memory, alignment, bytes == 0 ? 1 : bytes) != 0) memory = nullptr;
        if (memory != nullptr) State().alignedAllocations += 1;
    }
    call.PtrResult("windows", memory);
    return memory;
}

STANDIN_API void _aligned_free(void *memory) {
    simtrace::Call call("_aligned_free");
    call.Ptr(memory);
    if (memory != nullptr) {
        free(memory);
        State().alignedAllocations -= 1;
    }
    call.NoResult("windows");
}

void simwin_reset(void) {
    // Allocation counts stay: memory still held must show as held.
    WindowsState &state = State();
    state.boxes.clear();
    state.focus = nullptr;
    state.allocationCap = 0;
    threadPriority = THREAD_PRIORITY_NORMAL;
}

size_t simwin_message_box_count(void) { return State().boxes.size(); }

int simwin_message_box(size_t index, void **owner, const char **text, const char **caption,
                       uint32_t *style) {
    const WindowsState &state = State();
    if (index >= state.boxes.size()) return 0;
    const MessageBoxRecord &box = state.boxes[index];
    if (owner != nullptr) *owner = box.owner;
    // The text stays owned by the record: the pointer holds until simwin_reset, or until a further
    // box makes the vector move its records.
    if (text != nullptr) *text = box.text.c_str();
    if (caption != nullptr) *caption = box.caption.c_str();
    if (style != nullptr) *style = box.style;
    return 1;
}

void simwin_set_message_box_echo(int echo) { State().echo = echo != 0; }
void simwin_set_focus(void *window) { State().focus = window; }
void simwin_set_allocation_cap(size_t bytes) { State().allocationCap = bytes; }
uint32_t simwin_live_local_allocations(void) { return State().localAllocations; }
uint32_t simwin_live_aligned_allocations(void) { return State().alignedAllocations; }
