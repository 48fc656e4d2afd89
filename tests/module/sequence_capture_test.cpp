// AcqGetSequence: the trigger-mode changes row by row, every failure exit,
// which frame lands in which host buffer (told by the frames' stamps),
// two-signal boards, the thread's priority, and the calls it refuses.

#include <string.h>

#include <utility>

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::CallLine;
using journal::kFault;
using journal::Lines;
using journal::operator+;

constexpr int kTimeCritical = 15;
constexpr int kNormal = 0;
constexpr int kHighest = 2;
constexpr uint8_t kUntouched = 0xEE;

CallLine SetMode(uint32_t mode) {
    return Call("FgSetTriggerMode", 256, kFgTriggerSetMode, mode, kFgSequenceTriggerValue,
                kFgSequenceTriggerValue);
}
// Calls without their answers, so that a failure row can give one the answer kFault while other
// expectations use the Ok() form below. The order of definition matters: these constants are
// initialised from top to bottom, and the texts, and the row tables after them, are built from
// these.
const CallLine kSignalsInquiryCall = Call("FgInquire", 256, kFgInquireSignalsPerFrame, "*");
const CallLine kCreateCall = Call("FgCreateSignal", 256, kFgSignalFrame, "*");
const CallLine kReadCall = Call("FgGetTriggerMode", 256, "*", "*", "*", "*");
const CallLine kConnectCall =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerConnect);
const CallLine kDisconnectCall =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerDisconnect);
const CallLine kWaitCall = Call("FgWaitSignal", 256, "*", 600000, "*");
const CallLine kFreezeCall =
    Call("FgAcquisitionCommand", 256, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0);
const CallLine kFreeCall = Call("FgFreeSignal", 256, "*");
CallLine BankCall(uint32_t bank) { return Call("FgSetNextBank", 256, bank, 0); }
CallLine StartCall(uint32_t option) {
    return Call("FgAcquisitionCommand", 256, kFgCommandContinuous, option, 0, 0);
}

// The second argument is kTimeCritical or kNormal written out, and the 1 at the end is the nonzero
// answer SetThreadPriority gives on success.
const std::string kRaise = "SetThreadPriority(*,15)=1";
const std::string kLower = "SetThreadPriority(*,0)=1";
const std::string kSignalsInquiry = kSignalsInquiryCall.Ok();
const std::string kCreate = kCreateCall.Ok();
const std::string kRead = kReadCall.Ok();
const std::string kModeOne = SetMode(kFgTriggerModeFreeRunning).Ok();
const std::string kModeEleven = SetMode(kFgTriggerModeExternal).Ok();
const std::string kModeTwo = SetMode(kFgTriggerModeSoftware).Ok();
const std::string kConnect = kConnectCall.Ok();
const std::string kDisconnect = kDisconnectCall.Ok();
const std::string kWait = kWaitCall.Ok();
const std::string kFreeze = kFreezeCall.Ok();
const std::string kFree = kFreeCall.Ok();
const std::string kShow = Call("FgShowError", 256).Ok();
const std::string kCleanUp = Call("FgCleanUpAcquisition", 256, 0).Ok();
const std::string kFailedWait = kWaitCall.Returns(kFault);

std::string Bank(uint32_t bank) { return BankCall(bank).Ok(); }
std::string Start(uint32_t option) { return StartCall(option).Ok(); }
const std::string kStartUntriggered = Start(kFgOptionContinuousUntriggered);
const std::string kStartTriggered = Start(kFgOptionContinuousTriggered);

// The loop's calls for `frames` frames: the wait (or two), then the bank for
// the next frame, 0 after odd frames and 1 after even ones.
Lines Loop(uint32_t frames, uint32_t signalsPerFrame = 1) {
    Lines lines;
    // Loop(3) is wait, bank 0, wait, bank 1, wait, bank 0. The bank is chosen once per frame
    // however many signals the frame takes, and zero frames give no lines at all.
    for (uint32_t n = 1; n <= frames; ++n) {
        for (uint32_t s = 0; s < signalsPerFrame; ++s) lines.push_back(kWait);
        lines.push_back(Bank(n % 2 == 1 ? kFgBank0 : kFgBank1));
    }
    return lines;
}

