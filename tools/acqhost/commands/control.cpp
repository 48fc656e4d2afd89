// acqhost control: one control code sent, its answer printed with
// its meaning.

#include "tools/acqhost/commands/control.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "plugin/entry_points.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/console/json_output.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/session/control_codes.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// Sends one control code through a Session and explains the answer, or walks the table of named
// codes when none is given. RunControl parses the code before it opens anything, then either hands
// the open session to ListControls or makes the single call itself. Both paths take their buffer
// from DataFor, their wording from AnswerMeaning and the nonzero record words from RecordWords.
// Output is text or one JSON document, and neither is printed once a replay has diverged. The
// count of errors shown, taken after the open and compared after the close, can still turn a
// finished run into a failure.
void AddControlFlags(CLI::App *c, ControlOptions *o) {
    c->description(
        "send one control code (AcqControl) and print its answer; without a code, list every "
        "code the plug-in answers with its name and current value");
    // Not a required option: the string stays empty when no code is given, and RunControl takes
    // that as the request for the list.
    c->add_option("code", o->code,
                  "a name (" + ControlNameList() + ") or a number; left out: the list");
    c->add_option("value", o->value, "the value passed (default 0)")
        ->check(WholeNumber(INT32_MIN, INT32_MAX));
    c->add_flag("--query", o->query, "ask for the report only (codes 5, 12 and 13)");
    c->add_flag("--json", o->json, "one JSON document");
}

namespace {

// What the answer says, where it depends on the answer or on --query: the
// switches answer their state when queried and 0 (external trigger) or the
// state before (8-bit view) when switched.
std::string AnswerMeaning(const ControlName &c, bool query, int32_t value, int32_t answer) {
    const bool answerOn = answer != 0;
    // Only the low 16 bits of the value decide: 65536 reads as off, -1 as on.
    const bool switchedOn = (static_cast<uint32_t>(value) & 0xFFFF) != 0;
    // The state in force after the call. A query reads it from the answer; a switch has to read it
    // from the value sent, because the external trigger answers 0 whichever way it was set.
    const bool waits = query ? answerOn : switchedOn;
    switch (c.code) {
        case kControlYesNo:
            return answer == 0 ? "the board answers 1 to its yes-no inquiry"
                               : "the board answers other than 1 to its yes-no inquiry";
        case kControlExternalTrigger:
            // A query answered 1 gives "on: snaps wait for the external trigger"; sending 0 gives
            // "switched off; snaps do not wait for the external trigger".
            return std::string(query ? (answerOn ? "on" : "off")
                                     : (switchedOn ? "switched on" : "switched off")) +
                   (query ? ": snaps " : "; snaps ") + (waits ? "wait" : "do not wait") +
                   " for the external trigger";
        case kControlEightBitView:
            if (query) {
                return std::string(answerOn ? "on" : "off") + ": lines and frames " +
                       (answerOn ? "as one byte per sample" : "at full depth");
            }
            // Here value and answer tell different things: value 1 answered by 0 gives "switched
            // on; it was off before".
            return std::string(switchedOn ? "switched on" : "switched off") + "; it was " +
                   (answerOn ? "on" : "off") + " before";
        case kControlSelectBoard:
            return answer == 1 ? "the picked board is open"
                               : "the dialog was cancelled or its board did not open";
        default: return c.meaning;
    }
}

}  // namespace

