// Board-description files: JSON through nlohmann-json, with every
// field's line found by a scan of the text, so errors can name both.

#include "tools/acqhost/session/board_file.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/session/board_fields.h"

namespace acqhost {
namespace {

using Json = nlohmann::json;

// The line of every key a message can name, by its path ("depth",
// "boards[1].depth"); the first occurrence wins. Only keys of the top object
// and of the boards in its "boards" list are kept: their paths are short,
// so the scan stays linear in the text (a path per level of deeper nesting
// would grow with the depth).
std::map<std::string, int> KeyLines(const std::string &text) {
    // One open object or list. The index is the position of the current element and advances only
    // in lists; the path is the prefix for keys found inside.
    struct Level {
        bool object;
        size_t index;
        std::string path;  // empty below the boards of the list
    };
    std::map<std::string, int> lines;
    std::vector<Level> stack;
    std::string topKey;  // the last key of the top object
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            line += 1;
        } else if (c == '{' || c == '[') {
            // In {"boards": [{"depth": 8}, {"depth": 9}]} the list takes the path "boards" from
            // topKey. The comma between the boards raises its index to 1, so the second board
            // becomes "boards[1]" and its key "boards[1].depth".
            std::string path;
            if (stack.size() == 1 && stack[0].object) path = topKey;
            if (stack.size() == 2 && !stack[1].object) {
                path = stack[1].path + "[" + std::to_string(stack[1].index) + "]";
            }
            stack.push_back(Level{c == '{', 0, std::move(path)});
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
        } else if (c == ',' && !stack.empty() && !stack.back().object) {
            stack.back().index += 1;
        } else if (c == '"') {
            // The line is taken at the opening quote, before the string itself is scanned.
            const int startLine = line;
            const size_t begin = i + 1;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Steps over the escaped character, so that \" does not end the string early.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                if (text[i] == '\n') line += 1;
            }
            // Looks ahead with its own index. The main loop still visits this white space, so its
            // line breaks are counted exactly once.
            size_t j = i + 1;
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) {
                ++j;
            }
            // A string is a key only when a colon follows it inside an object; string values and
            // list elements fail this test.
            const bool isKey =
                j < text.size() && text[j] == ':' && !stack.empty() && stack.back().object;
            const bool top = stack.size() == 1;
            // Three levels are open inside a listed board: the top object, the list and the board.
            const bool ofListedBoard =
                stack.size() == 3 && !stack[1].object && stack[1].path == "boards";
            if (!isKey || (!top && !ofListedBoard)) continue;
            std::string key;
            for (size_t k = begin; k < i; ++k) {
                if (text[k] == '\\' && k + 1 < i) ++k;
                key += text[k];
            }
            if (top) {
                // Copied before the key is moved into the map, because the container that may
                // follow needs it for its path.
                topKey = key;
                lines.emplace(std::move(key), startLine);
            } else {
                lines.emplace(stack.back().path + "." + key, startLine);
            }
        }
    }
    return lines;
}

