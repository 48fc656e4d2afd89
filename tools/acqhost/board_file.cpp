/// \file
/// \brief Board-description files: JSON through nlohmann-json, with every
/// field's line found by a scan of the text, so errors can name both.

#include "tools/acqhost/board_file.h"

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace acqhost {
namespace {

using Json = nlohmann::json;

// The line of every key in the text, by its path ("depth",
// "boards[1].depth"); the first occurrence wins.
std::map<std::string, int> KeyLines(const std::string &text) {
    // One open object or array during the scan. path is the container's own path, and index is the
    // place of the element being read, which counts only in arrays.
    struct Level {
        bool object;
        size_t index;
        std::string path;
    };
    std::map<std::string, int> lines;
    std::vector<Level> stack;
    std::string lastKey;
    int line = 1;
    // Names the value about to open. In an object that is lastKey, already a full path; in an
    // array it is the array's path with the index. For {"boards":[{"depth":8}]} the levels get "",
    // "boards" and "boards[0]", so the inner key is stored as "boards[0].depth".
    auto valuePath = [&]() -> std::string {
        if (stack.empty()) return "";
        const Level &top = stack.back();
        return top.object ? lastKey : top.path + "[" + std::to_string(top.index) + "]";
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            line += 1;
        } else if (c == '{' || c == '[') {
            // valuePath() runs before the push, while the parent is still on top of the stack;
            // afterwards it would name the new level by itself.
            stack.push_back(Level{c == '{', 0, valuePath()});
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
        } else if (c == ',' && !stack.empty() && !stack.back().object) {
            // Commas in an object are passed over, since there the next key names the value.
            stack.back().index += 1;
        } else if (c == '"') {
            // Strings are consumed whole here, so a brace, bracket or comma inside one never
            // reaches the branches above. The line is noted first because the scan below may move
            // it on.
            const int startLine = line;
            std::string s;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Steps over the backslash and keeps the character after it, so that an escaped
                // quote does not end the string.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                if (text[i] == '\n') line += 1;
                s += text[i];
            }
            // Looks ahead with its own index: i stays on the closing quote, and the outer loop
            // still counts any newline between the key and its colon.
            size_t j = i + 1;
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) {
                ++j;
            }
            // Only a key is followed by a colon; a string value is followed by a comma or a
            // closing bracket and leaves lastKey alone.
            if (j < text.size() && text[j] == ':' && !stack.empty() && stack.back().object) {
                const std::string &prefix = stack.back().path;
                lastKey = prefix.empty() ? s : prefix + "." + s;
                lines.emplace(lastKey, startLine);
            }
        }
    }
    return lines;
}

// Reads fields into a description and words the refusals. It holds references and a pointer to its
// maker's data, so it must not outlive them; its const methods still write *error. Each returns
// false once *error is set, so callers just pass the false on.
struct FieldReader {
    const std::string &file;
    const std::map<std::string, int> &lines;
    std::string *error;

    // Always returns false, so that a check can end in "return Fail(...)". A path the scan did not
    // record, such as a "boards[1]" that is an element and no key, gives the sentence without a
    // line number.
    bool Fail(const std::string &path, const std::string &what) const {
        auto it = lines.find(path);
        *error = "board file " + file;
        if (it != lines.end()) *error += ", line " + std::to_string(it->second);
        *error += ": field \"" + path + "\" " + what;
        return false;
    }

