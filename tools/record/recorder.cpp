/// \file
/// \brief captfg_record: every Fg* call forwarded to the library recorded,
/// and written as one JSON line with its arguments, status, out-values,
/// thread and wall time; completed frames hashed (and kept when asked).
///
/// The recorder makes no call of its own into the board: the board's
/// answers in the end line are the ones the session's own inquiries got.
/// Out-values are read from the caller's storage after the call, so what
/// the caller sees is what the library wrote.

#include "tools/record/captfg_record.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "tools/record/frame_hash.h"

#if defined(_WIN32)
#include <pthread.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif
#if defined(CAPTFG_RECORD_ZLIB)
#include <zlib.h>
#endif

namespace {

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

// The functions forwarded to, as resolved at start.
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

// The hash of one large frame, worked on by the hash helpers and by
// whoever waits for its value: each takes the next block not yet taken, so
// the value comes as soon as the threads that run get through the blocks,
// and a waiter whose helpers have not woken yet hashes the blocks itself.
// One job per frame, never reused: a helper that wakes late finds every
// block taken and reads nothing.
struct HashJob {
    // Each block's state: free, taken by helper k (k + 1) or by the waiter,
    // or hashed.
    static constexpr uint8_t kFree = 0;
    static constexpr uint8_t kWaiter = 0xFE;
    static constexpr uint8_t kHashed = 0xFF;

    HashJob(const uint8_t *frame, size_t frameBytes)
        : bytes(frame),
          count(frameBytes),
          blocks(captfg_record::FrameHashBlocks(frameBytes)),
          values(blocks, 0),
          state(new std::atomic<uint8_t>[blocks]) {
        for (size_t b = 0; b < blocks; ++b) state[b].store(kFree);
    }

    const uint8_t *const bytes;
    const size_t count;
    const size_t blocks;
    std::vector<uint64_t> values;
    std::unique_ptr<std::atomic<uint8_t>[]> state;
    std::atomic<size_t> next{0};

    bool Take(size_t b, uint8_t who) {
        uint8_t expected = kFree;
        return state[b].compare_exchange_strong(expected, who);
    }
    void Hash(size_t b) {
        using namespace captfg_record;
        const size_t at = b * kFrameHashBlock;
        values[b] = FrameHashBlock(bytes + at, std::min(kFrameHashBlock, count - at));
        state[b].store(kHashed, std::memory_order_release);
    }
    void Work(uint8_t who) {
        for (;;) {
            const size_t b = next.fetch_add(1);
            if (b >= blocks) return;
            if (Take(b, who)) Hash(b);
        }
    }
};

// The threads that hash large frames beside the caller: started with the
// first one and kept for the process's life, each waiting for the next job.
struct HashHelpers {
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<HashJob> job;  // the latest offered
    uint64_t generation = 0;       // counts the jobs offered
    bool started = false;
    std::vector<std::thread> threads;
};

HashHelpers &TheHashHelpers() {
    static HashHelpers *helpers = new HashHelpers;  // outlives every static destructor
    return *helpers;
}

// A completed frame whose line waits for its hash: the line, with room for
// the hash's digits, and the lines of the calls that finished meanwhile
// (calls that leave the capture buffer alone), written after it.
struct PendingFrame {
    bool active = false;
    std::string line;
    FgBoard board = 0;
    size_t frameAt = 0;   // where the frame object (its comma before) starts in the line
    size_t frameEnd = 0;  // and ends
    size_t hashAt = 0;    // where the hash's digits go in the line
    std::vector<std::string> after;
    std::shared_ptr<HashJob> job;
};

struct Recorder {
    std::mutex lock;
    FILE *file = nullptr;
    bool failed = false;  // a line could not be written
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

// One line under construction: "key":value pairs separated by commas.
class Line {
  public:
    Line &Word(const char *key, uint32_t value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    Line &Number(const char *key, uint64_t value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    Line &Text(const char *key, const std::string &value) {
        Key(key);
        text_ += '"';
        for (char c : value) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (u < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", u);
                text_ += escaped;
            } else {
                text_ += c;
            }
        }
        text_ += '"';
        return *this;
    }
    Line &Raw(const char *key, const std::string &json) {
        Key(key);
        text_ += json;
        return *this;
    }
    Line &Hex(const char *key, const void *bytes, size_t count) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(count * 2);
        const auto *p = static_cast<const uint8_t *>(bytes);
        for (size_t i = 0; i < count; ++i) {
            hex += digits[p[i] >> 4];
            hex += digits[p[i] & 15];
        }
        return Text(key, hex);
    }
    bool Empty() const { return text_.empty(); }
    size_t Size() const { return text_.size(); }
    std::string Object() const { return "{" + text_ + "}"; }

