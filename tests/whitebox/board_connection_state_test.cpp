// What AcqOpen and AcqClose leave in DriverState.

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using BoardConnectionState = CoreTest;

TEST_F(BoardConnectionState, FailedOpenKeepsWhatItInquiredBeforeTheFailure) {
    stand_ins::Install(stand_ins::DefaultBoard());
    simtrace_fail("FgInquire", 3, 99);  // the width
    EXPECT_EQ(6, AcqOpen());
    EXPECT_EQ(8u, driverState.bitDepth);
    EXPECT_EQ(307200u, driverState.bufferSize);
    EXPECT_EQ(0u, driverState.width);
    EXPECT_EQ(0u, driverState.height);
    EXPECT_EQ(nullptr, driverState.captureBuffer);
    EXPECT_EQ(0u, driverState.isOpen);
}

TEST_F(BoardConnectionState, CloseKeepsHandleAndGeometry) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, AcqOpen());
    EXPECT_EQ(1u, driverState.isOpen);
    EXPECT_EQ(4u, driverState.acquisitionMode);
    EXPECT_EQ(0xFFu, driverState.lutMask);
    AcqClose();
    EXPECT_EQ(0u, driverState.isOpen);
    EXPECT_EQ(nullptr, driverState.captureBuffer);
    EXPECT_EQ(256u, driverState.boardHandle);
    EXPECT_EQ(640u, driverState.width);
    EXPECT_EQ(480u, driverState.height);
    EXPECT_EQ(8u, driverState.bitDepth);
    EXPECT_EQ(307200u, driverState.bufferSize);
}

TEST_F(BoardConnectionState, OpenResetsTheEightBitViewEvenWhenNoBoardIsFound) {
    driverState.eightBitView = 3;
    driverState.externalTrigger = 1;
    EXPECT_EQ(1, AcqOpen());
    EXPECT_EQ(0u, driverState.eightBitView);
    EXPECT_EQ(1u, driverState.externalTrigger) << "only unloading resets the external trigger";
}

// Code 14 is the one place packed32 is set, on every call.
TEST_F(BoardConnectionState, DepthQuerySetsPacked32OnEveryCall) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, AcqOpen());
    const struct {
        uint32_t depth;
        int32_t reported;
        uint32_t packed32;
    } rows[] = {{32, 24, 1}, {8, 8, 0}, {32, 24, 1}, {24, 24, 0}, {10, 12, 0}, {16, 16, 0}};
    for (const auto &row : rows) {
        simboard_set_inquiry_answer(0, 65540, row.depth);
        EXPECT_EQ(row.reported, AcqControl(14, 0, nullptr)) << row.depth;
        EXPECT_EQ(row.packed32, driverState.packed32) << row.depth;
    }
    driverState.packed32 = 1;
    simtrace_fail("FgInquire", 1, 99);
    EXPECT_EQ(8, AcqControl(14, 8, nullptr)) << "a failed inquiry keeps the caller's value";
    EXPECT_EQ(0u, driverState.packed32) << "overwritten also when the inquiry failed";
    EXPECT_EQ(8u, driverState.bitDepth) << "code 14 does not touch the depth inquired at open";
}

}  // namespace
