// Boards and faults for the stand-ins, from flags and board files.

#include "tools/acqhost/session/board_setup.h"

#include <stdlib.h>

#include "platform/host_image_library.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "tools/acqhost/session/board_fields.h"
#include "tools/acqhost/session/board_file.h"

namespace acqhost {
namespace {

bool ParseNumber(const std::string &text, uint32_t *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // The sign is taken off here and put back modulo 2^32, so "-1" reads 1 and stores 0xFFFFFFFF.
    const bool negative = text[0] == '-';
    const unsigned long long n = strtoull(text.c_str() + (negative ? 1 : 0), &end, 0);
    // Leftover characters refuse the text. strtoull saturates on overflow, so a number too long
    // for 64 bits also fails the 32-bit limit.
    if (*end != 0 || n > 0xFFFFFFFFull) return false;
    *value =
        negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(n)) : static_cast<uint32_t>(n);
    return true;
}

}  // namespace

bool ParseFault(const std::string &text, Fault *fault, std::string *error) {
    // For "FgInquire:2:0x10" first is 9 and second is 11, so the middle part is the one character
    // "2" and the status is 16. Without a colon first is npos and substr takes the whole text.
    const size_t first = text.find(':');
    fault->function = text.substr(0, first);
    fault->nth = 0;
    // The defaults are set before any number is read, so the early returns below leave a complete
    // fault.
    fault->status = fault->function == "HostCreateImage" ? static_cast<uint32_t>(kHostNoImage)
                                                         : kSimStatusBadArgument;
    if (fault->function.empty()) {
        *error = "--fail " + text + ": name the function, e.g. --fail FgInquire:2";
        return false;
    }
    if (first == std::string::npos) return true;
    const size_t second = text.find(':', first + 1);
    const std::string nth = text.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (!ParseNumber(nth, &fault->nth)) {
        *error = "--fail " + text + ": the call number \"" + nth +
                 "\" is not a number (1 for the first call, 0 for every call)";
        return false;
    }
    if (second == std::string::npos) return true;
    const std::string status = text.substr(second + 1);
    if (!ParseNumber(status, &fault->status)) {
        *error = "--fail " + text + ": the status \"" + status + "\" is not a number";
        return false;
    }
    return true;
}

bool BuildBoards(const BoardFlags &flags, std::vector<SimBoardDescription> *boards,
                 std::string *error) {
    boards->clear();
    if (!flags.file.empty()) {
        if (!LoadBoardFile(flags.file, boards, error)) return false;
    } else {
        SimBoardDescription d;
        simboard_default_description(&d);
        boards->push_back(d);
    }
    // The flags change the first board alone; further boards from the file keep their values.
    // front() relies on the list holding at least one board.
    SimBoardDescription &d = boards->front();
    // Values are applied in the order given, so the last of two for the same field wins. A name
    // that FindBoardField does not know is passed over here without an error.
    for (const auto &[name, value] : flags.numbers) {
        if (const BoardField *f = FindBoardField(name)) d.*f->member = value;
    }
    if (!flags.pattern.empty() && !ValueOfName(kPatternNames, flags.pattern, &d.pattern)) {
        *error =
            "--pattern " + flags.pattern + ": the patterns are " + NameList(kPatternNames, "and");
        return false;
    }
    if (!flags.externalTrigger.empty() &&
        !ValueOfName(kTriggerInputNames, flags.externalTrigger, &d.externalTrigger)) {
        *error = "--trigger-input " + flags.externalTrigger + ": the choices are " +
                 NameList(kTriggerInputNames, "and");
        return false;
    }
    // These two flags can only switch a property on; a board file that sets it keeps it when the
    // flag is absent.
    if (flags.v96) d.isV96 = 1;
    if (flags.noStamp) d.noStamp = 1;
    return true;
}

bool InstallBoards(const std::vector<SimBoardDescription> &boards, std::string *error) {
    simtrace_reset();
    simboard_reset();
    simhost_reset();
    // Boards go in by list order. When one is refused, those before it stay installed until the
    // next call resets the library.
    for (size_t i = 0; i < boards.size(); ++i) {
        if (simboard_install(&boards[i]) < 0) {
            *error = "the simulated board library did not take board " + std::to_string(i + 1) +
                     " of " + std::to_string(boards.size()) + " (it holds at most " +
                     std::to_string(kSimMaxBoards) + " boards)";
            return false;
        }
    }
    return true;
}

void InjectFaults(const std::vector<Fault> &faults) {
    for (const Fault &f : faults) simtrace_fail(f.function.c_str(), f.nth, f.status);
}

// With only 16:0 in the list, picking 32:1 appends a copy of 16:0 renamed 32:1, while picking 16:0
// changes nothing. An empty list stays empty, since there is no first board to copy.
void AddPickedBoard(uint32_t family, uint32_t number, std::vector<SimBoardDescription> *boards) {
    if (boards->empty()) return;
    for (const SimBoardDescription &d : *boards) {
        if (d.family == family && d.number == number) return;
    }
    SimBoardDescription picked = boards->front();
    picked.family = family;
    picked.number = number;
    boards->push_back(picked);
}

}  // namespace acqhost