  private:
    void Key(const char *key) {
        if (!text_.empty()) text_ += ',';
        text_ += '"';
        text_ += key;
        text_ += "\":";
    }
    std::string text_;
};

uint64_t ThreadNumber() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#else
    return static_cast<uint64_t>(pthread_self());
#endif
}

void WriteLine(Recorder &r, const std::string &line) {
    if (r.file == nullptr) return;
    if (fputs(line.c_str(), r.file) < 0 || fputc('\n', r.file) == EOF) r.failed = true;
}

#if defined(CAPTFG_RECORD_ZLIB)
std::string Base64(const uint8_t *bytes, size_t count) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < count ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < count ? bytes[i + 2] : 0;
        const uint32_t v = b0 << 16 | b1 << 8 | b2;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += i + 1 < count ? table[v >> 6 & 63] : '=';
        out += i + 2 < count ? table[v & 63] : '=';
    }
    return out;
}

#endif

// Large frames are hashed on this many threads, the caller's among them.
constexpr size_t kHashThreads = 4;

// Whether a frame of `count` bytes is worth threads of its own.
bool HashesOnThreads(size_t count) {
    return captfg_record::FrameHashBlocks(count) >= 2 * kHashThreads;
}

std::string HashText(uint64_t hash) {
    char text[24];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The hash helpers run the recorder's code for the process's life: the
// recorder stays loaded from their start on.
void KeepModuleLoaded() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&KeepModuleLoaded), &self);
#else
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&KeepModuleLoaded), &self) != 0 &&
        self.dli_fname != nullptr) {
        // A second reference that is never dropped, and the module marked
        // never to be unloaded.
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

void HelperLoop(HashHelpers &h, uint8_t who) {
    uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<HashJob> job;
        {
            std::unique_lock<std::mutex> hold(h.lock);
            h.wake.wait(hold, [&] { return h.generation != seen; });
            seen = h.generation;
            job = h.job;
        }
        if (job != nullptr) job->Work(who);
    }
}

// Whether helper `who` has ended (at process exit Windows ends every other
// thread before the recorder's last lines are written; elsewhere they run
// until the process ends).
bool HelperEnded(HashHelpers &h, uint8_t who) {
#if defined(_WIN32)
    if (who == 0 || who > h.threads.size()) return true;
    HANDLE handle = static_cast<HANDLE>(pthread_gethandle(h.threads[who - 1].native_handle()));
    return handle == nullptr || WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
#else
    (void)h;
    (void)who;
    return false;
#endif
}

// Offers a large frame to the hash helpers (started on the first one); its
// value is had with FinishHash, which hashes all of it where no helper runs.
std::shared_ptr<HashJob> StartHash(const uint8_t *bytes, size_t count) {
    auto job = std::make_shared<HashJob>(bytes, count);
    HashHelpers &h = TheHashHelpers();
    {
        std::lock_guard<std::mutex> hold(h.lock);
        if (!h.started) {
            h.started = true;
            KeepModuleLoaded();
            try {
                for (size_t k = 0; k + 1 < kHashThreads; ++k) {
                    const uint8_t who = static_cast<uint8_t>(k + 1);
                    h.threads.emplace_back([&h, who] { HelperLoop(h, who); });
                }
            } catch (...) {
                // No thread to be had: the blocks are hashed by the waiter.
            }
        }
        h.job = job;
        h.generation += 1;
    }
    h.wake.notify_all();
    return job;
}

