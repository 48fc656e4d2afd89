// The simulated board's fields as acqhost sets them: one row per numeric
// field (its board-file key, its flag, the description's member, its
// bounds, its help), and the names of the patterns and trigger inputs. The
// flags, the board builder and the board-file reader all read these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "simulator/board/simboard_control.h"

namespace acqhost {

struct BoardField {
    const char *field;  // the board file's key, and BoardFlags's name
    const char *flag;   // null: set in a board file only
    uint32_t SimBoardDescription::*member;
    uint32_t low;
    uint32_t high;
    const char *help;      // the flag's help
    bool anyBoardLibrary;  // the flag means something on another board library too
};

// In the order --help lists the flags.
extern const BoardField kBoardFields[];
extern const size_t kBoardFieldCount;
// The row of a board-file key; null for none.
const BoardField *FindBoardField(const std::string &field);

// A name as flags and files spell it, and its value.
struct BoardName {
    const char *name;
    uint32_t value;
};
// The patterns (gradient, moving, constant) and the external-trigger
// behaviours (at-once, after-delay, never).
extern const BoardName kPatternNames[3];
extern const BoardName kTriggerInputNames[3];

// The names of a table.
std::vector<std::string> Names(const BoardName (&names)[3]);
// "gradient, moving and constant", or with quote "\"": "\"gradient\",
// \"moving\" or \"constant\"" (the last joined by conjunction).
std::string NameList(const BoardName (&names)[3], const char *conjunction, const char *quote = "");
// The value of a name; false for a name that is none of them.
bool ValueOfName(const BoardName (&names)[3], const std::string &name, uint32_t *value);

}  // namespace acqhost