// The calls before the trigger mode is acted on. The priority is raised first, so the capture runs
// time critical up to its stop or its failure exit. A failure row whose fault lies among these
// calls spells them out itself.
Lines Prologue() { return {kRaise, kSignalsInquiry, kCreate, kRead}; }
// The stop lowers the priority before it waits for one more frame, and it disconnects the trigger
// whether or not the capture connected it. The freeze comes only after that wait has succeeded.
Lines StopUpToFreeze() { return {kLower, kDisconnect, Bank(kFgBank0), kWait, kFreeze}; }
// The way out when the start or a wait fails: the error is shown before anything is released, and
// the priority comes down last. Unlike the stop, it has no disconnect, no freeze and no return to
// the old trigger mode.
Lines FailureExit() { return {kShow, kFree, kCleanUp, kLower}; }

// A small 8-bit board, so copies are cheap and a whole frame can be compared.
SimBoardDescription SmallBoard(uint32_t mode = kFgTriggerModeFreeRunning) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    // 64 x 4 pixels of one byte make 256 bytes, the default buffer size of HostBuffers and the
    // size the whole-frame comparison uses; change them together.
    board.width = 64;
    board.height = 4;
    board.triggerMode = mode;
    return board;
}

// Host buffers filled with a byte no frame of the small board starts with.
struct HostBuffers {
    explicit HostBuffers(size_t count, size_t bytes = 256)
        : storage(count, std::vector<uint8_t>(bytes, kUntouched)) {
        // The addresses are taken once the storage has its full size. Resizing it or a buffer
        // later could leave them dangling, and a copy of the object would still point at the
        // buffers of the first.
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
    // Installs the board before the plug-in opens it, then drops the lines of the open, so that a
    // test's expected journal begins with the first call of its capture.
    void Open(const SimBoardDescription &board) {
        InstallBoard(board);
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        simtrace_clear_journal();
    }
    uint32_t BoardMode() {
        SimBoardDescription now{};
        simboard_description(0, &now);
        return now.triggerMode;
    }
};

// A parameterised sequence test over rows of type Row.
template <typename Row>
class SequenceRowTest : public SequenceTest, public ::testing::WithParamInterface<Row> {};

// A mode the plug-in has no name for, written raw on purpose: it is treated
// as any mode that is neither software-triggered nor externally triggered.
constexpr uint32_t kUnnamedMode = 0;
constexpr uint32_t kSoftware = kFgTriggerModeSoftware;
constexpr uint32_t kFreeRunning = kFgTriggerModeFreeRunning;
constexpr uint32_t kExternalKept = kFgTriggerModeExternalKept;
constexpr uint32_t kExternal = kFgTriggerModeExternal;

// One row of the table: the flag and the mode go in, and the two line lists are the parts of the
// journal that depend on them. The test puts the shared parts, such as Prologue() and Loop(2),
// round them.
struct ModeRow {
    uint32_t triggerFlag;
    uint32_t mode;      // read from the board
    Lines beforeStart;  // between the trigger read and the first bank choice
    uint32_t startOption;
    Lines afterFreeze;   // between the freeze and the free
    uint32_t modeAfter;  // the board's mode after the capture
};

void PrintTo(const ModeRow &row, std::ostream *out) {
    *out << "triggerFlag " << row.triggerFlag << ", mode " << row.mode;
}

// Test names may hold only letters, digits and underscores and must differ from one another, so
// they are made of the two inputs: flag 0 with kUnnamedMode gives flag0_mode0.
std::string ModeRowName(const ::testing::TestParamInfo<ModeRow> &info) {
    return "flag" + std::to_string(info.param.triggerFlag) + "_mode" +
           std::to_string(info.param.mode);
}

constexpr uint32_t kUntriggered = kFgOptionContinuousUntriggered;
constexpr uint32_t kTriggered = kFgOptionContinuousTriggered;

// With flag 0 only a software-triggered board has its mode changed: it runs in mode 1 for the
// capture and gets mode 2 back. The other flags connect the trigger and switch to mode 11. Of
// those, only flag 1 on a software-triggered board goes through mode 1 first and puts mode 2 back;
// flag 2 or 0xFFFFFFFF on the same board leaves it in mode 11.
const ModeRow kModeRows[] = {
    {0, kSoftware, {kModeOne}, kUntriggered, {kModeTwo}, kSoftware},
    {0, kFreeRunning, {}, kUntriggered, {}, kFreeRunning},
    {0, kUnnamedMode, {}, kUntriggered, {}, kUnnamedMode},
    {0, kExternalKept, {}, kUntriggered, {}, kExternalKept},
    {0, kExternal, {}, kUntriggered, {}, kExternal},
    {1, kSoftware, {kModeOne, kConnect, kModeEleven}, kTriggered, {kModeTwo}, kSoftware},
    {1, kFreeRunning, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {1, kExternalKept, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {1, kExternal, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {2, kSoftware, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {2, kFreeRunning, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {3, kExternalKept, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
    {0xFFFFFFFFu, kSoftware, {kConnect, kModeEleven}, kTriggered, {}, kExternal},
};

using SequenceTriggerModeTest = SequenceRowTest<ModeRow>;

TEST_P(SequenceTriggerModeTest, ChangesFollowTheFlagAndTheModeRead) {
    const ModeRow &row = GetParam();
    Open(SmallBoard(row.mode));
    HostBuffers buffers(2);
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, row.triggerFlag));
    // Without skips two buffers take two frames, hence Loop(2). The whole journal is compared, so
    // an extra call fails the test as much as a missing or misplaced one.
    const Lines expected = Prologue() + row.beforeStart +
                           Lines{Bank(kFgBank1), Start(row.startOption)} + Loop(2) +
                           StopUpToFreeze() + row.afterFreeze + Lines{kFree};
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(expected, got) << journal::Text(got);
    EXPECT_EQ(row.modeAfter, BoardMode());
    EXPECT_EQ(0u, simboard_connected_triggers());
    EXPECT_EQ(0u, simboard_running_acquisitions()) << "frozen";
    EXPECT_EQ(kFgBank0, simboard_current_bank(0));
    EXPECT_EQ(0u, simboard_live_signals());
    EXPECT_EQ(0u, simtrace_calls("FgSoftwareTrigger")) << "a capture fires no software trigger";
}

INSTANTIATE_TEST_SUITE_P(EveryFlagAndMode, SequenceTriggerModeTest, ::testing::ValuesIn(kModeRows),
                         ModeRowName);

TEST_F(SequenceTest, CaptureIgnoresTheSnapsExternalTriggerSetting) {
    Open(SmallBoard(kFreeRunning));
    plugin.AcqControl(kControlExternalTrigger, 1, nullptr);
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(Lines{kDisconnect}, stand_ins::Calls({"FgConnectExternalTrigger"}));
}

// One injected fault: the nth call of function answers kFault, and calls is the whole journal that
// must follow. What matters in each row is whether the error is shown, whether the capture goes
// on, and which calls are left out.
struct FailureRow {
    const char *name;
    uint32_t triggerFlag;
    uint32_t mode;
    const char *function;
    // Counted over the capture's own calls; 0 makes every call of the function fail, as in the row
    // on the bank choices.
    uint32_t nth;
    int32_t result;
    Lines calls;
    const char *leaks = "";  // what the board holds afterwards
};

void PrintTo(const FailureRow &row, std::ostream *out) { *out << row.name; }

// In these rows a failed signal creation, start or wait ends the capture. A failed trigger read,
// connect or switch to mode 11 is shown and the capture goes on; the other failures are passed
// over without FgShowError. nth depends on the calls made before: the disconnect is the first
// FgConnectExternalTrigger call with flag 0 but the second with flag 1, where the connect comes
// first, and the freeze is the second FgAcquisitionCommand call, after the start.
std::vector<FailureRow> FailureRows() {
    return {
        {"signal creation fails: no signal to free",
         0,
         kFreeRunning,
         "FgCreateSignal",
         1,
         kSequenceFailed,
         {kRaise, kSignalsInquiry, kCreateCall.Returns(kFault), kShow, kCleanUp, kLower}},
        {"trigger read fails: shown, goes on", 0, kFreeRunning, "FgGetTriggerMode", 1,
         kSequenceCaptured,
         Lines{kRaise, kSignalsInquiry, kCreate, kReadCall.Returns(kFault), kShow, Bank(kFgBank1),
               kStartUntriggered} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"connect fails: shown, goes on", 1, kFreeRunning, "FgConnectExternalTrigger", 1,
         kSequenceCaptured,
         Prologue() +
             Lines{kConnectCall.Returns(kFault), kShow, kModeEleven, Bank(kFgBank1),
                   kStartTriggered} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"mode-11 switch fails: shown, goes on", 1, kFreeRunning, "FgSetTriggerMode", 1,
         kSequenceCaptured,
         Prologue() +
             Lines{kConnect, SetMode(kFgTriggerModeExternal).Returns(kFault), kShow, Bank(kFgBank1),
                   kStartTriggered} +
             Loop(1) + StopUpToFreeze() + Lines{kFree}},
        {"mode-1 switch fails: not shown, mode 2 still put back", 1, kSoftware, "FgSetTriggerMode",
         1, kSequenceCaptured,
         Prologue() +
             Lines{SetMode(kFgTriggerModeFreeRunning).Returns(kFault), kConnect, kModeEleven,
                   Bank(kFgBank1), kStartTriggered} +
             Loop(1) + StopUpToFreeze() + Lines{kModeTwo, kFree}},
        {"start fails: signal freed, failure exit", 0, kFreeRunning, "FgAcquisitionCommand", 1,
         kSequenceFailed,
         Prologue() +
             Lines{Bank(kFgBank1), StartCall(kFgOptionContinuousUntriggered).Returns(kFault)} +
             FailureExit()},
        {"a wait in the loop fails", 0, kSoftware, "FgWaitSignal", 1, kSequenceFailed,
         Prologue() + Lines{kModeOne, Bank(kFgBank1), kStartUntriggered, kFailedWait} +
             FailureExit()},
        {"the wait at the stop fails: no freeze, no mode-2 restore", 0, kSoftware, "FgWaitSignal",
         2, kSequenceFailed,
         Prologue() + Lines{kModeOne, Bank(kFgBank1), kStartUntriggered} + Loop(1) +
             Lines{kLower, kDisconnect, Bank(kFgBank0), kFailedWait} + FailureExit()},
        {"disconnect at the stop fails: not shown", 0, kFreeRunning, "FgConnectExternalTrigger", 1,
         kSequenceCaptured,
         Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(1) +
             Lines{kLower, kDisconnectCall.Returns(kFault), Bank(kFgBank0), kWait, kFreeze, kFree}},
        {"disconnect after an external capture fails: not shown", 1, kFreeRunning,
         "FgConnectExternalTrigger", 2, kSequenceCaptured,
         Prologue() + Lines{kConnect, kModeEleven, Bank(kFgBank1), kStartTriggered} + Loop(1) +
             Lines{kLower, kDisconnectCall.Returns(kFault), Bank(kFgBank0), kWait, kFreeze, kFree}},
        {"every bank choice fails: not shown", 0, kFreeRunning, "FgSetNextBank", 0,
         kSequenceCaptured,
         Prologue() + Lines{BankCall(kFgBank1).Returns(kFault), kStartUntriggered, kWait,
                            BankCall(kFgBank0).Returns(kFault), kLower, kDisconnect,
                            BankCall(kFgBank0).Returns(kFault), kWait, kFreeze, kFree}},
        {"freeze fails: not shown", 0, kFreeRunning, "FgAcquisitionCommand", 2, kSequenceCaptured,
         Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(1) +
             Lines{kLower, kDisconnect, Bank(kFgBank0), kWait, kFreezeCall.Returns(kFault), kFree}},
        {"mode-2 restore fails: not shown", 0, kSoftware, "FgSetTriggerMode", 2, kSequenceCaptured,
         Prologue() + Lines{kModeOne, Bank(kFgBank1), kStartUntriggered} + Loop(1) +
             StopUpToFreeze() + Lines{SetMode(kFgTriggerModeSoftware).Returns(kFault), kFree}},
        // The board keeps the signal whose free it refused.
        {"free fails: not shown", 0, kFreeRunning, "FgFreeSignal", 1, kSequenceCaptured,
         Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(1) + StopUpToFreeze() +
             Lines{kFreeCall.Returns(kFault)},
         "liveSignals=1 "},
    };
}

using SequenceFailureTest = SequenceRowTest<FailureRow>;

TEST_P(SequenceFailureTest, IsHandledAsItsRowSays) {
    const FailureRow &row = GetParam();
    Open(SmallBoard(row.mode));
    // A priority other than normal at the start, so that the check for kNormal below proves the
    // capture lowered it. The journal is cleared again so that it holds the capture's calls only.
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    simtrace_fail(row.function, row.nth, kFault);
    HostBuffers buffers(1);
    EXPECT_EQ(row.result, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, row.triggerFlag));
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(row.calls, got) << journal::Text(got);
    EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
    // Cleared before the close, so that a fault set for every call cannot reach the close's own
    // calls.
    simtrace_clear_faults();
    plugin.AcqClose();
    EXPECT_EQ(row.leaks, stand_ins::Leaks());
    stand_ins::Reset();  // forgets the signal the board refused to free
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SequenceFailureTest, ::testing::ValuesIn(FailureRows()),
                         journal::NamedRow());

// The stamps in the host buffers tell which frames were kept: frame n (from
// 1) carries firstFrameNumber + n - 1.
struct AccountingRow {
    // The first three fields are the capture's arguments. skipBetween frames are dropped before
    // each kept frame, the first one included, so kept frame k, counted from 1, is frame skipFirst
    // + k * (skipBetween + 1): with 2 and 1 these are frames 4, 6 and 8.
    uint32_t skipFirst;
    uint32_t skipBetween;
    uint32_t frameCount;
    uint32_t firstFrameNumber;
    std::vector<uint32_t> keptFrames;
};

void PrintTo(const AccountingRow &row, std::ostream *out) {
    *out << "skipFirst " << row.skipFirst << ", skipBetween " << row.skipBetween << ", frameCount "
         << row.frameCount << ", first stamp " << row.firstFrameNumber;
}

std::string AccountingRowName(const ::testing::TestParamInfo<AccountingRow> &info) {
    const AccountingRow &row = info.param;
    return "first" + std::to_string(row.skipFirst) + "_between" + std::to_string(row.skipBetween) +
           "_count" + std::to_string(row.frameCount) + "_stamp" +
           std::to_string(row.firstFrameNumber);
}

// Frame 4 of the second row is stamped 0xFFFFFFFD + 3, which wraps to 0; frame 5 of the sixth is
// stamped 0x80000002, past the largest signed value.
const AccountingRow kAccountingRows[] = {
    {2, 1, 3, 1000, {4, 6, 8}},
    {2, 1, 3, 0xFFFFFFFDu, {4, 6, 8}},  // stamps wrap through zero
    {0, 0, 3, 7, {1, 2, 3}},
    {0, 2, 2, 0, {3, 6}},
    {5, 0, 2, 0xFFFFFFFFu, {6, 7}},
    {1, 3, 2, 0x7FFFFFFEu, {5, 9}},
    {0, 0, 1, 0, {1}},
};

using SequenceKeptFramesTest = SequenceRowTest<AccountingRow>;

TEST_P(SequenceKeptFramesTest, AreTheOnesTheSkipCountsLeave) {
    const AccountingRow &row = GetParam();
    SimBoardDescription board = SmallBoard();
    board.firstFrameNumber = row.firstFrameNumber;
    Open(board);
    HostBuffers buffers(row.frameCount + 1);
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(buffers.Array(), row.frameCount,
                                                       row.skipFirst, row.skipBetween, 0));
    for (size_t k = 0; k < row.keptFrames.size(); ++k) {
        const uint32_t stamp = row.firstFrameNumber + row.keptFrames[k] - 1;
        EXPECT_EQ(stamp, simboard_read_stamp(buffers.storage[k].data()))
            << "buffer " << k << " should hold frame " << row.keptFrames[k];
        std::vector<uint8_t> frame(256);
        simboard_render_frame(&board, stamp, frame.data(), frame.size());
        EXPECT_TRUE(frame == buffers.storage[k]) << "buffer " << k << " is the whole frame";
    }
    EXPECT_TRUE(buffers.Untouched(row.frameCount)) << "nothing past frameCount";
    // For the first row 2 + 3 * (1 + 1) = 8 frames, so the loop ends with the last kept frame and
    // drops none after it.
    const uint32_t loopFrames = row.skipFirst + row.frameCount * (row.skipBetween + 1);
    EXPECT_EQ((Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(loopFrames) +
               StopUpToFreeze() + Lines{kFree}),
              stand_ins::Journal());
    EXPECT_EQ(loopFrames + 1, simboard_frames_completed(0)) << "one frame more at the stop";
}

INSTANTIATE_TEST_SUITE_P(SkipCounts, SequenceKeptFramesTest, ::testing::ValuesIn(kAccountingRows),
                         AccountingRowName);

struct InterruptedRow {
    uint32_t skipFirst;
    uint32_t skipBetween;
    uint32_t frameCount;
    // Counted from 1. These captures take one signal per frame, so wait n is also the wait for
    // frame n.
    uint32_t failingWait;
    std::vector<uint32_t> keptFrames;  // what the buffers before the failure hold
};

void PrintTo(const InterruptedRow &row, std::ostream *out) {
    *out << "failing wait " << row.failingWait << " (skipFirst " << row.skipFirst
         << ", skipBetween " << row.skipBetween << ", frameCount " << row.frameCount << ")";
}

std::string InterruptedRowName(const ::testing::TestParamInfo<InterruptedRow> &info) {
    const InterruptedRow &row = info.param;
    return "first" + std::to_string(row.skipFirst) + "_between" + std::to_string(row.skipBetween) +
           "_count" + std::to_string(row.frameCount) + "_failingWait" +
           std::to_string(row.failingWait);
}

// The second row fails on frame 8, which would have been the third kept, after 4 and 6. In the
// first row frame 3 is lost, and the fourth buffer stays empty with the third, as the capture does
// not go on after a failed wait.
const InterruptedRow kInterruptedRows[] = {
    {0, 0, 4, 3, {1, 2}},
    {2, 1, 3, 8, {4, 6}},
    {2, 1, 3, 7, {4, 6}},  // fails on the frame dropped before the third
};

using SequenceInterruptedTest = SequenceRowTest<InterruptedRow>;

TEST_P(SequenceInterruptedTest, WaitFailingForTheThirdKeptFrameLeavesTheRestUntouched) {
    const InterruptedRow &row = GetParam();
    // With flag 0 the capture switches only a software-triggered board to mode 1, so this board
    // lets the check of BoardMode() below show whether mode 2 came back.
    SimBoardDescription board = SmallBoard(kSoftware);
    board.firstFrameNumber = 500;
    Open(board);
    windows_double::SetCurrentThreadPriority(-1);
    simtrace_clear_journal();
    simtrace_fail("FgWaitSignal", row.failingWait, kFault);
    HostBuffers buffers(row.frameCount);
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), row.frameCount, row.skipFirst,
                                                     row.skipBetween, 0));
    for (size_t k = 0; k < row.keptFrames.size(); ++k) {
        EXPECT_EQ(500 + row.keptFrames[k] - 1, simboard_read_stamp(buffers.storage[k].data()));
    }
    for (size_t k = row.keptFrames.size(); k < row.frameCount; ++k) {
        EXPECT_TRUE(buffers.Untouched(k)) << "buffer " << k;
    }
    const Lines got = stand_ins::Journal();
    // Wait 8 failing leaves 7 full rounds of wait and bank choice; no bank is chosen after the
    // failed wait.
    EXPECT_EQ((Prologue() + Lines{kModeOne, Bank(kFgBank1), kStartUntriggered} +
               Loop(row.failingWait - 1) + Lines{kFailedWait} + FailureExit()),
              got)
        << journal::Text(got);
    EXPECT_EQ(0u, simboard_live_signals());
    EXPECT_EQ(0u, simboard_setup_acquisitions()) << "acquisition cleaned up";
    EXPECT_EQ(kFreeRunning, BoardMode()) << "mode 2 is not put back";
    EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
}

