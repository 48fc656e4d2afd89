// The simulated board's fields, their flags and bounds, and the
// names of its patterns and trigger inputs.

#include "tools/acqhost/session/board_fields.h"

namespace acqhost {

// The board-file reader finds a row by its key, checks the value against low and high (both
// inclusive) and stores it through the member pointer, so a new numeric field needs a row here but
// no code there. A row with a null flag has null help too. The row order also shows in the
// reader's message about an unknown field.
const BoardField kBoardFields[] = {
    {"family", "--family", &SimBoardDescription::family, 0, 0xFFFFFFFFu,
     "the simulated board's family (it picks no board: AcqOpen searches families 16, 32 "
     "and 64, in that order)",
     false},
    {"number", "--number", &SimBoardDescription::number, 0, 0xFFFFFFFFu,
     "the simulated board's number within its family (it picks no board: AcqOpen opens "
     "number 0; select --pick-number picks another)",
     false},
    {"depth", "--depth", &SimBoardDescription::depth, 1, 32,
     "the simulated board's pixel depth in bits (8, 10, 12, 14, 16, 24, 32)", false},
    {"width", "--width", &SimBoardDescription::width, 1, 65535,
     "the simulated board's pixels per line", false},
    {"height", "--height", &SimBoardDescription::height, 1, 65535,
     "the simulated board's lines per frame", false},
    {"frameBytes", "--frame-bytes", &SimBoardDescription::frameBytes, 0, 0xFFFFFFFFu,
     "the frame size the simulated board reports (0: width x height x bytes)", false},
    {"signalsPerFrame", "--signals-per-frame", &SimBoardDescription::signalsPerFrame, 1, 2,
     "the simulated board's frame signals per frame (1 or 2)", false},
    {"yesNoAnswer", nullptr, &SimBoardDescription::yesNoAnswer, 0, 0xFFFFFFFFu, nullptr, false},
    {"lutMask", nullptr, &SimBoardDescription::lutMask, 0, 0xFFFFFFFFu, nullptr, false},
    {"lutMaskStatus", nullptr, &SimBoardDescription::lutMaskStatus, 0, 0xFFFFFFFFu, nullptr, false},
    {"triggerMode", "--trigger-mode", &SimBoardDescription::triggerMode, 0, 0xFFFFFFFFu,
     "the simulated board's trigger mode (1, 2, 6, 11, ...)", false},
    {"triggerParam1", nullptr, &SimBoardDescription::triggerParam1, 0, 0xFFFFFFFFu, nullptr, false},
    {"triggerParam2", nullptr, &SimBoardDescription::triggerParam2, 0, 0xFFFFFFFFu, nullptr, false},
    {"triggerParam3", nullptr, &SimBoardDescription::triggerParam3, 0, 0xFFFFFFFFu, nullptr, false},
    {"patternValue", "--pattern-value", &SimBoardDescription::patternValue, 0, 0xFFFFFFFFu,
     "the sample of the constant pattern", false},
    {"noise", "--noise", &SimBoardDescription::noise, 0, 65535,
     "noise amplitude added to every sample", false},
    {"fps", "--fps", &SimBoardDescription::framesPerSecond, 0, 1000,
     "the simulated board's frame rate (0: virtual time, frames at once); given after "
     "'live', --fps is the copy rate instead",
     false},
    {"firstFrameNumber", "--first-frame", &SimBoardDescription::firstFrameNumber, 0, 0xFFFFFFFFu,
     "frame number of the simulated board's first frame", false},
    {"externalTriggerDelayMs", "--trigger-delay", &SimBoardDescription::externalTriggerDelayMs, 0,
     600000, "ms until an external trigger arrives", false},
};
// Counted here because the header declares the array without a size, so other sources cannot apply
// sizeof to it.
const size_t kBoardFieldCount = sizeof kBoardFields / sizeof kBoardFields[0];

// Compares the whole key, case included: "fps" finds a row, "FPS" gives null. The result points
// into the static table, so it stays valid and must not be freed.
const BoardField *FindBoardField(const std::string &field) {
    for (const BoardField &f : kBoardFields) {
        if (field == f.field) return &f;
    }
    return nullptr;
}

// Messages list the names in this order. The size 3 is part of the parameter types below and of
// the loop in NameList, so a fourth name means changing those and the header as well.
const BoardName kPatternNames[3] = {
    {"gradient", kSimPatternGradient},
    {"moving", kSimPatternMoving},
    {"constant", kSimPatternConstant},
};

const BoardName kTriggerInputNames[3] = {
    {"at-once", kSimTriggerAtOnce},
    {"after-delay", kSimTriggerAfterDelay},
    {"never", kSimTriggerNever},
};

// Copies the names in table order, so the caller owns the strings.
std::vector<std::string> Names(const BoardName (&names)[3]) {
    std::vector<std::string> list;
    for (const BoardName &n : names) list.push_back(n.name);
    return list;
}

std::string NameList(const BoardName (&names)[3], const char *conjunction, const char *quote) {
    std::string text;
    for (size_t i = 0; i < 3; ++i) {
        // The separator goes before a name, never after it: none at i = 0, a comma at i = 1, and
        // the conjunction at i = 2, where i + 1 reaches 3. With "or" and no quote the patterns
        // read "gradient, moving or constant".
        if (i > 0) text += i + 1 == 3 ? std::string(" ") + conjunction + " " : std::string(", ");
        text += std::string(quote) + names[i].name + quote;
    }
    return text;
}

// The match is exact, case included. On false *value is left untouched, so a caller's default
// survives an unknown name.
bool ValueOfName(const BoardName (&names)[3], const std::string &name, uint32_t *value) {
    for (const BoardName &n : names) {
        if (name == n.name) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

}  // namespace acqhost
