// Loading, unloading, thread notifications, the export table and the entry
// points that do nothing.

#include <string.h>

#include <future>
#include <thread>

#include "tests/module/loaded_driver_state.h"
#include "tests/support/fixtures.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using LifecycleTest = PluginTest;

// What the load leaves in DriverState, read from the module just loaded:
// the instance handle that process attach stored, the empty error text, and
// zero in every other field. Twice, since a second load may map the module
// elsewhere and must store its own instance.
TEST_F(LifecycleTest, LoadStoresTheModuleInstanceAndZeroesEverythingElse) {
    for (int load = 1; load <= 2; ++load) {
        if (load == 2) Reload();
        std::string error;
        const DriverState *state = LoadedDriverState(plugin, &error);
        ASSERT_NE(nullptr, state) << error;
        void *const instance = LoadedModuleInstance(plugin);
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(instance, state->moduleInstance) << "load " << load;
        DriverState expected{};
        expected.moduleInstance = instance;
        expected.errorText = state->errorText;
        EXPECT_EQ(DescribeDriverState(expected), DescribeDriverState(*state)) << "load " << load;
        ASSERT_NE(nullptr, state->errorText);
        EXPECT_STREQ("", state->errorText);
    }
}

// The record the tests find in the module is the one its entry points work on.
TEST_F(LifecycleTest, TheRecordFoundIsTheOneTheEntryPointsWorkOn) {
    std::string error;
    const DriverState *state = LoadedDriverState(plugin, &error);
    ASSERT_NE(nullptr, state) << error;
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = 320;
    board.height = 200;
    InstallBoard(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    EXPECT_EQ(1u, state->isOpen);
    EXPECT_EQ(320u, state->width);
    EXPECT_EQ(200u, state->height);
    EXPECT_NE(nullptr, state->captureBuffer);
    plugin.AcqControl(kControlEightBitView, 5, nullptr);
    EXPECT_EQ(5u, state->eightBitView);
    plugin.AcqClose();
    EXPECT_EQ(0u, state->isOpen);
    EXPECT_EQ(nullptr, state->captureBuffer);
}

// A thread of the test process that starts, waits until it is let go, and
// ends. Windows tells every loaded module of its start and its end (thread
// attach and detach); elsewhere no module hears of it.
class IdleThread {
  public:
    ~IdleThread() { Finish(); }
    // Returns once the thread runs.
    void Start() {
#if defined(_WIN32)
        running_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        ASSERT_NE(nullptr, thread_) << "Windows error " << GetLastError();
        WaitForSingleObject(running_, INFINITE);
#else
        std::promise<void> running;
        std::future<void> isRunning = running.get_future();
        std::shared_future<void> released = release_.get_future().share();
        thread_ = std::thread([running = std::move(running), released]() mutable {
            running.set_value();
            released.wait();
        });
        isRunning.wait();
#endif
    }
    // Lets the thread end and returns once it has ended.
    void Finish() {
#if defined(_WIN32)
        if (thread_ == nullptr) return;
        SetEvent(release_);
        WaitForSingleObject(thread_, INFINITE);
        for (HANDLE handle : {thread_, running_, release_}) CloseHandle(handle);
        thread_ = nullptr;
#else
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
#endif
    }

  private:
#if defined(_WIN32)
    static DWORD WINAPI Run(void *self) {
        auto *thread = static_cast<IdleThread *>(self);
        SetEvent(thread->running_);
        WaitForSingleObject(thread->release_, INFINITE);
        return 0;
    }
    HANDLE thread_ = nullptr;
    HANDLE running_ = nullptr;
    HANDLE release_ = nullptr;
#else
    std::thread thread_;
    std::promise<void> release_;
#endif
};

struct ThreadCase {
    const char *name;
    bool boardOpen;          // open, with a frame snapped, while the thread comes and goes
    bool startedBeforeLoad;  // the module hears of the thread's end only
};

void PrintTo(const ThreadCase &row, std::ostream *out) { *out << row.name; }

class ThreadNotificationTest : public PluginTest,
                               public ::testing::WithParamInterface<ThreadCase> {};

// A thread that starts and ends while the module is loaded changes nothing
// in DriverState and makes no call, and the module works on as before.
TEST_P(ThreadNotificationTest, ChangeNothingAndCallNothing) {
    const ThreadCase &row = GetParam();
    IdleThread thread;
    if (row.startedBeforeLoad) {
        plugin.Unload();
        thread.Start();
        std::string error;
        ASSERT_TRUE(plugin.Load(&error)) << error;
    }
    InstallBoard(stand_ins::DefaultBoard());
    if (row.boardOpen) {
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        plugin.AcqSnap();
    }
    std::string error;
    const DriverState *state = LoadedDriverState(plugin, &error);
    ASSERT_NE(nullptr, state) << error;
    const std::string before = DescribeDriverState(*state);
    simtrace_clear_journal();

    if (!row.startedBeforeLoad) thread.Start();
    thread.Finish();
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal())
        << "calls on the thread's notifications";
    EXPECT_EQ(before, DescribeDriverState(*state));
    EXPECT_EQ(row.boardOpen ? 1u : 0u, simboard_open_boards());

    // The module works on: open (where it was not), snap, copy, close.
    if (!row.boardOpen) {
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    }
    const uint32_t frames = simboard_frames_completed(0);
    plugin.AcqSnap();
    EXPECT_EQ(frames + 1, simboard_frames_completed(0)) << "the snap acquires a frame";
    const int32_t image = plugin.AcqGetImage(kNewImage);
    EXPECT_GE(image, 0);
    handedOut.push_back(image);
    plugin.AcqClose();
    EXPECT_EQ(0u, simboard_open_boards());
}