// The frame's value (the one-thread value): the blocks not yet taken are
// hashed here, then the ones the helpers took are waited for; a block whose
// helper has ended without it is hashed here.
uint64_t FinishHash(HashJob &job) {
    HashHelpers &h = TheHashHelpers();
    job.Work(HashJob::kWaiter);
    for (size_t b = 0; b < job.blocks; ++b) {
        for (;;) {
            const uint8_t state = job.state[b].load(std::memory_order_acquire);
            if (state == HashJob::kHashed) break;
            if (state == HashJob::kFree && job.Take(b, HashJob::kWaiter)) {
                job.Hash(b);  // its taker has not come to it
                break;
            }
            if (state != HashJob::kFree && state != HashJob::kWaiter && HelperEnded(h, state)) {
                job.Hash(b);
                break;
            }
            std::this_thread::yield();
        }
    }
    return captfg_record::FrameHashFold(job.values.data(), job.blocks, job.count);
}

// The hash's digits in a frame object until its value is had.
const char kHashToCome[] = "................";
const char kHashKey[] = "\"hash\":\"";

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

// The frame object of a call that returned with a frame in capture buffer
// c, with room for the hash (kHashToCome).
std::string FrameObject(Recorder &r, const Capture &c) {
    Line frame;
    frame.Number("index", r.frames++).Word("bytes", c.bytes).Text("hash", kHashToCome);
    if (c.bytes >= 4) {
        uint32_t stamp;
        memcpy(&stamp, c.buffer, 4);
        frame.Word("stamp", stamp);
    }
#if defined(CAPTFG_RECORD_ZLIB)
    if (r.keepFrames) {
        uLongf packed = compressBound(c.bytes);
        std::string data(packed, '\0');
        if (compress2(reinterpret_cast<Bytef *>(&data[0]), &packed, c.buffer, c.bytes, 1) == Z_OK) {
            frame.Text("zlib", Base64(reinterpret_cast<const uint8_t *>(data.data()), packed));
        }
    }
#endif
    return frame.Object();
}

// Writes the waiting frame's line, once its hash is had, and the lines
// that finished after it. Called before every call that could change a
// capture buffer goes to the board, so the hash is of the frame as the
// board delivered it.
void SettleLocked(Recorder &r) {
    PendingFrame &p = r.pending;
    if (!p.active) return;
    p.active = false;
    const uint64_t hash = FinishHash(*p.job);
    p.job.reset();
    if (AsRecorded(r, p.board, hash)) {
        // The call left the buffer as the recording has it: no frame.
        p.line.erase(p.frameAt, p.frameEnd - p.frameAt);
        r.frames -= 1;
    } else {
        p.line.replace(p.hashAt, sizeof kHashToCome - 1, HashText(hash));
        NoteRecorded(r, p.board, hash);
    }
    WriteLine(r, p.line);
    for (const std::string &line : p.after) WriteLine(r, line);
    p.after.clear();
}

void Settle() {
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> hold(r.lock);
    SettleLocked(r);
}

// Whether a call may go to the board while a frame's hash is still being
// taken: only calls that ask the board something or choose the bank for
// the next frame, none of which lets the board write a capture buffer. The
// frame stays the delivered one for as long as its caller reads it too
// (a sequence chooses the next bank before it copies the frame).
enum class Buffer { MayChange, Untouched };

