// AcqStart, AcqFreeze and AcqSnap: the trigger routing row by row, the
// V96 message box, failures that are shown and gone past, no board open.

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::CallLine;
using journal::kFault;
using journal::Lines;
using journal::operator+;

// Compared twice in the V96 row: inside the MessageBoxA line of the journal and with the text of
// the recorded box.
const char *const kV96Text = "Trigger mode not supported by V96. Please use One-shot trigger mode";

class LiveAcquisitionTest : public PluginTest {
  protected:
    // Leaves the board open with the trigger choice made and an empty journal. The clearing comes
    // last because the rows list the calls of the snap alone; the calls of the open would
    // otherwise stand in front of them.
    void Open(const SimBoardDescription &board, bool externalTrigger) {
        InstallBoard(board);
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        plugin.AcqControl(kControlExternalTrigger, externalTrigger ? 1 : 0, nullptr);
        simtrace_clear_journal();
    }
};

SimBoardDescription BoardInMode(uint32_t mode, bool v96 = false) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.triggerMode = mode;
    board.isV96 = v96 ? 1 : 0;
    return board;
}

struct TriggerRow {
    const char *name;
    bool externalTrigger;
    uint32_t mode;
    // The test makes the first FgSetTriggerMode after the open return kFault.
    bool switchFails;
    bool v96;
    // The whole journal of one snap in order, so a missing, additional or displaced call fails the
    // row.
    Lines calls;
    uint32_t framesAcquired;
    // After a switch the board stays in the external mode: nothing puts the former mode back.
    // After a failed switch it is still in the mode it started with.
    uint32_t modeAfter;  // the board's trigger mode after the snap
};

void PrintTo(const TriggerRow &row, std::ostream *out) { *out << row.name; }

// A CallLine is a function with its arguments but no result, so one definition serves both for the
// successful line, through Ok, and for the failing one, through Returns. An asterisk takes the
// place of a value that is not pinned down.
const CallLine kReadCall = Call("FgGetTriggerMode", 256, "*", "*", "*", "*");
const CallLine kConnectCall =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerConnect);
const CallLine kDisconnectCall =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerDisconnect);
const CallLine kSwitchCall = Call("FgSetTriggerMode", 256, kFgTriggerSetMode,
                                  kFgTriggerModeExternal, kFgSnapTriggerValue, kFgSnapTriggerValue);
const CallLine kSnapCall =
    Call("FgAcquisitionCommand", 256, kFgCommandSnap, kFgOptionSnapOneFrame, 0, 0);
const CallLine kSoftwareTriggerCall =
    Call("FgSoftwareTrigger", 256, kFgTriggerInput, kFgSoftwareTriggerFire);
const CallLine kWaitCall = Call("FgWaitAcquisitionDone", 256, 0);
const CallLine kStartCall =
    Call("FgAcquisitionCommand", 256, kFgCommandContinuous, kFgOptionContinuousTriggered, 0, 0);
const CallLine kFreezeCall =
    Call("FgAcquisitionCommand", 256, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0);

// These strings are built from the CallLine constants above and go into the tables below.
// Namespace-scope objects of one source file are initialized from top to bottom, so this order has
// to be kept: a table placed higher would copy strings that do not exist yet.
const std::string kRead = kReadCall.Ok();
const std::string kConnect = kConnectCall.Ok();
const std::string kDisconnect = kDisconnectCall.Ok();
const std::string kSwitch = kSwitchCall.Ok();
const std::string kSnap = kSnapCall.Ok();
const std::string kSoftwareTrigger = kSoftwareTriggerCall.Ok();
const std::string kWait = kWaitCall.Ok();
// Expected directly after the call that failed, wherever a failure is shown through the board
// library and not in the V96 message box.
const std::string kShow = Call("FgShowError", 256).Ok();

// A mode the plug-in has no name for, written raw on purpose: it is treated
// as any mode that is neither software-triggered nor externally triggered.
constexpr uint32_t kUnnamedMode = 0;
// The row names give these modes by number: software 2, free-running 1, external kept 6, external
// 11.
constexpr uint32_t kSoftware = kFgTriggerModeSoftware;
constexpr uint32_t kFreeRunning = kFgTriggerModeFreeRunning;
constexpr uint32_t kExternalKept = kFgTriggerModeExternalKept;
constexpr uint32_t kExternal = kFgTriggerModeExternal;

