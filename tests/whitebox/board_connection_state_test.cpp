// What AcqOpen and AcqClose leave in DriverState.

#include "platform/frame_grabber_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using BoardConnectionState = CoreTest;

// The status injected faults fail with: a value that means nothing to the
// plug-in, stated raw on purpose.
constexpr uint32_t kFault = 99;

TEST_F(BoardConnectionState, FailedOpenKeepsWhatItInquiredBeforeTheFailure) {
    stand_ins::Install(stand_ins::DefaultBoard());
    simtrace_fail("FgInquire", 3, kFault);  // the width
    EXPECT_EQ(kOpenInquiryFailed, AcqOpen());
    EXPECT_EQ(8u, driverState.bitDepth);
    EXPECT_EQ(307200u, driverState.bufferSize);
    EXPECT_EQ(0u, driverState.width);
    EXPECT_EQ(0u, driverState.height);
    EXPECT_EQ(nullptr, driverState.captureBuffer);
    EXPECT_EQ(0u, driverState.isOpen);
}

TEST_F(BoardConnectionState, CloseKeepsHandleAndGeometry) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    EXPECT_EQ(1u, driverState.isOpen);
    EXPECT_EQ(kFgAcquisitionMasked, driverState.acquisitionMode);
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
    EXPECT_EQ(kOpenFailed, AcqOpen());
    EXPECT_EQ(0u, driverState.eightBitView);
    EXPECT_EQ(1u, driverState.externalTrigger) << "only unloading resets the external trigger";
}

// Every open that succeeds is a new connection with a number of its own,
// whether or not the library hands out the same handle; a close or a
// failed open makes none.
TEST_F(BoardConnectionState, EverySuccessfulOpenIsANewConnection) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    const uint32_t first = driverState.connection;
    const FgBoard firstHandle = driverState.boardHandle;
    AcqClose();
    EXPECT_EQ(first, driverState.connection) << "a close opens nothing";
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    EXPECT_EQ(firstHandle, driverState.boardHandle) << "the stand-in hands out the same handle";
    EXPECT_EQ(first + 1, driverState.connection) << "the same handle, yet a new connection";
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    EXPECT_EQ(first + 2, driverState.connection) << "an open over an open board is a new one";
    simtrace_fail("FgInquire", 3, kFault);
    EXPECT_EQ(kOpenInquiryFailed, AcqOpen());
    EXPECT_EQ(first + 2, driverState.connection) << "a failed open makes no connection";
}

// The depth code is the one place packed32 is set, on every call. The rows
// run in order on one open, so each sees the flag the row before it left.
TEST_F(BoardConnectionState, DepthQuerySetsPacked32OnEveryCall) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    const struct {
        uint32_t depth;
        int32_t reported;
        uint32_t packed32;
    } rows[] = {{32, 24, 1}, {8, 8, 0}, {32, 24, 1}, {24, 24, 0}, {10, 12, 0}, {16, 16, 0}};
    for (const auto &row : rows) {
        simboard_set_inquiry_answer(0, kFgInquirePixelDepth, row.depth);
        EXPECT_EQ(row.reported, AcqControl(kControlDepth, 0, nullptr)) << row.depth;
        EXPECT_EQ(row.packed32, driverState.packed32) << row.depth;
    }
    driverState.packed32 = 1;
    simtrace_fail("FgInquire", 1, kFault);
    EXPECT_EQ(8, AcqControl(kControlDepth, 8, nullptr))
        << "a failed inquiry keeps the caller's value";
    EXPECT_EQ(0u, driverState.packed32) << "overwritten also when the inquiry failed";
    EXPECT_EQ(8u, driverState.bitDepth) << "the depth code leaves the depth inquired at open";
}

}  // namespace