INSTANTIATE_TEST_SUITE_P(FailingWaits, SequenceInterruptedTest,
                         ::testing::ValuesIn(kInterruptedRows), InterruptedRowName);

TEST_F(SequenceTest, TwoSignalBoardsWaitTwicePerFrameAndOnceAtTheStop) {
    SimBoardDescription board = SmallBoard();
    board.signalsPerFrame = kFgTwoSignalsPerFrame;
    board.firstFrameNumber = 10;
    Open(board);
    HostBuffers buffers(2);
    // Skipping 1 and 1 with two buffers takes 1 + 2 * 2 = 5 frames, of which 3 and 5 are kept. The
    // loop makes ten waits for them, while the stop makes a single one.
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(buffers.Array(), 2, 1, 1, 0));
    EXPECT_EQ((Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} +
               Loop(5, kFgTwoSignalsPerFrame) + StopUpToFreeze() + Lines{kFree}),
              stand_ins::Journal());
    EXPECT_EQ(10u + 2, simboard_read_stamp(buffers.storage[0].data())) << "frame 3";
    EXPECT_EQ(10u + 4, simboard_read_stamp(buffers.storage[1].data())) << "frame 5";
}

struct TwoSignalFailureRow {
    const char *name;
    uint32_t failing;  // the failing wait, counted from the first
};

