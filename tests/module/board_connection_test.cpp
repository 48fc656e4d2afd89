// AcqOpen and AcqClose: the search, every failure with its result, what is
// shown and what is given back, and the close order.

#include <functional>

#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::CloseBoard;
using journal::kFault;
using journal::Lines;
using journal::operator+;
using journal::OpenDefaultBoard;
using journal::OpenFoundBoard;

class BoardConnectionTest : public PluginTest {
  protected:
    // Whether the plug-in takes itself for open: a snap calls the board then.
    bool PluginIsOpen() {
        const size_t before = stand_ins::Journal().size();
        plugin.AcqSnap();
        return stand_ins::Journal().size() != before;
    }
};

SimBoardDescription Board(uint32_t family, uint32_t number = 0) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.family = family;
    board.number = number;
    return board;
}

struct OpenCase {
    const char *name;
    std::function<void()> arrange;  // boards and faults
    int32_t result;
    Lines calls;  // board and Windows services, in order
};

const Lines kSetupUpToMask = {"FgOpenBoard(*,*,1)=0",          "FgRequestTableMode(256,1,*)=0",
                              "FgInquire(256,65540,*)=0",      "FgInquire(256,65543,*)=0",
                              "FgInquire(256,65537,*)=0",      "FgInquire(256,65538,*)=0",
                              "_aligned_malloc(307200,1024)=*"};

