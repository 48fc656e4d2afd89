// AcqGetSequence: the trigger-mode changes row by row, every failure exit,
// which frame lands in which host buffer (told by the frames' stamps),
// two-signal boards, the thread's priority, and the calls it refuses.

#include <string.h>

#include <utility>

#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::kFault;
using journal::Lines;
using journal::operator+;

constexpr int kTimeCritical = 15;
constexpr int kNormal = 0;
constexpr int kHighest = 2;
constexpr uint8_t kUntouched = 0xEE;

const std::string kRaise = "SetThreadPriority(*,15)=1";
const std::string kLower = "SetThreadPriority(*,0)=1";
const std::string kSignalsInquiry = "FgInquire(256,65539,*)=0";
const std::string kCreate = "FgCreateSignal(256,4,*)=0";
const std::string kRead = "FgGetTriggerMode(256,*,*,*,*)=0";
const std::string kModeOne = "FgSetTriggerMode(256,3,1,13,13)=0";
const std::string kModeEleven = "FgSetTriggerMode(256,3,11,13,13)=0";
const std::string kModeTwo = "FgSetTriggerMode(256,3,2,13,13)=0";
const std::string kConnect = "FgConnectExternalTrigger(256,1,19)=0";
const std::string kDisconnect = "FgConnectExternalTrigger(256,1,20)=0";
const std::string kWait = "FgWaitSignal(256,*,600000,*)=0";
const std::string kFreeze = "FgAcquisitionCommand(256,0,1,0,0)=0";
const std::string kFree = "FgFreeSignal(256,*)=0";
const std::string kShow = "FgShowError(256)=0";
const std::string kCleanUp = "FgCleanUpAcquisition(256,0)=0";

std::string Bank(uint32_t bank) { return "FgSetNextBank(256," + std::to_string(bank) + ",0)=0"; }
std::string Start(uint32_t option) {
    return "FgAcquisitionCommand(256,3," + std::to_string(option) + ",0,0)=0";
}

// The loop's calls for `frames` frames: the wait (or two), then the bank for
// the next frame, 0 after odd frames and 1 after even ones.
Lines Loop(uint32_t frames, uint32_t signalsPerFrame = 1) {
    Lines lines;
    for (uint32_t n = 1; n <= frames; ++n) {
        for (uint32_t s = 0; s < signalsPerFrame; ++s) lines.push_back(kWait);
        lines.push_back(Bank(n % 2 == 1 ? 0 : 1));
    }
    return lines;
}

Lines Prologue() { return {kRaise, kSignalsInquiry, kCreate, kRead}; }
Lines StopUpToFreeze() { return {kLower, kDisconnect, Bank(0), kWait, kFreeze}; }
Lines FailureExit() { return {kShow, kFree, kCleanUp, kLower}; }

// A small 8-bit board, so copies are cheap and a whole frame can be compared.
SimBoardDescription SmallBoard(uint32_t mode = 1) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = 64;
    board.height = 4;
    board.triggerMode = mode;
    return board;
}

// Host buffers filled with a byte no frame of the small board starts with.
struct HostBuffers {
    explicit HostBuffers(size_t count, size_t bytes = 256)
        : storage(count, std::vector<uint8_t>(bytes, kUntouched)) {
        for (auto &buffer : storage) addresses.push_back(buffer.data());
    }
    void *const *Array() const { return addresses.data(); }
    bool Untouched(size_t k) const {
        for (uint8_t byte : storage[k]) {
            if (byte != kUntouched) return false;
        }
        return true;
    }
    std::vector<std::vector<uint8_t>> storage;
    std::vector<void *> addresses;
};

class SequenceTest : public PluginTest {
  protected:
    void Open(const SimBoardDescription &board) {
        InstallBoard(board);
        ASSERT_EQ(0, plugin.AcqOpen());
        simtrace_clear_journal();
    }
    uint32_t BoardMode() {
        SimBoardDescription now{};
        simboard_description(0, &now);
        return now.triggerMode;
    }
};

