// captfg_record: every Fg* call forwarded to the library recorded,
// and written as one JSON line with its arguments, status, out-values,
// thread and wall time; completed frames hashed (and kept when asked).
//
// The recorder makes no call of its own into the board: the board's
// answers in the end line are the ones the session's own inquiries got.
// Out-values are read from the caller's storage after the call, so what
// the caller sees is what the library wrote.
//
// Nothing a recording needs may change what the caller gets: every call
// is forwarded once and answers what the library answered, whatever the
// recorder runs out of (no exception leaves an Fg* function). What could
// not be recorded makes the recording incomplete, which its end line says.
// Each line goes to the file whole, in one write, as it is done, so a
// recording cut short by a kill ends at a whole line.

#include "tools/record/captfg_record.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "simulator/recording/frame_hash.h"
#include "simulator/recording/recording_format.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif
#if defined(CAPTFG_RECORD_ZLIB)
#include <zlib.h>
#endif

namespace {

namespace key = captfg_recording::key;
namespace line_kind = captfg_recording::line_kind;
namespace frames_kept = captfg_recording::frames_kept;
namespace arg = captfg_recording::arg;
namespace out = captfg_recording::out;

typedef FgStatus(CAPTFG_CALL *FindBoardFn)(uint32_t, uint32_t, void *);
typedef FgStatus(CAPTFG_CALL *OpenBoardFn)(const void *, FgBoard *, uint32_t);
typedef FgStatus(CAPTFG_CALL *Board1Fn)(FgBoard);
typedef FgStatus(CAPTFG_CALL *Board2Fn)(FgBoard, uint32_t);
typedef FgStatus(CAPTFG_CALL *Board3Fn)(FgBoard, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *BoardWordOutFn)(FgBoard, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *SetupFn)(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *CommandFn)(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *GetTriggerFn)(FgBoard, uint32_t *, uint32_t *, uint32_t *,
                                            uint32_t *);
typedef FgStatus(CAPTFG_CALL *SetTriggerFn)(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *SignalFn)(FgBoard, uint32_t, void *);
typedef FgStatus(CAPTFG_CALL *WaitSignalFn)(FgBoard, void *, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *FreeSignalFn)(FgBoard, void *);
typedef int32_t(CAPTFG_CALL *IsV96Fn)(FgBoard);
typedef FgStatus(CAPTFG_CALL *DialogFn)(uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *,
                                        uint32_t *);

// The functions forwarded to, as resolved at start. They stay for the
// process's life: a call that comes after the recording ended (a module
// closing its board at unload after its host finished the recording) still
// reaches the library.
struct Next {
    FindBoardFn findBoard = nullptr;
    OpenBoardFn openBoard = nullptr;
    Board1Fn closeBoard = nullptr;
    BoardWordOutFn inquire = nullptr;
    BoardWordOutFn setLutMask = nullptr;
    SetupFn setupAcquisition = nullptr;
    Board2Fn cleanUpAcquisition = nullptr;
    CommandFn acquisitionCommand = nullptr;
    Board2Fn waitAcquisitionDone = nullptr;
    GetTriggerFn getTriggerMode = nullptr;
    SetTriggerFn setTriggerMode = nullptr;
    Board3Fn connectExternalTrigger = nullptr;
    Board3Fn softwareTrigger = nullptr;
    SignalFn createSignal = nullptr;
    WaitSignalFn waitSignal = nullptr;
    FreeSignalFn freeSignal = nullptr;
    Board3Fn setNextBank = nullptr;
    Board1Fn showError = nullptr;
    IsV96Fn isV96 = nullptr;
    BoardWordOutFn requestTableMode = nullptr;
    DialogFn boardOpenDialog = nullptr;
};

// A set-up capture buffer, and what the recording holds of it: the hash of
// the frame the last frame object gave (or of the buffer as set up, once
// continuous acquisition starts), against which a call that may have
// changed it is told to have done so.
struct Capture {
    const uint8_t *buffer = nullptr;
    uint32_t bytes = 0;
    bool continuous = false;  // in continuous acquisition
    bool hashKnown = false;
    uint64_t hash = 0;
};

// The recording file, written a whole line at a time with the system's own
// write: no buffer of the recorder's holds part of a line.
class Output {
  public:
    // `path` in UTF-8 (as the host passes every name); Windows takes it as
    // UTF-16, so that any name the system holds works.
    bool Open(const char *path) {
#if defined(_WIN32)
        const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
        if (size <= 0) {
            handle_ = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle_ != INVALID_HANDLE_VALUE;
        }
        std::wstring wide(static_cast<size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], size);
        handle_ = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
#endif
    }
    bool IsOpen() const {
#if defined(_WIN32)
        return handle_ != INVALID_HANDLE_VALUE;
#else
        return fd_ >= 0;
#endif
    }
    // All of `count` bytes, in one write where the system takes them so.
    bool Write(const char *bytes, size_t count) {
        while (count > 0) {
#if defined(_WIN32)
            const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
            DWORD written = 0;
            if (!WriteFile(handle_, bytes, chunk, &written, nullptr) || written == 0) return false;
#else
            const ssize_t written = write(fd_, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
#endif
            bytes += written;
            count -= static_cast<size_t>(written);
        }
        return true;
    }
    bool Close() {
        if (!IsOpen()) return true;
#if defined(_WIN32)
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
#else
        const bool closed = close(fd_) == 0;
        fd_ = -1;
#endif
        return closed;
    }

  private:
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// A completed frame whose line waits for its hash: the line, with room for
// the hash's digits, and the lines of the calls that finished meanwhile
// (calls that leave the capture buffer alone), written after it. The hash
// is taken on the caller's thread just before the next call that could
// change the buffer goes to the board.
struct PendingFrame {
    bool active = false;
    std::string line;
    FgBoard board = 0;
    size_t frameAt = 0;   // where the frame object (its comma before) starts in the line
    size_t frameEnd = 0;  // and ends
    size_t hashAt = 0;    // where the hash's digits go in the line
    std::vector<std::string> after;
    Capture capture{};
};

struct Recorder {
    std::timed_mutex lock;
    Output file;
    bool recording = false;
    bool failed = false;  // a line could not be written
    bool complete = true;
    char reason[200] = {};  // the first thing left out, when not complete
    bool keepFrames = false;
    bool fromEnvironment = false;
    bool environmentTried = false;
    uint64_t calls = 0;
    uint64_t frames = 0;
    std::chrono::system_clock::time_point start;
    Next next;
    std::map<FgBoard, Capture> captures;        // set-up buffers by board
    std::map<std::string, uint32_t> inquiries;  // first answer per board and code
    PendingFrame pending;
};

Recorder &TheRecorder() {
    static Recorder *recorder = new Recorder;  // outlives every static destructor
    return *recorder;
}

// Notes the first thing the recording lacks, and the number of the call
// it came with; the end line says it.
void MarkIncomplete(Recorder &r, const char *what, uint64_t call) {
    if (!r.recording || !r.complete) return;
    r.complete = false;
    snprintf(r.reason, sizeof r.reason, "%s (call %llu)", what,
             static_cast<unsigned long long>(call));
}

// The most one line of the recording may take. A test copy of the recorder
// is built with a small limit, so that a frame too large to keep shows what
// running out of memory does.
#if defined(CAPTFG_RECORD_TEST_LINE_LIMIT)
constexpr size_t kLineLimit = CAPTFG_RECORD_TEST_LINE_LIMIT;
#else
constexpr size_t kLineLimit = static_cast<size_t>(-1);
#endif

void Reserve(std::string &text, uint64_t bytes) {
    if (bytes > kLineLimit || bytes >= text.max_size()) throw std::bad_alloc();
    text.reserve(static_cast<size_t>(bytes));
}

// Appends "name": to `out`.
void AppendKey(std::string *out, const char *name) {
    *out += '"';
    *out += name;
    *out += "\":";
}

// One line under construction: "key":value pairs separated by commas. It
// never throws: where memory runs out the line is marked broken, and a
// broken line is not written.
class Line {
  public:
    Line &Word(const char *key, uint32_t value) { return Append(key, std::to_string(value)); }
    Line &Number(const char *key, uint64_t value) { return Append(key, std::to_string(value)); }
    Line &Text(const char *key, const std::string &value) {
        try {
            Key(key);
            AppendQuoted(&text_, value);
        } catch (...) {
            broken_ = true;
        }
        return *this;
    }
    Line &Raw(const char *key, const std::string &json) { return Append(key, json); }
    Line &Hex(const char *key, const void *bytes, size_t count) {
        static const char digits[] = "0123456789abcdef";
        try {
            std::string hex;
            hex.reserve(count * 2);
            const auto *p = static_cast<const uint8_t *>(bytes);
            for (size_t i = 0; i < count; ++i) {
                hex += digits[p[i] >> 4];
                hex += digits[p[i] & 15];
            }
            Text(key, hex);
        } catch (...) {
            broken_ = true;
        }
        return *this;
    }
    bool Empty() const { return text_.empty(); }
    size_t Size() const { return text_.size(); }
    bool Broken() const { return broken_; }
    // The pairs as an object; throws where memory runs out.
    std::string Object() const { return "{" + text_ + "}"; }
    // The pairs so far, the object left open for more.
    const std::string &Pairs() const { return text_; }

    static void AppendQuoted(std::string *out, const std::string &value) {
        *out += '"';
        for (char c : value) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                *out += '\\';
                *out += c;
            } else if (u < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", u);
                *out += escaped;
            } else {
                *out += c;
            }
        }
        *out += '"';
    }

