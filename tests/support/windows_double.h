// One view of the Windows services the plug-in calls, for tests on both
// platforms: off Windows it reads the stand-in library; on Windows it patches
// the loaded module's import address table with recording doubles that
// journal and fail through the same seam, then pass on to the real service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace windows_double {

struct ShownMessageBox {
    void *owner;
    std::string text;
    std::string caption;
    uint32_t style;
};

// Puts the doubles in place in a freshly loaded plug-in module (Windows);
// a no-op elsewhere, where the stand-in library already records.
void Attach(void *module);
void Reset();
std::vector<ShownMessageBox> MessageBoxes();
void SetFocusWindow(void *window);
// The calling thread's priority as the system reports it.
int CurrentThreadPriority();
void SetCurrentThreadPriority(int priority);
uint32_t LiveLocalAllocations();
uint32_t LiveAlignedAllocations();
// The largest block LocalAlloc and _aligned_malloc grant the plug-in (0:
// no cap); Reset lifts it.
void SetAllocationCap(size_t bytes);

}  // namespace windows_double