namespace {

// Room for the vendor text and for the records of codes 25 and 68 (words
// 0 to 21); a code that writes more than that is a code acqhost does not
// know to send data to.
struct ControlData {
    // Zeroed before the call, because RecordWords takes a nonzero word as one that was written.
    uint32_t record[64] = {};
    char text[256] = {};
};

// The data a code writes into, or null for a code that takes none.
void *DataFor(uint32_t code, ControlData *data) {
    // Expects the code without kControlQueryFlag, as the comparisons are exact. The pointer
    // returned leads into *data, which must outlive the call that writes there.
    if (code == kControlVendor) return data->text;
    if (code == kControlSetupRecord || code == kControlSizeRecord) return data->record;
    return nullptr;
}

// The record's words other than 0, as "word 12: 1, word 21: 1" and as JSON.
std::string RecordWords(const uint32_t *record, size_t words, nlohmann::json *json) {
    std::string text;
    *json = nlohmann::json::array();
    for (size_t i = 0; i < words; ++i) {
        // The index is kept beside each value, so leaving out the zeros does not lose a word's
        // position.
        if (record[i] == 0) continue;
        text += (text.empty() ? "word " : ", word ") + std::to_string(i) + ": " +
                std::to_string(record[i]);
        json->push_back({{"word", i}, {"value", record[i]}});
    }
    return text.empty() ? "no word written" : text;
}

// A change of the board that the next run does not see: a switch set or
// another board opened.
bool ChangesTheBoard(uint32_t code, bool query, int32_t answer) {
    // code comes without the query flag, hence the separate parameter. A switch counts as a change
    // even when it was already in that state, as the answer is not compared with the value; the
    // dialog counts only when it answers 1.
    if (query) return false;
    return code == kControlExternalTrigger || code == kControlEightBitView ||
           (code == kControlSelectBoard && answer == 1);
}

const char kLastsForThisRun[] =
    "the change lasts for this run only: acqhost closes the board as it ends, and the next run "
    "opens it afresh";

// Every named code asked for its current value without changing anything:
// the switches queried, the dialog (which would open another board) not
// sent.
int ListControls(Session &s, bool json) {
    size_t count = 0;
    const ControlName *names = ControlNames(&count);
    nlohmann::json codes = nlohmann::json::array();
    std::string lines;
    for (size_t i = 0; i < count; ++i) {
        const ControlName &c = names[i];
        nlohmann::json row = {{"code", c.code}, {"name", c.name}};
        std::string value = "-";
        std::string meaning;
        // The row stays in the list with a null value and "-" in the text, so the code can still
        // be found there.
        if (c.code == kControlSelectBoard) {
            row["value"] = nullptr;
            meaning = "not sent: it runs the board-selection dialog (acqhost control select-board)";
        } else {
            // Without the flag, the value 0 sent below would switch these two off instead of
            // reporting them. The other codes are sent plain, with value 0.
            const bool query = c.code == kControlExternalTrigger || c.code == kControlEightBitView;
            // Made anew for each row, so words written for one record code cannot show up under
            // the next.
            ControlData data;
            const int32_t answer =
                s.Control(c.code | (query ? kControlQueryFlag : 0), 0, DataFor(c.code, &data));
            row["value"] = answer;
            value = std::to_string(answer);
            meaning = AnswerMeaning(c, query, 0, answer);
            if (c.code == kControlVendor) {
                // strnlen stops at the end of the buffer, so a text that fills all 256 bytes
                // without a terminator is still read within bounds.
                const std::string vendor(data.text, strnlen(data.text, sizeof data.text));
                row["vendor"] = vendor;
                meaning += ": \"" + vendor + "\"";
            }
            if (c.code == kControlSetupRecord || c.code == kControlSizeRecord) {
                nlohmann::json words;
                // Only words 0 to 21 are listed here; a single call in RunControl goes through all
                // 64.
                meaning += ": " + RecordWords(data.record, 22, &words);
                row["words"] = words;
            }
        }
        row["meaning"] = meaning;
        codes.push_back(row);
        // Holds just the fixed columns. The meaning, whose length varies with vendor text and
        // record words, is appended to the string instead.
        char line[64];
        snprintf(line, sizeof line, "  %2u  %-17s %-8s ", c.code, c.name, value.c_str());
        lines += line + meaning + "\n";
    }
    // The rows are collected first and printed after this test, so a diverged replay leaves no
    // partial list.
    if (ReplayDiverged()) return kExitFailed;
    if (json) {
        const nlohmann::json document = {{"codes", codes}};
        PrintJson(document);
    } else {
        printf("the control codes the plug-in answers (code, name, value, meaning):\n%s",
               lines.c_str());
    }
    return kExitOk;
}

}  // namespace