struct ModeRow {
    uint32_t triggerFlag;
    uint32_t mode;      // read from the board
    Lines beforeStart;  // between the trigger read and the first bank choice
    uint32_t startOption;
    Lines afterFreeze;   // between the freeze and the free
    uint32_t modeAfter;  // the board's mode after the capture
};

const ModeRow kModeRows[] = {
    {0, 2, {kModeOne}, 1, {kModeTwo}, 2},
    {0, 1, {}, 1, {}, 1},
    {0, 0, {}, 1, {}, 0},
    {0, 6, {}, 1, {}, 6},
    {0, 11, {}, 1, {}, 11},
    {1, 2, {kModeOne, kConnect, kModeEleven}, 2, {kModeTwo}, 2},
    {1, 1, {kConnect, kModeEleven}, 2, {}, 11},
    {1, 6, {kConnect, kModeEleven}, 2, {}, 11},
    {1, 11, {kConnect, kModeEleven}, 2, {}, 11},
    {2, 2, {kConnect, kModeEleven}, 2, {}, 11},
    {2, 1, {kConnect, kModeEleven}, 2, {}, 11},
    {3, 6, {kConnect, kModeEleven}, 2, {}, 11},
    {0xFFFFFFFFu, 2, {kConnect, kModeEleven}, 2, {}, 11},
};

TEST_F(SequenceTest, TriggerModeChangesFollowTheFlagAndTheModeRead) {
    for (const ModeRow &row : kModeRows) {
        SCOPED_TRACE("triggerFlag " + std::to_string(row.triggerFlag) + ", mode " +
                     std::to_string(row.mode));
        Reload();
        Open(SmallBoard(row.mode));
        HostBuffers buffers(2);
        EXPECT_EQ(0, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, row.triggerFlag));
        const Lines expected = Prologue() + row.beforeStart +
                               Lines{Bank(1), Start(row.startOption)} + Loop(2) + StopUpToFreeze() +
                               row.afterFreeze + Lines{kFree};
        const Lines got = stand_ins::Journal();
        EXPECT_EQ(expected, got) << journal::Text(got);
        EXPECT_EQ(row.modeAfter, BoardMode());
        EXPECT_EQ(0u, simboard_connected_triggers());
        EXPECT_EQ(0u, simboard_running_acquisitions()) << "frozen";
        EXPECT_EQ(0u, simboard_current_bank(0));
        EXPECT_EQ(0u, simboard_live_signals());
        EXPECT_EQ(0u, simtrace_calls("FgSoftwareTrigger")) << "a capture fires no software trigger";
    }
}

