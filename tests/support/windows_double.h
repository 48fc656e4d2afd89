// One view of the Windows services the plug-in calls, for tests on both
// platforms: off Windows it reads the stand-in library; on Windows it patches
// the loaded module's import address table with recording doubles that
// journal and fail through the same seam, then pass on to the real service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/host_side/message_boxes.h"

namespace windows_double {

using ShownMessageBox = host_side::ShownMessageBox;

// Puts the doubles in place in a freshly loaded plug-in module (Windows);
// a no-op elsewhere, where the stand-in library already records.
void Attach(void *module);
// Forgets the message boxes and the focus window; the allocation counts
// stay, so memory still held shows as held.
void Reset();
// The message boxes shown since the last Reset, oldest first.
std::vector<ShownMessageBox> MessageBoxes();
// The window GetFocus answers from now on.
void SetFocusWindow(void *window);
// The calling thread's priority as the system reports it, and a way to set
// it around the plug-in (the real service, not the double).
int CurrentThreadPriority();
void SetCurrentThreadPriority(int priority);
// Blocks from LocalAlloc and _aligned_malloc the plug-in has not freed yet.
uint32_t LiveLocalAllocations();
uint32_t LiveAlignedAllocations();
// The largest block LocalAlloc and _aligned_malloc grant the plug-in (0:
// no cap); Reset lifts it.
void SetAllocationCap(size_t bytes);

}  // namespace windows_double