void PrintTo(const TwoSignalFailureRow &row, std::ostream *out) {
    *out << row.name << " (wait " << row.failing << ")";
}

using SequenceTwoSignalFailureTest = SequenceRowTest<TwoSignalFailureRow>;

// Waits 1 and 2 belong to frame 1, 3 and 4 to frame 2. When wait 3 fails, wait 4 is not made; when
// wait 4 fails, wait 3 has succeeded and stands in the journal before it. Either way the first
// buffer is already filled, and the second stays as it was.
TEST_P(SequenceTwoSignalFailureTest, FailingWaitEndsTheLoopAtOnce) {
    const uint32_t failing = GetParam().failing;
    SimBoardDescription board = SmallBoard();
    board.signalsPerFrame = kFgTwoSignalsPerFrame;
    Open(board);
    simtrace_fail("FgWaitSignal", failing, kFault);
    HostBuffers buffers(2);
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, 0));
    Lines expected =
        Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(1, kFgTwoSignalsPerFrame);
    if (failing == 4) expected.push_back(kWait);
    expected = expected + Lines{kFailedWait} + FailureExit();
    EXPECT_EQ(expected, stand_ins::Journal());
    EXPECT_FALSE(buffers.Untouched(0));
    EXPECT_TRUE(buffers.Untouched(1));
}