TEST_F(SequenceTest, CaptureIgnoresTheSnapsExternalTriggerSetting) {
    Open(SmallBoard(1));
    plugin.AcqControl(12, 1, nullptr);
    EXPECT_EQ(0, plugin.AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(Lines{kDisconnect}, stand_ins::Calls({"FgConnectExternalTrigger"}));
}

struct FailureRow {
    const char *name;
    uint32_t triggerFlag;
    uint32_t mode;
    const char *function;
    uint32_t nth;
    int32_t result;
    Lines calls;
    const char *leaks = "";  // what the board holds afterwards
};

std::vector<FailureRow> FailureRows() {
    const std::string failedWait = "FgWaitSignal(256,*,600000,*)=99";
    return {
        {"signal creation fails: no signal to free",
         0,
         1,
         "FgCreateSignal",
         1,
         1,
         {kRaise, kSignalsInquiry, "FgCreateSignal(256,4,*)=99", kShow, kCleanUp, kLower}},
        {"trigger read fails: shown, goes on", 0, 1, "FgGetTriggerMode", 1, 0,
         Lines{kRaise, kSignalsInquiry, kCreate, "FgGetTriggerMode(256,*,*,*,*)=99", kShow, Bank(1),
               Start(1)} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"connect fails: shown, goes on", 1, 1, "FgConnectExternalTrigger", 1, 0,
         Prologue() +
             Lines{"FgConnectExternalTrigger(256,1,19)=99", kShow, kModeEleven, Bank(1), Start(2)} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"mode-11 switch fails: shown, goes on", 1, 1, "FgSetTriggerMode", 1, 0,
         Prologue() +
             Lines{kConnect, "FgSetTriggerMode(256,3,11,13,13)=99", kShow, Bank(1), Start(2)} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"mode-1 switch fails: not shown, mode 2 still put back", 1, 2, "FgSetTriggerMode", 1, 0,
         Prologue() +
             Lines{"FgSetTriggerMode(256,3,1,13,13)=99", kConnect, kModeEleven, Bank(1), Start(2)} +
             Loop(1) + StopUpToFreeze() + Lines{kModeTwo, kFree}},
        {"start fails: signal freed, failure exit", 0, 1, "FgAcquisitionCommand", 1, 1,
         Prologue() + Lines{Bank(1), "FgAcquisitionCommand(256,3,1,0,0)=99"} + FailureExit()},
        {"a wait in the loop fails", 0, 2, "FgWaitSignal", 1, 1,
         Prologue() + Lines{kModeOne, Bank(1), Start(1), failedWait} + FailureExit()},
        {"the wait at the stop fails: no freeze, no mode-2 restore", 0, 2, "FgWaitSignal", 2, 1,
         Prologue() + Lines{kModeOne, Bank(1), Start(1)} + Loop(1) +
             Lines{kLower, kDisconnect, Bank(0), failedWait} + FailureExit()},
        {"disconnect at the stop fails: not shown", 0, 1, "FgConnectExternalTrigger", 1, 0,
         Prologue() + Lines{Bank(1), Start(1)} + Loop(1) +
             Lines{kLower, "FgConnectExternalTrigger(256,1,20)=99", Bank(0), kWait, kFreeze,
                   kFree}},
        {"disconnect after an external capture fails: not shown", 1, 1, "FgConnectExternalTrigger",
         2, 0,
         Prologue() + Lines{kConnect, kModeEleven, Bank(1), Start(2)} + Loop(1) +
             Lines{kLower, "FgConnectExternalTrigger(256,1,20)=99", Bank(0), kWait, kFreeze,
                   kFree}},
        {"every bank choice fails: not shown", 0, 1, "FgSetNextBank", 0, 0,
         Prologue() + Lines{"FgSetNextBank(256,1,0)=99", Start(1), kWait,
                            "FgSetNextBank(256,0,0)=99", kLower, kDisconnect,
                            "FgSetNextBank(256,0,0)=99", kWait, kFreeze, kFree}},
        {"freeze fails: not shown", 0, 1, "FgAcquisitionCommand", 2, 0,
         Prologue() + Lines{Bank(1), Start(1)} + Loop(1) +
             Lines{kLower, kDisconnect, Bank(0), kWait, "FgAcquisitionCommand(256,0,1,0,0)=99",
                   kFree}},
        {"mode-2 restore fails: not shown", 0, 2, "FgSetTriggerMode", 2, 0,
         Prologue() + Lines{kModeOne, Bank(1), Start(1)} + Loop(1) + StopUpToFreeze() +
             Lines{"FgSetTriggerMode(256,3,2,13,13)=99", kFree}},
        // The board keeps the signal whose free it refused.
        {"free fails: not shown", 0, 1, "FgFreeSignal", 1, 0,
         Prologue() + Lines{Bank(1), Start(1)} + Loop(1) + StopUpToFreeze() +
             Lines{"FgFreeSignal(256,*)=99"},
         "liveSignals=1 "},
    };
}

TEST_F(SequenceTest, FailuresAreHandledAsTheirRowSays) {
    for (const FailureRow &row : FailureRows()) {
        SCOPED_TRACE(row.name);
        Reload();
        Open(SmallBoard(row.mode));
        windows_double::SetCurrentThreadPriority(kHighest);
        simtrace_clear_journal();
        simtrace_fail(row.function, row.nth, kFault);
        HostBuffers buffers(1);
        EXPECT_EQ(row.result, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, row.triggerFlag));
        const Lines got = stand_ins::Journal();
        EXPECT_EQ(row.calls, got) << journal::Text(got);
        EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
        simtrace_clear_faults();
        plugin.AcqClose();
        EXPECT_EQ(row.leaks, stand_ins::Leaks());
        stand_ins::Reset();  // forgets the signal the board refused to free
    }
}