  private:
    Line &Append(const char *key, const std::string &value) {
        try {
            Key(key);
            text_ += value;
        } catch (...) {
            broken_ = true;
        }
        return *this;
    }
    void Key(const char *name) {
        if (!text_.empty()) text_ += ',';
        AppendKey(&text_, name);
    }
    std::string text_;
    bool broken_ = false;
};

uint64_t ThreadNumber() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#else
    return static_cast<uint64_t>(pthread_self());
#endif
}

// Writes `line` and its newline in one write. The line's storage has room
// for the newline where the caller reserved it; without that room and the
// memory for it, the newline follows in a write of its own.
void WriteLine(Recorder &r, std::string &line) {
    if (!r.file.IsOpen()) return;
    bool written;
    try {
        line += '\n';
        written = r.file.Write(line.data(), line.size());
        line.pop_back();
    } catch (...) {
        written = r.file.Write(line.data(), line.size()) && r.file.Write("\n", 1);
    }
    if (!written && !r.failed) {
        r.failed = true;
        MarkIncomplete(r, "a line could not be written to the file", r.calls);
    }
}

#if defined(CAPTFG_RECORD_ZLIB)
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends the base64 of `count` bytes; with `last` false only whole groups
// of three are taken, and the number of bytes taken is answered.
size_t AppendBase64(std::string &out, const uint8_t *bytes, size_t count, bool last) {
    const size_t whole = count / 3 * 3;
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += kBase64[v >> 6 & 63];
        out += kBase64[v & 63];
    }
    if (!last || whole == count) return whole;
    const uint32_t b0 = bytes[whole];
    const uint32_t b1 = whole + 1 < count ? bytes[whole + 1] : 0;
    const uint32_t v = b0 << 16 | b1 << 8;
    out += kBase64[v >> 18 & 63];
    out += kBase64[v >> 12 & 63];
    out += whole + 1 < count ? kBase64[v >> 6 & 63] : '=';
    out += '=';
    return count;
}