INSTANTIATE_TEST_SUITE_P(SecondFrame, SequenceTwoSignalFailureTest,
                         ::testing::Values(TwoSignalFailureRow{"first_wait_of_frame_2", 3},
                                           TwoSignalFailureRow{"second_wait_of_frame_2", 4}),
                         journal::NamedRow());

// What FgInquire is made to answer for the signals per frame, and whether that call fails as well.
// In the failing row the answer is set to two, so a capture that used it in spite of the failure
// would wait twice per frame.
struct SignalsAnswerRow {
    const char *name;
    uint32_t answer;
    bool inquiryFails;
};

void PrintTo(const SignalsAnswerRow &row, std::ostream *out) { *out << row.name; }

using SequenceSignalsAnswerTest = SequenceRowTest<SignalsAnswerRow>;

TEST_P(SequenceSignalsAnswerTest, OnlyTheAnswerTwoMeansTwoSignals) {
    const SignalsAnswerRow &row = GetParam();
    Open(SmallBoard());
    simboard_set_inquiry_answer(0, kFgInquireSignalsPerFrame, row.answer);
    // The open's own inquiries are over by now, so the first FgInquire call from here is the
    // capture's.
    if (row.inquiryFails) simtrace_fail("FgInquire", 1, kFault);
    HostBuffers buffers(2);
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(buffers.Array(), 2, 0, 0, 0));
    Lines expected = Prologue() + Lines{Bank(kFgBank1), kStartUntriggered} + Loop(2) +
                     StopUpToFreeze() + Lines{kFree};
    // Entry 1 is the signals inquiry, after the raised priority at 0. The failure changes nothing
    // else: no FgShowError line, and Loop(2) with one wait per frame.
    if (row.inquiryFails) expected[1] = kSignalsInquiryCall.Returns(kFault);
    EXPECT_EQ(expected, stand_ins::Journal()) << "not shown, one wait per frame";
}