// One recorded call: its name and the arguments that are not addresses go
// in before the call; status, out-values and frame after.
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
        std::lock_guard<std::mutex> hold(r.lock);
        const Capture *c = CaptureOf(r, board);
        checksBuffer_ = c != nullptr && c->continuous;
        if (checksBuffer_) SettleLocked(r);
    }
    template <typename Status>
    Status Finish(Status status) {
        Recorder &r = TheRecorder();
        std::lock_guard<std::mutex> hold(r.lock);
        const auto now = std::chrono::system_clock::now();
        Line line;
        line.Text("kind", "call")
            .Number("n", ++r.calls)
            .Text("fn", function_)
            .Raw("args", args_.Object())
            .Word("status", static_cast<uint32_t>(status));
        if (!out_.Empty()) line.Raw("out", out_.Object());
        // A frame where a wait completed one, or where a call in continuous
        // acquisition returned with the buffer changed; none where the
        // buffer is as the recording has it.
        Capture capture{};
        const Capture *c = CaptureOf(r, frameBoard_);
        const bool live =
            !hasFrame_ && (checksBuffer_ || (checksAfter_ && c != nullptr && c->continuous));
        const bool frameCall = status == 0 && c != nullptr && (hasFrame_ || live);
        if (frameCall) capture = *c;
        const bool hashHere =
            frameCall && (live || r.keepFrames || !HashesOnThreads(capture.bytes));
        const uint64_t hash =
            hashHere ? captfg_record::FrameHash(capture.buffer, capture.bytes) : 0;
        const bool attach = frameCall && !(hashHere && AsRecorded(r, frameBoard_, hash));
        const std::string frame = attach ? FrameObject(r, capture) : std::string();
        const size_t frameAt = line.Size();
        if (!frame.empty()) line.Raw("frame", frame);
        const size_t frameEnd = line.Size();
        line.Number("thread", ThreadNumber())
            .Number(
                "us",
                static_cast<uint64_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - r.start).count()));
        std::string text = line.Object();
        if (frame.empty()) {
            if (r.pending.active) {
                r.pending.after.push_back(text);
            } else {
                WriteLine(r, text);
            }
            return status;
        }
        // A frame's line follows every line before it. Its hash is the last
        // string key of the line: nothing after it is a string but the kept
        // frame's base64, which holds no quote.
        SettleLocked(r);
        const size_t hashAt = text.rfind(kHashKey) + sizeof kHashKey - 1;
        if (!hashHere) {
            // A large frame is hashed while its caller goes on, and its line
            // written once the hash is had (without the frame where it
            // turns out unchanged).
            PendingFrame &p = r.pending;
            p.line = std::move(text);
            p.board = frameBoard_;
            p.frameAt = frameAt + 1;  // "{" opens the line
            p.frameEnd = frameEnd + 1;
            p.hashAt = hashAt;
            p.job = StartHash(capture.buffer, capture.bytes);
            p.active = true;
            return status;
        }
        text.replace(hashAt, sizeof kHashToCome - 1, HashText(hash));
        NoteRecorded(r, frameBoard_, hash);
        WriteLine(r, text);
        return status;
    }

  private:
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

void Fail(char *error, size_t errorBytes, const std::string &why) {
    if (error != nullptr && errorBytes > 0) snprintf(error, errorBytes, "%s", why.c_str());
}

template <typename T>
void Resolve(T *slot, const char *name, CaptfgRecordResolve resolve, void *context) {
    *slot = reinterpret_cast<T>(resolve(name, context));
}

// The recording file, its name in UTF-8 (as the host passes every name);
// Windows takes it as UTF-16, so that any name the system holds works.
FILE *OpenRecordingFile(const char *file) {
#if defined(_WIN32)
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, file, -1, nullptr, 0);
    if (size <= 0) return fopen(file, "wb");
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, file, -1, &wide[0], size);
    return _wfopen(wide.c_str(), L"wb");
#else
    return fopen(file, "wb");
#endif
}