// The most zlib's deflate makes of `bytes` bytes (its compressBound, in 64
// bits so that a 32-bit build cannot wrap it).
uint64_t DeflateBound(uint64_t bytes) {
    return bytes + (bytes >> 12) + (bytes >> 14) + (bytes >> 25) + 13;
}

// Appends ,"zlib":"BASE64" for the frame to `text`, deflating it straight
// into the base64 through a small buffer: the line holds the only copy.
// `tail` more bytes are kept free after it. Throws std::bad_alloc where the
// memory for it cannot be had.
void AppendKeptFrame(std::string &text, const uint8_t *frame, uint32_t bytes, size_t tail) {
    const size_t opening = sizeof key::kZlib - 1 + 5;  // ,"zlib":"
    Reserve(text, text.size() + opening + (DeflateBound(bytes) + 2) / 3 * 4 + 1 + tail);
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) throw std::bad_alloc();
    text += ',';
    AppendKey(&text, key::kZlib);
    text += '"';
    uint8_t chunk[3 * 16384];
    size_t held = 0;  // bytes at the chunk's start not yet in base64
    z.next_in = const_cast<Bytef *>(frame);
    z.avail_in = bytes;
    int state = Z_OK;
    while (state == Z_OK) {
        z.next_out = chunk + held;
        z.avail_out = static_cast<uInt>(sizeof chunk - held);
        state = deflate(&z, Z_FINISH);
        if (state != Z_OK && state != Z_STREAM_END) break;
        const size_t filled = sizeof chunk - z.avail_out;
        const size_t taken = AppendBase64(text, chunk, filled, state == Z_STREAM_END);
        held = filled - taken;
        memmove(chunk, chunk + taken, held);
    }
    deflateEnd(&z);
    if (state != Z_STREAM_END) throw std::bad_alloc();
    text += '"';
}
#endif

std::string HashText(uint64_t hash) {
    char text[24];
    snprintf(text, sizeof text, "%0*llx", static_cast<int>(captfg_recording::kHashDigits),
             static_cast<unsigned long long>(hash));
    return text;
}

// The frame's hash, its blocks taken from the last to the first: a frame
// its caller has just copied from first to last is still partly in the
// cache at its end, and the blocks read first are the ones most likely
// still there. Blocks are independent, so the value is the one-pass one.
uint64_t HashFromTheEnd(const uint8_t *bytes, size_t count) {
    using namespace captfg_recording;
    const size_t blocks = FrameHashBlocks(count);
    std::vector<uint64_t> values;
    try {
        values.resize(blocks);
    } catch (...) {
        return FrameHash(bytes, count);
    }
    for (size_t b = blocks; b-- > 0;) {
        const size_t at = b * kFrameHashBlock;
        values[b] =
            FrameHashBlock(bytes + at, count - at < kFrameHashBlock ? count - at : kFrameHashBlock);
    }
    return FrameHashFold(values.data(), blocks, count);
}

// Whether a frame's hash waits for the next call that may change the
// buffer: a frame of more than one hash block, not kept. The caller copies
// such a frame first, and the hash then reads what of it the cache still
// holds, on the same thread: a hash beside the copy on other cores fetches
// the very lines the copy reads next into their caches, and the copy pays
// for taking them back (measured: with three helper threads, 1.5 x the
// unrecorded time against 1.2 x for the hash taken afterwards).
bool HashedLater(const Recorder &r, size_t count) {
    return !r.keepFrames && captfg_recording::FrameHashBlocks(count) >= 2;
}

// What holds the place of the hash's digits in a frame object until its
// value is had.
constexpr char kHashToCome = '.';

// The capture buffer set up on `board`, or null.
Capture *CaptureOf(Recorder &r, FgBoard board) {
    const auto found = r.captures.find(board);
    if (found == r.captures.end() || found->second.buffer == nullptr) return nullptr;
    return &found->second;
}

// Whether the buffer holds what the recording says it holds already.
bool AsRecorded(Recorder &r, FgBoard board, uint64_t hash) {
    const Capture *c = CaptureOf(r, board);
    return c != nullptr && c->hashKnown && c->hash == hash;
}

void NoteRecorded(Recorder &r, FgBoard board, uint64_t hash) {
    Capture *c = CaptureOf(r, board);
    if (c == nullptr) return;
    c->hashKnown = true;
    c->hash = hash;
}

// Writes the waiting frame's line, its hash taken now (without the frame
// where the buffer turns out as the recording has it), and the lines that
// finished after it. Called before every call that could change a capture
// buffer goes to the board, so the hash is of the frame as the board
// delivered it.
void SettleLocked(Recorder &r) {
    PendingFrame &p = r.pending;
    if (!p.active) return;
    p.active = false;
    const uint64_t hash = HashFromTheEnd(p.capture.buffer, p.capture.bytes);
    if (AsRecorded(r, p.board, hash)) {
        // The call left the buffer as the recording has it: no frame.
        p.line.erase(p.frameAt, p.frameEnd - p.frameAt);
        r.frames -= 1;
    } else {
        const std::string digits = HashText(hash);
        p.line.replace(p.hashAt, digits.size(), digits);
        NoteRecorded(r, p.board, hash);
    }
    WriteLine(r, p.line);
    for (std::string &line : p.after) WriteLine(r, line);
    p.after.clear();
    p.line.clear();
}

