// The installed boards and the control API over them. Functions that
// allocate answer their failure value where the library's memory (see
// simboard_set_memory_cap) does not take what they would add.

#include <stdio.h>

#include <chrono>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include "simulator/board/board_model.h"
#include "simulator/trace/simtrace.h"

namespace simboard {

// Keeps every installed board in one vector inside one model and lets two sides reach it: the
// library calls by handle, the control functions by index. Index 0 is handle 0x100, so a handle
// survives the vector's growth where a pointer to a Board may not. Boards are only added, until a
// reset drops them all, and therefore an index stays the same for as long as the model does. Reads
// of a missing board answer 0 or null, and additions that find no memory answer their failure
// value.
constexpr size_t kMaxBoards = kSimMaxBoards;  // the size of the installed-board table

// Created at the first call and never deleted, so that a FgCloseBoard made while the process shuts
// down still finds its board.
Model &TheModel() {
    static Model *model = new Model;  // outlives the plug-in's unload handling
    return *model;
}

Board *OpenBoard(FgBoard handle) {
    Model &model = TheModel();
    // Tested before the subtraction, which would otherwise wrap to a huge index. Handle 0x102
    // gives index 2, which must also be installed and open.
    if (handle < kHandleBase) return nullptr;
    const uint32_t index = handle - kHandleBase;
    if (index >= model.boards.size() || !model.boards[index].open) return nullptr;
    return &model.boards[index];
}

uint32_t InquiryAnswer(const Board &board, uint32_t code, bool *known) {
    *known = true;
    // Overrides win over the description and may also answer codes the switch below does not know;
    // *known is then still true.
    for (const InquiryOverride &answer : board.inquiryOverrides) {
        if (answer.code == code) return answer.value;
    }
    const SimBoardDescription &d = board.description;
    switch (code) {
        case kFgInquireWidth: return d.width;
        case kFgInquireHeight: return d.height;
        case kFgInquireSignalsPerFrame: return d.signalsPerFrame;
        case kFgInquirePixelDepth: return d.depth;
        case kFgInquireYesNo: return d.yesNoAnswer;
        case kFgInquireFrameBytes:
            // A frame size of 0 in the description means it is computed: 640 x 480 at 2 bytes per
            // pixel gives 614400. A value other than 0 is answered as it stands.
            return d.frameBytes != 0 ? d.frameBytes
                                     : d.width * d.height * simboard_bytes_per_pixel(d.depth);
        default: *known = false; return 0;
    }
}

uint64_t WallClockMs() {
    using namespace std::chrono;
    // The steady clock does not go backwards, which AdvanceLive relies on when it subtracts
    // liveStartMs. Its origin is arbitrary, so only differences mean anything.
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) {
#if defined(_WIN32)
    Sleep(ms);
#else
    // The nanosecond part must stay below one second: 1500 ms become 1 s and 500000000 ns.
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
#endif
}

}  // namespace simboard

using simboard::Board;
using simboard::TheModel;

// Fields not named here stay zero. Among them the frame rate of 0 leaves the board unpaced, and
// the frame size of 0 has it computed from width, height and depth.
void simboard_default_description(SimBoardDescription *d) {
    *d = SimBoardDescription{};
    d->family = kFgFamily16;
    d->number = 0;
    d->depth = 8;
    d->width = 640;
    d->height = 480;
    d->signalsPerFrame = 1;
    d->yesNoAnswer = 1;
    d->lutMask = 0xFF;
    d->lutMaskStatus = kFgStatusOk;
    d->triggerMode = kFgTriggerModeFreeRunning;
    d->pattern = kSimPatternGradient;
    d->externalTrigger = kSimTriggerAtOnce;
}

// Answers the new board's index, or -1 when the table is full or memory runs out. Growing the
// vector may move the boards, so no Board pointer should be kept across an install. The
// description is copied and must not be null.
int simboard_install(const SimBoardDescription *description) {
    auto &boards = TheModel().boards;
    if (boards.size() >= simboard::kMaxBoards) return -1;
    return simtrace::NoThrow(-1, [&] {
        Board board;
        board.description = *description;
        boards.push_back(board);
        return static_cast<int>(boards.size() - 1);
    });
}

void simboard_reset(void) {
    simboard::Model &model = TheModel();
    const bool echo = model.errorEcho;
    // Drops boards, counters and any scripted dialog at once. Handles given out before no longer
    // resolve, and signal ids start at 1 again.
    model = simboard::Model{};
    // The echo setting belongs to the run, not to the boards, and is carried across.
    model.errorEcho = echo;
    simboard::Budget::cap = 0;
}

void simboard_set_memory_cap(size_t bytes) { simboard::Budget::cap = bytes; }
size_t simboard_memory_held(void) { return simboard::Budget::held; }

int simboard_installed_count(void) { return static_cast<int>(TheModel().boards.size()); }