// The deepest nesting of objects and lists in the text (strings skipped),
// counted only as far as limit + 1.
size_t Nesting(const std::string &text, size_t limit) {
    // Works on text that has not been parsed yet, so closing brackets may outnumber opening ones;
    // the depth > 0 test keeps the unsigned count from wrapping. {"boards": [{}]} gives 3.
    size_t depth = 0, deepest = 0;
    for (size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Checks parsed values and turns a bad one into a sentence in *error. It holds references to the
// file name and the line map, so both must outlive it.
struct FieldReader {
    const std::string &file;
    const std::map<std::string, int> &lines;
    std::string *error;

    // Returns false in every case, so a check can end with "return Fail(...)". A path missing from
    // the line map only loses the line number.
    bool Fail(const std::string &path, const std::string &what) const {
        auto it = lines.find(path);
        *error = "board file " + file;
        if (it != lines.end()) *error += ", line " + std::to_string(it->second);
        *error += ": field \"" + path + "\" " + what;
        return false;
    }

    bool Number(const std::string &path, const Json &value, uint32_t low, uint32_t high,
                uint32_t *out) const {
        // Rejects negatives, fractions and non-numbers before the value is read as unsigned, so -1
        // cannot wrap to a huge number. 8.0 is refused too, as the parser holds it as floating
        // point. The bounds are 32-bit, which makes the later narrowing lossless.
        const bool whole =
            value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
        if (!whole || value.get<uint64_t>() < low || value.get<uint64_t>() > high) {
            return Fail(path, "must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + " (it is " + value.dump() + ")");
        }
        *out = static_cast<uint32_t>(value.get<uint64_t>());
        return true;
    }

    bool Flag(const std::string &path, const Json &value, uint32_t *out) const {
        // Only JSON true and false pass; 0 and 1 are refused.
        if (!value.is_boolean()) {
            return Fail(path, "must be true or false (it is " + value.dump() + ")");
        }
        *out = value.get<bool>() ? 1 : 0;
        return true;
    }

    bool Board(const std::string &prefix, const Json &object, SimBoardDescription *d) const {
        if (!object.is_object()) {
            *error = "board file " + file + ": " + (prefix.empty() ? "the file" : prefix) +
                     " must be an object of board fields";
            return false;
        }
        // The defaults go in first and the fields of the file overwrite them. On failure *d may be
        // partly filled.
        simboard_default_description(d);
        // nlohmann's default object iterates in key order, not file order, so of several bad
        // fields the alphabetically first is reported.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
            const Json &value = it.value();
            if (const BoardField *f = FindBoardField(it.key())) {
                if (!Number(path, value, f->low, f->high, &(d->*f->member))) return false;
                continue;
            }
            if (it.key() == "v96") {
                if (!Flag(path, value, &d->isV96)) return false;
            } else if (it.key() == "stamp") {
                uint32_t stamp = 1;
                if (!Flag(path, value, &stamp)) return false;
                // The file says whether to stamp while the description holds the opposite:
                // "stamp": false sets noStamp to 1.
                d->noStamp = stamp != 0 ? 0 : 1;
            } else if (it.key() == "pattern") {
                // The type is tested first because get<std::string> throws on a value that is not
                // a string.
                if (!value.is_string() ||
                    !ValueOfName(kPatternNames, value.get<std::string>(), &d->pattern)) {
                    return Fail(path, "must be " + NameList(kPatternNames, "or", "\"") +
                                          " (it is " + value.dump() + ")");
                }
            } else if (it.key() == "externalTrigger") {
                if (!value.is_string() || !ValueOfName(kTriggerInputNames, value.get<std::string>(),
                                                       &d->externalTrigger)) {
                    return Fail(path, "must be " + NameList(kTriggerInputNames, "or", "\"") +
                                          " (it is " + value.dump() + ")");
                }
            } else {
                std::string names;
                // Numeric fields come from the table, but the four names at the end of the message
                // are written out and must follow the branches above.
                for (size_t i = 0; i < kBoardFieldCount; ++i) {
                    names += std::string(kBoardFields[i].field) + ", ";
                }
                return Fail(path, "is not a board field; the fields are " + names +
                                      "v96, stamp, pattern, externalTrigger");
            }
        }
        return true;
    }
};

}  // namespace

bool ParseBoardFile(const std::string &name, const std::string &text,
                    std::vector<SimBoardDescription> *boards, std::string *error) {
    if (text.size() > kMaxBoardFileBytes) {
        *error = "board file " + name + ": larger than " + ByteText(kMaxBoardFileBytes) +
                 ", the most a board file may hold";
        return false;
    }
    // Checked before parsing, so text nested too deeply never reaches the parser.
    if (Nesting(text, kMaxBoardFileNesting) > kMaxBoardFileNesting) {
        *error = "board file " + name + ": objects and lists nest deeper than " +
                 std::to_string(kMaxBoardFileNesting) +
                 " levels, the most a board file may nest (a list of boards needs 3)";
        return false;
    }
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 9: ..."
        std::string what = e.what();
        const size_t bracket = what.find("] ");
        if (bracket != std::string::npos) what = what.substr(bracket + 2);
        *error = "board file " + name + ": " + what;
        return false;
    }
    // Scanned only after the parse succeeded, so KeyLines can rely on balanced brackets and closed
    // strings.
    const std::map<std::string, int> lines = KeyLines(text);
    const FieldReader reader{name, lines, error};
    // Refusals up to here leave the caller's list as it was. After this, a failure can leave the
    // boards read before the bad one, so the list counts only when the result is true.
    boards->clear();
    if (root.is_object() && root.contains("boards")) {
        const Json &list = root["boards"];
        // With "boards" present the top object may hold nothing else; the first other key in key
        // order is the one named.
        if (root.size() != 1) {
            for (auto it = root.begin(); it != root.end(); ++it) {
                if (it.key() != "boards") {
                    return reader.Fail(it.key(),
                                       "cannot stand beside \"boards\"; put it into "
                                       "one of the boards");
                }
            }
        }
        if (!list.is_array() || list.empty()) {
            return reader.Fail("boards", "must be a list of one or more boards");
        }
        if (list.size() > kSimMaxBoards) {
            return reader.Fail("boards", "lists " + std::to_string(list.size()) +
                                             " boards; the simulated board library holds at "
                                             "most " +
                                             std::to_string(kSimMaxBoards));
        }
        for (size_t i = 0; i < list.size(); ++i) {
            SimBoardDescription d;
            if (!reader.Board("boards[" + std::to_string(i) + "]", list[i], &d)) return false;
            boards->push_back(d);
        }
        return true;
    }
    // Without "boards" the root itself is the board, so {} yields one default board. A root that
    // is a list or a plain value also comes here, and Board refuses it as not an object.
    SimBoardDescription d;
    if (!reader.Board("", root, &d)) return false;
    boards->push_back(d);
    return true;
}

bool LoadBoardFile(const std::string &path, std::vector<SimBoardDescription> *boards,
                   std::string *error) {
    // Binary mode keeps line ends untranslated, so the size check sees the bytes of the file as
    // stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the board file " + path;
        return false;
    }
    // One byte past the bound is enough to refuse the file.
    std::string text(kMaxBoardFileBytes + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so the text is cut to the bytes that
    // arrived. A longer one fills all kMaxBoardFileBytes + 1 and ParseBoardFile refuses it by
    // size.
    text.resize(static_cast<size_t>(in.gcount()));
    return ParseBoardFile(path, text, boards, error);
}

}  // namespace acqhost
