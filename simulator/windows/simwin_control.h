// Control side of the Windows services stand-in (built only off Windows):
// what tests and tools use to read the message boxes, set the focus window,
// read thread priorities, cap and count allocations. Failures of LocalAlloc
// and _aligned_malloc are also made through the shared fault seam.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define SIMWIN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Forgets the message boxes, the focus window, the calling thread's priority
// and the allocation cap; the allocation counts stay (memory still held).
SIMWIN_API void simwin_reset(void);
// Message boxes shown so far, oldest first: their number, and one of them
// (1, or 0 past the end; any pointer may be null).
SIMWIN_API size_t simwin_message_box_count(void);
SIMWIN_API int simwin_message_box(size_t index, void **owner, const char **text,
                                  const char **caption, uint32_t *style);
// Prints every message box to standard error when set (tools).
SIMWIN_API void simwin_set_message_box_echo(int echo);
// The window GetFocus answers.
SIMWIN_API void simwin_set_focus(void *window);
// The largest block LocalAlloc and _aligned_malloc grant; a larger one is
// answered null, as memory running out is. 0, the default: no cap.
SIMWIN_API void simwin_set_allocation_cap(size_t bytes);
// Blocks granted and not yet freed.
SIMWIN_API uint32_t simwin_live_local_allocations(void);
SIMWIN_API uint32_t simwin_live_aligned_allocations(void);

#ifdef __cplusplus
}
#endif
