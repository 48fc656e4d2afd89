// The simulated board in continuous acquisition, seen through the plug-in's
// copies: frames by the board's clock with those in between skipped, one
// frame per copy in virtual time, and none while a trigger is missing.

#include <stdint.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// A small 8-bit board; frames carry their numbers.
SimBoardDescription LiveBoard(uint32_t fps) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = 16;
    board.height = 8;
    board.framesPerSecond = fps;
    board.firstFrameNumber = 1000;
    return board;
}

class SimboardLiveTest : public CoreTest {
  protected:
    void Start(const SimBoardDescription &board) {
        stand_ins::Install(board);
        ASSERT_EQ(kOpenSucceeded, AcqOpen());
        image = simhost_create_image(int32_t(board.width), int32_t(board.height), kHostTypeByte);
        ASSERT_GE(image, 0);
        handedOut.push_back(image);
        AcqStart();
    }
    // One copy of the capture buffer into the host image, as a viewer takes it.
    void Copy() { ASSERT_EQ(image, AcqGetImage(image)); }
    // The external trigger input connected (or not) on the board itself:
    // the plug-in's live acquisition leaves the input as it is.
    static void ConnectTrigger(bool connect) {
        ASSERT_EQ(kFgStatusOk,
                  FgConnectExternalTrigger(driverState.boardHandle, kFgTriggerInput,
                                           connect ? kFgTriggerConnect : kFgTriggerDisconnect));
    }
    static uint32_t Made() { return simboard_frames_completed(0); }
    static uint32_t InTheBuffer() { return simboard_read_stamp(driverState.captureBuffer); }

    int32_t image = -1;
};

TEST_F(SimboardLiveTest, VirtualTimeMakesOneFramePerCopyAndNoneForOtherInquiries) {
    Start(LiveBoard(0));
    const uint32_t before = Made();
    for (uint32_t k = 0; k < 5; ++k) {
        AcqControl(kControlHeight, 0, nullptr);
        AcqControl(kControlDepth, 0, nullptr);
        AcqControl(kControlYesNo, 0, nullptr);
        EXPECT_EQ(before + k, Made())
            << "inquiries between copies make no frame (copy " << k << ")";
        Copy();
        EXPECT_EQ(before + k + 1, Made()) << "copy " << k;
        EXPECT_EQ(1000 + before + k, InTheBuffer()) << "copy " << k << " sees a new frame";
        EXPECT_EQ(1000 + before + k, simboard_last_stamp(0)) << "copy " << k;
    }
    AcqFreeze();
    Copy();
    EXPECT_EQ(before + 5, Made()) << "a frozen board makes no frame";
}

struct RateRow {
    const char *name;
    uint32_t fps;                // the board's
    bool triggerConnected;       // the external input, in mode 11
    uint32_t triggerWhen;        // kSimTrigger*
    uint32_t triggerDelayMs;     // for kSimTriggerAfterDelay
    double expectedFps;          // of the board's frames
    double leastSkippedPercent;  // of the board's frames, looked at 10 times a second
};

void PrintTo(const RateRow &row, std::ostream *out) { *out << row.name; }

const RateRow kRates[] = {
    {"FreeRunningAt100", 100, false, kSimTriggerAtOnce, 0, 100, 70},
    {"TriggeredAtOnceAt100", 100, true, kSimTriggerAtOnce, 0, 100, 70},
    // Every frame waits 40 ms for its trigger: 1 / (10 ms + 40 ms).
    {"TriggeredAfter40MsAt100", 100, true, kSimTriggerAfterDelay, 40, 20, 0},
};

class SimboardLiveRate : public SimboardLiveTest, public ::testing::WithParamInterface<RateRow> {};