INSTANTIATE_TEST_SUITE_P(Answers, SequenceSignalsAnswerTest,
                         ::testing::Values(SignalsAnswerRow{"answer 1", 1, false},
                                           SignalsAnswerRow{"answer 3", 3, false},
                                           SignalsAnswerRow{"answer 0", 0, false},
                                           SignalsAnswerRow{"inquiry fails: the word stays 0",
                                                            kFgTwoSignalsPerFrame, true}),
                         journal::NamedRow());

TEST_F(SequenceTest, FrameCountZeroRunsTheStopInFull) {
    Open(SmallBoard(kSoftware));
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    // The three frames to skip at the start are not waited for either when no frame is to be kept:
    // the start is followed at once by the stop, whose single wait is the only one. A null array
    // is accepted, as no buffer is needed.
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(nullptr, 0, 3, 3, 0));
    EXPECT_EQ((Prologue() + Lines{kModeOne, Bank(kFgBank1), kStartUntriggered} + StopUpToFreeze() +
               Lines{kModeTwo, kFree}),
              stand_ins::Journal());
    EXPECT_EQ(kNormal, windows_double::CurrentThreadPriority());
}

// The priority the thread runs at while each call is made.
std::vector<std::pair<std::string, int>> priorities;
// The listener is passed as a plain function pointer, so what it records goes to the vector at
// file scope, which a test must clear before it starts listening.
void RecordPriority(const char *, const char *line, void *) {
    priorities.emplace_back(line, windows_double::CurrentThreadPriority());
}