void Settle() {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        try {
            SettleLocked(r);
        } catch (...) {
            r.pending = PendingFrame{};
            MarkIncomplete(r, "out of memory: a frame's line was lost", r.calls + 1);
        }
    } catch (...) {
    }
}

// Whether a call may go to the board while a frame's hash is still to be
// taken: only calls that ask the board something or choose the bank for
// the next frame, none of which lets the board write a capture buffer. The
// frame stays the delivered one for as long as its caller reads it too
// (a sequence chooses the next bank before it copies the frame).
enum class Buffer { MayChange, Untouched };

// One recorded call: its name and the arguments that are not addresses go
// in before the call; status, out-values and frame after. Nothing of it
// throws.
class Recorded {
  public:
    explicit Recorded(const char *function, Buffer buffer = Buffer::MayChange)
        : function_(function) {
        if (buffer == Buffer::MayChange) Settle();
    }
    Line &args() { return args_; }
    Line &out() { return out_; }
    // The call completes a frame on board when it succeeds (the waits).
    void Frame(FgBoard board) { frameBoard_ = board, hasFrame_ = true; }
    // The call is made on board, whose buffer a board in continuous
    // acquisition may fill at any time: the call settles a frame still
    // being hashed before it goes out, and returns with a frame object
    // where it finds the buffer changed. FgSetNextBank alone is trusted to
    // leave the buffer: it names the bank of the frame to come.
    void Board(FgBoard board) {
        frameBoard_ = board;
        Recorder &r = TheRecorder();
        try {
            std::lock_guard<std::timed_mutex> hold(r.lock);
            const Capture *c = CaptureOf(r, board);
            checksBuffer_ = c != nullptr && c->continuous;
            try {
                if (checksBuffer_) SettleLocked(r);
            } catch (...) {
                r.pending = PendingFrame{};
                MarkIncomplete(r, "out of memory: a frame's line was lost", r.calls + 1);
            }
        } catch (...) {
        }
    }
    template <typename Status>
    Status Finish(Status status) {
        Recorder &r = TheRecorder();
        try {
            std::lock_guard<std::timed_mutex> hold(r.lock);
            if (!r.recording) return status;
            const uint64_t n = ++r.calls;
            try {
                Write(r, n, static_cast<uint32_t>(status));
            } catch (...) {
                MarkIncomplete(r, "out of memory: the call is not recorded", n);
            }
        } catch (...) {
        }
        return status;
    }

  private:
    void Write(Recorder &r, uint64_t n, uint32_t status) {
        const auto now = std::chrono::system_clock::now();
        if (args_.Broken() || out_.Broken()) throw std::bad_alloc();
        Line head;
        head.Text(key::kKind, line_kind::kCall)
            .Number(key::kCallNumber, n)
            .Text(key::kFunction, function_)
            .Raw(key::kArgs, args_.Object())
            .Word(key::kStatus, status);
        if (!out_.Empty()) head.Raw(key::kOut, out_.Object());
        Line tail;
        tail.Number(key::kThread, ThreadNumber())
            .Number(
                key::kMicroseconds,
                static_cast<uint64_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - r.start).count()));
        if (head.Broken() || tail.Broken()) throw std::bad_alloc();
        std::string text = "{" + head.Pairs();
        // A frame where a wait completed one, or where a call in continuous
        // acquisition returned with the buffer changed; none where the
        // buffer is as the recording has it.
        Capture capture{};
        const Capture *c = CaptureOf(r, frameBoard_);
        const bool live =
            !hasFrame_ && (checksBuffer_ || (checksAfter_ && c != nullptr && c->continuous));
        const bool frameCall = status == 0 && c != nullptr && (hasFrame_ || live);
        if (frameCall) capture = *c;
        const bool hashHere = frameCall && (live || !HashedLater(r, capture.bytes));
        const uint64_t hash = hashHere ? HashFromTheEnd(capture.buffer, capture.bytes) : 0;
        const bool attach = frameCall && !(hashHere && AsRecorded(r, frameBoard_, hash));
        const size_t frameAt = text.size();
        size_t hashAt = 0;
        if (attach) FrameObject(r, n, capture, text, &hashAt, tail.Pairs().size() + 4);
        const size_t frameEnd = text.size();
        text += ',';
        text += tail.Pairs();
        text += '}';
        if (!attach) {
            if (r.pending.active) {
                r.pending.after.push_back(std::move(text));
            } else {
                WriteLine(r, text);
            }
            return;
        }
        // A frame's line follows every line before it.
        SettleLocked(r);
        if (!hashHere) {
            // The hash is taken before the next call that may change the
            // buffer, and the line written then (without the frame where
            // the buffer turns out unchanged).
            PendingFrame &p = r.pending;
            p.line = std::move(text);
            p.board = frameBoard_;
            p.frameAt = frameAt;
            p.frameEnd = frameEnd;
            p.hashAt = hashAt;
            p.capture = capture;
            p.active = true;
            return;
        }
        const std::string digits = HashText(hash);
        text.replace(hashAt, digits.size(), digits);
        NoteRecorded(r, frameBoard_, hash);
        WriteLine(r, text);
    }

    // Appends the frame object of call n, which returned with a frame in
    // capture buffer c, to `text`, with room for the hash (kHashToCome's) at
    // *hashAt. A kept frame that cannot be had in memory leaves its hash
    // alone.
    void FrameObject(Recorder &r, uint64_t n, const Capture &c, std::string &text, size_t *hashAt,
                     size_t tail) {
        Line frame;
        frame.Number(key::kIndex, r.frames).Word(key::kBytes, c.bytes);
        text += ',';
        AppendKey(&text, key::kFrame);
        text += '{';
        text += frame.Pairs();
        text += ',';
        AppendKey(&text, key::kHash);
        text += '"';
        *hashAt = text.size();
        text.append(captfg_recording::kHashDigits, kHashToCome);
        text += '"';
        if (c.bytes >= 4) {
            uint32_t stamp;
            memcpy(&stamp, c.buffer, 4);
            text += ',';
            AppendKey(&text, key::kStamp);
            text += std::to_string(stamp);
        }
        if (frame.Broken()) throw std::bad_alloc();
        r.frames += 1;
#if defined(CAPTFG_RECORD_ZLIB)
        if (r.keepFrames) {
            const size_t before = text.size();
            try {
                AppendKeptFrame(text, c.buffer, c.bytes, tail + 2);
            } catch (const std::bad_alloc &) {
                text.resize(before);
                text.shrink_to_fit();
                MarkIncomplete(r, "out of memory: the frame is kept as its hash alone", n);
            }
        }
#else
        (void)n;
        (void)tail;
#endif
        text += '}';
    }

    const char *function_;
    Line args_;
    Line out_;
    FgBoard frameBoard_ = 0;
    bool hasFrame_ = false;
    bool checksBuffer_ = false;  // the board was in continuous acquisition when the call went out
    bool checksAfter_ = false;   // checked too when the call leaves the board in it
  public:
    // The call is checked for a changed buffer also when it is the one that
    // starts continuous acquisition.
    void CheckAfter() { checksAfter_ = true; }
};

