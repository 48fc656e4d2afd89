// What a snap and a sequence leave in DriverState's trigger fields.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using SnapState = CoreTest;

TEST_F(SnapState, SoftwareTriggerFollowsTheModeReadUnlessTheSwitchFails) {
    const struct {
        uint32_t externalTrigger;
        uint32_t mode;
        bool switchFails;
        uint32_t softwareTrigger;
    } rows[] = {
        {0, 2, false, 1}, {0, 1, false, 0}, {0, 6, false, 0},  {1, 2, false, 1},
        {1, 6, false, 0}, {1, 1, false, 0}, {1, 11, false, 0}, {1, 1, true, 7},
    };
    for (const auto &row : rows) {
        stand_ins::Reset();
        ResetDriverState();
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.triggerMode = row.mode;
        board.triggerParam1 = 5;
        board.triggerParam2 = 6;
        board.triggerParam3 = 7;
        stand_ins::Install(board);
        ASSERT_EQ(0, AcqOpen());
        driverState.externalTrigger = row.externalTrigger;
        driverState.softwareTrigger = 7;  // what an earlier snap left
        if (row.switchFails) simtrace_fail("FgSetTriggerMode", 1, 99);
        AcqSnap();
        EXPECT_EQ(row.softwareTrigger, driverState.softwareTrigger)
            << "external " << row.externalTrigger << " mode " << row.mode;
        EXPECT_EQ(row.mode, driverState.triggerMode) << "the switch does not write the field";
        EXPECT_EQ(5u, driverState.triggerParam1);
        EXPECT_EQ(6u, driverState.triggerParam2);
        EXPECT_EQ(7u, driverState.triggerParam3);
        AcqClose();
    }
}

TEST_F(SnapState, NoBoardOpenLeavesTheTriggerFieldsAlone) {
    stand_ins::Install(stand_ins::DefaultBoard());
    driverState.triggerMode = 9;
    driverState.softwareTrigger = 3;
    AcqSnap();
    EXPECT_EQ(9u, driverState.triggerMode);
    EXPECT_EQ(3u, driverState.softwareTrigger);
}

TEST_F(SnapState, SequenceKeepsTheModeItReadAndTouchesNoOpenFlag) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.triggerMode = 2;
    stand_ins::Install(board);
    ASSERT_EQ(0, AcqOpen());
    driverState.externalTrigger = 1;  // the capture takes its own flag only
    EXPECT_EQ(0, AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(2u, driverState.triggerMode);
    EXPECT_EQ(0u, simtrace_calls("FgSoftwareTrigger"));
    EXPECT_EQ(1u, simtrace_calls("FgConnectExternalTrigger")) << "only the stop's disconnect";

    simtrace_fail("FgWaitSignal", 1, 99);
    EXPECT_EQ(1, AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(1u, driverState.isOpen) << "a failed capture leaves the open flag as it was";
    EXPECT_EQ(0u, simboard_setup_acquisitions()) << "but the acquisition set-up is torn down";
}

}  // namespace