// With the internal trigger the input is disconnected before the snap, and only mode 2 gets a
// software trigger. With the external trigger the input is connected first and disconnected last;
// modes 2 and 6 are kept and any other mode is switched, even 11, which is set again. A failed
// switch is the one failure that stops the snap: no command and no wait follow, but the disconnect
// still does. FgIsV96 is asked only then, to choose between the message box and the error display.
const TriggerRow kTriggerRows[] = {
    {.name = "internal, mode 2: software trigger after the snap command",
     .externalTrigger = false,
     .mode = kSoftware,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kDisconnect, kSnap, kSoftwareTrigger, kWait},
     .framesAcquired = 1,
     .modeAfter = kSoftware},
    {.name = "internal, mode 1",
     .externalTrigger = false,
     .mode = kFreeRunning,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kDisconnect, kSnap, kWait},
     .framesAcquired = 1,
     .modeAfter = kFreeRunning},
    {.name = "internal, mode 0",
     .externalTrigger = false,
     .mode = kUnnamedMode,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kDisconnect, kSnap, kWait},
     .framesAcquired = 1,
     .modeAfter = kUnnamedMode},
    {.name = "internal, mode 6",
     .externalTrigger = false,
     .mode = kExternalKept,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kDisconnect, kSnap, kWait},
     .framesAcquired = 1,
     .modeAfter = kExternalKept},
    {.name = "internal, mode 11",
     .externalTrigger = false,
     .mode = kExternal,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kDisconnect, kSnap, kWait},
     .framesAcquired = 1,
     .modeAfter = kExternal},
    {.name = "external, mode 2: kept, no software trigger",
     .externalTrigger = true,
     .mode = kSoftware,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kConnect, kSnap, kWait, kDisconnect},
     .framesAcquired = 1,
     .modeAfter = kSoftware},
    {.name = "external, mode 6: kept",
     .externalTrigger = true,
     .mode = kExternalKept,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kConnect, kSnap, kWait, kDisconnect},
     .framesAcquired = 1,
     .modeAfter = kExternalKept},
    {.name = "external, mode 1: switched to 11",
     .externalTrigger = true,
     .mode = kFreeRunning,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     .framesAcquired = 1,
     .modeAfter = kExternal},
    {.name = "external, mode 0: switched to 11",
     .externalTrigger = true,
     .mode = kUnnamedMode,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     .framesAcquired = 1,
     .modeAfter = kExternal},
    {.name = "external, mode 11: switched again",
     .externalTrigger = true,
     .mode = kExternal,
     .switchFails = false,
     .v96 = false,
     .calls = {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     .framesAcquired = 1,
     .modeAfter = kExternal},
    {.name = "external, switch fails on another board: error display, no snap",
     .externalTrigger = true,
     .mode = kFreeRunning,
     .switchFails = true,
     .v96 = false,
     .calls = {kRead, kConnect, kSwitchCall.Returns(kFault), Call("FgIsV96", 256).Returns(0), kShow,
               kDisconnect},
     .framesAcquired = 0,
     .modeAfter = kFreeRunning},
    {.name = "external, switch fails on a V96: message box, no snap",
     .externalTrigger = true,
     .mode = kFreeRunning,
     .switchFails = true,
     .v96 = true,
     .calls = {kRead, kConnect, kSwitchCall.Returns(kFault), Call("FgIsV96", 256).Returns(1),
               "GetFocus()=*",
               "MessageBoxA(*,\"" + std::string(kV96Text) + "\",\"Trigger Error\",262160)=1",
               kDisconnect},
     .framesAcquired = 0,
     .modeAfter = kFreeRunning},
};

class LiveSnapTriggerTest : public LiveAcquisitionTest,
                            public ::testing::WithParamInterface<TriggerRow> {};

