// A recording made by captfg_record (simulator/recording/recording_format.h
// names its lines and keys), read for its replay: every call line
// checked and kept, every frame's declared size checked against the
// capture buffer of the set-up before it. The frames' data stay packed as
// they were written (base64 of zlib) until the replay delivers them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace simboard {
namespace replay {

// Lines nest no deeper than this (a call's "args", "out" and "frame" are
// one level down); a deeper line is refused before it is parsed.
constexpr int kMaxNesting = 4;

struct Frame {
    bool present = false;
    uint32_t bytes = 0;
    bool stamped = false;
    uint32_t stamp = 0;
    bool hashed = false;
    uint64_t hash = 0;
    bool indexed = false;
    uint64_t index = 0;
    std::string packed;  // base64 of the zlib data; empty: only the hash was kept
};

using Args = std::vector<std::pair<std::string, uint32_t>>;
// An out-value: a word, or the bytes of a storage out-value (identity, signal).
struct OutValue {
    std::string key;
    uint32_t word = 0;
    std::vector<uint8_t> bytes;
};

struct Entry {
    size_t line = 0;
    std::string function;
    Args args;
    uint32_t status = 0;
    std::vector<OutValue> out;
    Frame frame;
};

struct Recording {
    uint32_t version = 0;
    std::vector<Entry> entries;
};

// Reads the recording at path; false with the line (0: none) and the reason.
bool Load(const char *path, Recording *recording, size_t *badLine, std::string *why);

// "FgInquire(board=256, code=65540)"
std::string Describe(const std::string &function, const Args &args);

// Unpacks a kept frame into out (its declared bytes); false with the reason.
bool UnpackFrame(const Frame &frame, uint8_t *out, std::string *why);

}  // namespace replay
}  // namespace simboard