void Fail(char *error, size_t errorBytes, const char *why, const char *file = "") {
    if (error != nullptr && errorBytes > 0) snprintf(error, errorBytes, "%s%s", why, file);
}

template <typename T>
void Resolve(T *slot, const char *name, CaptfgRecordResolve resolve, void *context) {
    *slot = reinterpret_cast<T>(resolve(name, context));
}

bool StartLocked(Recorder &r, const char *file, const char *library, bool keepFrames,
                 CaptfgRecordResolve resolve, void *context, char *error, size_t errorBytes) {
    if (r.recording) {
        Fail(error, errorBytes, "a recording is already running");
        return false;
    }
    if (!r.file.Open(file)) {
        char why[160];
#if defined(_WIN32)
        snprintf(why, sizeof why, "Windows error %lu", static_cast<unsigned long>(GetLastError()));
#else
        snprintf(why, sizeof why, "%s", strerror(errno));
#endif
        Fail(error, errorBytes,
             (std::string("cannot write the recording ") + file + ": " + why).c_str());
        return false;
    }
    Next &n = r.next;
    Resolve(&n.findBoard, "FgFindBoard", resolve, context);
    Resolve(&n.openBoard, "FgOpenBoard", resolve, context);
    Resolve(&n.closeBoard, "FgCloseBoard", resolve, context);
    Resolve(&n.inquire, "FgInquire", resolve, context);
    Resolve(&n.setLutMask, "FgSetLutMask", resolve, context);
    Resolve(&n.setupAcquisition, "FgSetupAcquisition", resolve, context);
    Resolve(&n.cleanUpAcquisition, "FgCleanUpAcquisition", resolve, context);
    Resolve(&n.acquisitionCommand, "FgAcquisitionCommand", resolve, context);
    Resolve(&n.waitAcquisitionDone, "FgWaitAcquisitionDone", resolve, context);
    Resolve(&n.getTriggerMode, "FgGetTriggerMode", resolve, context);
    Resolve(&n.setTriggerMode, "FgSetTriggerMode", resolve, context);
    Resolve(&n.connectExternalTrigger, "FgConnectExternalTrigger", resolve, context);
    Resolve(&n.softwareTrigger, "FgSoftwareTrigger", resolve, context);
    Resolve(&n.createSignal, "FgCreateSignal", resolve, context);
    Resolve(&n.waitSignal, "FgWaitSignal", resolve, context);
    Resolve(&n.freeSignal, "FgFreeSignal", resolve, context);
    Resolve(&n.setNextBank, "FgSetNextBank", resolve, context);
    Resolve(&n.showError, "FgShowError", resolve, context);
    Resolve(&n.isV96, "FgIsV96", resolve, context);
    Resolve(&n.requestTableMode, "FgRequestTableMode", resolve, context);
    Resolve(&n.boardOpenDialog, "FgBoardOpenDialog", resolve, context);
#if defined(CAPTFG_RECORD_ZLIB)
    r.keepFrames = keepFrames;
#else
    (void)keepFrames;
    r.keepFrames = false;
#endif
    r.recording = true;
    r.failed = false;
    r.complete = true;
    r.reason[0] = 0;
    r.calls = 0;
    r.frames = 0;
    r.captures.clear();
    r.inquiries.clear();
    r.pending = PendingFrame{};
    r.start = std::chrono::system_clock::now();
    const auto epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.start.time_since_epoch());
    Line header;
    header.Text(key::kKind, line_kind::kHeader)
        .Text(key::kFormat, captfg_recording::kFormatName)
        .Word(key::kVersion, captfg_recording::kVersion)
        .Text(key::kTool, std::string("captfg_record ") + CAPTFG_TOOL_VERSION)
        .Text(key::kLibrary, library != nullptr ? library : "")
        .Number(key::kStartMs, static_cast<uint64_t>(epoch.count()))
        .Text(key::kFrames, r.keepFrames ? frames_kept::kZlib : frames_kept::kHashOnly);
    std::string text = header.Object();
    if (header.Broken()) throw std::bad_alloc();
    WriteLine(r, text);
    return true;
}