bool StartLocked(Recorder &r, const char *file, const char *library, bool keepFrames,
                 CaptfgRecordResolve resolve, void *context, char *error, size_t errorBytes) {
    if (r.file != nullptr) {
        Fail(error, errorBytes, "a recording is already running");
        return false;
    }
    r.file = OpenRecordingFile(file);
    if (r.file == nullptr) {
        Fail(error, errorBytes,
             std::string("cannot write the recording ") + file + ": " + strerror(errno));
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
    r.failed = false;
    r.calls = 0;
    r.frames = 0;
    r.captures.clear();
    r.inquiries.clear();
    r.start = std::chrono::system_clock::now();
    const auto epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.start.time_since_epoch());
    Line header;
    header.Text("kind", "header")
        .Text("format", CAPTFG_RECORDING_FORMAT)
        .Word("version", CAPTFG_RECORDING_VERSION)
        .Text("tool", std::string("captfg_record ") + CAPTFG_TOOL_VERSION)
        .Text("library", library != nullptr ? library : "")
        .Number("startMs", static_cast<uint64_t>(epoch.count()))
        .Text("frames", r.keepFrames ? "zlib" : "hash");
    WriteLine(r, header.Object());
    return true;
}

#if defined(_WIN32)
void *ResolveFromModule(const char *name, void *module) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
void *ResolveFromModule(const char *name, void *module) { return dlsym(module, name); }
#endif

void FinishFromEnvironment() { captfg_record_finish(); }

// Loaded as the board library itself: the first call starts the recording
// from the environment. Without a usable environment every call answers
// kRecordStatusNoFunction.
Next &Forward() {
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.file != nullptr || r.environmentTried) return r.next;
    r.environmentTried = true;
    const char *library = getenv("CAPTFG_RECORD_LIBRARY");
    const char *file = getenv("CAPTFG_RECORD_FILE");
    const char *frames = getenv("CAPTFG_RECORD_FRAMES");
    if (library == nullptr || file == nullptr) {
        fprintf(stderr, "captfg_record: set CAPTFG_RECORD_LIBRARY and CAPTFG_RECORD_FILE\n");
        return r.next;
    }
#if defined(_WIN32)
    void *module = LoadLibraryA(library);
#else
    void *module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
#endif
    if (module == nullptr) {
        fprintf(stderr, "captfg_record: cannot load %s\n", library);
        return r.next;
    }
    char error[256];
    if (!StartLocked(r, file, library, frames != nullptr && strcmp(frames, "1") == 0,
                     &ResolveFromModule, module, error, sizeof error)) {
        fprintf(stderr, "captfg_record: %s\n", error);
        return r.next;
    }
    r.fromEnvironment = true;
    atexit(&FinishFromEnvironment);
    return r.next;
}

void NoteInquiry(FgBoard board, uint32_t code, uint32_t value) {
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> hold(r.lock);
    r.inquiries.emplace(std::to_string(board) + ":" + std::to_string(code), value);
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
    std::lock_guard<std::mutex> hold(r.lock);
    r.environmentTried = true;
    return StartLocked(r, file, library, keepFrames != 0, resolve, context, error, errorBytes) ? 1
                                                                                               : 0;
}

