// The plug-in's message boxes as a host-side program sees them: recorded
// (journaled like every other call into the Windows services) and answered
// OK instead of shown, so that no box ever waits for a user; optionally
// echoed on standard error as they come (tools).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host_side {

struct ShownMessageBox {
    void *owner;
    std::string text;
    std::string caption;
    uint32_t style;
};

// On Windows, puts the recorder in place of the loaded module's MessageBoxA
// import. Elsewhere a no-op: the plug-in calls the Windows services
// stand-in, which records its boxes itself.
void RecordMessageBoxes(void *module);
// The boxes shown so far, oldest first.
std::vector<ShownMessageBox> MessageBoxes();
size_t MessageBoxCount();
// Forgets the boxes shown so far (Windows; elsewhere the stand-in's own
// reset forgets them).
void ForgetMessageBoxes();
// While set, every box is printed on standard error as "[caption] text".
void EchoMessageBoxes(bool echo);

}  // namespace host_side