TEST_F(SequenceTest, FrameLoopRunsTimeCriticalAndTheStopAtNormal) {
    Open(SmallBoard());
    // Neither normal nor time critical, so the three phases of the capture can be told apart.
    windows_double::SetCurrentThreadPriority(-2);
    HostBuffers buffers(2);
    priorities.clear();
    simtrace_set_listener(&RecordPriority, nullptr);
    const int32_t result = plugin.AcqGetSequence(buffers.Array(), 2, 1, 0, 0);
    simtrace_set_listener(nullptr, nullptr);
    EXPECT_EQ(kSequenceCaptured, result);
    ASSERT_FALSE(priorities.empty());
    bool raised = false;
    bool lowered = false;
    for (const auto &[line, priority] : priorities) {
        // The flags are updated before the check because the line for a priority change reaches
        // the listener once the change has taken effect: the raising line is already recorded at
        // 15 and the lowering line at 0.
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
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    // No frames and no buffers would be a valid request on an open board; here it is refused too.
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(nullptr, 0, 0, 0, 1));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqClose();
    simtrace_clear_journal();
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_EQ(kHighest, windows_double::CurrentThreadPriority()) << "no priority change";
    EXPECT_TRUE(buffers.Untouched(0));
}

TEST_F(SequenceTest, MissingHostBuffersAreRefusedBeforeAnyCall) {
    Open(SmallBoard());
    HostBuffers buffers(2);
    // A null entry is refused wherever it stands among the first frameCount. With withHole and a
    // count of 2 the first buffer is good, yet it stays untouched, so the array is checked before
    // the first frame is taken.
    void *const withHole[] = {buffers.addresses[0], nullptr};
    void *const holeFirst[] = {nullptr, buffers.addresses[1]};
    windows_double::SetCurrentThreadPriority(kHighest);
    simtrace_clear_journal();
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(nullptr, 1, 0, 0, 0));
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(withHole, 2, 0, 0, 0));
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(holeFirst, 1, 0, 0, 0));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_EQ(kHighest, windows_double::CurrentThreadPriority());
    EXPECT_TRUE(buffers.Untouched(0));

    // Only the first frameCount entries count.
    EXPECT_EQ(kSequenceCaptured, plugin.AcqGetSequence(withHole, 1, 0, 0, 0));
    EXPECT_FALSE(buffers.Untouched(0));
}

TEST_F(SequenceTest, CaptureAfterAFailedCaptureFailsAtTheStart) {
    Open(SmallBoard());
    HostBuffers buffers(1);
    // The failed wait takes the failure exit, whose FgCleanUpAcquisition call drops the board's
    // set-up while the board stays open.
    simtrace_fail("FgWaitSignal", 1, kFault);
    ASSERT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    simtrace_clear_journal();
    // The set-up is gone; nothing sets it up again, so the start is refused.
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers.Array(), 1, 0, 0, 0));
    // No fault is injected for this refusal: the board library itself answers
    // kSimStatusNotAcquiring. The capture still creates a signal, reads the trigger mode and
    // chooses a bank before the start tells it, then leaves by the same failure exit.
    EXPECT_EQ((Prologue() +
               Lines{Bank(kFgBank1),
                     StartCall(kFgOptionContinuousUntriggered).Returns(kSimStatusNotAcquiring)} +
               FailureExit()),
              stand_ins::Journal());
    EXPECT_TRUE(buffers.Untouched(0));
}

}  // namespace
