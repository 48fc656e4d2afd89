/// \file
/// \brief acqhost control: one control code sent, its answer printed with
/// its meaning.

#include "tools/acqhost/commands/control.h"

#include <stdint.h>
#include <stdio.h>

#include <CLI/CLI.hpp>

#include "plugin/entry_points.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/session/control_codes.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddControlFlags(CLI::App *c, ControlOptions *o) {
    c->description(
        "send one control code (AcqControl) and print "
        "its answer");
    c->add_option("code", o->code, "a name (" + ControlNameList() + ") or a number")->required();
    c->add_option("value", o->value, "the value passed (default 0)")
        ->check(WholeNumber(INT32_MIN, INT32_MAX));
    c->add_flag("--query", o->query, "ask for the report only (codes 5, 12 and 13)");
}

namespace {

// What the answer says, where it depends on the answer or on --query: the
// switches answer their state when queried and 0 (external trigger) or the
// state before (8-bit view) when switched.
std::string AnswerMeaning(const ControlName &c, bool query, int32_t value, int32_t answer) {
    const bool answerOn = answer != 0;
    const bool switchedOn = (static_cast<uint32_t>(value) & 0xFFFF) != 0;
    const bool waits = query ? answerOn : switchedOn;
    switch (c.code) {
        case kControlYesNo:
            return answer == 0 ? "the board answers 1 to its yes-no inquiry"
                               : "the board answers other than 1 to its yes-no inquiry";
        case kControlExternalTrigger:
            return std::string(query ? (answerOn ? "on" : "off")
                                     : (switchedOn ? "switched on" : "switched off")) +
                   (query ? ": snaps " : "; snaps ") + (waits ? "wait" : "do not wait") +
                   " for the external trigger";
        case kControlEightBitView:
            if (query) {
                return std::string(answerOn ? "on" : "off") + ": lines and frames " +
                       (answerOn ? "as one byte per sample" : "at full depth");
            }
            return std::string(switchedOn ? "switched on" : "switched off") + "; it was " +
                   (answerOn ? "on" : "off") + " before";
        case kControlSelectBoard:
            return answer == 1 ? "the picked board is open"
                               : "the dialog was cancelled or its board did not open";
        default: return c.meaning;
    }
}

}  // namespace

int RunControl(const GlobalOptions &global, const ControlOptions &o) {
    uint32_t code = 0;
    if (!ParseControl(o.code, &code)) {
        Session::Fail("control " + o.code +
                      ": give a code from 0 to 32767 or a name: " + ControlNameList());
        return kExitUsage;
    }
    Session s(global);
    if (!s.Start()) return kExitFailed;
    if (!s.Open()) return kExitFailed;
    const uint32_t command = code | (o.query ? kControlQueryFlag : 0);
    // Room for the vendor text and for the records of codes 25 and 68 (words
    // 0 to 21); a code that writes more than that is a code acqhost does not
    // know to send data to.
    uint32_t record[64] = {};
    char text[256] = {};
    void *data = nullptr;
    if (code == kControlVendor) data = text;
    if (code == kControlSetupRecord || code == kControlSizeRecord) data = record;
    const size_t shown = s.Shown();
    const int32_t answer = s.Control(command, o.value, data);
    if (code == kControlSelectBoard && answer != 1) s.Close();
    const ControlName *known = FindControl(code);
    if (ReplayDiverged()) return kExitFailed;
    printf("control %u%s%s%s: %d", code, known != nullptr ? " (" : "",
           known != nullptr ? known->name : "", known != nullptr ? ")" : "",
           static_cast<int>(answer));
    if (known == nullptr) {
        printf(" (%s)\n", answer == kControlUnknown ? "a code without a meaning"
                                                    : "an answer of a code without a name");
    } else {
        printf(" (%s)\n", AnswerMeaning(*known, o.query, o.value, answer).c_str());
    }
    if (code == kControlVendor && !o.query) printf("vendor: %s\n", text);
    if (data == record) {
        for (size_t i = 0; i < sizeof record / sizeof record[0]; ++i) {
            if (record[i] != 0) printf("word %zu: %u\n", i, record[i]);
        }
    }
    s.Close();
    if (s.Shown() != shown) {
        Session::Fail("the call showed an error (above)");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace acqhost