// The stamps in the host buffers tell which frames were kept: frame n (from
// 1) carries firstFrameNumber + n - 1.
struct AccountingRow {
    uint32_t skipFirst;
    uint32_t skipBetween;
    uint32_t frameCount;
    uint32_t firstFrameNumber;
    std::vector<uint32_t> keptFrames;
};

const AccountingRow kAccountingRows[] = {
    {2, 1, 3, 1000, {4, 6, 8}},
    {2, 1, 3, 0xFFFFFFFDu, {4, 6, 8}},  // stamps wrap through zero
    {0, 0, 3, 7, {1, 2, 3}},
    {0, 2, 2, 0, {3, 6}},
    {5, 0, 2, 0xFFFFFFFFu, {6, 7}},
    {1, 3, 2, 0x7FFFFFFEu, {5, 9}},
    {0, 0, 1, 0, {1}},
};

TEST_F(SequenceTest, KeptFramesAreTheOnesTheSkipCountsLeave) {
    for (const AccountingRow &row : kAccountingRows) {
        SCOPED_TRACE("skipFirst " + std::to_string(row.skipFirst) + ", skipBetween " +
                     std::to_string(row.skipBetween) + ", frameCount " +
                     std::to_string(row.frameCount) + ", first stamp " +
                     std::to_string(row.firstFrameNumber));
        Reload();
        SimBoardDescription board = SmallBoard();
        board.firstFrameNumber = row.firstFrameNumber;
        Open(board);
        HostBuffers buffers(row.frameCount + 1);
        EXPECT_EQ(0, plugin.AcqGetSequence(buffers.Array(), row.frameCount, row.skipFirst,
                                           row.skipBetween, 0));
        for (size_t k = 0; k < row.keptFrames.size(); ++k) {
            const uint32_t stamp = row.firstFrameNumber + row.keptFrames[k] - 1;
            EXPECT_EQ(stamp, simboard_read_stamp(buffers.storage[k].data()))
                << "buffer " << k << " should hold frame " << row.keptFrames[k];
            std::vector<uint8_t> frame(256);
            simboard_render_frame(&board, stamp, frame.data(), frame.size());
            EXPECT_TRUE(frame == buffers.storage[k]) << "buffer " << k << " is the whole frame";
        }
        EXPECT_TRUE(buffers.Untouched(row.frameCount)) << "nothing past frameCount";
        const uint32_t loopFrames = row.skipFirst + row.frameCount * (row.skipBetween + 1);
        EXPECT_EQ((Prologue() + Lines{Bank(1), Start(1)} + Loop(loopFrames) + StopUpToFreeze() +
                   Lines{kFree}),
                  stand_ins::Journal());
        EXPECT_EQ(loopFrames + 1, simboard_frames_completed(0)) << "one frame more at the stop";
    }
}

struct InterruptedRow {
    uint32_t skipFirst;
    uint32_t skipBetween;
    uint32_t frameCount;
    uint32_t failingWait;
    std::vector<uint32_t> keptFrames;  // what the buffers before the failure hold
};