int RunControl(const GlobalOptions &global, const ControlOptions &o) {
    uint32_t code = 0;
    const bool list = o.code.empty();
    // Refused before the session exists, so a mistyped code returns the usage exit code without
    // the board being opened.
    if (!list && !ParseControl(o.code, &code)) {
        Session::Fail("control " + o.code +
                      ": give a code from 0 to 32767 or a name: " + ControlNameList());
        return kExitUsage;
    }
    Session s(global);
    if (!s.Start()) return kExitFailed;
    if (!s.Open()) return kExitFailed;
    // Taken after the open, so only errors shown from here on count against the control call.
    const size_t shown = s.Shown();
    if (list) {
        const int listed = ListControls(s, o.json);
        // Closed before the count is compared, so an error shown while closing also fails the run.
        // A failure from ListControls itself is passed on as it is.
        s.Close();
        if (listed == kExitOk && s.Shown() != shown) {
            Session::Fail("a call showed an error (above)");
            return kExitFailed;
        }
        return listed;
    }
    // The flag goes onto whichever code was given; code itself stays bare for DataFor, FindControl
    // and the comparisons below.
    const uint32_t command = code | (o.query ? kControlQueryFlag : 0);
    ControlData data;
    void *const written = DataFor(code, &data);
    const int32_t answer = s.Control(command, o.value, written);
    if (code == kControlSelectBoard && answer != 1) s.Close();
    // Null for a number that has no name. The meaning then rests on the answer alone:
    // kControlUnknown says the code has no meaning, another answer that it merely has no name.
    const ControlName *known = FindControl(code);
    if (ReplayDiverged()) return kExitFailed;
    const std::string meaning =
        known == nullptr ? (answer == kControlUnknown ? "a code without a meaning"
                                                      : "an answer of a code without a name")
                         : AnswerMeaning(*known, o.query, o.value, answer);
    const bool changes = ChangesTheBoard(code, o.query, answer);
    nlohmann::json document = {{"code", code},
                               {"name", known != nullptr ? nlohmann::json(known->name) : nullptr},
                               {"query", o.query},
                               {"value", o.value},
                               {"answer", answer},
                               {"meaning", meaning},
                               {"lastsForThisRun", changes}};
    std::string vendor;
    // A queried vendor code gets no vendor entry, in the JSON or in the text.
    if (code == kControlVendor && !o.query) {
        vendor.assign(data.text, strnlen(data.text, sizeof data.text));
        document["vendor"] = vendor;
    }
    nlohmann::json words;
    // True just for the two record codes. For the others words stays a null JSON value, over which
    // the printing loop below runs zero times.
    if (written == data.record) {
        RecordWords(data.record, sizeof data.record / sizeof data.record[0], &words);
        document["words"] = words;
    }
    if (o.json) {
        PrintJson(document);
    } else {
        // The name and its brackets appear together or not at all: a code without a name prints as
        // "control 7: 0 (...)".
        printf("control %u%s%s%s: %d (%s)\n", code, known != nullptr ? " (" : "",
               known != nullptr ? known->name : "", known != nullptr ? ")" : "",
               static_cast<int>(answer), meaning.c_str());
        if (code == kControlVendor && !o.query) printf("vendor: %s\n", vendor.c_str());
        for (const nlohmann::json &word : words) {
            printf("word %u: %u\n", word["word"].get<unsigned>(), word["value"].get<unsigned>());
        }
        // Text output only; the JSON document carries the same fact as lastsForThisRun.
        if (changes) Note("control: %s", kLastsForThisRun);
    }
    s.Close();
    // The answer has already been printed by now, so a shown error changes the exit code and adds
    // a message but does not hide the result.
    if (s.Shown() != shown) {
        Session::Fail("the call showed an error (above)");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace acqhost
