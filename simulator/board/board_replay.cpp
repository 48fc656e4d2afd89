// Replay of a recorded session: each Fg* call answered from the
// recording, in order, until a call differs from it; each recorded frame
// delivered at the call it was recorded with.

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "simulator/board/board_model.h"
#include "simulator/board/replay_recording.h"
#include "simulator/recording/frame_hash.h"
#include "simulator/recording/recording_format.h"

using namespace simboard;
using simboard::replay::Args;
using simboard::replay::Describe;
using simboard::replay::Entry;
namespace arg = captfg_recording::arg;
namespace out = captfg_recording::out;

namespace {

// Where recorded frames for one board handle go. The memory is the caller's and is never freed
// here; a default Capture means there is no buffer to deliver to.
struct Capture {
    uint8_t *buffer = nullptr;
    uint32_t bytes = 0;
    bool continuous = false;  // in continuous acquisition
};

// The whole state of a replay, read and written under lock. next is both the index of the entry
// expected next and the number of calls matched so far. Once diverged is set no further entry is
// matched until Reset.
struct Replay {
    std::mutex lock;
    bool loaded = false;
    uint32_t version = 0;
    std::vector<Entry> entries;
    size_t next = 0;
    bool diverged = false;
    std::string report;
    std::vector<std::pair<FgBoard, Capture>> captures;
    std::vector<std::pair<FgBoard, uint32_t>> pending;  // last failure per board, for the display
};

// Created on first use and never deleted, so a call arriving while the process shuts down still
// finds a live object and mutex.
Replay &TheReplay() {
    static Replay *replay = new Replay;
    return *replay;
}

// The first report stands: once diverged is set Expect answers null, and AfterCall checks the flag
// again before it reports anything of its own.
void Diverge(Replay &r, const std::string &report) {
    r.diverged = true;
    r.report = report;
}

// Null for a board without a successful set-up in this replay. The pointer leads into r.captures,
// so it must not be kept across an insertion there.
Capture *CaptureOf(Replay &r, FgBoard board) {
    for (auto &c : r.captures) {
        if (c.first == board) return &c.second;
    }
    return nullptr;
}

// The recorded entry for this call, or null once the replay has diverged
// (this call diverging makes it so, and writes the report).
const Entry *Expect(Replay &r, const char *function, const Args &args) {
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
    // Pointers passed by the caller are not among the arguments compared, since addresses differ
    // from run to run. On a mismatch next does not advance, so the differing call is not counted
    // as played.
    if (e.function != function || e.args != args) {
        r.diverged = true;
        r.report = "call " + std::to_string(number) + " (recording line " + std::to_string(e.line) +
                   ") diverges: recorded " + Describe(e.function, e.args) + ", made " +
                   Describe(function, args);
        return nullptr;
    }
    // Moved on before any frame is delivered; ThisCall and simboard_replay_calls rely on that.
    r.next += 1;
    // A recorded failure is kept under the handle among the arguments, for ReplayShowError. Calls
    // without a board argument, such as FgFindBoard, leave none, and a later success does not
    // clear an earlier failure.
    if (e.status != kFgStatusOk) {
        for (const Args::value_type &a : args) {
            if (a.first != arg::kBoard) continue;
            bool found = false;
            for (auto &p : r.pending) {
                if (p.first == a.second) p.second = e.status, found = true;
            }
            if (!found) r.pending.emplace_back(a.second, e.status);
        }
    }
    return &e;
}

// A key the recording lacks leaves the target untouched, so outputs change only where the
// recording has a value for them.
void OutWord(const Entry &e, const char *key, uint32_t *target) {
    if (target == nullptr) return;
    for (const replay::OutValue &v : e.out) {
        if (v.key == key) *target = v.word;
    }
}

// Copies as many bytes as were recorded, so the target must have room for that length.
void OutBytes(const Entry &e, const char *key, void *target) {
    if (target == nullptr) return;
    for (const replay::OutValue &v : e.out) {
        if (v.key == key && !v.bytes.empty()) memcpy(target, v.bytes.data(), v.bytes.size());
    }
}

// "call 14 (recording line 15)": the call just played.
std::string ThisCall(const Replay &r, const Entry &e) {
    // Expect has already stepped past the entry, so next is its one-based number: the entry at
    // index 13 leaves next at 14 and reads "call 14".
    return "call " + std::to_string(r.next) + " (recording line " + std::to_string(e.line) + ")";
}

// The board's frame count and stamp, as the simulated board keeps them.
void CountDelivered(const replay::Frame &frame) {
    // Inquiries about frames in a replay read the simulated board's model, so the counters there
    // are kept in step. Without a searched board there is nothing to count on.
    const int index = simboard_searched_board();
    if (index < 0) return;
    Board &b = TheModel().boards[static_cast<size_t>(index)];
    if (frame.stamped) b.lastStamp = frame.stamp;
    b.framesCompleted += 1;
}

// "frame 3 (stamp 17)"
std::string FrameName(const replay::Frame &frame) {
    std::string name = frame.indexed ? "frame " + std::to_string(frame.index) : "the frame";
    if (frame.stamped) name += " (stamp " + std::to_string(frame.stamp) + ")";
    return name;
}

// The recorded frame into the buffer this replay's set-up named: its kept
// data, or where only its hash was kept, the buffer as it is when it holds
// that hash already, else the pattern of the replay's board at the frame's
// stamp when that has the hash. A frame the replay cannot give the plug-in
// is a divergence at its call.
void DeliverRecordedFrame(Replay &r, FgBoard board, const Entry &e) {
    const replay::Frame &frame = e.frame;
    // Most entries carry no frame, and one recorded with a failing status is not delivered.
    if (!frame.present || e.status != kFgStatusOk) return;
    Capture *c = CaptureOf(r, board);
    // The size must be equal, not merely large enough, because the hash below is taken over the
    // whole buffer and would not match for another length.
    if (c == nullptr || c->buffer == nullptr || c->bytes != frame.bytes) {
        Diverge(r, ThisCall(r, e) + ": the recorded frame of " + std::to_string(frame.bytes) +
                       " bytes has no capture buffer of that size to go to");
        return;
    }
    if (!frame.packed.empty()) {
        std::string why;
        if (!replay::UnpackFrame(frame, c->buffer, &why)) {
            Diverge(r, ThisCall(r, e) + ": the kept " + FrameName(frame) +
                           " cannot be delivered: " + why);
            return;
        }
        CountDelivered(frame);
        return;
    }
    // A wait that completed no new frame finds the buffer as recorded already.
    if (captfg_recording::FrameHash(c->buffer, c->bytes) == frame.hash) return;
    SimBoardDescription d;
    simboard_default_description(&d);
    const int index = simboard_searched_board();
    // The defaults stay in d when no board was searched for, so there is always a description to
    // render from.
    if (index >= 0) simboard_description(index, &d);
    // Rendering goes straight into the caller's buffer, before the hash can be compared. After a
    // mismatch the buffer holds the rendered frame, and the call answers kSimStatusReplayDiverged.
    simboard_render_frame(&d, frame.stamp, c->buffer, c->bytes);
    if (captfg_recording::FrameHash(c->buffer, c->bytes) != frame.hash) {
        Diverge(r, ThisCall(r, e) + ": " + FrameName(frame) +
                       " cannot be delivered: the recording keeps only its hash, and the "
                       "replay's board draws another frame; replay with the board flags of the "
                       "recording, or record with --record-frames");
        return;
    }
    CountDelivered(frame);
}

// What happens once a call on a board has been matched: the frame it
// carries delivered, and the board's acquisition followed. A recording of
// the older version holds no frame read during continuous acquisition
// (where an inquiry may return with a new frame), so it cannot say what
// the plug-in read there.
void AfterCall(Replay &r, const Entry *e, FgBoard board) {
    if (e == nullptr) return;
    // Delivery comes first because it may itself diverge; the check of r.diverged below then keeps
    // its report from being replaced.
    DeliverRecordedFrame(r, board, *e);
    Capture *c = CaptureOf(r, board);
    if (r.diverged || c == nullptr || !c->continuous) return;
    if (r.version < captfg_recording::kLiveFramesVersion && e->function == "FgInquire") {
        Diverge(r, ThisCall(r, *e) +
                       ": an inquiry during continuous acquisition, where the board may deliver "
                       "frames; this recording (version " +
                       std::to_string(r.version) +
                       ") keeps none of them, so the replay cannot give the plug-in what it "
                       "read; record the session again");
    }
}

// The recorded status, or the replay's own once it has diverged (this
// call's frame could not be delivered, or the call was not the recorded one).
uint32_t Status(const Replay &r, const Entry *e) {
    // An entry can be matched and its frame still fail to arrive, so both conditions are needed.
    // Callers that deliver frames must therefore ask for the status after AfterCall.
    return e != nullptr && !r.diverged ? e->status : kSimStatusReplayDiverged;
}

// Declares r, hold and e in the function that uses it, so it comes first and only once there. The
// lock is held until that function returns, which keeps matching, outputs and frame delivery of
// one call together. Arguments are given as braced key and value pairs, which __VA_ARGS__ puts
// back together despite their commas.
#define REPLAY_BEGIN(name, ...)               \
    Replay &r = TheReplay();                  \
    std::lock_guard<std::mutex> hold(r.lock); \
    const Entry *e = Expect(r, name, Args{__VA_ARGS__})

// No board is named yet, so there is no frame to deliver and AfterCall is not needed. The identity
// bytes come from the recording, not from a search of the model.
FgStatus CAPTFG_CALL ReplayFindBoard(uint32_t family, uint32_t number, void *identity) {
    REPLAY_BEGIN("FgFindBoard", {arg::kFamily, family}, {arg::kNumber, number});
    if (e != nullptr) OutBytes(*e, out::kIdentity, identity);
    return Status(r, e);
}

// The identity is ignored. The handle given out is the recorded one, which is what lets the board
// arguments of the later calls match their entries.
FgStatus CAPTFG_CALL ReplayOpenBoard(const void *, FgBoard *board, uint32_t mode) {
    REPLAY_BEGIN("FgOpenBoard", {arg::kMode, mode});
    if (e != nullptr) OutWord(*e, out::kBoard, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayCloseBoard(FgBoard board) {
    REPLAY_BEGIN("FgCloseBoard", {arg::kBoard, board});
    // Done even when the call diverged, since the caller may release its buffer after a close. The
    // list entry stays, with a null buffer, and a later set-up fills it again.
    for (auto &c : r.captures) {
        if (c.first == board) c.second = Capture{};
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayInquire(FgBoard board, uint32_t code, uint32_t *value) {
    REPLAY_BEGIN("FgInquire", {arg::kBoard, board}, {arg::kCode, code});
    if (e != nullptr) OutWord(*e, out::kValue, value);
    // The value is already written by now; if AfterCall diverges over a frame or an older
    // recording, the status tells the caller not to use it.
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplaySetLutMask(FgBoard board, uint32_t depth, uint32_t *mask) {
    REPLAY_BEGIN("FgSetLutMask", {arg::kBoard, board}, {arg::kDepth, depth});
    if (e != nullptr) OutWord(*e, out::kMask, mask);
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplaySetupAcquisition(FgBoard board, void *buffer, uint32_t bytes,
                                            uint32_t a4, uint32_t a5, uint32_t mode, uint32_t mask,
                                            uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11) {
    // The buffer's address is left out and its size compared, because each replay has its own
    // memory but must ask for the recorded amount.
    REPLAY_BEGIN("FgSetupAcquisition", {arg::kBoard, board}, {arg::kBytes, bytes}, {arg::kA4, a4},
                 {arg::kA5, a5}, {arg::kMode, mode}, {arg::kMask, mask}, {arg::kA8, a8},
                 {arg::kA9, a9}, {arg::kA10, a10}, {arg::kA11, a11});
    // Registered before AfterCall, so a frame recorded with the set-up itself has a buffer to go
    // to. Only a recorded success counts; after a failure the earlier buffer stays in use. The new
    // Capture also has continuous false again.
    if (e != nullptr && e->status == kFgStatusOk) {
        bool found = false;
        for (auto &c : r.captures) {
            if (c.first == board)
                c.second = Capture{static_cast<uint8_t *>(buffer), bytes}, found = true;
        }
        if (!found) r.captures.emplace_back(board, Capture{static_cast<uint8_t *>(buffer), bytes});
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayCleanUpAcquisition(FgBoard board, uint32_t a2) {
    REPLAY_BEGIN("FgCleanUpAcquisition", {arg::kBoard, board}, {arg::kA2, a2});
    // The buffer is forgotten before AfterCall, so no recorded frame can be written to it from
    // this call on.
    for (auto &c : r.captures) {
        if (c.first == board) c.second = Capture{};
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayAcquisitionCommand(FgBoard board, uint32_t command, uint32_t option,
                                              uint32_t a4, uint32_t a5) {
    REPLAY_BEGIN("FgAcquisitionCommand", {arg::kBoard, board}, {arg::kCommand, command},
                 {arg::kOption, option}, {arg::kA4, a4}, {arg::kA5, a5});
    Capture *c = CaptureOf(r, board);
    // The mode follows only commands the recording says succeeded. A freeze or snap ends
    // continuous acquisition, after which inquiries are accepted again with an older recording;
    // other commands leave the flag alone.
    if (e != nullptr && e->status == kFgStatusOk && c != nullptr) {
        if (command == kFgCommandContinuous) c->continuous = true;
        if (command == kFgCommandFreeze || command == kFgCommandSnap) c->continuous = false;
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

// Nothing is waited for: the recorded status is answered at once, and the frame that the wait
// completed is put in the buffer by AfterCall.
FgStatus CAPTFG_CALL ReplayWaitAcquisitionDone(FgBoard board, uint32_t a2) {
    REPLAY_BEGIN("FgWaitAcquisitionDone", {arg::kBoard, board}, {arg::kA2, a2});
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                          uint32_t *p3) {
    REPLAY_BEGIN("FgGetTriggerMode", {arg::kBoard, board});
    // Each output is filled only if the caller passed a pointer and the recording has its value.
    if (e != nullptr) {
        OutWord(*e, out::kMode, mode);
        OutWord(*e, out::kP1, p1);
        OutWord(*e, out::kP2, p2);
        OutWord(*e, out::kP3, p3);
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

// The settings are compared with the recording and go no further; the model's trigger state is not
// touched.
FgStatus CAPTFG_CALL ReplaySetTriggerMode(FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1,
                                          uint32_t p2) {
    REPLAY_BEGIN("FgSetTriggerMode", {arg::kBoard, board}, {arg::kA2, a2}, {arg::kMode, mode},
                 {arg::kP1, p1}, {arg::kP2, p2});
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayConnectExternalTrigger(FgBoard board, uint32_t a2, uint32_t how) {
    REPLAY_BEGIN("FgConnectExternalTrigger", {arg::kBoard, board}, {arg::kA2, a2},
                 {arg::kHow, how});
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplaySoftwareTrigger(FgBoard board, uint32_t a2, uint32_t a3) {
    REPLAY_BEGIN("FgSoftwareTrigger", {arg::kBoard, board}, {arg::kA2, a2}, {arg::kA3, a3});
    AfterCall(r, e, board);
    return Status(r, e);
}

// The signal is the recorded bytes only. No Signal is made in the model and liveSignals does not
// change.
FgStatus CAPTFG_CALL ReplayCreateSignal(FgBoard board, uint32_t kind, void *signal) {
    REPLAY_BEGIN("FgCreateSignal", {arg::kBoard, board}, {arg::kKind, kind});
    if (e != nullptr) OutBytes(*e, out::kSignal, signal);
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayWaitSignal(FgBoard board, void *signal, uint32_t timeoutMs,
                                      uint32_t *out) {
    REPLAY_BEGIN("FgWaitSignal", {arg::kBoard, board}, {arg::kTimeoutMs, timeoutMs});
    if (e != nullptr) {
        // The parameter out hides the namespace alias of that name, but a name before :: is looked
        // up among namespaces and types only, so out::kWord still means the key. The timeout is
        // compared and never slept.
        OutWord(*e, out::kWord, out);
        OutBytes(*e, out::kSignal, signal);
    }
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayFreeSignal(FgBoard board, void *signal) {
    REPLAY_BEGIN("FgFreeSignal", {arg::kBoard, board});
    // Writes back the signal's bytes as they were recorded after the call; there is nothing in the
    // model to release.
    if (e != nullptr) OutBytes(*e, out::kSignal, signal);
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplaySetNextBank(FgBoard board, uint32_t bank, uint32_t a3) {
    REPLAY_BEGIN("FgSetNextBank", {arg::kBoard, board}, {arg::kBank, bank}, {arg::kA3, a3});
    AfterCall(r, e, board);
    return Status(r, e);
}

// The display is the simulated board's: counted and echoed as its own.
FgStatus CAPTFG_CALL ReplayShowError(FgBoard board) {
    REPLAY_BEGIN("FgShowError", {arg::kBoard, board});
    // A call that diverged is neither counted nor echoed. The status shown comes from r.pending,
    // because failures in a replay are not stored in the model's boards; with none recorded it is
    // kFgStatusOk.
    if (e != nullptr) {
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
    AfterCall(r, e, board);
    return Status(r, e);
}

int32_t CAPTFG_CALL ReplayIsV96(FgBoard board) {
    REPLAY_BEGIN("FgIsV96", {arg::kBoard, board});
    AfterCall(r, e, board);
    // The recorded status field holds the answer itself here. A divergence can only be answered as
    // 0, so it has to be learned from simboard_replay_divergence.
    return e != nullptr && !r.diverged ? static_cast<int32_t>(e->status) : 0;
}

FgStatus CAPTFG_CALL ReplayRequestTableMode(FgBoard board, uint32_t a2, uint32_t *scratch) {
    REPLAY_BEGIN("FgRequestTableMode", {arg::kBoard, board}, {arg::kA2, a2});
    if (e != nullptr) OutWord(*e, out::kScratch, scratch);
    AfterCall(r, e, board);
    return Status(r, e);
}

FgStatus CAPTFG_CALL ReplayBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family,
                                           uint32_t *number, uint32_t *scratch1,
                                           uint32_t *scratch2) {
    REPLAY_BEGIN("FgBoardOpenDialog", {arg::kA1, a1}, {arg::kA2, a2});
    // The dialog's result is returned as the recorded status, and no board is named, so AfterCall
    // is not involved.
    if (e != nullptr) {
        OutWord(*e, out::kFamily, family);
        OutWord(*e, out::kNumber, number);
        OutWord(*e, out::kScratch1, scratch1);
        OutWord(*e, out::kScratch2, scratch2);
    }
    return Status(r, e);
}

// Cuts the message to the caller's size and always terminates it. The line is 0 when the load
// failed without naming one.
void Fail(char *error, size_t errorBytes, size_t line, const std::string &why) {
    if (error != nullptr && errorBytes > 0) {
        snprintf(error, errorBytes, "line %zu: %s", line, why.c_str());
    }
}

// The caller must hold r.lock. The buffers named in captures are only forgotten, as they belong to
// the plug-in.
void Reset(Replay &r) {
    r.loaded = false;
    r.version = 0;
    r.entries.clear();
    // clear() alone keeps the capacity; this asks for the memory of a possibly long recording to
    // be given back.
    r.entries.shrink_to_fit();
    r.next = 0;
    r.diverged = false;
    r.report.clear();
    r.captures.clear();
    r.pending.clear();
}

}  // namespace

extern "C" {

SIMBOARD_API int simboard_replay_load(const char *path, char *error, size_t errorBytes) {
    replay::Recording recording;
    size_t line = 0;
    std::string why;
    bool loaded = false;
    // Reading happens before the lock is taken and before Reset, so a failed load leaves a replay
    // already in progress as it was. Exceptions are turned into a message here because the
    // function has a C interface. The std::bad_alloc handler must precede that for its base
    // std::exception, or it would never be reached.
    try {
        loaded = replay::Load(path, &recording, &line, &why);
    } catch (const std::bad_alloc &) {
        why = "the recording does not fit in memory";
    } catch (const std::exception &e) {
        why = std::string("unreadable: ") + e.what();
    }
    if (!loaded) {
        Fail(error, errorBytes, line, why);
        return 0;
    }
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    Reset(r);
    r.version = recording.version;
    r.entries = std::move(recording.entries);
    r.loaded = true;
    return 1;
}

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

SIMBOARD_API int simboard_replay_verdict(char *text, size_t bytes) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    // Works on a copy, so asking in mid-session does not leave the "never made" text in r.report
    // and the replay can go on.
    std::string report = r.report;
    if (!r.loaded) {
        report = "no recording is loaded";
    } else if (!r.diverged && r.next < r.entries.size()) {
        const Entry &e = r.entries[r.next];
        // With 10 entries and 7 played this names call 8 and adds 2 more recorded calls (10 - 7 -
        // 1).
        report = "call " + std::to_string(r.next + 1) + " (recording line " +
                 std::to_string(e.line) + ") was never made: the session ended before " +
                 Describe(e.function, e.args) + " and " +
                 std::to_string(r.entries.size() - r.next - 1) + " more recorded calls";
    }
    if (text != nullptr && bytes > 0) snprintf(text, bytes, "%s", report.c_str());
    // An empty report is the pass mark: a recording is loaded, nothing diverged and every entry
    // was played. The verdict is returned even when text is null.
    return report.empty() ? 1 : 0;
}

// Unlike the verdict, a replay that merely has calls left is not reported here, so this can be
// asked while the session runs.
SIMBOARD_API int simboard_replay_divergence(char *text, size_t bytes) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    if (text != nullptr && bytes > 0)
        snprintf(text, bytes, "%s", r.diverged ? r.report.c_str() : "");
    return r.diverged ? 1 : 0;
}

SIMBOARD_API uint32_t simboard_replay_calls(void) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    // A call that did not match is not counted, but one that matched and then could not deliver
    // its frame is, since Expect had already advanced.
    return static_cast<uint32_t>(r.next);
}

// Replay functions still held by a caller keep working afterwards: with no entries left the next
// call diverges and answers kSimStatusReplayDiverged, or 0 from ReplayIsV96.
SIMBOARD_API void simboard_replay_stop(void) {
    Replay &r = TheReplay();
    std::lock_guard<std::mutex> hold(r.lock);
    Reset(r);
}

}  // extern "C"