// Looked at ten times a second for about a second: the board's frames
// counted over the time between the first and the last look, which the
// board's clock and this test's both measure, so load only makes the looks
// later (more frames skipped), never the rate other.
TEST_P(SimboardLiveRate, MakesFramesByItsClockAndSkipsThoseNoCopySaw) {
    const RateRow &row = GetParam();
    SimBoardDescription board = LiveBoard(row.fps);
    board.triggerMode = kFgTriggerModeExternal;
    board.externalTrigger = row.triggerWhen;
    board.externalTriggerDelayMs = row.triggerDelayMs;
    Start(board);
    ConnectTrigger(row.triggerConnected);
    Copy();  // the board takes the trigger's pace from here
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Copy();
    ASSERT_GT(Made(), 0u) << "a frame within 100 ms";
    const Clock::time_point first = Clock::now();
    const uint32_t madeFirst = Made();
    const uint32_t stampFirst = InTheBuffer();
    uint32_t seen = 0;
    uint32_t previous = stampFirst;
    for (int k = 0; k < 10; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Copy();
        if (InTheBuffer() != previous) seen += 1;
        previous = InTheBuffer();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    const uint32_t made = Made() - madeFirst;
    EXPECT_EQ(made, InTheBuffer() - stampFirst)
        << "frame numbers advance by the frames made, skipped ones included";
    EXPECT_EQ(InTheBuffer(), simboard_last_stamp(0));
    const double fps = made / seconds;
    EXPECT_GE(fps, row.expectedFps * 0.6) << made << " frames in " << seconds << " s";
    EXPECT_LE(fps, row.expectedFps * 1.4) << made << " frames in " << seconds << " s";
    ASSERT_GT(made, 0u);
    const double skippedPercent = 100.0 * (made - seen) / made;
    EXPECT_GE(skippedPercent, row.leastSkippedPercent)
        << made - seen << " of " << made << " frames skipped, " << seen << " seen";
    EXPECT_LE(seen, 10u) << "at most one new frame per copy";
}

INSTANTIATE_TEST_SUITE_P(Boards, SimboardLiveRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateRow> &row) {
                             return std::string(row.param.name);
                         });

struct MissingTriggerRow {
    const char *name;
    uint32_t fps;
    uint32_t mode;           // the board's trigger mode
    bool externalConnected;  // the external input connected, a trigger never coming
};

void PrintTo(const MissingTriggerRow &row, std::ostream *out) { *out << row.name; }

const MissingTriggerRow kMissingTriggers[] = {
    {"ExternalNeverComesVirtualTime", 0, kFgTriggerModeExternal, true},
    {"ExternalNeverComesAt100", 100, kFgTriggerModeExternal, true},
    {"ExternalKeptNeverComesAt100", 100, kFgTriggerModeExternalKept, true},
    {"SoftwareNeverFiredVirtualTime", 0, kFgTriggerModeSoftware, false},
    {"SoftwareNeverFiredAt100", 100, kFgTriggerModeSoftware, false},
};

class SimboardLiveMissingTrigger : public SimboardLiveTest,
                                   public ::testing::WithParamInterface<MissingTriggerRow> {};

// No new frame while the trigger is missing; once the external input is
// disconnected (or the mode free-runs) the board goes on, and the time spent
// waiting made no frames to skip.
TEST_P(SimboardLiveMissingTrigger, CopiesGetNoNewFrame) {
    const MissingTriggerRow &row = GetParam();
    SimBoardDescription board = LiveBoard(row.fps);
    board.triggerMode = row.mode;
    board.externalTrigger = kSimTriggerNever;
    Start(board);
    ConnectTrigger(row.externalConnected);
    Copy();
    const uint32_t made = Made();
    const uint32_t stamp = InTheBuffer();
    for (int k = 0; k < 4; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Copy();
        EXPECT_EQ(made, Made()) << "copy " << k;
        EXPECT_EQ(stamp, InTheBuffer()) << "copy " << k;
    }

    if (row.externalConnected) {
        ConnectTrigger(false);
    } else {
        ASSERT_EQ(kFgStatusOk, FgSetTriggerMode(driverState.boardHandle, kFgTriggerSetMode,
                                                kFgTriggerModeFreeRunning, 0, 0));
    }
    const Clock::time_point released = Clock::now();
    Copy();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Copy();
    const double seconds = std::chrono::duration<double>(Clock::now() - released).count();
    EXPECT_GT(Made(), made) << "frames come once nothing waits for a trigger";
    if (row.fps == 0) {
        EXPECT_EQ(made + 2, Made()) << "one frame for each of the two copies";
    } else {
        EXPECT_LE(Made() - made, uint32_t(seconds * row.fps) + 2)
            << "the wait made no frames: " << Made() - made << " in " << seconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, SimboardLiveMissingTrigger, ::testing::ValuesIn(kMissingTriggers),
                         [](const ::testing::TestParamInfo<MissingTriggerRow> &row) {
                             return std::string(row.param.name);
                         });

}  // namespace