std::vector<OpenCase> OpenCases() {
    const auto installDefault = [] { stand_ins::Install(stand_ins::DefaultBoard()); };
    const std::string noBoard = journal::kNoBoard;
    return {
        {"family 16 present: one search call", installDefault, 0, OpenDefaultBoard()},
        {"only family 32: 16 then 32", [] { stand_ins::Install(Board(32)); }, 0,
         Lines{"FgFindBoard(16,0,*)=" + noBoard, "FgFindBoard(32,0,*)=0"} + OpenFoundBoard()},
        {"only family 64: 16, 32, 64, each number 0", [] { stand_ins::Install(Board(64)); }, 0,
         Lines{"FgFindBoard(16,0,*)=" + noBoard, "FgFindBoard(32,0,*)=" + noBoard,
               "FgFindBoard(64,0,*)=0"} +
             OpenFoundBoard()},
        {"32 and 64 present: the first family found is opened",
         [] {
             stand_ins::Install(Board(64));
             stand_ins::Install(Board(32));
         },
         0,
         {"FgFindBoard(16,0,*)=" + noBoard, "FgFindBoard(32,0,*)=0", "FgOpenBoard(*,*,1)=0",
          "FgRequestTableMode(257,1,*)=0", "FgInquire(257,65540,*)=0", "FgInquire(257,65543,*)=0",
          "FgInquire(257,65537,*)=0", "FgInquire(257,65538,*)=0", "_aligned_malloc(307200,1024)=*",
          "FgSetLutMask(257,8,*)=0", "FgSetupAcquisition(257,*,307200,0,3,4,255,0,1,1,0)=0"}},
        {"no board at all: three searches, nothing shown",
         [] {},
         1,
         {"FgFindBoard(16,0,*)=" + noBoard, "FgFindBoard(32,0,*)=" + noBoard,
          "FgFindBoard(64,0,*)=" + noBoard}},
        {"only board number 1: the search asks for number 0 only",
         [] { stand_ins::Install(Board(16, 1)); },
         1,
         {"FgFindBoard(16,0,*)=" + noBoard, "FgFindBoard(32,0,*)=" + noBoard,
          "FgFindBoard(64,0,*)=" + noBoard}},
        {"open fails: shown with the handle as left, nothing closed",
         [=] {
             installDefault();
             simtrace_fail("FgOpenBoard", 1, kFault);
         },
         1,
         {"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=99", "FgShowError(0)=0"}},
        {"table-mode request fails unnoticed",
         [=] {
             installDefault();
             simtrace_fail("FgRequestTableMode", 1, kFault);
         },
         0,
         [] {
             Lines lines = OpenDefaultBoard();
             lines[2] = "FgRequestTableMode(256,1,*)=99";
             return lines;
         }()},
        {"depth inquiry fails",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 1, kFault);
         },
         6,
         Lines{"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=0", "FgRequestTableMode(256,1,*)=0",
               "FgInquire(256,65540,*)=99", "FgShowError(256)=0"} +
             CloseBoard("256", false)},
        {"frame-size inquiry fails",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 2, kFault);
         },
         6,
         Lines{"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=0", "FgRequestTableMode(256,1,*)=0",
               "FgInquire(256,65540,*)=0", "FgInquire(256,65543,*)=99", "FgShowError(256)=0"} +
             CloseBoard("256", false)},
        {"width inquiry fails: no height inquiry, no allocation",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 3, kFault);
         },
         6,
         Lines{"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=0", "FgRequestTableMode(256,1,*)=0",
               "FgInquire(256,65540,*)=0", "FgInquire(256,65543,*)=0", "FgInquire(256,65537,*)=99",
               "FgShowError(256)=0"} +
             CloseBoard("256", false)},
        {"height inquiry fails",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 4, kFault);
         },
         6,
         Lines{"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=0", "FgRequestTableMode(256,1,*)=0",
               "FgInquire(256,65540,*)=0", "FgInquire(256,65543,*)=0", "FgInquire(256,65537,*)=0",
               "FgInquire(256,65538,*)=99", "FgShowError(256)=0"} +
             CloseBoard("256", false)},
        {"allocation fails: closed, nothing shown",
         [=] {
             installDefault();
             simtrace_fail("_aligned_malloc", 1, 0);
         },
         4,
         Lines{"FgFindBoard(16,0,*)=0", "FgOpenBoard(*,*,1)=0", "FgRequestTableMode(256,1,*)=0",
               "FgInquire(256,65540,*)=0", "FgInquire(256,65543,*)=0", "FgInquire(256,65537,*)=0",
               "FgInquire(256,65538,*)=0", "_aligned_malloc(307200,1024)=0"} +
             CloseBoard("256", false)},
        {"mask status 0x10000002 counts as accepted",
         [] {
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMaskStatus = 0x10000002u;
             stand_ins::Install(board);
         },
         0,
         Lines{"FgFindBoard(16,0,*)=0"} + kSetupUpToMask +
             Lines{"FgSetLutMask(256,8,*)=268435458",
                   "FgSetupAcquisition(256,*,307200,0,3,4,255,0,1,1,0)=0"}},
        {"mask refused with another status: closed, buffer released, nothing shown",
         [] {
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMaskStatus = 0x10000001u;
             stand_ins::Install(board);
         },
         1,
         Lines{"FgFindBoard(16,0,*)=0"} + kSetupUpToMask +
             Lines{"FgSetLutMask(256,8,*)=268435457"} + CloseBoard()},
        {"mask 1 sets up in mode 0",
         [] {
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMask = 1;
             stand_ins::Install(board);
         },
         0,
         Lines{"FgFindBoard(16,0,*)=0"} + kSetupUpToMask +
             Lines{"FgSetLutMask(256,8,*)=0",
                   "FgSetupAcquisition(256,*,307200,0,3,0,1,0,1,1,0)=0"}},
        {"mask 0 sets up in mode 4",
         [] {
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMask = 0;
             stand_ins::Install(board);
         },
         0,
         Lines{"FgFindBoard(16,0,*)=0"} + kSetupUpToMask +
             Lines{"FgSetLutMask(256,8,*)=0",
                   "FgSetupAcquisition(256,*,307200,0,3,4,0,0,1,1,0)=0"}},
        {"the set-up fails: shown, closed, buffer released",
         [=] {
             installDefault();
             simtrace_fail("FgSetupAcquisition", 1, kFault);
         },
         1,
         Lines{"FgFindBoard(16,0,*)=0"} + kSetupUpToMask +
             Lines{"FgSetLutMask(256,8,*)=0",
                   "FgSetupAcquisition(256,*,307200,0,3,4,255,0,1,1,0)=99", "FgShowError(256)=0"} +
             CloseBoard()},
    };
}