    bool Number(const std::string &path, const Json &value, uint32_t low, uint32_t high,
                uint32_t *out) const {
        // The parser stores 8 as unsigned and -8 as signed, while 8.0 is a float and is refused
        // even though its value is whole.
        const bool whole =
            value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
        // whole comes first because get throws on a value that is no number. The bounds are
        // compared in 64 bits, so 4294967296 is refused here instead of becoming 0 in the cast
        // below.
        if (!whole || value.get<uint64_t>() < low || value.get<uint64_t>() > high) {
            return Fail(path, "must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + " (it is " + value.dump() + ")");
        }
        *out = static_cast<uint32_t>(value.get<uint64_t>());
        return true;
    }

    // Takes JSON true and false only; 0, 1 and "true" are refused.
    bool Flag(const std::string &path, const Json &value, uint32_t *out) const {
        if (!value.is_boolean()) {
            return Fail(path, "must be true or false (it is " + value.dump() + ")");
        }
        *out = value.get<bool>() ? 1 : 0;
        return true;
    }

    // Reads one board. The prefix is "" for a file that is itself a board, or "boards[i]" in a
    // list, and must be spelled as KeyLines spells it for the line lookup to work. After a failure
    // *d is partly filled and not to be used.
    bool Board(const std::string &prefix, const Json &object, SimBoardDescription *d) const {
        // Worded here and not through Fail, since what is wrong is the whole value and not a named
        // field.
        if (!object.is_object()) {
            *error = "board file " + file + ": " + (prefix.empty() ? "the file" : prefix) +
                     " must be an object of board fields";
            return false;
        }
        // Has to come before the loop: run later, it could overwrite what the file set.
        simboard_default_description(d);
        // Ties a key to a member of the description, with both bounds inclusive.
        struct Numeric {
            const char *name;
            uint32_t SimBoardDescription::*field;
            uint32_t low, high;
        };
        // A key may differ from its member, as "fps" does from framesPerSecond. A new numeric
        // field needs only a row here: the loop below and the list of names in the refusal both
        // read this table.
        static const Numeric kNumbers[] = {
            {"family", &SimBoardDescription::family, 0, 0xFFFFFFFFu},
            {"number", &SimBoardDescription::number, 0, 0xFFFFFFFFu},
            {"depth", &SimBoardDescription::depth, 1, 32},
            {"width", &SimBoardDescription::width, 1, 65535},
            {"height", &SimBoardDescription::height, 1, 65535},
            {"frameBytes", &SimBoardDescription::frameBytes, 0, 0xFFFFFFFFu},
            {"signalsPerFrame", &SimBoardDescription::signalsPerFrame, 1, 2},
            {"yesNoAnswer", &SimBoardDescription::yesNoAnswer, 0, 0xFFFFFFFFu},
            {"lutMask", &SimBoardDescription::lutMask, 0, 0xFFFFFFFFu},
            {"lutMaskStatus", &SimBoardDescription::lutMaskStatus, 0, 0xFFFFFFFFu},
            {"triggerMode", &SimBoardDescription::triggerMode, 0, 0xFFFFFFFFu},
            {"triggerParam1", &SimBoardDescription::triggerParam1, 0, 0xFFFFFFFFu},
            {"triggerParam2", &SimBoardDescription::triggerParam2, 0, 0xFFFFFFFFu},
            {"triggerParam3", &SimBoardDescription::triggerParam3, 0, 0xFFFFFFFFu},
            {"patternValue", &SimBoardDescription::patternValue, 0, 0xFFFFFFFFu},
            {"noise", &SimBoardDescription::noise, 0, 65535},
            {"externalTriggerDelayMs", &SimBoardDescription::externalTriggerDelayMs, 0, 600000},
            {"fps", &SimBoardDescription::framesPerSecond, 0, 1000},
            {"firstFrameNumber", &SimBoardDescription::firstFrameNumber, 0, 0xFFFFFFFFu},
        };
        // The library keeps an object's keys sorted, so of several bad fields the first by name is
        // reported, not the first in the text.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
            const Json &value = it.value();
            bool known = false;
            for (const Numeric &n : kNumbers) {
                if (it.key() != n.name) continue;
                known = true;
                if (!Number(path, value, n.low, n.high, &(d->*n.field))) return false;
            }
            if (known) continue;
            if (it.key() == "v96") {
                if (!Flag(path, value, &d->isV96)) return false;
            } else if (it.key() == "stamp") {
                // The file says whether there is a stamp and the description whether there is
                // none, so the value is turned round: "stamp": false gives noStamp 1.
                uint32_t stamp = 1;
                if (!Flag(path, value, &stamp)) return false;
                d->noStamp = stamp != 0 ? 0 : 1;
            } else if (it.key() == "pattern") {
                // is_string guards the get, which throws on any other type.
                if (!value.is_string() || !PatternByName(value.get<std::string>(), &d->pattern)) {
                    return Fail(path, "must be \"gradient\", \"moving\" or \"constant\" (it is " +
                                          value.dump() + ")");
                }
            } else if (it.key() == "externalTrigger") {
                if (!value.is_string() ||
                    !ExternalTriggerByName(value.get<std::string>(), &d->externalTrigger)) {
                    return Fail(path, "must be \"at-once\", \"after-delay\" or \"never\" (it is " +
                                          value.dump() + ")");
                }
            } else {
                // The numeric names come from the table, but the last four are written out and
                // must be kept in step with the branches above.
                std::string names;
                for (const Numeric &n : kNumbers) names += std::string(n.name) + ", ";
                return Fail(path, "is not a board field; the fields are " + names +
                                      "v96, stamp, pattern, externalTrigger");
            }
        }
        return true;
    }
};

}  // namespace

