// AcqStart, AcqFreeze and AcqSnap: the trigger routing row by row, the
// V96 message box, failures that are shown and gone past, no board open.

#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::kFault;
using journal::Lines;
using journal::operator+;

const char *const kV96Text = "Trigger mode not supported by V96. Please use One-shot trigger mode";

class LiveAcquisitionTest : public PluginTest {
  protected:
    void Open(const SimBoardDescription &board, bool externalTrigger) {
        InstallBoard(board);
        ASSERT_EQ(0, plugin.AcqOpen());
        plugin.AcqControl(12, externalTrigger ? 1 : 0, nullptr);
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
    bool switchFails;
    bool v96;
    Lines calls;
    uint32_t framesAcquired;
    uint32_t modeAfter;  // the board's trigger mode after the snap
};

const std::string kRead = "FgGetTriggerMode(256,*,*,*,*)=0";
const std::string kConnect = "FgConnectExternalTrigger(256,1,19)=0";
const std::string kDisconnect = "FgConnectExternalTrigger(256,1,20)=0";
const std::string kSwitch = "FgSetTriggerMode(256,3,11,239,239)=0";
const std::string kSnap = "FgAcquisitionCommand(256,2,2,0,0)=0";
const std::string kSoftwareTrigger = "FgSoftwareTrigger(256,1,17)=0";
const std::string kWait = "FgWaitAcquisitionDone(256,0)=0";

const TriggerRow kTriggerRows[] = {
    {"internal, mode 2: software trigger after the snap command",
     false,
     2,
     false,
     false,
     {kRead, kDisconnect, kSnap, kSoftwareTrigger, kWait},
     1,
     2},
    {"internal, mode 1", false, 1, false, false, {kRead, kDisconnect, kSnap, kWait}, 1, 1},
    {"internal, mode 0", false, 0, false, false, {kRead, kDisconnect, kSnap, kWait}, 1, 0},
    {"internal, mode 6", false, 6, false, false, {kRead, kDisconnect, kSnap, kWait}, 1, 6},
    {"internal, mode 11", false, 11, false, false, {kRead, kDisconnect, kSnap, kWait}, 1, 11},
    {"external, mode 2: kept, no software trigger",
     true,
     2,
     false,
     false,
     {kRead, kConnect, kSnap, kWait, kDisconnect},
     1,
     2},
    {"external, mode 6: kept",
     true,
     6,
     false,
     false,
     {kRead, kConnect, kSnap, kWait, kDisconnect},
     1,
     6},
    {"external, mode 1: switched to 11",
     true,
     1,
     false,
     false,
     {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     1,
     11},
    {"external, mode 0: switched to 11",
     true,
     0,
     false,
     false,
     {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     1,
     11},
    {"external, mode 11: switched again",
     true,
     11,
     false,
     false,
     {kRead, kConnect, kSwitch, kSnap, kWait, kDisconnect},
     1,
     11},
    {"external, switch fails on another board: error display, no snap",
     true,
     1,
     true,
     false,
     {kRead, kConnect, "FgSetTriggerMode(256,3,11,239,239)=99", "FgIsV96(256)=0",
      "FgShowError(256)=0", kDisconnect},
     0,
     1},
    {"external, switch fails on a V96: message box, no snap",
     true,
     1,
     true,
     true,
     {kRead, kConnect, "FgSetTriggerMode(256,3,11,239,239)=99", "FgIsV96(256)=1", "GetFocus()=*",
      "MessageBoxA(*,\"" + std::string(kV96Text) + "\",\"Trigger Error\",262160)=1", kDisconnect},
     0,
     1},
};

TEST_F(LiveAcquisitionTest, SnapRoutesTheTriggerAsItsRowSays) {
    int focus = 0;
    for (const TriggerRow &row : kTriggerRows) {
        SCOPED_TRACE(row.name);
        Reload();
        windows_double::SetFocusWindow(&focus);
        Open(BoardInMode(row.mode, row.v96), row.externalTrigger);
        if (row.switchFails) simtrace_fail("FgSetTriggerMode", 1, kFault);
        plugin.AcqSnap();
        const Lines got = stand_ins::Journal();
        EXPECT_EQ(row.calls, got) << journal::Text(got);
        EXPECT_EQ(row.framesAcquired, simboard_frames_completed(0));
        EXPECT_EQ(0u, simboard_connected_triggers()) << "every snap leaves the input disconnected";
        SimBoardDescription after{};
        simboard_description(0, &after);
        EXPECT_EQ(row.modeAfter, after.triggerMode);
        const auto boxes = windows_double::MessageBoxes();
        if (row.switchFails && row.v96) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(static_cast<void *>(&focus), boxes[0].owner);
            EXPECT_EQ(kV96Text, boxes[0].text);
            EXPECT_EQ("Trigger Error", boxes[0].caption);
            EXPECT_HEX_EQ(0x40010u, boxes[0].style);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(LiveAcquisitionTest, TheFrameLandsInTheCaptureBuffer) {
    SimBoardDescription board = BoardInMode(2);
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
    Open(BoardInMode(1, true), true);
    simtrace_fail("FgSetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    const auto boxes = windows_double::MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(nullptr, boxes[0].owner);
    EXPECT_EQ(Lines{},
              stand_ins::Calls({"FgShowError", "FgAcquisitionCommand", "FgWaitAcquisitionDone"}));
}

struct FailureRow {
    const char *name;
    bool externalTrigger;
    uint32_t mode;
    const char *function;
    uint32_t nth;
    Lines calls;
};

const FailureRow kFailureRows[] = {
    {"snap command fails: software trigger and wait still follow",
     false,
     2,
     "FgAcquisitionCommand",
     1,
     // The board never armed, so its wait fails as well and is shown too.
     {kRead, kDisconnect, "FgAcquisitionCommand(256,2,2,0,0)=99", "FgShowError(256)=0",
      kSoftwareTrigger, "FgWaitAcquisitionDone(256,0)=268435461", "FgShowError(256)=0"}},
    {"snap command fails, external: wait and disconnect still follow",
     true,
     6,
     "FgAcquisitionCommand",
     1,
     {kRead, kConnect, "FgAcquisitionCommand(256,2,2,0,0)=99", "FgShowError(256)=0",
      "FgWaitAcquisitionDone(256,0)=268435461", "FgShowError(256)=0", kDisconnect}},
    {"disconnect before the snap fails: shown, snap goes on",
     false,
     1,
     "FgConnectExternalTrigger",
     1,
     {kRead, "FgConnectExternalTrigger(256,1,20)=99", "FgShowError(256)=0", kSnap, kWait}},
    {"connect fails: shown, snap goes on",
     true,
     6,
     "FgConnectExternalTrigger",
     1,
     {kRead, "FgConnectExternalTrigger(256,1,19)=99", "FgShowError(256)=0", kSnap, kWait,
      kDisconnect}},
    {"software trigger fails: shown, wait follows",
     false,
     2,
     "FgSoftwareTrigger",
     1,
     {kRead, kDisconnect, kSnap, "FgSoftwareTrigger(256,1,17)=99", "FgShowError(256)=0",
      "FgWaitAcquisitionDone(256,0)=268435460", "FgShowError(256)=0"}},
    {"wait fails: shown, the input is still disconnected",
     true,
     1,
     "FgWaitAcquisitionDone",
     1,
     {kRead, kConnect, kSwitch, kSnap, "FgWaitAcquisitionDone(256,0)=99", "FgShowError(256)=0",
      kDisconnect}},
    {"final disconnect fails: shown",
     true,
     6,
     "FgConnectExternalTrigger",
     2,
     {kRead, kConnect, kSnap, kWait, "FgConnectExternalTrigger(256,1,20)=99",
      "FgShowError(256)=0"}},
};

TEST_F(LiveAcquisitionTest, FailuresAreShownAndTheSnapGoesOn) {
    for (const FailureRow &row : kFailureRows) {
        SCOPED_TRACE(row.name);
        Reload();
        Open(BoardInMode(row.mode), row.externalTrigger);
        simtrace_fail(row.function, row.nth, kFault);
        plugin.AcqSnap();
        const Lines got = stand_ins::Journal();
        EXPECT_EQ(row.calls, got) << journal::Text(got);
        EXPECT_TRUE(windows_double::MessageBoxes().empty());
    }
}

TEST_F(LiveAcquisitionTest, FailedTriggerReadDecidesOnWhatTheFieldsHold) {
    // Before any read the fields hold 0: a board in mode 2 gets no software
    // trigger, and its wait times out.
    Open(BoardInMode(2), false);
    simtrace_fail("FgGetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    EXPECT_EQ((Lines{"FgGetTriggerMode(256,*,*,*,*)=99", "FgShowError(256)=0", kDisconnect, kSnap,
                     "FgWaitAcquisitionDone(256,0)=268435460", "FgShowError(256)=0"}),
              stand_ins::Journal());

    // After a read of mode 2, a failed read keeps 2 although the board moved on.
    plugin.AcqSnap();
    simboard_set_trigger_mode(0, 1);
    simtrace_clear_journal();
    simtrace_fail("FgGetTriggerMode", 1, kFault);
    plugin.AcqSnap();
    EXPECT_EQ((Lines{"FgGetTriggerMode(256,*,*,*,*)=99", "FgShowError(256)=0", kDisconnect, kSnap,
                     kSoftwareTrigger, kWait}),
              stand_ins::Journal());
}

TEST_F(LiveAcquisitionTest, StartAndFreezeAreOneCommandEach) {
    Open(stand_ins::DefaultBoard(), false);
    plugin.AcqStart();
    EXPECT_EQ(1u, simboard_running_acquisitions());
    plugin.AcqStart();
    plugin.AcqFreeze();
    EXPECT_EQ(0u, simboard_running_acquisitions());
    simtrace_fail("FgAcquisitionCommand", 1, kFault);
    plugin.AcqFreeze();
    simtrace_fail("FgAcquisitionCommand", 1, kFault);
    plugin.AcqStart();
    EXPECT_EQ(
        (Lines{"FgAcquisitionCommand(256,3,2,0,0)=0", "FgAcquisitionCommand(256,3,2,0,0)=0",
               "FgAcquisitionCommand(256,0,1,0,0)=0", "FgAcquisitionCommand(256,0,1,0,0)=99",
               "FgShowError(256)=0", "FgAcquisitionCommand(256,3,2,0,0)=99", "FgShowError(256)=0"}),
        stand_ins::Journal());
}

TEST_F(LiveAcquisitionTest, NothingHappensWithNoBoardOpen) {
    InstallBoard(BoardInMode(2));
    plugin.AcqControl(12, 1, nullptr);
    plugin.AcqStart();
    plugin.AcqSnap();
    plugin.AcqFreeze();
    EXPECT_EQ(Lines{}, stand_ins::Journal());

    ASSERT_EQ(0, plugin.AcqOpen());
    plugin.AcqClose();
    simtrace_clear_journal();
    plugin.AcqStart();
    plugin.AcqSnap();
    plugin.AcqFreeze();
    EXPECT_EQ(Lines{}, stand_ins::Journal());
    EXPECT_TRUE(windows_double::MessageBoxes().empty());
}

}  // namespace
