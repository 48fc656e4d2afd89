// Reading a recording for its replay: each line checked before it
// is kept, nothing allocated by a size the recording declares.

#include "simulator/board/replay_recording.h"

#include <string.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/frame_grabber_library.h"
#include "simulator/recording/frame_hash.h"
#include "simulator/recording/recording_format.h"

#if defined(SIMBOARD_REPLAY_ZLIB)
#include <zlib.h>
#endif

namespace simboard {
namespace replay {
namespace {

using json = nlohmann::ordered_json;
namespace key = captfg_recording::key;
namespace line_kind = captfg_recording::line_kind;
namespace out = captfg_recording::out;

// A key as a message shows it: "bytes".
std::string Quoted(const char *name) { return std::string("\"") + name + "\""; }

bool KnownFunction(const std::string &name) {
    for (const char *f : kFgFunctionNames) {
        if (name == f) return true;
    }
    return false;
}

bool Word(const json &value, uint32_t *out) {
    if (!value.is_number_unsigned()) return false;
    const uint64_t v = value.get<uint64_t>();
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// What a value is, for a message: never the value itself, which may be
// anything the file holds.
std::string Kind(const json &value) {
    uint32_t word = 0;
    if (Word(value, &word)) return std::to_string(word);
    if (value.is_number()) return "a number out of range";
    if (value.is_string()) return "a string";
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_boolean()) return "a boolean";
    return "null";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of `hex`, at most `limit` of them; false for anything else.
bool FromHex(const std::string &hex, size_t limit, std::vector<uint8_t> *bytes) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > limit) return false;
    bytes->clear();
    bytes->reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

#if defined(SIMBOARD_REPLAY_ZLIB)
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 as the recorder writes it: whole groups of four, '=' only at the end.
bool IsBase64(const std::string &text) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        padding += 1;
    }
    for (size_t i = 0; i + padding < text.size(); ++i) {
        if (Base64Digit(text[i]) < 0) return false;
    }
    return true;
}

#endif

// How deep the brackets of one line nest, outside its strings; stops
// counting past `limit`.
int Nesting(const std::string &text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            depth += 1;
            if (depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if ((c == '}' || c == ']') && depth > 0) {
            depth -= 1;
        }
    }
    return deepest;
}

// The capture buffer a board's last successful set-up named.
struct SetUp {
    size_t line = 0;
    uint32_t bytes = 0;
};

bool ArgOf(const Entry &entry, const char *name, uint32_t *value) {
    for (const auto &a : entry.args) {
        if (a.first == name) {
            *value = a.second;
            return true;
        }
    }
    return false;
}

// Parses the frame object of a call line; "" or what is wrong with it.
std::string ParseFrame(const json &frame, Frame *f) {
    if (!frame.is_object()) return Quoted(key::kFrame) + " is not an object";
    f->present = true;
    const auto bytes = frame.find(key::kBytes);
    if (bytes == frame.end() || !Word(*bytes, &f->bytes)) {
        return "a frame needs " + Quoted(key::kBytes);
    }
    const auto index = frame.find(key::kIndex);
    if (index != frame.end()) {
        if (!index->is_number_unsigned())
            return "the frame's " + Quoted(key::kIndex) + " is not a count";
        f->index = index->get<uint64_t>();
        f->indexed = true;
    }
    const auto stamp = frame.find(key::kStamp);
    if (stamp != frame.end()) {
        if (!Word(*stamp, &f->stamp)) {
            return "the frame's " + Quoted(key::kStamp) + " is not a 32-bit word";
        }
        f->stamped = true;
    }
    const auto hash = frame.find(key::kHash);
    if (hash != frame.end()) {
        constexpr size_t kDigits = captfg_recording::kHashDigits;
        std::vector<uint8_t> digits;
        if (!hash->is_string() || hash->get_ref<const std::string &>().size() != kDigits ||
            !FromHex(hash->get_ref<const std::string &>(), kDigits / 2, &digits)) {
            return "the frame's " + Quoted(key::kHash) + " is not " + std::to_string(kDigits) +
                   " hex digits";
        }
        for (uint8_t d : digits) f->hash = f->hash << 8 | d;
        f->hashed = true;
    }
    const auto data = frame.find(key::kZlib);
    if (data != frame.end()) {
#if defined(SIMBOARD_REPLAY_ZLIB)
        if (!data->is_string() || data->get_ref<const std::string &>().empty() ||
            !IsBase64(data->get_ref<const std::string &>())) {
            return "the frame's " + Quoted(key::kZlib) + " is not base64";
        }
        f->packed = data->get_ref<const std::string &>();
#else
        return "the frame was kept zlib-compressed, which this build cannot unpack";
#endif
    }
    if (!f->hashed && f->packed.empty()) {
        return "a frame needs its " + Quoted(key::kHash) + " or its " + Quoted(key::kZlib) +
               " data";
    }
    return std::string();
}

// Parses one call line into entry; "" or what is wrong with it.
std::string ParseCall(const json &line, Entry *entry) {
    const auto fn = line.find(key::kFunction);
    if (fn == line.end() || !fn->is_string() ||
        !KnownFunction(fn->get_ref<const std::string &>())) {
        return "a call line needs " + Quoted(key::kFunction) + ", the name of a board function";
    }
    entry->function = fn->get<std::string>();
    const auto args = line.find(key::kArgs);
    if (args == line.end() || !args->is_object()) {
        return "a call line needs an " + Quoted(key::kArgs) + " object";
    }
    for (auto it = args->begin(); it != args->end(); ++it) {
        uint32_t value = 0;
        if (!Word(it.value(), &value)) return "argument \"" + it.key() + "\" is not a 32-bit word";
        entry->args.emplace_back(it.key(), value);
    }
    const auto status = line.find(key::kStatus);
    if (status == line.end() || !Word(*status, &entry->status)) {
        return "a call line needs " + Quoted(key::kStatus) + ", a 32-bit word";
    }
    const auto outValues = line.find(key::kOut);
    if (outValues != line.end()) {
        if (!outValues->is_object()) return Quoted(key::kOut) + " is not an object";
        for (auto it = outValues->begin(); it != outValues->end(); ++it) {
            OutValue value;
            value.key = it.key();
            const bool storage = it.key() == out::kIdentity || it.key() == out::kSignal;
            const size_t limit =
                it.key() == out::kIdentity ? kFgBoardIdentityBytes : kFgSignalBytes;
            if (storage
                    ? !it.value().is_string() ||
                          !FromHex(it.value().get_ref<const std::string &>(), limit, &value.bytes)
                    : !Word(it.value(), &value.word)) {
                return "out-value \"" + it.key() + "\" is malformed";
            }
            entry->out.push_back(std::move(value));
        }
    }
    const auto frame = line.find(key::kFrame);
    if (frame != line.end()) return ParseFrame(*frame, &entry->frame);
    return std::string();
}

// Checks a call's frame against the board's set-up before it and follows
// the set-ups; "" or what is wrong.
std::string FollowSetUps(const Entry &entry, std::map<uint32_t, SetUp> *setUps) {
    uint32_t board = 0;
    const bool onBoard = ArgOf(entry, captfg_recording::arg::kBoard, &board);
    if (entry.frame.present) {
        if (!onBoard) return "a frame on " + entry.function + ", which names no board";
        const auto found = setUps->find(board);
        if (found == setUps->end()) {
            return "a frame on board " + std::to_string(board) +
                   ", which has no acquisition set up before it";
        }
        if (entry.frame.bytes != found->second.bytes) {
            return "the frame declares " + std::to_string(entry.frame.bytes) +
                   " bytes, the capture buffer set up at line " +
                   std::to_string(found->second.line) + " holds " +
                   std::to_string(found->second.bytes);
        }
    }
    if (!onBoard) return std::string();
    if (entry.function == "FgSetupAcquisition") {
        uint32_t bytes = 0;
        if (entry.status == kFgStatusOk && ArgOf(entry, captfg_recording::arg::kBytes, &bytes)) {
            (*setUps)[board] = SetUp{entry.line, bytes};
        }
    } else if (entry.function == "FgCleanUpAcquisition" || entry.function == "FgCloseBoard") {
        setUps->erase(board);
    }
    return std::string();
}

bool LoadLines(std::istream &in, Recording *recording, size_t *badLine, std::string *why) {
    std::vector<Entry> &entries = recording->entries;
    std::map<uint32_t, SetUp> setUps;
    std::string text;
    size_t number = 0;
    bool ended = false;
    while (std::getline(in, text)) {
        number += 1;
        *badLine = number;
        if (ended) {
            *why = "a line after the end line";
            return false;
        }
        if (Nesting(text, kMaxNesting) > kMaxNesting) {
            *why = "the line nests deeper than " + std::to_string(kMaxNesting) + " levels";
            return false;
        }
        const json line = json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            *why = in.eof() ? "not a complete JSON line (the recording is cut short)"
                            : "not a JSON object";
            return false;
        }
        const auto kind = line.find(key::kKind);
        const std::string k =
            kind != line.end() && kind->is_string() ? kind->get<std::string>() : "";
        if (number == 1) {
            using captfg_recording::kFormatName;
            using captfg_recording::kOldestReadVersion;
            using captfg_recording::kVersion;
            uint32_t version = 0;
            const auto format = line.find(key::kFormat);
            const auto v = line.find(key::kVersion);
            if (k != line_kind::kHeader || format == line.end() || *format != kFormatName ||
                v == line.end() || !Word(*v, &version)) {
                *why = std::string("the first line is not the header of a ") + kFormatName;
                return false;
            }
            if (version < kOldestReadVersion || version > kVersion) {
                *why = "recording version " + std::to_string(version) + ", this replay reads " +
                       std::to_string(kOldestReadVersion) + " to " + std::to_string(kVersion);
                return false;
            }
            recording->version = version;
            continue;
        }
        if (k == line_kind::kEnd) {
            uint32_t calls = 0;
            const auto c = line.find(key::kCalls);
            if (c == line.end() || !Word(*c, &calls) || calls != entries.size()) {
                *why = "the end line counts " + (c == line.end() ? std::string("no") : Kind(*c)) +
                       " calls, the recording holds " + std::to_string(entries.size());
                return false;
            }
            ended = true;
            continue;
        }
        if (k != line_kind::kCall) {
            *why = kind == line.end() || !kind->is_string()
                       ? std::string("a line of no kind")
                       : "a line of unknown kind \"" + k.substr(0, 40) + "\"";
            return false;
        }
        Entry entry;
        entry.line = number;
        *why = ParseCall(line, &entry);
        if (why->empty()) *why = FollowSetUps(entry, &setUps);
        if (!why->empty()) return false;
        entries.push_back(std::move(entry));
    }
    if (number == 0) {
        *badLine = 1;
        *why = "the recording is empty";
        return false;
    }
    if (!ended) {
        *badLine = number + 1;
        *why = "the recording ends before its end line (it is cut short)";
        return false;
    }
    return true;
}

}  // namespace

