/// \file
/// \brief acqhost list and acqhost control, and the field commands' place on
/// the command line.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/commands/check/check.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {
namespace {

struct ControlName {
    const char *name;
    uint32_t code;
    const char *meaning;  // of the answer
};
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

const ControlName *FindControl(uint32_t code) {
    for (const ControlName &c : kControlNames) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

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

bool ParseControl(const std::string &text, uint32_t *code) {
    for (const ControlName &c : kControlNames) {
        if (text == c.name) {
            *code = c.code;
            return true;
        }
    }
    char *end = nullptr;
    const unsigned long n = strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || n > kControlWordMask) return false;
    *code = static_cast<uint32_t>(n);
    return true;
}

bool OpenOrSay(FieldSession &s) {
    const int32_t result = s.Open();
    if (result == kOpenSucceeded) return true;
    return FieldSession::Fail(OpenResultSentence(result));
}

}  // namespace

const char *ControlCodeName(uint32_t code) {
    const ControlName *known = FindControl(code);
    return known != nullptr ? known->name : nullptr;
}

void AddFieldCommands(CLI::App &app, FieldCommands *c) {
    c->list = app.add_subcommand("list",
                                 "the boards: every installed simulated board, or the "
                                 "one the plug-in opens on another board library");
    c->list->add_flag("--json", c->listOptions.json, "one JSON document");

    std::string names;
    for (const ControlName &n : kControlNames)
        names += std::string(names.empty() ? "" : ", ") + n.name;
    c->control = app.add_subcommand("control",
                                    "send one control code (AcqControl) and print "
                                    "its answer");
    c->control->add_option("code", c->controlOptions.code, "a name (" + names + ") or a number")
        ->required();
    c->control->add_option("value", c->controlOptions.value, "the value passed (default 0)")
        ->check(WholeNumber(INT32_MIN, INT32_MAX));
    c->control->add_flag("--query", c->controlOptions.query,
                         "ask for the report only (codes 5, 12 and 13)");

    c->check = app.add_subcommand("check",
                                  "conformance run on the attached board: a PASS, WARN "
                                  "or FAIL line per step, exit 0 when none failed");
    c->check->add_flag("--json", c->checkOptions.json, "one JSON document instead of lines");
    c->check->add_flag("--external", c->checkOptions.external,
                       "also snap under the external trigger (control code 12)");
    c->check
        ->add_option("--timeout", c->checkOptions.timeout,
                     "seconds a snap, sequence or integration may take before the check "
                     "reports the board stuck and ends with exit code 3")
        ->check(Number(0.1, 3600))
        ->capture_default_str();
}

int RunFieldCommand(const GlobalOptions &global, const FieldCommands &c) {
    if (c.list->parsed()) return RunList(global, c.listOptions);
    if (c.control->parsed()) return RunControl(global, c.controlOptions);
    if (c.check->parsed()) return RunCheck(global, c.checkOptions);
    return -1;
}

int RunList(const GlobalOptions &global, const ListOptions &o) {
    FieldSession s(global);
    if (!s.Start()) return kExitFailed;
    nlohmann::json boards = nlohmann::json::array();
    if (s.simulated()) {
        const int searched = simboard_searched_board();
        const int count = simboard_installed_count();
        for (int i = 0; i < count; ++i) {
            SimBoardDescription d;
            if (simboard_description(i, &d) == 0) continue;
            boards.push_back({{"family", d.family},
                              {"number", d.number},
                              {"depth", d.depth},
                              {"width", d.width},
                              {"height", d.height},
                              {"opened", i == searched}});
            if (!o.json) {
                printf("family %u, number %u: %u bits, %u x %u%s\n", d.family, d.number, d.depth,
                       d.width, d.height, i == searched ? " (the one AcqOpen opens)" : "");
            }
        }
    } else {
        // The exports tell only the board the plug-in opens, its depth as
        // the host is told it.
        if (!OpenOrSay(s)) return kExitFailed;
        const int32_t width = s.Control(kControlWidth);
        const int32_t height = s.Control(kControlHeight);
        const int32_t depth = s.Control(kControlDepth);
        s.Close();
        if (ReplayDiverged()) return kExitFailed;
        boards.push_back(
            {{"depth", depth}, {"width", width}, {"height", height}, {"opened", true}});
        if (!o.json) {
            printf(
                "the board the plug-in opens: %d bits (as reported), %d x %d; the library %s "
                "tells no other\n",
                static_cast<int>(depth), static_cast<int>(width), static_cast<int>(height),
                global.boardLibrary.empty() ? "in use" : global.boardLibrary.c_str());
        }
    }
    if (o.json) {
        const nlohmann::json document = {{"boardLibrary", global.boardLibrary},
                                         {"simulated", s.simulated()},
                                         {"boards", boards}};
        printf("%s\n", document.dump(2).c_str());
    }
    return kExitOk;
}

int RunControl(const GlobalOptions &global, const ControlOptions &o) {
    uint32_t code = 0;
    if (!ParseControl(o.code, &code)) {
        std::string names;
        for (const ControlName &n : kControlNames)
            names += std::string(names.empty() ? "" : ", ") + n.name;
        FieldSession::Fail("control " + o.code +
                           ": give a code from 0 to 32767 or a name: " + names);
        return kExitUsage;
    }
    FieldSession s(global);
    if (!s.Start()) return kExitFailed;
    if (!OpenOrSay(s)) return kExitFailed;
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
        FieldSession::Fail("the call showed an error (above)");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace acqhost