std::string ThreadCaseName(const ::testing::TestParamInfo<ThreadCase> &row) {
    return row.param.name;
}

const ThreadCase kThreadCases[] = {
    {.name = "WithoutBoard", .boardOpen = false, .startedBeforeLoad = false},
    {.name = "WithBoardOpen", .boardOpen = true, .startedBeforeLoad = false},
    {.name = "FromBeforeTheLoad", .boardOpen = true, .startedBeforeLoad = true},
};

INSTANTIATE_TEST_SUITE_P(Threads, ThreadNotificationTest, ::testing::ValuesIn(kThreadCases),
                         ThreadCaseName);

TEST_F(LifecycleTest, LoadingTouchesNoBoard) {
    stand_ins::Install(stand_ins::DefaultBoard());
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal("board"));
}

TEST_F(LifecycleTest, ErrorMessageIsAlwaysEmpty) {
    char buffer[4] = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(0, plugin.AcqErrorMsg(buffer));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ('y', buffer[1]) << "only the terminating zero is written";
    EXPECT_EQ(0, plugin.AcqErrorMsg(nullptr));

    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    buffer[0] = 'x';
    EXPECT_EQ(0, plugin.AcqErrorMsg(buffer));
    EXPECT_EQ(0, buffer[0]);
}

TEST_F(LifecycleTest, WepClosesAnOpenBoardOnce) {
    EXPECT_EQ(1, plugin.WEP(0));
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal("board")) << "no board open: no call";

    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.WEP(12345));
    EXPECT_EQ((std::vector<std::string>{"FgCleanUpAcquisition(256,0)=0", "FgCloseBoard(256)=0"}),
              stand_ins::Journal("board"));
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.WEP(0));
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal("board"));
}

TEST_F(LifecycleTest, UnloadClosesAnOpenBoardAndReleasesTheBuffer) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    simtrace_clear_journal();
    plugin.Unload();
    EXPECT_FALSE(PluginModuleIsLoaded()) << "the module really unloads";
    EXPECT_EQ((std::vector<std::string>{"FgCleanUpAcquisition(256,0)=0", "FgCloseBoard(256)=0"}),
              stand_ins::Journal("board"));
    EXPECT_EQ(0u, simboard_open_boards());
    EXPECT_EQ(0u, windows_double::LiveAlignedAllocations());
}

TEST_F(LifecycleTest, UnloadAfterCloseMakesNoCall) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    plugin.AcqClose();
    simtrace_clear_journal();
    plugin.Unload();
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal("board"));
}

TEST_F(LifecycleTest, FreshLoadForgetsEverything) {
    // State of one load never leaks into the next: the 8-bit view and the
    // external trigger set here are gone after unloading.
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    plugin.Unload();
    std::string error;
    ASSERT_TRUE(plugin.Load(&error)) << error;
    simtrace_clear_journal();
    plugin.AcqSnap();
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal("board")) << "not open after reload";
}

// Entry points the plug-in exports but does not carry out, with their
// answers, before and after the board is open.
TEST_F(LifecycleTest, InertEntryPointsAnswerTheirFixedValues) {
    stand_ins::Install(stand_ins::DefaultBoard());
    for (int open = 0; open < 2; ++open) {
        if (open == 1) {
            ASSERT_EQ(0, plugin.AcqOpen());
        }
        simtrace_clear_journal();
        const uint32_t junk = 0xdeadbeef;
        plugin.AcqPutLine(junk, junk, junk, junk);
        EXPECT_EQ(0, plugin.AcqSetPalette(junk));
        EXPECT_EQ(0, plugin.AcqHardPassThruOpen(junk, junk));
        plugin.AcqHardPassThruSetWindow(junk, junk);
        plugin.AcqHardPassThruPaint(junk, junk, junk, junk, junk);
        plugin.AcqHardPassThruClose();
        EXPECT_EQ(5, plugin.AcqSoftPassThruOpen(junk, junk, junk, junk));
        plugin.AcqSoftPassThru(junk);
        plugin.AcqSoftPassThruClose();
        EXPECT_EQ(5, plugin.AcqTimeLapse(junk, junk, junk, junk, junk, junk, junk));
        EXPECT_EQ(5, plugin.AcqTimerCallBack(junk, junk, junk, junk));
        plugin.AcqTimeLapseKill();
        EXPECT_EQ(5, plugin.AcqConfigDlgProc(junk, junk, junk, junk));
        plugin.AcqClearScreen();
        EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal()) << "open=" << open;
    }
}

#if defined(_WIN32)
TEST_F(LifecycleTest, EveryExportResolvesByOrdinalToTheSameAddress) {
#define CAPTFG_CHECK_ORDINAL(name, ordinal)                              \
    EXPECT_EQ(plugin.ByName(#name), plugin.ByOrdinal(ordinal)) << #name; \
    EXPECT_NE(nullptr, plugin.ByOrdinal(ordinal)) << #name;
    CAPTFG_ENTRY_POINTS(CAPTFG_CHECK_ORDINAL)
#undef CAPTFG_CHECK_ORDINAL
    EXPECT_EQ(nullptr, plugin.ByOrdinal(27)) << "one past the last ordinal";
}
#endif

}  // namespace