TEST_F(SequenceTest, WaitFailingForTheThirdKeptFrameLeavesTheRestUntouched) {
    const InterruptedRow rows[] = {
        {0, 0, 4, 3, {1, 2}},
        {2, 1, 3, 8, {4, 6}},
        {2, 1, 3, 7, {4, 6}},  // fails on the frame dropped before the third
    };
    for (const InterruptedRow &row : rows) {
        SCOPED_TRACE("failing wait " + std::to_string(row.failingWait));
        Reload();
        SimBoardDescription board = SmallBoard(2);
        board.firstFrameNumber = 500;
        Open(board);
        windows_double::SetCurrentThreadPriority(-1);
        simtrace_clear_journal();
        simtrace_fail("FgWaitSignal", row.failingWait, kFault);
        HostBuffers buffers(row.frameCount);
        EXPECT_EQ(1, plugin.AcqGetSequence(buffers.Array(), row.frameCount, row.skipFirst,
                                           row.skipBetween, 0));
        for (size_t k = 0; k < row.keptFrames.size(); ++k) {
            EXPECT_EQ(500 + row.keptFrames[k] - 1, simboard_read_stamp(buffers.storage[k].data()));
        }
        for (size_t k = row.keptFrames.size(); k < row.frameCount; ++k) {
            EXPECT_TRUE(buffers.Untouched(k)) << "buffer " << k;
        }
        const Lines got = stand_ins::Journal();
        EXPECT_EQ((Prologue() + Lines{kModeOne, Bank(1), Start(1)} + Loop(row.failingWait - 1) +
                   Lines{"FgWaitSignal(256,*,600000,*)=99"} + FailureExit()),
                  got)
            << journal::Text(got);
        EXPECT_EQ(0u, simboard_live_signals());
        EXPECT_EQ(0u, simboard_setup_acquisitions()) << "acquisition cleaned up";
        EXPECT_EQ(1u, BoardMode()) << "mode 2 is not put back";
        EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
    }
}

TEST_F(SequenceTest, TwoSignalBoardsWaitTwicePerFrameAndOnceAtTheStop) {
    SimBoardDescription board = SmallBoard();
    board.signalsPerFrame = 2;
    board.firstFrameNumber = 10;
    Open(board);
    HostBuffers buffers(2);
    EXPECT_EQ(0, plugin.AcqGetSequence(buffers.Array(), 2, 1, 1, 0));
    EXPECT_EQ(
        (Prologue() + Lines{Bank(1), Start(1)} + Loop(5, 2) + StopUpToFreeze() + Lines{kFree}),
        stand_ins::Journal());
    EXPECT_EQ(10u + 2, simboard_read_stamp(buffers.storage[0].data())) << "frame 3";
    EXPECT_EQ(10u + 4, simboard_read_stamp(buffers.storage[1].data())) << "frame 5";
}

TEST_F(SequenceTest, TwoSignalBoardFailingWaitEndsTheLoopAtOnce) {
    for (uint32_t failing : {3u, 4u}) {  // first and second wait of frame 2
        SCOPED_TRACE(failing);
        Reload();
        SimBoardDescription board = SmallBoard();
        board.signalsPerFrame = 2;
        Open(board);
        simtrace_fail("FgWaitSignal", failing, kFault);
        HostBuffers buffers(2);
        EXPECT_EQ(1, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, 0));
        Lines expected = Prologue() + Lines{Bank(1), Start(1)} + Loop(1, 2);
        if (failing == 4) expected.push_back(kWait);
        expected = expected + Lines{"FgWaitSignal(256,*,600000,*)=99"} + FailureExit();
        EXPECT_EQ(expected, stand_ins::Journal());
        EXPECT_FALSE(buffers.Untouched(0));
        EXPECT_TRUE(buffers.Untouched(1));
    }
}

TEST_F(SequenceTest, OnlyTheAnswerTwoMeansTwoSignals) {
    const struct {
        const char *name;
        uint32_t answer;
        bool inquiryFails;
    } rows[] = {{"answer 1", 1, false},
                {"answer 3", 3, false},
                {"answer 0", 0, false},
                {"inquiry fails: the word stays 0", 2, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Reload();
        Open(SmallBoard());
        simboard_set_inquiry_answer(0, 65539, row.answer);
        if (row.inquiryFails) simtrace_fail("FgInquire", 1, kFault);
        HostBuffers buffers(2);
        EXPECT_EQ(0, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, 0));
        Lines expected =
            Prologue() + Lines{Bank(1), Start(1)} + Loop(2) + StopUpToFreeze() + Lines{kFree};
        if (row.inquiryFails) expected[1] = "FgInquire(256,65539,*)=99";
        EXPECT_EQ(expected, stand_ins::Journal()) << "not shown, one wait per frame";
    }
}