// The range check for the control functions, made before the cast so that a negative index cannot
// turn into a large one. It does not ask whether the board is open, so closed boards can be
// configured and read too.
static Board *Installed(int index) {
    auto &boards = TheModel().boards;
    if (index < 0 || static_cast<size_t>(index) >= boards.size()) return nullptr;
    return &boards[static_cast<size_t>(index)];
}

int simboard_description(int index, SimBoardDescription *description) {
    Board *board = Installed(index);
    if (board == nullptr) return 0;
    *description = board->description;
    return 1;
}

int simboard_set_inquiry_answer(int index, uint32_t code, uint32_t value) {
    Board *board = Installed(index);
    if (board == nullptr) return 0;
    // A code already overridden is changed in place, which allocates nothing and keeps one entry
    // per code; InquiryAnswer takes the first match.
    for (simboard::InquiryOverride &answer : board->inquiryOverrides) {
        if (answer.code == code) {
            answer.value = value;
            return 1;
        }
    }
    return simtrace::NoThrow(0, [&] {
        board->inquiryOverrides.push_back(simboard::InquiryOverride{code, value});
        return 1;
    });
}

void simboard_set_trigger_mode(int index, uint32_t mode) {
    if (Board *board = Installed(index)) board->description.triggerMode = mode;
}

// Serves the next FgBoardOpenDialog only, which clears the script. A second call before then
// replaces the first answer.
void simboard_script_dialog(uint32_t result, uint32_t family, uint32_t number) {
    simboard::Model &model = TheModel();
    model.dialogScripted = true;
    model.dialogResult = result;
    model.dialogFamily = family;
    model.dialogNumber = number;
}

template <typename Predicate>
static uint32_t CountBoards(Predicate predicate) {
    uint32_t count = 0;
    for (const Board &board : TheModel().boards) count += predicate(board) ? 1 : 0;
    return count;
}

uint32_t simboard_open_boards(void) {
    return CountBoards([](const Board &b) { return b.open; });
}
// Does not ask whether the board is open, because closing clears setUp along with it.
uint32_t simboard_setup_acquisitions(void) {
    return CountBoards([](const Board &b) { return b.setUp; });
}
uint32_t simboard_connected_triggers(void) {
    return CountBoards([](const Board &b) { return b.open && b.triggerConnected; });
}
// Counts continuous runs alone; a snap that is armed but not yet waited for is not included.
uint32_t simboard_running_acquisitions(void) {
    return CountBoards(
        [](const Board &b) { return b.acquisition == simboard::Acquisition::Continuous; });
}
// Counted over all boards. Closing a board does not lower it, so a signal its owner never freed
// remains visible here.
uint32_t simboard_live_signals(void) { return TheModel().liveSignals; }
uint32_t simboard_errors_shown(void) { return TheModel().errorsShown; }
void simboard_set_error_echo(int echo) { TheModel().errorEcho = echo != 0; }

// Also 0 for an index that is not installed. The count runs on across openings and set-ups until a
// reset.
uint32_t simboard_frames_completed(int index) {
    Board *board = Installed(index);
    return board == nullptr ? 0 : board->framesCompleted;
}
uint32_t simboard_last_stamp(int index) {
    Board *board = Installed(index);
    return board == nullptr ? 0 : board->lastStamp;
}
uint64_t simboard_virtual_time_ms(int index) {
    Board *board = Installed(index);
    return board == nullptr ? 0 : board->virtualTimeMs;
}
uint32_t simboard_current_bank(int index) {
    Board *board = Installed(index);
    return board == nullptr ? 0 : board->bank;
}
// Answers the host's own buffer, null with a size of 0 when nothing is set up. The pointer is good
// only as long as that set-up lasts.
void *simboard_acquisition_buffer(int index, uint32_t *bytes) {
    Board *board = Installed(index);
    if (board == nullptr || !board->setUp) {
        if (bytes != nullptr) *bytes = 0;
        return nullptr;
    }
    if (bytes != nullptr) *bytes = board->bufferBytes;
    return board->buffer;
}
// Delivers regardless of acquisition state and triggers, and lets no time pass; a set-up buffer is
// all it needs.
void simboard_deliver_frame(int index) {
    Board *board = Installed(index);
    if (board != nullptr && board->setUp) simboard::DeliverFrame(*board);
}
int simboard_set_value_sequence(int index, const uint32_t *values, uint32_t count) {
    Board *board = Installed(index);
    if (board == nullptr) return 0;
    return simtrace::NoThrow(0, [&] {
        // Copies the values, so the caller's array may go away afterwards. A null array gives an
        // empty sequence whatever count says. The copy is complete before the old sequence is
        // replaced, so a failed allocation keeps the old one.
        simboard::Vector<uint32_t> sequence(values, values + (values == nullptr ? 0 : count));
        board->valueSequence = std::move(sequence);
        board->nextValue = 0;
        return 1;
    });
}
