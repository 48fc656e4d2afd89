// The control codes acqhost names: the name control takes and the trace
// shows ("width", "eight-bit", ...), and what the answer means.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace acqhost {

struct ControlName {
    const char *name;
    uint32_t code;
    const char *meaning;  // of the answer
};

// Every named code, in the order of their numbers; *count gets how many.
const ControlName *ControlNames(size_t *count);

// The named code, or null for a code without a name.
const ControlName *FindControl(uint32_t code);
// The name of a code; null for a code without a name.
const char *ControlCodeName(uint32_t code);
// A name or a number (decimal or 0x hex, at most the control word's code
// bits); false for neither.
bool ParseControl(const std::string &text, uint32_t *code);
// Every name, comma-separated ("width, height, ...").
std::string ControlNameList();

}  // namespace acqhost