CAPTFG_RECORD_API int captfg_record_finish(void) {
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> hold(r.lock);
    SettleLocked(r);
    if (r.file == nullptr) return 1;
    Line answers;
    for (const auto &entry : r.inquiries) answers.Word(entry.first.c_str(), entry.second);
    Line end;
    end.Text("kind", "end")
        .Number("calls", r.calls)
        .Number("frames", r.frames)
        .Raw("inquiries", answers.Object());
    WriteLine(r, end.Object());
    const bool closed = fclose(r.file) == 0;
    r.file = nullptr;
    r.next = Next{};
    r.captures.clear();
    return closed && !r.failed ? 1 : 0;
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
    call.args().Word("family", family).Word("number", number);
    const FgStatus status = CAPTFG_FORWARD(findBoard, family, number, identity);
    if (identity != nullptr && status == kFgStatusOk) {
        call.out().Hex("identity", identity, kFgBoardIdentityBytes);
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode) {
    Recorded call("FgOpenBoard");
    call.args().Word("mode", mode);
    const FgStatus status = CAPTFG_FORWARD(openBoard, identity, board, mode);
    OutWord(call.out(), "board", board);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgCloseBoard(FgBoard board) {
    Recorded call("FgCloseBoard");
    call.args().Word("board", board);
    const FgStatus status = CAPTFG_FORWARD(closeBoard, board);
    {
        std::lock_guard<std::mutex> hold(TheRecorder().lock);
        TheRecorder().captures.erase(board);
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgInquire(FgBoard board, uint32_t code, uint32_t *value) {
    Recorded call("FgInquire", Buffer::Untouched);
    call.Board(board);
    call.args().Word("board", board).Word("code", code);
    const FgStatus status = CAPTFG_FORWARD(inquire, board, code, value);
    OutWord(call.out(), "value", value);
    if (status == kFgStatusOk && value != nullptr) NoteInquiry(board, code, *value);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetLutMask(FgBoard board, uint32_t depth, uint32_t *mask) {
    Recorded call("FgSetLutMask");
    call.Board(board);
    call.args().Word("board", board).Word("depth", depth);
    const FgStatus status = CAPTFG_FORWARD(setLutMask, board, depth, mask);
    OutWord(call.out(), "mask", mask);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard board, void *buffer, uint32_t bytes, uint32_t a4,
                                        uint32_t a5, uint32_t mode, uint32_t mask, uint32_t a8,
                                        uint32_t a9, uint32_t a10, uint32_t a11) {
    Recorded call("FgSetupAcquisition");
    call.args()
        .Word("board", board)
        .Word("bytes", bytes)
        .Word("a4", a4)
        .Word("a5", a5)
        .Word("mode", mode)
        .Word("mask", mask)
        .Word("a8", a8)
        .Word("a9", a9)
        .Word("a10", a10)
        .Word("a11", a11);
    const FgStatus status = CAPTFG_FORWARD(setupAcquisition, board, buffer, bytes, a4, a5, mode,
                                           mask, a8, a9, a10, a11);
    if (status == kFgStatusOk) {
        std::lock_guard<std::mutex> hold(TheRecorder().lock);
        TheRecorder().captures[board] = Capture{static_cast<const uint8_t *>(buffer), bytes};
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard board, uint32_t a2) {
    Recorded call("FgCleanUpAcquisition");
    call.args().Word("board", board).Word("a2", a2);
    const FgStatus status = CAPTFG_FORWARD(cleanUpAcquisition, board, a2);
    {
        std::lock_guard<std::mutex> hold(TheRecorder().lock);
        TheRecorder().captures.erase(board);
    }
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                          uint32_t a4, uint32_t a5) {
    Recorded call("FgAcquisitionCommand");
    call.Board(board);
    call.args()
        .Word("board", board)
        .Word("command", command)
        .Word("option", option)
        .Word("a4", a4)
        .Word("a5", a5);
    if (command == kFgCommandContinuous) {
        // The buffer as set up, unless a frame object says otherwise: what
        // the board writes from now on is told apart from it.
        std::lock_guard<std::mutex> hold(TheRecorder().lock);
        Capture *c = CaptureOf(TheRecorder(), board);
        if (c != nullptr && !c->hashKnown) {
            c->hash = captfg_record::FrameHash(c->buffer, c->bytes);
            c->hashKnown = true;
        }
    }
    const FgStatus status = CAPTFG_FORWARD(acquisitionCommand, board, command, option, a4, a5);
    if (status == kFgStatusOk) {
        std::lock_guard<std::mutex> hold(TheRecorder().lock);
        Capture *c = CaptureOf(TheRecorder(), board);
        if (c != nullptr && command == kFgCommandContinuous) c->continuous = true;
        if (c != nullptr && (command == kFgCommandFreeze || command == kFgCommandSnap)) {
            c->continuous = false;
        }
    }
    call.CheckAfter();
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard board, uint32_t a2) {
    Recorded call("FgWaitAcquisitionDone");
    call.args().Word("board", board).Word("a2", a2);
    call.Frame(board);
    return call.Finish(CAPTFG_FORWARD(waitAcquisitionDone, board, a2));
}

FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3) {
    Recorded call("FgGetTriggerMode", Buffer::Untouched);
    call.Board(board);
    call.args().Word("board", board);
    const FgStatus status = CAPTFG_FORWARD(getTriggerMode, board, mode, p1, p2, p3);
    OutWord(call.out(), "mode", mode);
    OutWord(call.out(), "p1", p1);
    OutWord(call.out(), "p2", p2);
    OutWord(call.out(), "p3", p3);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                      uint32_t p2) {
    Recorded call("FgSetTriggerMode");
    call.Board(board);
    call.args()
        .Word("board", board)
        .Word("a2", a2)
        .Word("mode", mode)
        .Word("p1", p1)
        .Word("p2", p2);
    return call.Finish(CAPTFG_FORWARD(setTriggerMode, board, a2, mode, p1, p2));
}

FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how) {
    Recorded call("FgConnectExternalTrigger");
    call.Board(board);
    call.args().Word("board", board).Word("a2", a2).Word("how", how);
    return call.Finish(CAPTFG_FORWARD(connectExternalTrigger, board, a2, how));
}

FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3) {
    Recorded call("FgSoftwareTrigger");
    call.Board(board);
    call.args().Word("board", board).Word("a2", a2).Word("a3", a3);
    return call.Finish(CAPTFG_FORWARD(softwareTrigger, board, a2, a3));
}

FgStatus CAPTFG_CALL FgCreateSignal(FgBoard board, uint32_t kind, void *signal) {
    Recorded call("FgCreateSignal");
    call.Board(board);
    call.args().Word("board", board).Word("kind", kind);
    const FgStatus status = CAPTFG_FORWARD(createSignal, board, kind, signal);
    if (signal != nullptr) call.out().Hex("signal", signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs, uint32_t *out) {
    Recorded call("FgWaitSignal");
    call.args().Word("board", board).Word("timeoutMs", timeoutMs);
    call.Frame(board);
    const FgStatus status = CAPTFG_FORWARD(waitSignal, board, signal, timeoutMs, out);
    OutWord(call.out(), "out", out);
    if (signal != nullptr) call.out().Hex("signal", signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgFreeSignal(FgBoard board, void *signal) {
    Recorded call("FgFreeSignal");
    call.Board(board);
    call.args().Word("board", board);
    const FgStatus status = CAPTFG_FORWARD(freeSignal, board, signal);
    if (signal != nullptr) call.out().Hex("signal", signal, kFgSignalBytes);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgSetNextBank(FgBoard board, uint32_t bank, uint32_t a3) {
    Recorded call("FgSetNextBank", Buffer::Untouched);
    call.args().Word("board", board).Word("bank", bank).Word("a3", a3);
    return call.Finish(CAPTFG_FORWARD(setNextBank, board, bank, a3));
}

FgStatus CAPTFG_CALL FgShowError(FgBoard board) {
    Recorded call("FgShowError");
    call.Board(board);
    call.args().Word("board", board);
    return call.Finish(CAPTFG_FORWARD(showError, board));
}

int32_t CAPTFG_CALL FgIsV96(FgBoard board) {
    Recorded call("FgIsV96");
    call.Board(board);
    call.args().Word("board", board);
    const int32_t answer = Forward().isV96 != nullptr ? Forward().isV96(board) : 0;
    return call.Finish(answer);
}

FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch) {
    Recorded call("FgRequestTableMode");
    call.Board(board);
    call.args().Word("board", board).Word("a2", a2);
    const FgStatus status = CAPTFG_FORWARD(requestTableMode, board, a2, scratch);
    OutWord(call.out(), "scratch", scratch);
    return call.Finish(status);
}

FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2) {
    Recorded call("FgBoardOpenDialog");
    call.args().Word("a1", a1).Word("a2", a2);
    const FgStatus status =
        CAPTFG_FORWARD(boardOpenDialog, a1, a2, family, number, scratch1, scratch2);
    OutWord(call.out(), "family", family);
    OutWord(call.out(), "number", number);
    OutWord(call.out(), "scratch1", scratch1);
    OutWord(call.out(), "scratch2", scratch2);
    return call.Finish(status);
}

}  // extern "C"
