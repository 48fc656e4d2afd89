// other_board: a second frame-grabber library, written apart from the
// simulated board and sharing none of its code. It stands in for a board
// maker's library in the tests: the plug-in (a copy linked against it),
// acqhost and the conformance and recording tools are run against it to show
// that they rely on nothing but the board library's calls. It has no
// journal, no fault seam and no control functions; all a caller can do is
// call the Fg* functions of platform/frame_grabber_library.h.
//
// Two boards: 8-bit 320 x 240 (family 16, number 0; the one a search by
// family finds) and 24-bit 160 x 120 (family 32, number 0; the one the
// board-selection dialog picks). Frames are drawn into the caller's buffer
// (other_board.h gives the pattern and the stamp), on FgWaitAcquisitionDone
// after a snap and on every FgWaitSignal while continuous acquisition runs.
// Every board reports the free-running trigger mode and accepts the trigger
// calls without changing how it delivers frames. Failures answer the
// statuses of other_board.h and leave a pending error that FgShowError
// prints on standard error. One lock serialises every call; nothing is
// allocated.

#include "tests/other_board/other_board.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

namespace {

struct BoardModel {
    uint32_t family;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t channels;
};

constexpr BoardModel kModels[] = {
    {kOtherBoardMonoFamily, kOtherBoardMonoWidth, kOtherBoardMonoHeight, kOtherBoardMonoDepth, 1},
    {kOtherBoardColourFamily, kOtherBoardColourWidth, kOtherBoardColourHeight,
     kOtherBoardColourDepth, kOtherBoardColourChannels},
};
constexpr uint32_t kModelCount = sizeof kModels / sizeof kModels[0];

uint32_t FrameBytes(const BoardModel &model) { return model.width * model.height * model.channels; }

// What FgFindBoard writes into the caller's identity: a tag and the model.
constexpr char kIdentityTag[8] = {'o', 't', 'h', 'e', 'r', 'b', 'r', 'd'};
struct Identity {
    char tag[8];
    uint32_t model;
};
static_assert(sizeof(Identity) <= kFgBoardIdentityBytes, "the identity fits the caller's storage");

// What FgCreateSignal writes into the caller's signal record.
constexpr uint32_t kSignalTag = 0x6F627367u;
struct SignalWords {
    uint32_t tag;
    uint32_t board;
    uint32_t kind;
    uint32_t unused;
};
static_assert(sizeof(SignalWords) == kFgSignalBytes, "the signal fills the caller's storage");

// One open board per model. Handles are never reused, so a closed board's
// handle stays invalid.
struct Session {
    FgBoard handle;  // 0: not open
    uint8_t *buffer;
    uint32_t bufferBytes;
    uint32_t nextFrame;
    bool snapPending;
    bool continuous;
};
Session sessions[kModelCount];
FgBoard nextHandle = 0x4F420001u;
FgStatus pendingError = kFgStatusOk;

std::atomic_flag lock = ATOMIC_FLAG_INIT;

// Holds the library's lock for the length of one call.
struct Locked {
    Locked() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { lock.clear(std::memory_order_release); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

FgStatus Fail(FgStatus status) {
    pendingError = status;
    return status;
}

// The open board of a handle, or null.
Session *Find(FgBoard board) {
    if (board == 0) return nullptr;
    for (Session &session : sessions) {
        if (session.handle == board) return &session;
    }
    return nullptr;
}

const BoardModel &ModelOf(const Session &session) { return kModels[&session - sessions]; }

// Draws the session's next frame into the caller's buffer and stamps it.
void DrawFrame(Session &session) {
    const BoardModel &model = ModelOf(session);
    const uint32_t frame = session.nextFrame++;
    uint8_t *out = session.buffer;
    for (uint32_t y = 0; y < model.height; ++y) {
        for (uint32_t x = 0; x < model.width; ++x) {
            for (uint32_t c = 0; c < model.channels; ++c) {
                *out++ = static_cast<uint8_t>(
                    (x + 2 * y + 3 * frame + kOtherBoardChannelOffset * c) & 0xFF);
            }
        }
    }
    for (uint32_t i = 0; i < kOtherBoardStampBytes; ++i) {
        session.buffer[i] = static_cast<uint8_t>(frame >> (8 * i));
    }
}

bool ValidSignal(const Session &session, const void *signal) {
    if (signal == nullptr) return false;
    SignalWords words;
    memcpy(&words, signal, sizeof words);
    return words.tag == kSignalTag && words.board == session.handle;
}

}  // namespace

extern "C" {

FgStatus CAPTFG_CALL FgFindBoard(uint32_t family, uint32_t number, void *identity) {
    Locked locked;
    if (identity == nullptr) return Fail(kOtherBoardStatusBadArgument);
    for (uint32_t i = 0; i < kModelCount; ++i) {
        if (kModels[i].family == family && number == kOtherBoardNumber) {
            Identity written{};
            memcpy(written.tag, kIdentityTag, sizeof kIdentityTag);
            written.model = i;
            memcpy(identity, &written, sizeof written);
            return kFgStatusOk;
        }
    }
    return Fail(kOtherBoardStatusNoBoard);
}

FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode) {
    Locked locked;
    if (identity == nullptr || board == nullptr || mode != kFgOpenMode) {
        return Fail(kOtherBoardStatusBadArgument);
    }
    Identity read;
    memcpy(&read, identity, sizeof read);
    if (memcmp(read.tag, kIdentityTag, sizeof kIdentityTag) != 0 || read.model >= kModelCount) {
        *board = 0;
        return Fail(kOtherBoardStatusNoBoard);
    }
    Session &session = sessions[read.model];
    if (session.handle != 0) {
        *board = 0;
        return Fail(kOtherBoardStatusBusy);
    }
    session = Session{nextHandle++, nullptr, 0, kOtherBoardFirstFrame, false, false};
    *board = session.handle;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgCloseBoard(FgBoard board) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    *session = Session{};
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgInquire(FgBoard board, uint32_t code, uint32_t *value) {
    Locked locked;
    const Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (value == nullptr) return Fail(kOtherBoardStatusBadArgument);
    const BoardModel &model = ModelOf(*session);
    switch (code) {
        case kFgInquireWidth: *value = model.width; return kFgStatusOk;
        case kFgInquireHeight: *value = model.height; return kFgStatusOk;
        case kFgInquirePixelDepth: *value = model.depth; return kFgStatusOk;
        case kFgInquireFrameBytes: *value = FrameBytes(model); return kFgStatusOk;
        case kFgInquireSignalsPerFrame: *value = kOtherBoardSignalsPerFrame; return kFgStatusOk;
        case kFgInquireYesNo: *value = kOtherBoardYesNo; return kFgStatusOk;
        default: return Fail(kOtherBoardStatusBadArgument);
    }
}

FgStatus CAPTFG_CALL FgSetLutMask(FgBoard board, uint32_t, uint32_t *mask) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (mask == nullptr) return Fail(kOtherBoardStatusBadArgument);
    *mask = kOtherBoardLutMask;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard board, void *buffer, uint32_t bytes, uint32_t,
                                        uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (buffer == nullptr || bytes < FrameBytes(ModelOf(*session))) {
        return Fail(kOtherBoardStatusBadArgument);
    }
    session->buffer = static_cast<uint8_t *>(buffer);
    session->bufferBytes = bytes;
    session->snapPending = false;
    session->continuous = false;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard board, uint32_t) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    session->buffer = nullptr;
    session->bufferBytes = 0;
    session->snapPending = false;
    session->continuous = false;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgAcquisitionCommand(FgBoard board, uint32_t command, uint32_t, uint32_t,
                                          uint32_t) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    switch (command) {
        case kFgCommandFreeze:
            session->snapPending = false;
            session->continuous = false;
            return kFgStatusOk;
        case kFgCommandSnap:
            if (session->buffer == nullptr) return Fail(kOtherBoardStatusNotSetUp);
            session->snapPending = true;
            return kFgStatusOk;
        case kFgCommandContinuous:
            if (session->buffer == nullptr) return Fail(kOtherBoardStatusNotSetUp);
            session->continuous = true;
            return kFgStatusOk;
        default: return Fail(kOtherBoardStatusBadArgument);
    }
}

FgStatus CAPTFG_CALL FgWaitAcquisitionDone(FgBoard board, uint32_t) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (session->buffer == nullptr) return Fail(kOtherBoardStatusNotSetUp);
    if (!session->snapPending && !session->continuous) return Fail(kOtherBoardStatusNothingToWait);
    session->snapPending = false;
    DrawFrame(*session);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgGetTriggerMode(FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2,
                                      uint32_t *p3) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (mode == nullptr) return Fail(kOtherBoardStatusBadArgument);
    *mode = kFgTriggerModeFreeRunning;
    if (p1 != nullptr) *p1 = 0;
    if (p2 != nullptr) *p2 = 0;
    if (p3 != nullptr) *p3 = 0;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgSetTriggerMode(FgBoard board, uint32_t, uint32_t, uint32_t, uint32_t) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgConnectExternalTrigger(FgBoard board, uint32_t, uint32_t how) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (how != kFgTriggerConnect && how != kFgTriggerDisconnect) {
        return Fail(kOtherBoardStatusBadArgument);
    }
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgSoftwareTrigger(FgBoard board, uint32_t, uint32_t) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgCreateSignal(FgBoard board, uint32_t kind, void *signal) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (kind != kFgSignalFrame || signal == nullptr) return Fail(kOtherBoardStatusBadArgument);
    const SignalWords words{kSignalTag, board, kind, 0};
    memcpy(signal, &words, sizeof words);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgWaitSignal(FgBoard board, void *signal, uint32_t, uint32_t *out) {
    Locked locked;
    Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (!ValidSignal(*session, signal)) return Fail(kOtherBoardStatusBadArgument);
    if (!session->continuous || session->buffer == nullptr) {
        return Fail(kOtherBoardStatusNothingToWait);
    }
    if (out != nullptr) *out = session->nextFrame;
    DrawFrame(*session);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgFreeSignal(FgBoard board, void *signal) {
    Locked locked;
    const Session *session = Find(board);
    if (session == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (!ValidSignal(*session, signal)) return Fail(kOtherBoardStatusBadArgument);
    memset(signal, 0, sizeof(SignalWords));
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgSetNextBank(FgBoard board, uint32_t bank, uint32_t) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (bank != kFgBank0 && bank != kFgBank1) return Fail(kOtherBoardStatusBadArgument);
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgShowError(FgBoard) {
    Locked locked;
    if (pendingError != kFgStatusOk) {
        fprintf(stderr, "other board: error 0x%08X\n", static_cast<unsigned>(pendingError));
        pendingError = kFgStatusOk;
    }
    return kFgStatusOk;
}

int32_t CAPTFG_CALL FgIsV96(FgBoard) { return 0; }

FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard board, uint32_t, uint32_t *scratch) {
    Locked locked;
    if (Find(board) == nullptr) return Fail(kOtherBoardStatusBadHandle);
    if (scratch != nullptr) *scratch = 0;
    return kFgStatusOk;
}

FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t, uint32_t, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2) {
    Locked locked;
    if (family == nullptr || number == nullptr) return Fail(kOtherBoardStatusBadArgument);
    *family = kOtherBoardColourFamily;
    *number = kOtherBoardNumber;
    if (scratch1 != nullptr) *scratch1 = 0;
    if (scratch2 != nullptr) *scratch2 = 0;
    return kFgStatusOk;
}

}  // extern "C"