// The match is exact, case included. With an unknown name *pattern keeps its value.
bool PatternByName(const std::string &name, uint32_t *pattern) {
    static const std::pair<const char *, uint32_t> kNames[] = {
        {"gradient", kSimPatternGradient},
        {"moving", kSimPatternMoving},
        {"constant", kSimPatternConstant},
    };
    for (const auto &[text, value] : kNames) {
        if (name == text) {
            *pattern = value;
            return true;
        }
    }
    return false;
}

bool ExternalTriggerByName(const std::string &name, uint32_t *behaviour) {
    static const std::pair<const char *, uint32_t> kNames[] = {
        {"at-once", kSimTriggerAtOnce},
        {"after-delay", kSimTriggerAfterDelay},
        {"never", kSimTriggerNever},
    };
    for (const auto &[text, value] : kNames) {
        if (name == text) {
            *behaviour = value;
            return true;
        }
    }
    return false;
}

// Takes two shapes: an object with a "boards" list, or an object that is itself one board. On
// failure *error is set, and *boards may hold its old contents (the text did not parse) or the
// boards read before the bad one, so it counts only when true is returned.
bool ParseBoardFile(const std::string &name, const std::string &text,
                    std::vector<SimBoardDescription> *boards, std::string *error) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 9: ..."
        std::string what = e.what();
        // Drops the library's bracketed identifier and keeps the readable rest.
        const size_t bracket = what.find("] ");
        if (bracket != std::string::npos) what = what.substr(bracket + 2);
        *error = "board file " + name + ": " + what;
        return false;
    }
    // Scanned only after the parse succeeded, so KeyLines can count on balanced brackets and
    // closed strings.
    const std::map<std::string, int> lines = KeyLines(text);
    const FieldReader reader{name, lines, error};
    boards->clear();
    if (root.is_object() && root.contains("boards")) {
        const Json &list = root["boards"];
        // "boards" is known to be there, so any other size means a second key, and the loop is
        // sure to find one to name.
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
        // A board is appended only once it has been read in full.
        for (size_t i = 0; i < list.size(); ++i) {
            SimBoardDescription d;
            if (!reader.Board("boards[" + std::to_string(i) + "]", list[i], &d)) return false;
            boards->push_back(d);
        }
        return true;
    }
    // A root that is no object, such as a bare list, also ends up here and is refused by Board as
    // "the file".
    SimBoardDescription d;
    if (!reader.Board("", root, &d)) return false;
    boards->push_back(d);
    return true;
}

bool LoadBoardFile(const std::string &path, std::vector<SimBoardDescription> *boards,
                   std::string *error) {
    // Binary, so the text arrives byte for byte; KeyLines steps over the '\r' of Windows line ends
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the board file " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file gives an empty text, which the parser then refuses.
    text << in.rdbuf();
    return ParseBoardFile(path, text.str(), boards, error);
}

}  // namespace acqhost
