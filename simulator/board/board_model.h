// The simulated board's inner state, shared by its source files.
#pragma once

#include <stdint.h>

#include "platform/frame_grabber_library.h"
#include "simulator/board/simboard_control.h"
#include "simulator/memory_cap.h"

namespace simboard {

// Everything the board library holds is counted against its memory cap.
struct Memory;
template <typename T>
using Vector = simmemory::Vector<T, Memory>;
using Budget = simmemory::Budget<Memory>;

// An inquiry answer set through the control API, in place of the board's own.
struct InquiryOverride {
    uint32_t code;
    uint32_t value;
};

enum class Acquisition { Idle, SingleArmed, Continuous };

struct Board {
    SimBoardDescription description{};
    Vector<InquiryOverride> inquiryOverrides;
    bool open = false;
    bool setUp = false;
    uint8_t *buffer = nullptr;  // the buffer of the set-up acquisition
    uint32_t bufferBytes = 0;
    Vector<uint8_t> basePattern;  // the static pattern, rendered once per set-up
    bool baseDelivered = false;   // the buffer holds the base pattern (stampOnly boards)
    Acquisition acquisition = Acquisition::Idle;
    bool triggerConnected = false;
    bool softwareTriggerFired = false;
    uint32_t bank = 0;
    uint32_t signalEvents = 0;  // signals since continuous acquisition started
    uint32_t framesCompleted = 0;
    uint32_t lastStamp = 0;
    uint32_t pendingStatus = 0;  // the error FgShowError displays
    uint64_t virtualTimeMs = 0;
    // Continuous acquisition on a paced board: frames are counted from
    // liveStartMs (wall clock), one every liveFrameSpan / fps seconds.
    uint64_t liveStartMs = 0;
    uint64_t liveFramesDue = 0;      // frames made since liveStartMs
    uint32_t liveFrameSpan = 0;      // 1000, plus the trigger's delay x fps while one is waited for
    Vector<uint32_t> valueSequence;  // constant-pattern values, one per frame in turn
    size_t nextValue = 0;
};

struct Signal {
    uint32_t magic;
    uint32_t id;
    uint32_t board;
    uint32_t kind;
};
static_assert(sizeof(Signal) <= kFgSignalBytes, "a signal fits the caller's 16 bytes");

constexpr uint32_t kIdentityMagic = 0x56464749u;  // "IGFV"
constexpr uint32_t kSignalMagic = 0x4C474953u;    // "SIGL"
constexpr uint32_t kHandleBase = 0x100;

struct Identity {
    uint32_t magic;
    uint32_t index;
};
static_assert(sizeof(Identity) <= kFgBoardIdentityBytes, "an identity fits the caller's storage");

struct Model {
    Vector<Board> boards;
    uint32_t liveSignals = 0;
    uint32_t nextSignalId = 1;
    uint32_t errorsShown = 0;
    bool errorEcho = false;
    bool dialogScripted = false;
    uint32_t dialogResult = kFgDialogCancelled;
    uint32_t dialogFamily = 0;
    uint32_t dialogNumber = 0;
};

// The library's one state: the installed boards and what they share.
Model &TheModel();
// The open board a handle names, or null (handle 0, unknown or closed).
Board *OpenBoard(FgBoard handle);
// The board's answer to an inquiry code (an override first); *known false,
// answer 0, for a code the board does not answer.
uint32_t InquiryAnswer(const Board &board, uint32_t code, bool *known);
// Renders the next frame into the set-up buffer and stamps it.
void DeliverFrame(Board &board);
// The static pattern a set-up of `bytes` delivers from (zeros for a pattern
// that moves or has noise, which is rendered per frame instead); throws
// std::bad_alloc where the board library's memory does not take it.
Vector<uint8_t> RenderBasePattern(const SimBoardDescription &description, uint32_t bytes);
// Milliseconds of a steady clock, and a real sleep (paced boards).
uint64_t WallClockMs();
void SleepMs(uint32_t ms);

}  // namespace simboard
