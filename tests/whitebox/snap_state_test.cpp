// What a snap and a sequence leave in DriverState's trigger fields.

#include "platform/frame_grabber_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using SnapState = CoreTest;

// The status injected faults fail with: a value that means nothing to the
// plug-in, stated raw on purpose.
constexpr uint32_t kFault = 99;

// One route through a snap: the flag and mode it starts from, whether the mode switch is made to
// fail, and the softwareTrigger value it must leave.
struct SnapRow {
    const char *name;
    uint32_t externalTrigger;
    uint32_t mode;
    bool switchFails;
    uint32_t softwareTrigger;
};

void PrintTo(const SnapRow &row, std::ostream *out) {
    *out << "external " << row.externalTrigger << " mode " << row.mode
         << (row.switchFails ? ", switch fails" : "");
}

// The software mode leaves 1 with either flag and the other modes leave 0. Only the last row
// expects 7, the value planted before the snap, because there the failed switch must leave the
// field unwritten.
const SnapRow kSnapRows[] = {
    {"internal_software", 0, kFgTriggerModeSoftware, false, 1},
    {"internal_free_running", 0, kFgTriggerModeFreeRunning, false, 0},
    {"internal_external_kept", 0, kFgTriggerModeExternalKept, false, 0},
    {"external_software", 1, kFgTriggerModeSoftware, false, 1},
    {"external_external_kept", 1, kFgTriggerModeExternalKept, false, 0},
    {"external_free_running", 1, kFgTriggerModeFreeRunning, false, 0},
    {"external_external", 1, kFgTriggerModeExternal, false, 0},
    {"external_free_running_switch_fails", 1, kFgTriggerModeFreeRunning, true, 7},
};

class SnapTriggerState : public CoreTest, public ::testing::WithParamInterface<SnapRow> {};

TEST_P(SnapTriggerState, SoftwareTriggerFollowsTheModeReadUnlessTheSwitchFails) {
    const SnapRow &row = GetParam();
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.triggerMode = row.mode;
    // Three different values, so that parameters stored in each other's fields would fail the
    // checks below.
    board.triggerParam1 = 5;
    board.triggerParam2 = 6;
    board.triggerParam3 = 7;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    // Set after the open, so the snap sees the row's flag whatever the open left there.
    driverState.externalTrigger = row.externalTrigger;
    // 7 is neither of the values a snap stores here, 0 or 1, so a field left alone can be told
    // from one written.
    driverState.softwareTrigger = 7;  // what an earlier snap left
    // Armed only now that the board is open, so the fault is there for the snap's own switch call.
    if (row.switchFails) simtrace_fail("FgSetTriggerMode", 1, kFault);
    AcqSnap();
    EXPECT_EQ(row.softwareTrigger, driverState.softwareTrigger)
        << "external " << row.externalTrigger << " mode " << row.mode;
    // In the switching rows this still expects the mode the board was described with, not the one
    // switched to.
    EXPECT_EQ(row.mode, driverState.triggerMode) << "the switch does not write the field";
    EXPECT_EQ(5u, driverState.triggerParam1);
    EXPECT_EQ(6u, driverState.triggerParam2);
    EXPECT_EQ(7u, driverState.triggerParam3);
    AcqClose();
}

std::string RowName(const ::testing::TestParamInfo<SnapRow> &row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryRoute, SnapTriggerState, ::testing::ValuesIn(kSnapRows), RowName);

TEST_F(SnapState, NoBoardOpenLeavesTheTriggerFieldsAlone) {
    stand_ins::Install(stand_ins::DefaultBoard());
    // The two planted values differ from each other and from the 0 or 1 a snap stores, so a write
    // to either field would show.
    driverState.triggerMode = 9;  // any value; no snap writes it here
    driverState.softwareTrigger = 3;
    AcqSnap();
    EXPECT_EQ(9u, driverState.triggerMode);
    EXPECT_EQ(3u, driverState.softwareTrigger);
}

TEST_F(SnapState, SequenceKeepsTheModeItReadAndTouchesNoOpenFlag) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.triggerMode = kFgTriggerModeSoftware;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    // With this flag set, a capture that consulted it would connect the trigger too, and the call
    // count below would exceed one.
    driverState.externalTrigger = 1;  // the capture takes its own flag only
    EXPECT_EQ(kSequenceCaptured, AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(kFgTriggerModeSoftware, driverState.triggerMode);
    EXPECT_EQ(0u, simtrace_calls("FgSoftwareTrigger"));
    EXPECT_EQ(1u, simtrace_calls("FgConnectExternalTrigger")) << "only the stop's disconnect";

    // The second capture runs on the board still open from the first, so it tests a failure in the
    // wait and not in the open.
    simtrace_fail("FgWaitSignal", 1, kFault);
    EXPECT_EQ(kSequenceFailed, AcqGetSequence(nullptr, 0, 0, 0, 0));
    // The two checks belong together: the acquisition is released on failure while the board stays
    // open for the next call.
    EXPECT_EQ(1u, driverState.isOpen) << "a failed capture leaves the open flag as it was";
    EXPECT_EQ(0u, simboard_setup_acquisitions()) << "but the acquisition set-up is torn down";
}

}  // namespace