TEST_P(LiveSnapTriggerTest, RoutesTheTriggerAsItsRowSays) {
    const TriggerRow &row = GetParam();
    // Only the address of this variable matters: it plays the focus window and must come back as
    // the owner of the message box.
    int focus = 0;
    windows_double::SetFocusWindow(&focus);
    Open(BoardInMode(row.mode, row.v96), row.externalTrigger);
    // Armed after Open, so that calls made while opening cannot use up the failure.
    if (row.switchFails) simtrace_fail("FgSetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(row.calls, got) << journal::Text(got);
    EXPECT_EQ(row.framesAcquired, simboard_frames_completed(0));
    EXPECT_EQ(0u, simboard_connected_triggers()) << "every snap leaves the input disconnected";
    // The mode is read back from the simulated board, which shows what really reached it and not
    // what the plug-in remembers.
    SimBoardDescription after{};
    simboard_description(0, &after);
    EXPECT_EQ(row.modeAfter, after.triggerMode);
    const auto boxes = windows_double::MessageBoxes();
    // Both conditions are needed: on another board the failed switch goes through FgShowError, and
    // on a V96 whose switch succeeds there is nothing to report.
    if (row.switchFails && row.v96) {
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(static_cast<void *>(&focus), boxes[0].owner);
        EXPECT_EQ(kV96Text, boxes[0].text);
        EXPECT_EQ("Trigger Error", boxes[0].caption);
        // The same style as the 262160 in the journal line of the V96 row, here in hexadecimal.
        EXPECT_HEX_EQ(0x40010u, boxes[0].style);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, LiveSnapTriggerTest, ::testing::ValuesIn(kTriggerRows),
                         journal::NamedRow());

TEST_F(LiveAcquisitionTest, TheFrameLandsInTheCaptureBuffer) {
    SimBoardDescription board = BoardInMode(kSoftware);
    // The two snaps make frames 41 and 42. Reading 42 shows that each snap acquires into the same
    // buffer and that the last frame is the one left there.
    board.firstFrameNumber = 41;
    Open(board, false);
    plugin.AcqSnap();
    plugin.AcqSnap();
    uint32_t bytes = 0;
    const void *buffer = simboard_acquisition_buffer(0, &bytes);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(42u, simboard_read_stamp(buffer));
}

TEST_F(LiveAcquisitionTest, V96BoxWithoutFocusHasNoOwner) {
    // No focus window is set in this test, unlike in the trigger rows, so the box has to appear
    // with a null owner and not be left out.
    Open(BoardInMode(kFreeRunning, true), true);
    simtrace_fail("FgSetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    const auto boxes = windows_double::MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(nullptr, boxes[0].owner);
    // The box replaces the error display, and neither the snap command nor the wait is given after
    // the failed switch.
    EXPECT_EQ(Lines{},
              stand_ins::Calls({"FgShowError", "FgAcquisitionCommand", "FgWaitAcquisitionDone"}));
}

struct FailureRow {
    const char *name;
    bool externalTrigger;
    uint32_t mode;
    const char *function;
    // Which call of the function fails, counted from the moment the failure is armed. With the
    // external trigger the connect is call 1 and the final disconnect call 2, so a 2 reaches the
    // disconnect.
    uint32_t nth;
    Lines calls;
};

void PrintTo(const FailureRow &row, std::ostream *out) { *out << row.name; }

// Each failure is followed by its own display, and the calls after it are still made. One failure
// can bring on a second: without a software trigger the armed board never gets its frame, so the
// wait times out and is shown as well. The external rows use the kept mode where the switch does
// not matter, which keeps FgSetTriggerMode out of their lists.
const FailureRow kFailureRows[] = {
    {"snap command fails: software trigger and wait still follow",
     false,
     kSoftware,
     "FgAcquisitionCommand",
     1,
     // The board never armed, so its wait fails as well and is shown too.
     {kRead, kDisconnect, kSnapCall.Returns(kFault), kShow, kSoftwareTrigger,
      kWaitCall.Returns(kSimStatusNotAcquiring), kShow}},
    {"snap command fails, external: wait and disconnect still follow",
     true,
     kExternalKept,
     "FgAcquisitionCommand",
     1,
     {kRead, kConnect, kSnapCall.Returns(kFault), kShow, kWaitCall.Returns(kSimStatusNotAcquiring),
      kShow, kDisconnect}},
    {"disconnect before the snap fails: shown, snap goes on",
     false,
     kFreeRunning,
     "FgConnectExternalTrigger",
     1,
     {kRead, kDisconnectCall.Returns(kFault), kShow, kSnap, kWait}},
    {"connect fails: shown, snap goes on",
     true,
     kExternalKept,
     "FgConnectExternalTrigger",
     1,
     {kRead, kConnectCall.Returns(kFault), kShow, kSnap, kWait, kDisconnect}},
    {"software trigger fails: shown, wait follows",
     false,
     kSoftware,
     "FgSoftwareTrigger",
     1,
     {kRead, kDisconnect, kSnap, kSoftwareTriggerCall.Returns(kFault), kShow,
      kWaitCall.Returns(kSimStatusTimeout), kShow}},
    {"wait fails: shown, the input is still disconnected",
     true,
     kFreeRunning,
     "FgWaitAcquisitionDone",
     1,
     {kRead, kConnect, kSwitch, kSnap, kWaitCall.Returns(kFault), kShow, kDisconnect}},
    {"final disconnect fails: shown",
     true,
     kExternalKept,
     "FgConnectExternalTrigger",
     2,
     {kRead, kConnect, kSnap, kWait, kDisconnectCall.Returns(kFault), kShow}},
};

class LiveSnapFailureTest : public LiveAcquisitionTest,
                            public ::testing::WithParamInterface<FailureRow> {};

TEST_P(LiveSnapFailureTest, IsShownAndTheSnapGoesOn) {
    const FailureRow &row = GetParam();
    Open(BoardInMode(row.mode), row.externalTrigger);
    // Must follow Open, which itself may use the named function and would shift the count.
    simtrace_fail(row.function, row.nth, kFault);
    plugin.AcqSnap();
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(row.calls, got) << journal::Text(got);
    // The box belongs to a failed mode switch on a V96; these failures go to the error display
    // alone.
    EXPECT_TRUE(windows_double::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryCall, LiveSnapFailureTest, ::testing::ValuesIn(kFailureRows),
                         journal::NamedRow());

TEST_F(LiveAcquisitionTest, FailedTriggerReadDecidesOnWhatTheFieldsHold) {
    // Before any read the fields hold 0: a board in mode 2 gets no software
    // trigger, and its wait times out.
    Open(BoardInMode(kSoftware), false);
    // Fails one read only. The snap between the two halves of this test therefore reads mode 2
    // normally, and that is the value the second failed read falls back on.
    simtrace_fail("FgGetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    // The trigger is routed for mode 0 while the board really waits in mode 2, so no software
    // trigger is sent and no frame comes. The snap thus shows two errors: the read and the
    // timeout.
    EXPECT_EQ((Lines{kReadCall.Returns(kFault), kShow, kDisconnect, kSnap,
                     kWaitCall.Returns(kSimStatusTimeout), kShow}),
              stand_ins::Journal());

    // After a read of mode 2, a failed read keeps 2 although the board moved on.
    plugin.AcqSnap();
    // Changes the mode on the board behind the plug-in's back, so the remembered mode and the real
    // one differ.
    simboard_set_trigger_mode(0, kFreeRunning);
    simtrace_clear_journal();
    simtrace_fail("FgGetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    // The software trigger shows that the remembered mode 2 decided; a free-running board read
    // correctly would get none.
    EXPECT_EQ(
        (Lines{kReadCall.Returns(kFault), kShow, kDisconnect, kSnap, kSoftwareTrigger, kWait}),
        stand_ins::Journal());
}

TEST_F(LiveAcquisitionTest, StartAndFreezeAreOneCommandEach) {
    Open(stand_ins::DefaultBoard(), false);
    plugin.AcqStart();
    EXPECT_EQ(1u, simboard_running_acquisitions());
    // A second start while the acquisition runs is sent again: the plug-in does not hold it back,
    // and the journal below expects two start lines.
    plugin.AcqStart();
    plugin.AcqFreeze();
    EXPECT_EQ(0u, simboard_running_acquisitions());
    // Three acquisition commands were already given, yet 1 means the next one, since the count
    // starts here. The failure is used up by that call, so it is armed again for the start.
    simtrace_fail("FgAcquisitionCommand", 1, kFault);
    plugin.AcqFreeze();
    simtrace_fail("FgAcquisitionCommand", 1, kFault);
    plugin.AcqStart();
    // The journal was not cleared in between, so this one list covers the five calls in order,
    // each failed command followed by its display.
    EXPECT_EQ((Lines{kStartCall.Ok(), kStartCall.Ok(), kFreezeCall.Ok(),
                     kFreezeCall.Returns(kFault), kShow, kStartCall.Returns(kFault), kShow}),
              stand_ins::Journal());
}

TEST_F(LiveAcquisitionTest, NothingHappensWithNoBoardOpen) {
    InstallBoard(BoardInMode(kSoftware));
    // With the external trigger chosen, a snap that went ahead would connect the input and leave
    // calls in the journal. The journal is not cleared before the check, so AcqControl is held to
    // making no call either.
    plugin.AcqControl(kControlExternalTrigger, 1, nullptr);
    plugin.AcqStart();
    plugin.AcqSnap();
    plugin.AcqFreeze();
    EXPECT_EQ(Lines{}, stand_ins::Journal());

    // The same again after an open and a close: a board that was open once must count as not open,
    // just like one that never was.
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqClose();
    simtrace_clear_journal();
    plugin.AcqStart();
    plugin.AcqSnap();
    plugin.AcqFreeze();
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_TRUE(windows_double::MessageBoxes().empty());
}

}  // namespace
