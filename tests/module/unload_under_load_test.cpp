// Unloading the module while the board is busy: process detach closes what
// is open, and the fixture checks that nothing is left behind.

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;

using UnloadUnderLoadTest = PluginTest;

// The whole board journal expected of a detach, shared by the tests where nothing is refused. The
// vectors are compared whole, so order and count matter: the clean-up comes before the close, and
// one extra call, such as a freeze, fails the test.
const std::vector<std::string> kDetachCloses = {Call("FgCleanUpAcquisition", 256, 0).Ok(),
                                                Call("FgCloseBoard", 256).Ok()};

TEST_F(UnloadUnderLoadTest, WithABoardOpenDetachClosesIt) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqSnap();
    // Drops the entries of the open and the snap, so the comparisons below see only what the
    // unload itself calls.
    simtrace_clear_journal();
    plugin.Unload();
    EXPECT_EQ(kDetachCloses, stand_ins::Journal("board"));
    EXPECT_EQ((std::vector<std::string>{"_aligned_free(*)"}), stand_ins::Journal("windows"));
}

TEST_F(UnloadUnderLoadTest, WithLiveAcquisitionRunningDetachTearsItDown) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqStart();
    // Proves an acquisition is live before the unload; without this the zero count at the end
    // could pass with nothing ever started.
    ASSERT_EQ(1u, simboard_running_acquisitions());
    simtrace_clear_journal();
    plugin.Unload();
    EXPECT_EQ(kDetachCloses, stand_ins::Journal("board")) << "no freeze of its own first";
    EXPECT_EQ(0u, simboard_running_acquisitions());
}

TEST_F(UnloadUnderLoadTest, WithLiveAcquisitionAndARefusedCleanUpTheCloseStillTearsDown) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqStart();
    // Armed only after the start has gone through. Clearing the journal next leaves the fault in
    // place, as the busy status expected below shows.
    simtrace_fail("FgCleanUpAcquisition", 1, kSimStatusBusy);
    simtrace_clear_journal();
    plugin.Unload();
    // The refused clean-up is neither retried nor allowed to skip the close, so with the clean-up
    // failing it is the close that brings the running count to zero.
    EXPECT_EQ(
        (std::vector<std::string>{Call("FgCleanUpAcquisition", 256, 0).Returns(kSimStatusBusy),
                                  Call("FgCloseBoard", 256).Ok()}),
        stand_ins::Journal("board"));
    EXPECT_EQ(0u, simboard_running_acquisitions());
}

TEST_F(UnloadUnderLoadTest, AfterASequenceFailureExitDetachClosesTheBoard) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = 16;
    board.height = 4;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    // Each buffer takes one 16 x 4 frame at a byte per pixel, 64 bytes. The vectors own the
    // storage and must outlive the call that receives the raw pointers.
    std::vector<uint8_t> frames[3];
    void *buffers[3];
    for (int i = 0; i < 3; ++i) {
        frames[i].assign(16 * 4, 0);
        buffers[i] = frames[i].data();
    }
    simtrace_fail("FgWaitSignal", 2, kSimStatusTimeout);
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers, 3, 0, 0, 0));
    simtrace_clear_faults();
    EXPECT_EQ(0u, simboard_live_signals()) << "the signal is freed on the failure exit";
    // Zero is the normal thread priority on Windows, so a failed sequence must not leave the
    // caller's thread raised.
    EXPECT_EQ(0, windows_double::CurrentThreadPriority());
    simtrace_clear_journal();
    plugin.Unload();
    // The failure exit leaves the board open (only the set-up is torn down),
    // so detach still closes it.
    EXPECT_EQ(kDetachCloses, stand_ins::Journal("board"));
}

TEST_F(UnloadUnderLoadTest, AfterAnExternallyTriggeredSequenceFailsDetachDisconnectsTheInput) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = 16;
    board.height = 4;
    board.externalTrigger = kSimTriggerNever;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    std::vector<uint8_t> frame(16 * 4, 0);
    void *buffers[1] = {frame.data()};
    EXPECT_EQ(kSequenceFailed, plugin.AcqGetSequence(buffers, 1, 0, 0, 1))
        << "no trigger ever comes";
    plugin.Unload();
    // The simulated board's own counters are read here instead of the journal, so the check is on
    // the state left behind, whatever calls led to it.
    EXPECT_EQ(0u, simboard_connected_triggers());
    EXPECT_EQ(0u, simboard_setup_acquisitions());
}

TEST_F(UnloadUnderLoadTest, ReloadingAfterADetachThatClosedFindsTheBoardFree) {
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqStart();
    plugin.Unload();
    std::string error;
    // An assertion, because the calls below go through the reloaded module.
    ASSERT_TRUE(plugin.Load(&error)) << error;
    EXPECT_EQ(kOpenSucceeded, plugin.AcqOpen()) << "the board was closed by the previous detach";
    plugin.AcqSnap();
    // Unloaded by the fixture with the board open again.
}

}  // namespace
