// The names of the control codes.

#include "tools/acqhost/session/control_codes.h"

#include <stdlib.h>

#include "plugin/entry_points.h"

namespace acqhost {
namespace {

// One table ties each control code to its name and the meaning of its answer, and the lookups
// below are linear scans over it. A new code needs only a new row here, placed by its number to
// keep the order the header promises.
const ControlName kControlNames[] = {
    {"width", kControlWidth, "pixels per line"},
    {"height", kControlHeight, "lines per frame"},
    {"yes-no", kControlYesNo, "0 when the board answers 1 to its yes-no inquiry, else 1"},
    {"zero", kControlZero, "always 0"},
    {"vendor", kControlVendor, "the length of the vendor text"},
    {"external-trigger", kControlExternalTrigger, "snaps wait for the external trigger"},
    {"eight-bit", kControlEightBitView, "lines and frames as one byte per sample"},
    {"depth", kControlDepth, "bits per sample as the host is told (10 as 12, 32 as 24)"},
    {"select-board", kControlSelectBoard, "1: the picked board is open; 0: cancelled or failed"},
    {"setup-record", kControlSetupRecord, "the record's words after the call"},
    {"size-record", kControlSizeRecord, "the record's words after the call"},
};

}  // namespace

// The count comes from the array itself, so it follows the table when rows are added. The pointer
// refers to static storage and the caller must not free it.
const ControlName *ControlNames(size_t *count) {
    *count = sizeof kControlNames / sizeof kControlNames[0];
    return kControlNames;
}

// The pointer returned leads into the table, so it stays valid for the whole run.
const ControlName *FindControl(uint32_t code) {
    for (const ControlName &c : kControlNames) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

const char *ControlCodeName(uint32_t code) {
    const ControlName *known = FindControl(code);
    return known != nullptr ? known->name : nullptr;
}

// Names are tried before numbers, and the match is exact, including case. *code is left untouched
// when the text is refused.
bool ParseControl(const std::string &text, uint32_t *code) {
    for (const ControlName &c : kControlNames) {
        if (text == c.name) {
            *code = c.code;
            return true;
        }
    }
    char *end = nullptr;
    const unsigned long n = strtoul(text.c_str(), &end, 0);
    // strtoul reads an empty text as 0 with nothing left over, so without the empty check "" would
    // pass as code 0.
    if (text.empty() || *end != 0 || n > kControlWordMask) return false;
    *code = static_cast<uint32_t>(n);
    return true;
}

std::string ControlNameList() {
    std::string names;
    for (const ControlName &n : kControlNames)
        names += std::string(names.empty() ? "" : ", ") + n.name;
    return names;
}

}  // namespace acqhost
