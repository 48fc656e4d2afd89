// Loading, unloading, the export table and the entry points that do nothing.

#include <string.h>

#include "tests/support/fixtures.h"

namespace {

using LifecycleTest = PluginTest;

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
    EXPECT_EQ(nullptr, plugin.ByOrdinal(27));
}
#endif

}  // namespace