// Writes the end line (the board's answers, the counts, and whether the
// recording holds everything) and closes the file. The forwarding stays.
bool FinishLocked(Recorder &r) {
    try {
        SettleLocked(r);
    } catch (...) {
        r.pending = PendingFrame{};
        MarkIncomplete(r, "out of memory: a frame's line was lost", r.calls);
    }
    if (!r.recording) return true;
    try {
        Line answers;
        for (const auto &entry : r.inquiries) answers.Word(entry.first.c_str(), entry.second);
        Line end;
        end.Text(key::kKind, line_kind::kEnd)
            .Number(key::kCalls, r.calls)
            .Number(key::kFrames, r.frames)
            .Raw(key::kInquiries, answers.Object());
        end.Raw(key::kComplete, r.complete ? "true" : "false");
        if (!r.complete) end.Text(key::kReason, r.reason);
        if (answers.Broken() || end.Broken()) throw std::bad_alloc();
        std::string text = end.Object();
        WriteLine(r, text);
    } catch (...) {
        // The end line without the board's answers, from no memory at all.
        char text[400];
        const int length = snprintf(
            text, sizeof text,
            "{\"%s\":\"%s\",\"%s\":%llu,\"%s\":%llu,\"%s\":{},\"%s\":false,\"%s\":\"%s\"}\n",
            key::kKind, line_kind::kEnd, key::kCalls, static_cast<unsigned long long>(r.calls),
            key::kFrames, static_cast<unsigned long long>(r.frames), key::kInquiries,
            key::kComplete, key::kReason,
            "out of memory: the end line is without the board's answers");
        r.complete = false;
        if (length <= 0 || !r.file.Write(text, static_cast<size_t>(length))) r.failed = true;
    }
    const bool closed = r.file.Close();
    r.recording = false;
    r.captures.clear();
    r.inquiries.clear();
    return closed && !r.failed && r.complete;
}

#if defined(_WIN32)
void *ResolveFromModule(const char *name, void *module) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
void *ResolveFromModule(const char *name, void *module) { return dlsym(module, name); }
#endif

// Loaded as the board library itself: the first call starts the recording
// from the environment. Without a usable environment every call answers
// kRecordStatusNoFunction.
void StartFromEnvironmentLocked(Recorder &r) {
    r.environmentTried = true;
    const char *library = getenv("CAPTFG_RECORD_LIBRARY");
    const char *file = getenv("CAPTFG_RECORD_FILE");
    const char *frames = getenv("CAPTFG_RECORD_FRAMES");
    if (library == nullptr || file == nullptr) {
        fprintf(stderr, "captfg_record: set CAPTFG_RECORD_LIBRARY and CAPTFG_RECORD_FILE\n");
        return;
    }
#if defined(_WIN32)
    void *module = LoadLibraryA(library);
#else
    void *module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
#endif
    if (module == nullptr) {
        fprintf(stderr, "captfg_record: cannot load %s\n", library);
        return;
    }
    char error[512];
    if (!StartLocked(r, file, library, frames != nullptr && strcmp(frames, "1") == 0,
                     &ResolveFromModule, module, error, sizeof error)) {
        fprintf(stderr, "captfg_record: %s\n", error);
        return;
    }
    // Finished when the recorder itself is unloaded: the module that
    // takes it as its board library depends on it, so the module's own
    // unload (which may close the board) has run by then. An exit handler
    // would run before the libraries' unload and lose that close.
    r.fromEnvironment = true;
}

Next &Forward() {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        if (!r.environmentTried) {
            try {
                StartFromEnvironmentLocked(r);
            } catch (...) {
                fprintf(stderr, "captfg_record: out of memory starting the recording\n");
                r.file.Close();
                r.recording = false;
            }
        }
    } catch (...) {
    }
    return r.next;
}

// The recording started from the environment ends as the recorder is
// unloaded, whichever thread is left then: at process exit Windows has
// ended the others, perhaps one that held the lock, so the wait for it is
// bounded.
void FinishAtUnload() {
    Recorder &r = TheRecorder();
    if (!r.fromEnvironment) return;
    if (!r.lock.try_lock_for(std::chrono::seconds(2))) return;
    FinishLocked(r);
    r.fromEnvironment = false;
    r.lock.unlock();
}

#if defined(_WIN32)
}  // namespace
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) FinishAtUnload();
    return TRUE;
}
namespace {
#else
__attribute__((destructor)) void RecorderDestructor() { FinishAtUnload(); }
#endif

void NoteInquiry(FgBoard board, uint32_t code, uint32_t value) {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        try {
            r.inquiries.emplace(
                std::to_string(board) + captfg_recording::kInquirySeparator + std::to_string(code),
                value);
        } catch (...) {
            MarkIncomplete(r, "out of memory: the board's answers in the end line lack one",
                           r.calls + 1);
        }
    } catch (...) {
    }
}