bool Load(const char *path, Recording *recording, size_t *badLine, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *badLine = 0;
        *why = std::string("cannot read the recording ") + path;
        return false;
    }
    return LoadLines(in, recording, badLine, why);
}

std::string Describe(const std::string &function, const Args &args) {
    std::string text = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += args[i].first + "=" + std::to_string(args[i].second);
    }
    return text + ")";
}

bool UnpackFrame(const Frame &frame, uint8_t *out, std::string *why) {
#if defined(SIMBOARD_REPLAY_ZLIB)
    // The packed bytes are at most three quarters of their text, which the
    // recording holds already.
    std::vector<uint8_t> packed;
    packed.reserve(frame.packed.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (char c : frame.packed) {
        const int v = Base64Digit(c);
        if (v < 0) break;  // the padding
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            packed.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    uLongf size = frame.bytes;
    if (uncompress(out, &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        size != frame.bytes) {
        *why = "its zlib data does not unpack to its " + std::to_string(frame.bytes) + " bytes";
        return false;
    }
    if (frame.hashed && captfg_recording::FrameHash(out, frame.bytes) != frame.hash) {
        *why = "its data does not match its hash";
        return false;
    }
    return true;
#else
    (void)frame;
    (void)out;
    *why = "this build cannot unpack zlib data";
    return false;
#endif
}

}  // namespace replay
}  // namespace simboard
