/// \file
/// \brief Replay of a recorded session: each Fg* call answered from the
/// recording, in order, until a call differs from it.

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/frame_grabber_library.h"
#include "simulator/board/board_model.h"
#include "tools/record/frame_hash.h"

#if defined(SIMBOARD_REPLAY_ZLIB)
#include <zlib.h>
#endif

using namespace simboard;
using json = nlohmann::ordered_json;

namespace {

// Turns a recording into a script that the host must follow call by call. Loading checks the whole
// file and fills the entry list; each Replay function then takes the lock, lets Expect compare its
// name and arguments with the next entry, and hands back the recorded status and out-values.
// Frames go into the buffer the host named at set-up, copied from the recording or drawn again
// from their stamp. The first mismatch is final: later calls are not matched until another load or
// a stop, and the verdict tells where it happened.
constexpr const char *kFormat = "captfg-recording";
// The header must carry exactly this version; older and newer recordings are both refused.
constexpr uint32_t kVersion = 2;

// What is known of one delivered frame. The flags tell a value that was absent from one recorded
// as 0. At least the byte count is there when present is set.
struct Frame {
    bool present = false;
    uint32_t bytes = 0;
    bool stamped = false;
    uint32_t stamp = 0;
    bool hashed = false;
    uint64_t hash = 0;
    std::vector<uint8_t> data;  // empty: only the hash was kept
};

// One recorded call, checked in full by ParseCall before it is kept.
struct Entry {
    // The 1-based line in the recording, used in reports.
    size_t line = 0;
    std::string function;
    // Kept in the file's order, because Expect compares the two lists element by element; the same
    // arguments in another order would diverge.
    std::vector<std::pair<std::string, uint32_t>> args;
    uint32_t status = 0;
    // Left as JSON. ParseCall has already checked each value's form, so OutWord and OutBytes
    // convert without testing again.
    json out;
    Frame frame;
};

// The buffer a host named at set-up, owned by the host. A null pointer means nothing is set up,
// and frames are then not delivered.
struct Capture {
    uint8_t *buffer = nullptr;
    uint32_t bytes = 0;
};

// The one replay session. Everything below lock is read and written only while it is held.
struct Replay {
    std::mutex lock;
    bool loaded = false;
    std::vector<Entry> entries;
    // Index of the entry expected next, which is also the number of calls matched so far.
    size_t next = 0;
    bool diverged = false;
    // Written when the replay diverges and empty until then; simboard_replay_verdict takes an
    // empty report on a finished session for success.
    std::string report;
    std::vector<std::pair<FgBoard, Capture>> captures;
    std::vector<std::pair<FgBoard, uint32_t>> pending;  // last failure per board, for the display
    uint32_t framesDiffering = 0;  // frames drawn here whose hash is not the recorded one
    // Counted from 1, so 0 means that no frame has differed.
    uint32_t firstDifferingCall = 0;
};

// Never deleted, so that a board closed during unload still finds the mutex and the entries.
Replay &TheReplay() {
    static Replay *replay = new Replay;
    return *replay;
}

bool KnownFunction(const std::string &name) {
    for (const char *f : kFgFunctionNames) {
        if (name == f) return true;
    }
    return false;
}

// Accepts a JSON number from 0 to 4294967295 and nothing else: 4294967296, negative numbers,
// fractions and strings are refused. *out is left alone on refusal.
bool Word(const json &value, uint32_t *out) {
    if (!value.is_number_unsigned()) return false;
    const uint64_t v = value.get<uint64_t>();
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, so "1aF0" becomes 0x1A, 0xF0. An odd length or a foreign character
// fails, and *bytes may then hold the part already read. An empty string gives no bytes and
// succeeds.
bool FromHex(const std::string &hex, std::vector<uint8_t> *bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

#if defined(SIMBOARD_REPLAY_ZLIB)
// Collects 6 bits per character and gives out a byte whenever 8 are there. "QUI=" has the values
// 16, 20 and 8: after two characters 12 bits are held and 65 comes out, after the third 66, and
// the last 2 bits are dropped. The first "=" ends the text, and padding is not required.
bool FromBase64(const std::string &text, std::vector<uint8_t> *bytes) {
    bytes->clear();
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return false;
        // Old bits are shifted out at the top unharmed: at most 12 of the low bits are still
        // needed at any time, and the cast to a byte cuts off those already given out.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes->push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return true;
}
#endif

// Parses one call line into entry; "" or what is wrong with it.
std::string ParseCall(const json &line, Entry *entry) {
    const auto fn = line.find("fn");
    if (fn == line.end() || !fn->is_string() || !KnownFunction(fn->get<std::string>())) {
        return "a call line needs \"fn\", the name of a board function";
    }
    entry->function = fn->get<std::string>();
    const auto args = line.find("args");
    if (args == line.end() || !args->is_object()) return "a call line needs an \"args\" object";
    for (auto it = args->begin(); it != args->end(); ++it) {
        uint32_t value = 0;
        if (!Word(it.value(), &value)) return "argument \"" + it.key() + "\" is not a 32-bit word";
        entry->args.emplace_back(it.key(), value);
    }
    const auto status = line.find("status");
    if (status == line.end() || !Word(*status, &entry->status)) {
        return "a call line needs \"status\", a 32-bit word";
    }
    const auto out = line.find("out");
    if (out != line.end()) {
        if (!out->is_object()) return "\"out\" is not an object";
        for (auto it = out->begin(); it != out->end(); ++it) {
            uint32_t word = 0;
            std::vector<uint8_t> bytes;
            // Identity and signal are opaque storage recorded as hex strings; the other out-values
            // are plain words.
            const bool storage = it.key() == "identity" || it.key() == "signal";
            // This limit protects the host's storage: OutBytes later copies as many bytes as the
            // recording holds, without knowing the size of its target.
            const size_t limit = it.key() == "identity" ? kFgBoardIdentityBytes : kFgSignalBytes;
            if (storage
                    ? !it.value().is_string() || !FromHex(it.value().get<std::string>(), &bytes) ||
                          bytes.size() > limit
                    : !Word(it.value(), &word)) {
                return "out-value \"" + it.key() + "\" is malformed";
            }
        }
        entry->out = *out;
    }
    const auto frame = line.find("frame");
    if (frame != line.end()) {
        if (!frame->is_object()) return "\"frame\" is not an object";
        Frame &f = entry->frame;
        f.present = true;
        const auto bytes = frame->find("bytes");
        if (bytes == frame->end() || !Word(*bytes, &f.bytes)) return "a frame needs \"bytes\"";
        const auto stamp = frame->find("stamp");
        if (stamp != frame->end()) {
            if (!Word(*stamp, &f.stamp)) return "the frame's \"stamp\" is not a 32-bit word";
            f.stamped = true;
        }
        const auto hash = frame->find("hash");
        if (hash != frame->end()) {
            std::vector<uint8_t> digits;
            // The length is checked apart from the digits, since FromHex takes any even length,
            // and 16 digits are exactly the 8 bytes of the hash.
            if (!hash->is_string() || hash->get<std::string>().size() != 16 ||
                !FromHex(hash->get<std::string>(), &digits)) {
                return "the frame's \"hash\" is not 16 hex digits";
            }
            // The first pair of digits is the most significant byte, so "00000000000001ff" gives
            // 0x1FF.
            for (uint8_t d : digits) f.hash = f.hash << 8 | d;
            f.hashed = true;
        }
        const auto data = frame->find("zlib");
        if (data != frame->end()) {
#if defined(SIMBOARD_REPLAY_ZLIB)
            std::vector<uint8_t> packed;
            if (!data->is_string() || !FromBase64(data->get<std::string>(), &packed)) {
                return "the frame's \"zlib\" is not base64";
            }
            f.data.resize(f.bytes);
            // Goes in as the room available and comes back as the length unpacked. Data that is
            // too long makes uncompress fail, and data that is too short is caught by the
            // comparison.
            uLongf size = f.bytes;
            if (uncompress(f.data.data(), &size, packed.data(), packed.size()) != Z_OK ||
                size != f.bytes) {
                return "the frame's \"zlib\" does not unpack to its " + std::to_string(f.bytes) +
                       " bytes";
            }
            // Checked once while loading, so DeliverRecordedFrame can copy kept data without
            // hashing it again.
            if (f.hashed && captfg_record::FrameHash(f.data.data(), f.data.size()) != f.hash) {
                return "the frame's data does not match its hash";
            }
#else
            // Refused while loading, so that the session does not start with frames it could not
            // restore.
            return "the frame was kept zlib-compressed, which this build cannot unpack";
#endif
        }
    }
    return std::string();
}

// "FgInquire(board=256, code=65540)"
std::string Describe(const std::string &function,
                     const std::vector<std::pair<std::string, uint32_t>> &args) {
    std::string text = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += args[i].first + "=" + std::to_string(args[i].second);
    }
    return text + ")";
}

using Args = std::vector<std::pair<std::string, uint32_t>>;

// The recorded entry for this call, or null once the replay has diverged
// (this call diverging makes it so, and writes the report).
const Entry *Expect(Replay &r, const char *function, const Args &args) {
    // Divergence sticks. next stays at the entry that did not match, and the report describes the
    // first mismatch rather than a consequence of it.
    if (r.diverged) return nullptr;
    const size_t number = r.next + 1;
    if (r.next >= r.entries.size()) {
        r.diverged = true;
        r.report =
            "call " + std::to_string(number) + ": the recording has no more calls (it holds " +
            std::to_string(r.entries.size()) + "); the call made: " + Describe(function, args);
        return nullptr;
    }
    const Entry &e = r.entries[r.next];
    // Names, order and values of the arguments must all agree. Pointers are not among them,
    // because addresses change from run to run.
    if (e.function != function || e.args != args) {
        r.diverged = true;
        r.report = "call " + std::to_string(number) + " (recording line " + std::to_string(e.line) +
                   ") diverges: recorded " + Describe(e.function, e.args) + ", made " +
                   Describe(function, args);
        return nullptr;
    }
    // Advanced before the caller delivers anything, so that during delivery next is the 1-based
    // number of the current call.
    r.next += 1;
    // Remembers the status for ReplayShowError, one slot per board handle, with a later one
    // replacing it. Calls that carry no board argument, such as finding and opening, leave nothing
    // here.
    if (e.status != kFgStatusOk) {
        for (const Args::value_type &a : args) {
            if (a.first != "board") continue;
            bool found = false;
            for (auto &p : r.pending) {
                if (p.first == a.second) p.second = e.status, found = true;
            }
            if (!found) r.pending.emplace_back(a.second, e.status);
        }
    }
    // Points into the entry list, so it is valid only while the caller holds the lock; a load or a
    // stop replaces the list.
    return &e;
}

// An out-value the recording lacks leaves the host's variable untouched, as does a null target.
void OutWord(const Entry &e, const char *key, uint32_t *target) {
    const auto it = e.out.find(key);
    if (target != nullptr && it != e.out.end()) *target = it->get<uint32_t>();
}

// Writes just the recorded bytes, at most the limit ParseCall applied. Storage beyond them keeps
// what it held.
void OutBytes(const Entry &e, const char *key, void *target) {
    const auto it = e.out.find(key);
    if (target == nullptr || it == e.out.end()) return;
    std::vector<uint8_t> bytes;
    FromHex(it->get<std::string>(), &bytes);
    memcpy(target, bytes.data(), bytes.size());
}

// The recorded frame into the buffer this replay's set-up named.
void DeliverRecordedFrame(Replay &r, FgBoard board, const Entry &e) {
    // Calls recorded without a frame, and failed ones, leave the buffer alone.
    if (!e.frame.present || e.status != kFgStatusOk) return;
    for (auto &c : r.captures) {
        if (c.first != board || c.second.buffer == nullptr) continue;
        // The smaller of the two sizes, so that neither side is overrun: a buffer of 1000 bytes
        // gets the first 1000 of a 1200-byte frame. The hash covers the whole frame, which is why
        // it is compared only when all of it fits.
        const size_t bytes = std::min<size_t>(c.second.bytes, e.frame.bytes);
        // Recorded pixels are preferred; drawing is for recordings that kept only the hash.
        if (!e.frame.data.empty()) {
            memcpy(c.second.buffer, e.frame.data.data(), bytes);
            return;
        }
        // A wait that completed no new frame (the first of two signals per
        // frame) finds the buffer as recorded already.
        if (e.frame.hashed && bytes == e.frame.bytes &&
            captfg_record::FrameHash(c.second.buffer, bytes) == e.frame.hash) {
            return;
        }
        // Draws the frame from its stamp, using the description of the searched board if there is
        // one and the default description otherwise. The pattern must match the one recorded for
        // the hashes to agree.
        SimBoardDescription d;
        simboard_default_description(&d);
        const int index = simboard_searched_board();
        if (index >= 0) simboard_description(index, &d);
        simboard_render_frame(&d, e.frame.stamp, c.second.buffer, bytes);
        // A different picture is counted but does not make the replay diverge; the calls go on and
        // the caller asks for the count afterwards.
        if (e.frame.hashed && bytes == e.frame.bytes &&
            captfg_record::FrameHash(c.second.buffer, bytes) != e.frame.hash) {
            if (r.framesDiffering == 0) r.firstDifferingCall = static_cast<uint32_t>(r.next);
            r.framesDiffering += 1;
        }
        // Keeps the simulated board's own counters in step for a drawn frame, so the control API's
        // stamp and frame count can be read during a replay too.
        if (index >= 0) {
            Board &b = TheModel().boards[static_cast<size_t>(index)];
            b.lastStamp = e.frame.stamp;
            b.framesCompleted += 1;
        }
        return;
    }
}

uint32_t Status(const Entry *e) { return e != nullptr ? e->status : kSimStatusReplayDiverged; }

// Opens each Replay function. It declares r, hold and e in the function's own scope, so the lock
// is held until the function returns and the macro can be used once per function. The argument
// names and their order are part of the comparison and must be those of the recording.
#define REPLAY_BEGIN(name, ...)               \
    Replay &r = TheReplay();                  \
    std::lock_guard<std::mutex> hold(r.lock); \
    const Entry *e = Expect(r, name, Args{__VA_ARGS__})

FgStatus CAPTFG_CALL ReplayFindBoard(uint32_t family, uint32_t number, void *identity) {
    REPLAY_BEGIN("FgFindBoard", {"family", family}, {"number", number});
    if (e != nullptr) OutBytes(*e, "identity", identity);
    return Status(e);
}

// The identity is deliberately left unnamed and not compared; the mode alone has to match. The
// handle given out is the recorded one, which later calls must then use.
FgStatus CAPTFG_CALL ReplayOpenBoard(const void *, FgBoard *board, uint32_t mode) {
    REPLAY_BEGIN("FgOpenBoard", {"mode", mode});
    if (e != nullptr) OutWord(*e, "board", board);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayCloseBoard(FgBoard board) {
    REPLAY_BEGIN("FgCloseBoard", {"board", board});
    // Forgets the buffer even when the call diverged, because the host may release it after
    // closing whatever status it gets.
    for (auto &c : r.captures) {
        if (c.first == board) c.second = Capture{};
    }
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayInquire(FgBoard board, uint32_t code, uint32_t *value) {
    REPLAY_BEGIN("FgInquire", {"board", board}, {"code", code});
    if (e != nullptr) OutWord(*e, "value", value);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplaySetLutMask(FgBoard board, uint32_t depth, uint32_t *mask) {
    REPLAY_BEGIN("FgSetLutMask", {"board", board}, {"depth", depth});
    if (e != nullptr) OutWord(*e, "mask", mask);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplaySetupAcquisition(FgBoard board, void *buffer, uint32_t bytes,
                                            uint32_t a4, uint32_t a5, uint32_t mode, uint32_t mask,
                                            uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11) {
    // The size is compared but the buffer's address is not, since it differs in each run.
    REPLAY_BEGIN("FgSetupAcquisition", {"board", board}, {"bytes", bytes}, {"a4", a4}, {"a5", a5},
                 {"mode", mode}, {"mask", mask}, {"a8", a8}, {"a9", a9}, {"a10", a10},
                 {"a11", a11});
    // A set-up recorded as failed must not capture the buffer. A board that sets up again reuses
    // its slot, so there is at most one capture per handle.
    if (e != nullptr && e->status == kFgStatusOk) {
        bool found = false;
        for (auto &c : r.captures) {
            if (c.first == board)
                c.second = Capture{static_cast<uint8_t *>(buffer), bytes}, found = true;
        }
        if (!found) r.captures.emplace_back(board, Capture{static_cast<uint8_t *>(buffer), bytes});
    }
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayCleanUpAcquisition(FgBoard board, uint32_t a2) {
    REPLAY_BEGIN("FgCleanUpAcquisition", {"board", board}, {"a2", a2});
    // As on close, the buffer is dropped whether or not the call matched, so that no later frame
    // is written into it.
    for (auto &c : r.captures) {
        if (c.first == board) c.second = Capture{};
    }
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                              uint32_t a4, uint32_t a5) {
    REPLAY_BEGIN("FgAcquisitionCommand", {"board", board}, {"command", command}, {"option", option},
                 {"a4", a4}, {"a5", a5});
    return Status(e);
}

// The recorded wait is answered at once; no time is spent waiting.
FgStatus CAPTFG_CALL ReplayWaitAcquisitionDone(FgBoard board, uint32_t a2) {
    REPLAY_BEGIN("FgWaitAcquisitionDone", {"board", board}, {"a2", a2});
    if (e != nullptr) DeliverRecordedFrame(r, board, *e);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                          uint32_t *p3) {
    REPLAY_BEGIN("FgGetTriggerMode", {"board", board});
    if (e != nullptr) {
        OutWord(*e, "mode", mode);
        OutWord(*e, "p1", p1);
        OutWord(*e, "p2", p2);
        OutWord(*e, "p3", p3);
    }
    return Status(e);
}

FgStatus CAPTFG_CALL ReplaySetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                          uint32_t p2) {
    REPLAY_BEGIN("FgSetTriggerMode", {"board", board}, {"a2", a2}, {"mode", mode}, {"p1", p1},
                 {"p2", p2});
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how) {
    REPLAY_BEGIN("FgConnectExternalTrigger", {"board", board}, {"a2", a2}, {"how", how});
    return Status(e);
}

FgStatus CAPTFG_CALL ReplaySoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3) {
    REPLAY_BEGIN("FgSoftwareTrigger", {"board", board}, {"a2", a2}, {"a3", a3});
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayCreateSignal(FgBoard board, uint32_t kind, void *signal) {
    REPLAY_BEGIN("FgCreateSignal", {"board", board}, {"kind", kind});
    // Gives the host the signal record as it was recorded, not one of the simulated board's, so
    // the model's count of live signals does not change.
    if (e != nullptr) OutBytes(*e, "signal", signal);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs,
                                      uint32_t *out) {
    REPLAY_BEGIN("FgWaitSignal", {"board", board}, {"timeoutMs", timeoutMs});
    if (e != nullptr) {
        OutWord(*e, "out", out);
        // The signal passed in is not compared, but its recorded contents after the wait, if kept,
        // are written back to it.
        OutBytes(*e, "signal", signal);
        DeliverRecordedFrame(r, board, *e);
    }
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayFreeSignal(FgBoard board, void *signal) {
    REPLAY_BEGIN("FgFreeSignal", {"board", board});
    if (e != nullptr) OutBytes(*e, "signal", signal);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplaySetNextBank(FgBoard board, uint32_t bank, uint32_t a3) {
    REPLAY_BEGIN("FgSetNextBank", {"board", board}, {"bank", bank}, {"a3", a3});
    return Status(e);
}

// The display is the simulated board's: counted and echoed as its own.
FgStatus CAPTFG_CALL ReplayShowError(FgBoard board) {
    REPLAY_BEGIN("FgShowError", {"board", board});
    if (e != nullptr) {
        // Stays kFgStatusOk when no failure was recorded for this handle so far.
        uint32_t pending = kFgStatusOk;
        for (const auto &p : r.pending) {
            if (p.first == board) pending = p.second;
        }
        Model &model = TheModel();
        model.errorsShown += 1;
        if (model.errorEcho) {
            fprintf(stderr, "board error display: status 0x%08x on board %u\n", pending, board);
        }
    }
    return Status(e);
}

int32_t CAPTFG_CALL ReplayIsV96(FgBoard board) {
    REPLAY_BEGIN("FgIsV96", {"board", board});
    // The recorded status field holds this function's yes or no. After a divergence it answers 0,
    // because an error status returned here would be read as a yes.
    return e != nullptr ? static_cast<int32_t>(e->status) : 0;
}

FgStatus CAPTFG_CALL ReplayRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch) {
    REPLAY_BEGIN("FgRequestTableMode", {"board", board}, {"a2", a2});
    if (e != nullptr) OutWord(*e, "scratch", scratch);
    return Status(e);
}

FgStatus CAPTFG_CALL ReplayBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family,
                                           uint32_t *number, uint32_t *scratch1,
                                           uint32_t *scratch2) {
    REPLAY_BEGIN("FgBoardOpenDialog", {"a1", a1}, {"a2", a2});
    if (e != nullptr) {
        OutWord(*e, "family", family);
        OutWord(*e, "number", number);
        OutWord(*e, "scratch1", scratch1);
        OutWord(*e, "scratch2", scratch2);
    }
    return Status(e);
}

// Writes nothing without a buffer to write to. A message that is too long is cut, and the text is
// always terminated.
void Fail(char *error, size_t errorBytes, size_t line, const std::string &why) {
    if (error != nullptr && errorBytes > 0) {
        snprintf(error, errorBytes, "line %zu: %s", line, why.c_str());
    }
}

// Reads the whole recording; false with the line and reason.
bool Load(const char *path, std::vector<Entry> *entries, size_t *badLine, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *badLine = 0;
        *why = std::string("cannot read the recording ") + path;
        return false;
    }
    std::string text;
    size_t number = 0;
    bool ended = false;
    while (std::getline(in, text)) {
        number += 1;
        *badLine = number;
        // Tested before parsing, so even an empty line after the end line is refused.
        if (ended) {
            *why = "a line after the end line";
            return false;
        }
        // The false turns off exceptions for malformed text; a discarded value comes back instead
        // and is tested next.
        const json line = json::parse(text, nullptr, false);
        // When the line read was the last one and had no newline, the stream is at its end, and
        // the message then says the file is cut short rather than malformed.
        if (line.is_discarded() || !line.is_object()) {
            *why = in.eof() ? "not a complete JSON line (the recording is cut short)"
                            : "not a JSON object";
            return false;
        }
        const auto kind = line.find("kind");
        const std::string k =
            kind != line.end() && kind->is_string() ? kind->get<std::string>() : "";
        if (number == 1) {
            uint32_t version = 0;
            const auto format = line.find("format");
            const auto v = line.find("version");
            if (k != "header" || format == line.end() || *format != kFormat || v == line.end() ||
                !Word(*v, &version)) {
                *why = std::string("the first line is not the header of a ") + kFormat;
                return false;
            }
            if (version != kVersion) {
                *why = "recording version " + std::to_string(version) + ", this replay reads " +
                       std::to_string(kVersion);
                return false;
            }
            continue;
        }
        if (k == "end") {
            uint32_t calls = 0;
            const auto c = line.find("calls");
            // The count guards against call lines lost from the middle, which would otherwise
            // still parse line by line.
            if (c == line.end() || !Word(*c, &calls) || calls != entries->size()) {
                *why = "the end line counts " + (c == line.end() ? std::string("no") : c->dump()) +
                       " calls, the recording holds " + std::to_string(entries->size());
                return false;
            }
            ended = true;
            continue;
        }
        if (k != "call") {
            *why = "a line of unknown kind \"" + k + "\"";
            return false;
        }
        Entry entry;
        entry.line = number;
        *why = ParseCall(line, &entry);
        if (!why->empty()) return false;
        entries->push_back(std::move(entry));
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

extern "C" {

// Answers 1 on success, or 0 with the line and reason in error. The file is read into a local list
// first, so a failed load leaves the session in progress as it was.
SIMBOARD_API int simboard_replay_load(const char *path, char *error, size_t errorBytes) {
    std::vector<Entry> entries;
    size_t line = 0;
    std::string why;
    bool loaded = false;
    // Keeps exceptions from the JSON library, or from running out of memory while reading, from
    // crossing the C interface; they become an ordinary load failure.
    try {
        loaded = Load(path, &entries, &line, &why);
    } catch (const std::exception &e) {
        why = std::string("unreadable: ") + e.what();
    }
    if (!loaded) {
        Fail(error, errorBytes, line, why);
        return 0;
    }
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries = std::move(entries);
    // Everything from the previous session is cleared along with its entries; old captures would
    // point at buffers of a host that may be gone.
    r.next = 0;
    r.diverged = false;
    r.report.clear();
    r.captures.clear();
    r.pending.clear();
    r.framesDiffering = 0;
    r.firstDifferingCall = 0;
    r.loaded = true;
    return 1;
}

// Looks up the replaying counterpart of a board function by its exact name, null for an unknown
// one. The caller must cast the pointer back to that function's own type before calling it. name
// must not be null.
SIMBOARD_API void *simboard_replay_function(const char *name) {
    struct Named {
        const char *name;
        void *function;
    };
    static const Named table[] = {
        {"FgFindBoard", reinterpret_cast<void *>(&ReplayFindBoard)},
        {"FgOpenBoard", reinterpret_cast<void *>(&ReplayOpenBoard)},
        {"FgCloseBoard", reinterpret_cast<void *>(&ReplayCloseBoard)},
        {"FgInquire", reinterpret_cast<void *>(&ReplayInquire)},
        {"FgSetLutMask", reinterpret_cast<void *>(&ReplaySetLutMask)},
        {"FgSetupAcquisition", reinterpret_cast<void *>(&ReplaySetupAcquisition)},
        {"FgCleanUpAcquisition", reinterpret_cast<void *>(&ReplayCleanUpAcquisition)},
        {"FgAcquisitionCommand", reinterpret_cast<void *>(&ReplayAcquisitionCommand)},
        {"FgWaitAcquisitionDone", reinterpret_cast<void *>(&ReplayWaitAcquisitionDone)},
        {"FgGetTriggerMode", reinterpret_cast<void *>(&ReplayGetTriggerMode)},
        {"FgSetTriggerMode", reinterpret_cast<void *>(&ReplaySetTriggerMode)},
        {"FgConnectExternalTrigger", reinterpret_cast<void *>(&ReplayConnectExternalTrigger)},
        {"FgSoftwareTrigger", reinterpret_cast<void *>(&ReplaySoftwareTrigger)},
        {"FgCreateSignal", reinterpret_cast<void *>(&ReplayCreateSignal)},
        {"FgWaitSignal", reinterpret_cast<void *>(&ReplayWaitSignal)},
        {"FgFreeSignal", reinterpret_cast<void *>(&ReplayFreeSignal)},
        {"FgSetNextBank", reinterpret_cast<void *>(&ReplaySetNextBank)},
        {"FgShowError", reinterpret_cast<void *>(&ReplayShowError)},
        {"FgIsV96", reinterpret_cast<void *>(&ReplayIsV96)},
        {"FgRequestTableMode", reinterpret_cast<void *>(&ReplayRequestTableMode)},
        {"FgBoardOpenDialog", reinterpret_cast<void *>(&ReplayBoardOpenDialog)},
    };
    for (const Named &n : table) {
        if (strcmp(n.name, name) == 0) return n.function;
    }
    return nullptr;
}

// Answers 1 only when a recording is loaded, nothing diverged and every recorded call was made.
// Otherwise it answers 0, and text gets the reason, cut to fit.
SIMBOARD_API int simboard_replay_verdict(char *text, size_t bytes) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    std::string report = r.report;
    if (!r.loaded) {
        report = "no recording is loaded";
    } else if (!r.diverged && r.next < r.entries.size()) {
        const Entry &e = r.entries[r.next];
        report = "call " + std::to_string(r.next + 1) + " (recording line " +
                 std::to_string(e.line) + ") was never made: the session ended before " +
                 Describe(e.function, e.args) + " and " +
                 std::to_string(r.entries.size() - r.next - 1) + " more recorded calls";
    }
    if (text != nullptr && bytes > 0) snprintf(text, bytes, "%s", report.c_str());
    return report.empty() ? 1 : 0;
}

// Answers how many redrawn frames missed their recorded hash; firstCall, if given, gets the number
// of the first such call, or 0.
SIMBOARD_API uint32_t simboard_replay_frames_differing(uint32_t *firstCall) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    if (firstCall != nullptr) *firstCall = r.firstDifferingCall;
    return r.framesDiffering;
}

// Counts matched calls; the one that diverged and those after it are not included.
SIMBOARD_API uint32_t simboard_replay_calls(void) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    return static_cast<uint32_t>(r.next);
}

// Returns to the state before any load. A Replay function called after this finds no entries and
// diverges, while the verdict reports that no recording is loaded.
SIMBOARD_API void simboard_replay_stop(void) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    r.loaded = false;
    r.entries.clear();
    r.next = 0;
    r.diverged = false;
    r.report.clear();
    r.captures.clear();
    r.pending.clear();
    r.framesDiffering = 0;
    r.firstDifferingCall = 0;
}

}  // extern "C"