// What a set-up or clean-up does to the capture buffer the recorder knows
// for a board: the frames the board completes are read from it.
void NoteCapture(FgBoard board, const Capture *capture) {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        if (capture == nullptr) {
            r.captures.erase(board);
            return;
        }
        try {
            r.captures[board] = *capture;
        } catch (...) {
            MarkIncomplete(r,
                           "out of memory: the capture buffer set up is unknown, its frames are "
                           "left out",
                           r.calls + 1);
        }
    } catch (...) {
    }
}

// What an acquisition command does to the recorder's view of a board's
// buffer: before continuous acquisition starts, the buffer as set up is
// hashed (unless a frame object says what it holds), so that what the
// board writes from then on is told apart from it; once the command has
// succeeded, continuous acquisition starts or ends.
void NoteContinuous(FgBoard board, uint32_t command, bool succeeded) {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        Capture *c = CaptureOf(r, board);
        if (c == nullptr) return;
        if (!succeeded) {
            if (!c->hashKnown) {
                c->hash = captfg_recording::FrameHash(c->buffer, c->bytes);
                c->hashKnown = true;
            }
            return;
        }
        if (command == kFgCommandContinuous) c->continuous = true;
        if (command == kFgCommandFreeze || command == kFgCommandSnap) c->continuous = false;
    } catch (...) {
    }
}

// The word an out-pointer holds after the call, when there is one.
void OutWord(Line &out, const char *key, const uint32_t *word) {
    if (word != nullptr) out.Word(key, *word);
}

}  // namespace

extern "C" {

CAPTFG_RECORD_API int captfg_record_start(const char *file, const char *library, int keepFrames,
                                          CaptfgRecordResolve resolve, void *context, char *error,
                                          size_t errorBytes) {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        r.environmentTried = true;
        try {
            return StartLocked(r, file, library, keepFrames != 0, resolve, context, error,
                               errorBytes)
                       ? 1
                       : 0;
        } catch (...) {
            r.file.Close();
            r.recording = false;
        }
    } catch (...) {
    }
    Fail(error, errorBytes, "out of memory starting the recording");
    return 0;
}

CAPTFG_RECORD_API int captfg_record_finish(void) {
    Recorder &r = TheRecorder();
    try {
        std::lock_guard<std::timed_mutex> hold(r.lock);
        r.fromEnvironment = false;
        return FinishLocked(r) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

CAPTFG_RECORD_API int captfg_record_can_keep_frames(void) {
#if defined(CAPTFG_RECORD_ZLIB)
    return 1;
#else
    return 0;
#endif
}

// Every forwarded call: the recorded function, or kRecordStatusNoFunction
// when there is none to forward to.
#define CAPTFG_FORWARD(member, ...) \
    (Forward().member != nullptr ? Forward().member(__VA_ARGS__) : kRecordStatusNoFunction)

FgStatus CAPTFG_CALL FgFindBoard(uint32_t family, uint32_t number, void *identity) {
    Recorded call("FgFindBoard");
    call.args().Word(arg::kFamily, family).Word(arg::kNumber, number);
    const FgStatus status = CAPTFG_FORWARD(findBoard, family, number, identity);
    if (identity != nullptr && status == kFgStatusOk) {
        call.out().Hex(out::kIdentity, identity, kFgBoardIdentityBytes);
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode) {
    Recorded call("FgOpenBoard");
    call.args().Word(arg::kMode, mode);
    const FgStatus status = CAPTFG_FORWARD(openBoard, identity, board, mode);
    OutWord(call.out(), out::kBoard, board);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgCloseBoard(FgBoard board) {
    Recorded call("FgCloseBoard");
    call.args().Word(arg::kBoard, board);
    const FgStatus status = CAPTFG_FORWARD(closeBoard, board);
    NoteCapture(board, nullptr);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgInquire(FgBoard board, uint32_t code, uint32_t *value) {
    Recorded call("FgInquire", Buffer::Untouched);
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kCode, code);
    const FgStatus status = CAPTFG_FORWARD(inquire, board, code, value);
    OutWord(call.out(), out::kValue, value);
    if (status == kFgStatusOk && value != nullptr) NoteInquiry(board, code, *value);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetLutMask(FgBoard board, uint32_t depth, uint32_t *mask) {
    Recorded call("FgSetLutMask");
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kDepth, depth);
    const FgStatus status = CAPTFG_FORWARD(setLutMask, board, depth, mask);
    OutWord(call.out(), out::kMask, mask);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard board, void *buffer, uint32_t bytes, uint32_t a4,
                                        uint32_t a5, uint32_t mode, uint32_t mask, uint32_t a8,
                                        uint32_t a9, uint32_t a10, uint32_t a11) {
    Recorded call("FgSetupAcquisition");
    call.args()
        .Word(arg::kBoard, board)
        .Word(arg::kBytes, bytes)
        .Word(arg::kA4, a4)
        .Word(arg::kA5, a5)
        .Word(arg::kMode, mode)
        .Word(arg::kMask, mask)
        .Word(arg::kA8, a8)
        .Word(arg::kA9, a9)
        .Word(arg::kA10, a10)
        .Word(arg::kA11, a11);
    const FgStatus status = CAPTFG_FORWARD(setupAcquisition, board, buffer, bytes, a4, a5, mode,
                                           mask, a8, a9, a10, a11);
    if (status == kFgStatusOk) {
        const Capture capture{static_cast<const uint8_t *>(buffer), bytes};
        NoteCapture(board, &capture);
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard board, uint32_t a2) {
    Recorded call("FgCleanUpAcquisition");
    call.args().Word(arg::kBoard, board).Word(arg::kA2, a2);
    const FgStatus status = CAPTFG_FORWARD(cleanUpAcquisition, board, a2);
    NoteCapture(board, nullptr);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                          uint32_t a4, uint32_t a5) {
    Recorded call("FgAcquisitionCommand");
    call.Board(board);
    call.args()
        .Word(arg::kBoard, board)
        .Word(arg::kCommand, command)
        .Word(arg::kOption, option)
        .Word(arg::kA4, a4)
        .Word(arg::kA5, a5);
    if (command == kFgCommandContinuous) NoteContinuous(board, command, false);
    const FgStatus status = CAPTFG_FORWARD(acquisitionCommand, board, command, option, a4, a5);
    if (status == kFgStatusOk) NoteContinuous(board, command, true);
    call.CheckAfter();
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard board, uint32_t a2) {
    Recorded call("FgWaitAcquisitionDone");
    call.args().Word(arg::kBoard, board).Word(arg::kA2, a2);
    call.Frame(board);
    return call.Finish(CAPTFG_FORWARD(waitAcquisitionDone, board, a2));
}

FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3) {
    Recorded call("FgGetTriggerMode", Buffer::Untouched);
    call.Board(board);
    call.args().Word(arg::kBoard, board);
    const FgStatus status = CAPTFG_FORWARD(getTriggerMode, board, mode, p1, p2, p3);
    OutWord(call.out(), out::kMode, mode);
    OutWord(call.out(), out::kP1, p1);
    OutWord(call.out(), out::kP2, p2);
    OutWord(call.out(), out::kP3, p3);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                      uint32_t p2) {
    Recorded call("FgSetTriggerMode");
    call.Board(board);
    call.args()
        .Word(arg::kBoard, board)
        .Word(arg::kA2, a2)
        .Word(arg::kMode, mode)
        .Word(arg::kP1, p1)
        .Word(arg::kP2, p2);
    return call.Finish(CAPTFG_FORWARD(setTriggerMode, board, a2, mode, p1, p2));
}

FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how) {
    Recorded call("FgConnectExternalTrigger");
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kA2, a2).Word(arg::kHow, how);
    return call.Finish(CAPTFG_FORWARD(connectExternalTrigger, board, a2, how));
}

FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3) {
    Recorded call("FgSoftwareTrigger");
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kA2, a2).Word(arg::kA3, a3);
    return call.Finish(CAPTFG_FORWARD(softwareTrigger, board, a2, a3));
}