TEST_F(BoardConnectionTest, OpenFollowsItsSequenceOnEveryPath) {
    for (const OpenCase &c : OpenCases()) {
        SCOPED_TRACE(c.name);
        Reload();
        c.arrange();
        EXPECT_EQ(c.result, plugin.AcqOpen());
        const Lines got = stand_ins::Journal();
        EXPECT_EQ(c.calls, got) << journal::Text(got);
        simtrace_clear_faults();
        EXPECT_EQ(c.result == 0, PluginIsOpen());
        EXPECT_EQ(c.result == 0 ? 1u : 0u, simboard_open_boards());
        EXPECT_EQ(c.result == 0 ? 1u : 0u, windows_double::LiveAlignedAllocations());
        EXPECT_TRUE(windows_double::MessageBoxes().empty());
        plugin.AcqClose();
        EXPECT_EQ("", stand_ins::Leaks());
    }
}

TEST_F(BoardConnectionTest, CaptureBufferIsAlignedAndRegisteredWhole) {
    for (uint32_t frameBytes : {1u, 1000u, 307200u, 1048577u}) {
        stand_ins::Reset();
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.frameBytes = frameBytes;
        stand_ins::Install(board);
        ASSERT_EQ(0, plugin.AcqOpen());
        uint32_t bytes = 0;
        const void *buffer = simboard_acquisition_buffer(0, &bytes);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 1024) << buffer;
        EXPECT_EQ(frameBytes, bytes);
        EXPECT_EQ(
            std::vector<std::string>{"_aligned_malloc(" + std::to_string(frameBytes) + ",1024)=*"},
            stand_ins::Calls({"_aligned_malloc"}));
        plugin.AcqClose();
    }
}

TEST_F(BoardConnectionTest, CloseCleansUpThenClosesThenReleases) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    simtrace_clear_journal();
    plugin.AcqClose();
    EXPECT_EQ(CloseBoard(), stand_ins::Journal());
    EXPECT_FALSE(PluginIsOpen());
    EXPECT_EQ(0u, windows_double::LiveAlignedAllocations());

    // The closed handle goes to the library again and nothing is released.
    simtrace_clear_journal();
    plugin.AcqClose();
    const std::string invalid = journal::kInvalidHandle;
    EXPECT_EQ((Lines{"FgCleanUpAcquisition(256,0)=" + invalid, "FgCloseBoard(256)=" + invalid}),
              stand_ins::Journal());

    // A following open whose first inquiry fails has no buffer to release.
    simtrace_clear_journal();
    simtrace_fail("FgInquire", 1, kFault);
    EXPECT_EQ(6, plugin.AcqOpen());
    EXPECT_EQ(Lines{}, stand_ins::Calls({"_aligned_malloc", "_aligned_free"}));
}

TEST_F(BoardConnectionTest, CloseBeforeAnyOpenPassesHandleZero) {
    plugin.AcqClose();
    const std::string invalid = journal::kInvalidHandle;
    EXPECT_EQ((Lines{"FgCleanUpAcquisition(0,0)=" + invalid, "FgCloseBoard(0)=" + invalid}),
              stand_ins::Journal());
}

TEST_F(BoardConnectionTest, OpenWhileOpenClosesTheOldConnectionFirst) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    simtrace_clear_journal();
    EXPECT_EQ(0, plugin.AcqOpen());
    EXPECT_EQ(CloseBoard() + OpenDefaultBoard(), stand_ins::Journal());
    EXPECT_EQ(1u, simboard_open_boards());
    EXPECT_EQ(1u, windows_double::LiveAlignedAllocations());
}

TEST_F(BoardConnectionTest, FailedOpenLeavesTheEightBitViewOff) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    plugin.AcqControl(13, 1, nullptr);
    ASSERT_EQ(1, plugin.AcqControl(0x8000 + 13, 0, nullptr));
    plugin.AcqClose();
    simtrace_fail("FgFindBoard", 0, journal::kFault);
    EXPECT_EQ(1, plugin.AcqOpen());
    EXPECT_EQ(0, plugin.AcqControl(0x8000 + 13, 0, nullptr));
    simtrace_clear_faults();
    EXPECT_FALSE(PluginIsOpen());
}

}  // namespace