TEST_F(SequenceTest, FrameCountZeroRunsTheStopInFull) {
    Open(SmallBoard(2));
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    EXPECT_EQ(0, plugin.AcqGetSequence(nullptr, 0, 3, 3, 0));
    EXPECT_EQ((Prologue() + Lines{kModeOne, Bank(1), Start(1)} + StopUpToFreeze() +
               Lines{kModeTwo, kFree}),
              stand_ins::Journal());
    EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
}

// The priority the thread runs at while each call is made.
std::vector<std::pair<std::string, int>> priorities;
void RecordPriority(const char *, const char *line, void *) {
    priorities.emplace_back(line, windows_double::CurrentThreadPriority());
}

TEST_F(SequenceTest, FrameLoopRunsTimeCriticalAndTheStopAtNormal) {
    Open(SmallBoard());
    windows_double::SetCurrentThreadPriority(-2);
    HostBuffers buffers(2);
    priorities.clear();
    simtrace_set_listener(&RecordPriority, nullptr);
    const int32_t result = plugin.AcqGetSequence(buffers.Array(), 2, 1, 0, 0);
    simtrace_set_listener(nullptr, nullptr);
    EXPECT_EQ(0, result);
    ASSERT_FALSE(priorities.empty());
    bool raised = false;
    bool lowered = false;
    for (const auto &[line, priority] : priorities) {
        if (line == kRaise) raised = true;
        if (line == kLower) lowered = true;
        const int expected = !raised ? -2 : lowered ? kNormal : kTimeCritical;
        EXPECT_EQ(expected, priority) << line;
    }
    EXPECT_TRUE(raised && lowered);
    EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
}

TEST_F(SequenceTest, NoBoardOpenReturnsOneWithoutACall) {
    InstallBoard(SmallBoard());
    HostBuffers buffers(1);
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    EXPECT_EQ(1, plugin.AcqGetSequence(nullptr, 0, 0, 0, 1));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    ASSERT_EQ(0, plugin.AcqOpen());
    plugin.AcqClose();
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_EQ(kHighest, windows_double::CurrentThreadPriority()) << "no priority change";
    EXPECT_TRUE(buffers.Untouched(0));
}

TEST_F(SequenceTest, MissingHostBuffersAreRefusedBeforeAnyCall) {
    Open(SmallBoard());
    HostBuffers buffers(2);
    void *const withHole[] = {buffers.addresses[0], nullptr};
    void *const holeFirst[] = {nullptr, buffers.addresses[1]};
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.AcqGetSequence(nullptr, 1, 0, 0, 0));
    EXPECT_EQ(1, plugin.AcqGetSequence(withHole, 2, 0, 0, 0));
    EXPECT_EQ(1, plugin.AcqGetSequence(holeFirst, 1, 0, 0, 0));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_EQ(kHighest, windows_double::CurrentThreadPriority());
    EXPECT_TRUE(buffers.Untouched(0));

    // Only the first frameCount entries count.
    EXPECT_EQ(0, plugin.AcqGetSequence(withHole, 1, 0, 0, 0));
    EXPECT_FALSE(buffers.Untouched(0));
}

TEST_F(SequenceTest, CaptureAfterAFailedCaptureFailsAtTheStart) {
    Open(SmallBoard());
    HostBuffers buffers(1);
    simtrace_fail("FgWaitSignal", 1, kFault);
    ASSERT_EQ(1, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    simtrace_clear_journal();
    // The set-up is gone; nothing sets it up again, so the start is refused.
    EXPECT_EQ(1, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    EXPECT_EQ((Prologue() + Lines{Bank(1), "FgAcquisitionCommand(256,3,1,0,0)=268435461"} +
               FailureExit()),
              stand_ins::Journal());
    EXPECT_TRUE(buffers.Untouched(0));
}

}  // namespace