FgStatus CAPTFG_CALL FgCreateSignal(FgBoard board, uint32_t kind, void *signal) {
    Recorded call("FgCreateSignal");
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kKind, kind);
    const FgStatus status = CAPTFG_FORWARD(createSignal, board, kind, signal);
    if (signal != nullptr) call.out().Hex(out::kSignal, signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs, uint32_t *out) {
    Recorded call("FgWaitSignal");
    call.args().Word(arg::kBoard, board).Word(arg::kTimeoutMs, timeoutMs);
    call.Frame(board);
    const FgStatus status = CAPTFG_FORWARD(waitSignal, board, signal, timeoutMs, out);
    OutWord(call.out(), out::kWord, out);
    if (signal != nullptr) call.out().Hex(out::kSignal, signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgFreeSignal(FgBoard board, void *signal) {
    Recorded call("FgFreeSignal");
    call.Board(board);
    call.args().Word(arg::kBoard, board);
    const FgStatus status = CAPTFG_FORWARD(freeSignal, board, signal);
    if (signal != nullptr) call.out().Hex(out::kSignal, signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetNextBank(FgBoard board, uint32_t bank, uint32_t a3) {
    Recorded call("FgSetNextBank", Buffer::Untouched);
    call.args().Word(arg::kBoard, board).Word(arg::kBank, bank).Word(arg::kA3, a3);
    return call.Finish(CAPTFG_FORWARD(setNextBank, board, bank, a3));
}

FgStatus CAPTFG_CALL FgShowError(FgBoard board) {
    Recorded call("FgShowError");
    call.Board(board);
    call.args().Word(arg::kBoard, board);
    return call.Finish(CAPTFG_FORWARD(showError, board));
}

int32_t CAPTFG_CALL FgIsV96(FgBoard board) {
    Recorded call("FgIsV96");
    call.Board(board);
    call.args().Word(arg::kBoard, board);
    const int32_t answer = Forward().isV96 != nullptr ? Forward().isV96(board) : 0;
    return call.Finish(answer);
}

FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch) {
    Recorded call("FgRequestTableMode");
    call.Board(board);
    call.args().Word(arg::kBoard, board).Word(arg::kA2, a2);
    const FgStatus status = CAPTFG_FORWARD(requestTableMode, board, a2, scratch);
    OutWord(call.out(), out::kScratch, scratch);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2) {
    Recorded call("FgBoardOpenDialog");
    call.args().Word(arg::kA1, a1).Word(arg::kA2, a2);
    const FgStatus status =
        CAPTFG_FORWARD(boardOpenDialog, a1, a2, family, number, scratch1, scratch2);
    OutWord(call.out(), out::kFamily, family);
    OutWord(call.out(), out::kNumber, number);
    OutWord(call.out(), out::kScratch1, scratch1);
    OutWord(call.out(), out::kScratch2, scratch2);
    return call.Finish(status);
}

}  // extern "C"
