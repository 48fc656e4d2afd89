// AcqOpen and AcqClose: the search, every failure with its result, what is
// shown and what is given back, and the close order.

#include <functional>

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::CallLine;
using journal::CloseBoard;
using journal::kFault;
using journal::Lines;
using journal::operator+;
using journal::OpenDefaultBoard;
using journal::OpenFoundBoard;

// Runs the plug-in's open and close against a simulated board library and checks the result, the
// exact journal of board and Windows calls, and what is still held afterwards. Most paths are
// table rows: each row arranges boards and faults, and one parameterised test opens, compares the
// journal, probes and closes. A second table varies the frame size, and the plain tests at the end
// chain several opens and closes. Journal, installed boards and armed faults are shared state, so
// a test clears the journal before the step it measures and compares it before calling
// PluginIsOpen, whose snap adds lines of its own.
class BoardConnectionTest : public PluginTest {
  protected:
    // Whether the plug-in takes itself for open: a snap calls the board then.
    bool PluginIsOpen() {
        // Compares lengths instead of clearing the journal, so earlier lines stay in place. A snap
        // on a closed plug-in records nothing, which leaves the length unchanged.
        const size_t before = stand_ins::Journal().size();
        plugin.AcqSnap();
        return stand_ins::Journal().size() != before;
    }
};

// Changes just the family and number of the default board, so its other properties, such as the
// 307200-byte frame, still fit the calls the rows expect.
SimBoardDescription Board(uint32_t family, uint32_t number = 0) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.family = family;
    board.number = number;
    return board;
}

// Leaves the result open: a row completes the line with Ok() or Returns(). The number is fixed
// because the search asks for the same one in each family it tries.
CallLine FindBoard(uint32_t family) {
    return Call("FgFindBoard", family, kFgSearchedBoardNumber, "*");
}
// 256 is the handle of the board installed first, so this line does not fit a row that opens the
// second one, 257.
CallLine Inquire(uint32_t code) { return Call("FgInquire", 256, code, "*"); }
// Only mode and mask vary between rows. The size 307200 is the default board's frame, 640 times
// 480, so a board with another frame size needs a different line.
CallLine SetUp(uint32_t mode, uint32_t mask) {
    return Call("FgSetupAcquisition", 256, "*", 307200, 0, kFgSetupFormat, mode, mask, 0,
                kFgSetupBanks, kFgSetupLoop, 0);
}
const std::string kOpenBoard = Call("FgOpenBoard", "*", "*", kFgOpenMode).Ok();
const std::string kTableMode = Call("FgRequestTableMode", 256, kFgTableModeRequest, "*").Ok();
// Covers the mask call's ordinary success. Rows in which the board answers with another status
// write their own line.
const std::string kMask = Call("FgSetLutMask", 256, 8, "*").Ok();
// Holds for handle 256 only. When FgOpenBoard itself fails the plug-in has no handle yet, so that
// row expects FgShowError with 0.
const std::string kShow = Call("FgShowError", 256).Ok();

// The open's calls after the search, up to the mask call.
Lines SetupUpToMask() {
    // The seven lines kept are the board open, the table-mode request, the four inquiries and the
    // allocation; the mask and set-up calls are cut off. A call added to the open before the mask
    // changes this count.
    Lines lines = OpenFoundBoard();
    lines.resize(7);
    return lines;
}

// The set-up step is a function because the table is built before any test runs: boards and faults
// must be put in place inside the test that uses them.
struct OpenCase {
    const char *name;
    std::function<void()> arrange;  // boards and faults
    int32_t result;
    Lines calls;  // board and Windows services, in order
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *out) { *out << c.name; }

// Rows follow the open from search to set-up. A failure before the buffer exists expects
// CloseBoard("256", false), a close without a release; a failure at the mask or set-up call
// expects CloseBoard() with the release.
std::vector<OpenCase> OpenCases() {
    const auto installDefault = [] { stand_ins::Install(stand_ins::DefaultBoard()); };
    const std::string noBoard = journal::kNoBoard;
    return {
        {"family 16 present: one search call", installDefault, kOpenSucceeded, OpenDefaultBoard()},
        {"only family 32: 16 then 32", [] { stand_ins::Install(Board(kFgFamily32)); },
         kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Returns(noBoard), FindBoard(kFgFamily32).Ok()} +
             OpenFoundBoard()},
        {"only family 64: 16, 32, 64, each number 0",
         [] { stand_ins::Install(Board(kFgFamily64)); }, kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Returns(noBoard), FindBoard(kFgFamily32).Returns(noBoard),
               FindBoard(kFgFamily64).Ok()} +
             OpenFoundBoard()},
        {"32 and 64 present: the first family found is opened",
         [] {
             // Handles follow the order of installation: family 64 gets 256 and family 32 gets
             // 257. Expecting 257 shows that the order of the search decides, not the order in
             // which boards were installed.
             stand_ins::Install(Board(kFgFamily64));
             stand_ins::Install(Board(kFgFamily32));
         },
         kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Returns(noBoard), FindBoard(kFgFamily32).Ok()} +
             OpenFoundBoard("257")},
        {"no board at all: three searches, nothing shown",
         [] {},
         kOpenFailed,
         {FindBoard(kFgFamily16).Returns(noBoard), FindBoard(kFgFamily32).Returns(noBoard),
          FindBoard(kFgFamily64).Returns(noBoard)}},
        {"only board number 1: the search asks for number 0 only",
         [] { stand_ins::Install(Board(kFgFamily16, 1)); },
         kOpenFailed,
         {FindBoard(kFgFamily16).Returns(noBoard), FindBoard(kFgFamily32).Returns(noBoard),
          FindBoard(kFgFamily64).Returns(noBoard)}},
        {"open fails: shown with the handle as left, nothing closed",
         [=] {
             // The failing call leaves the plug-in's handle at 0, so the error is shown for 0 and
             // no close is expected.
             installDefault();
             simtrace_fail("FgOpenBoard", 1, kFault);
         },
         kOpenFailed,
         {FindBoard(kFgFamily16).Ok(), Call("FgOpenBoard", "*", "*", kFgOpenMode).Returns(kFault),
          Call("FgShowError", 0).Ok()}},
        {"table-mode request fails unnoticed",
         [=] {
             installDefault();
             simtrace_fail("FgRequestTableMode", 1, kFault);
         },
         kOpenSucceeded,
         [] {
             // The default list starts with the search, so index 0 is the search, 1 the board open
             // and 2 the table-mode request. Only that line's result changes; the rest of the open
             // must go on as usual.
             Lines lines = OpenDefaultBoard();
             lines[2] = Call("FgRequestTableMode", 256, kFgTableModeRequest, "*").Returns(kFault);
             return lines;
         }()},
        {"depth inquiry fails",
         [=] {
             // The number passed to simtrace_fail picks which call fails. The open inquires in a
             // fixed order: 1 is depth, 2 frame size, 3 width and 4 height.
             installDefault();
             simtrace_fail("FgInquire", 1, kFault);
         },
         kOpenInquiryFailed,
         Lines{FindBoard(kFgFamily16).Ok(), kOpenBoard, kTableMode,
               Inquire(kFgInquirePixelDepth).Returns(kFault), kShow} +
             CloseBoard("256", false)},
        {"frame-size inquiry fails",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 2, kFault);
         },
         kOpenInquiryFailed,
         Lines{FindBoard(kFgFamily16).Ok(), kOpenBoard, kTableMode,
               Inquire(kFgInquirePixelDepth).Ok(), Inquire(kFgInquireFrameBytes).Returns(kFault),
               kShow} +
             CloseBoard("256", false)},
        {"width inquiry fails: no height inquiry, no allocation",
         [=] {
             installDefault();
             simtrace_fail("FgInquire", 3, kFault);
         },
         kOpenInquiryFailed,
         Lines{FindBoard(kFgFamily16).Ok(), kOpenBoard, kTableMode,
               Inquire(kFgInquirePixelDepth).Ok(), Inquire(kFgInquireFrameBytes).Ok(),
               Inquire(kFgInquireWidth).Returns(kFault), kShow} +
             CloseBoard("256", false)},
        {"height inquiry fails",
         [=] {
             // The buffer is requested only after all four inquiries have succeeded, so even this
             // last failure leaves no allocation line and nothing to release.
             installDefault();
             simtrace_fail("FgInquire", 4, kFault);
         },
         kOpenInquiryFailed,
         Lines{FindBoard(kFgFamily16).Ok(), kOpenBoard, kTableMode,
               Inquire(kFgInquirePixelDepth).Ok(), Inquire(kFgInquireFrameBytes).Ok(),
               Inquire(kFgInquireWidth).Ok(), Inquire(kFgInquireHeight).Returns(kFault), kShow} +
             CloseBoard("256", false)},
        {"allocation fails: closed, nothing shown",
         [=] {
             // The fault value 0 becomes the returned pointer, so the line ends in =0 where a
             // successful allocation shows =*.
             installDefault();
             simtrace_fail("_aligned_malloc", 1, 0);
         },
         kOpenAllocationFailed,
         Lines{FindBoard(kFgFamily16).Ok(), kOpenBoard, kTableMode,
               Inquire(kFgInquirePixelDepth).Ok(), Inquire(kFgInquireFrameBytes).Ok(),
               Inquire(kFgInquireWidth).Ok(), Inquire(kFgInquireHeight).Ok(),
               "_aligned_malloc(307200,1024)=0"} +
             CloseBoard("256", false)},
        {"the mask call's second accepted status counts as accepted",
         [] {
             // The set-up must still follow in masked mode with 255, the default board's mask,
             // exactly as after the ordinary success status.
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMaskStatus = kFgStatusLutMaskAccepted;
             stand_ins::Install(board);
         },
         kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Ok()} + SetupUpToMask() +
             Lines{Call("FgSetLutMask", 256, 8, "*").Returns(kFgStatusLutMaskAccepted),
                   SetUp(kFgAcquisitionMasked, 255).Ok()}},
        {"mask refused with another status: closed, buffer released, nothing shown",
         [] {
             // The buffer already exists when the mask is refused, so the expected close includes
             // its release.
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMaskStatus = kSimStatusInvalidHandle;  // any but the accepted one
             stand_ins::Install(board);
         },
         kOpenFailed,
         Lines{FindBoard(kFgFamily16).Ok()} + SetupUpToMask() +
             Lines{Call("FgSetLutMask", 256, 8, "*").Returns(kSimStatusInvalidHandle)} +
             CloseBoard()},
        {"mask 1 sets up in mode 0",
         [] {
             // Of the masks tried here, only 1 selects the plain mode; 255 and 0 both take the
             // masked one.
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMask = kFgLutMaskPlain;
             stand_ins::Install(board);
         },
         kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Ok()} + SetupUpToMask() +
             Lines{kMask, SetUp(kFgAcquisitionPlain, kFgLutMaskPlain).Ok()}},
        {"mask 0 sets up in mode 4",
         [] {
             // Keeps the mask from being treated as a yes/no flag: 0 is handled like 255 and
             // handed on unchanged.
             SimBoardDescription board = stand_ins::DefaultBoard();
             board.lutMask = 0;
             stand_ins::Install(board);
         },
         kOpenSucceeded,
         Lines{FindBoard(kFgFamily16).Ok()} + SetupUpToMask() +
             Lines{kMask, SetUp(kFgAcquisitionMasked, 0).Ok()}},
        {"the set-up fails: shown, closed, buffer released",
         [=] {
             // By this last step the board is open and the buffer allocated, so the row expects
             // the error to be shown for handle 256 and then the full close.
             installDefault();
             simtrace_fail("FgSetupAcquisition", 1, kFault);
         },
         kOpenFailed,
         Lines{FindBoard(kFgFamily16).Ok()} + SetupUpToMask() +
             Lines{kMask, SetUp(kFgAcquisitionMasked, 255).Returns(kFault), kShow} + CloseBoard()},
    };
}

class BoardConnectionOpenTest : public BoardConnectionTest,
                                public ::testing::WithParamInterface<OpenCase> {};

TEST_P(BoardConnectionOpenTest, FollowsItsRow) {
    const OpenCase &c = GetParam();
    c.arrange();
    EXPECT_EQ(c.result, plugin.AcqOpen());
    // Taken before PluginIsOpen, because the probe's snap would add its own lines to the journal.
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(c.calls, got) << journal::Text(got);
    // Lifts the row's fault so that the snap and the close below run without it.
    simtrace_clear_faults();
    EXPECT_EQ(c.result == kOpenSucceeded, PluginIsOpen());
    EXPECT_EQ(c.result == kOpenSucceeded ? 1u : 0u, simboard_open_boards());
    EXPECT_EQ(c.result == kOpenSucceeded ? 1u : 0u, windows_double::LiveAlignedAllocations());
    // Holds for failed rows too: a failing open answers through its result, and at most through
    // FgShowError, without a message box.
    EXPECT_TRUE(windows_double::MessageBoxes().empty());
    // Called after failed opens as well, so the leak check also covers a close that finds no
    // connection.
    plugin.AcqClose();
    EXPECT_EQ("", stand_ins::Leaks());
}

// ValuesIn copies the rows, so the vector returned by OpenCases() need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(EveryPath, BoardConnectionOpenTest, ::testing::ValuesIn(OpenCases()),
                         journal::NamedRow());

struct BufferCase {
    const char *name;
    uint32_t frameBytes;
};

void PrintTo(const BufferCase &c, std::ostream *out) { *out << c.frameBytes << " bytes"; }

class BoardConnectionBufferTest : public BoardConnectionTest,
                                  public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BoardConnectionBufferTest, IsAlignedAndRegisteredWhole) {
    const uint32_t frameBytes = GetParam().frameBytes;
    SimBoardDescription board = stand_ins::DefaultBoard();
    // Width and height keep their default answers, so the plug-in must size the buffer from the
    // frame-size inquiry: with 1 here it has to ask for 1 byte, not 307200.
    board.frameBytes = frameBytes;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    uint32_t bytes = 0;
    const void *buffer = simboard_acquisition_buffer(0, &bytes);
    ASSERT_NE(nullptr, buffer);
    // The remainder is 0 only for an address that is a multiple of 1024; an address ending at
    // 4104, for example, would leave 8.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 1024) << buffer;
    EXPECT_EQ(frameBytes, bytes);
    // Comparing the whole list also proves that there is one allocation and that its size is not
    // rounded up: 1000 must stay 1000.
    EXPECT_EQ(
        std::vector<std::string>{"_aligned_malloc(" + std::to_string(frameBytes) + ",1024)=*"},
        stand_ins::Calls({"_aligned_malloc"}));
    plugin.AcqClose();
}

// 307200 is exactly 300 times 1024, while 1, 1000 and 1048577 (1024 times 1024 plus 1) are not
// multiples of the alignment.
INSTANTIATE_TEST_SUITE_P(FrameSizes, BoardConnectionBufferTest,
                         ::testing::Values(BufferCase{"one_byte", 1},
                                           BufferCase{"bytes_1000", 1000},
                                           BufferCase{"default_frame", 307200},
                                           BufferCase{"just_over_1_MiB", 1048577}),
                         journal::NamedRow());

TEST_F(BoardConnectionTest, CloseCleansUpThenClosesThenReleases) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    simtrace_clear_journal();
    plugin.AcqClose();
    EXPECT_EQ(CloseBoard(), stand_ins::Journal());
    EXPECT_FALSE(PluginIsOpen());
    EXPECT_EQ(0u, windows_double::LiveAlignedAllocations());

    // The closed handle goes to the library again and nothing is released.
    simtrace_clear_journal();
    plugin.AcqClose();
    EXPECT_EQ((Lines{Call("FgCleanUpAcquisition", 256, 0).Returns(kSimStatusInvalidHandle),
                     Call("FgCloseBoard", 256).Returns(kSimStatusInvalidHandle)}),
              stand_ins::Journal());

    // A following open whose first inquiry fails has no buffer to release.
    simtrace_clear_journal();
    // The count starts when the fault is armed: the earlier open has already inquired, yet 1 hits
    // the first inquiry of the next open. A buffer pointer kept from the closed connection would
    // show up as an _aligned_free line.
    simtrace_fail("FgInquire", 1, kFault);
    EXPECT_EQ(kOpenInquiryFailed, plugin.AcqOpen());
    EXPECT_EQ(Lines{}, stand_ins::Calls({"_aligned_malloc", "_aligned_free"}));
}

// Before the first open the handle is 0. The close does not check for that: both calls still go
// out, and the library refuses them.
TEST_F(BoardConnectionTest, CloseBeforeAnyOpenPassesHandleZero) {
    plugin.AcqClose();
    EXPECT_EQ((Lines{Call("FgCleanUpAcquisition", 0, 0).Returns(kSimStatusInvalidHandle),
                     Call("FgCloseBoard", 0).Returns(kSimStatusInvalidHandle)}),
              stand_ins::Journal());
}

TEST_F(BoardConnectionTest, OpenWhileOpenClosesTheOldConnectionFirst) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    simtrace_clear_journal();
    EXPECT_EQ(kOpenSucceeded, plugin.AcqOpen());
    // The whole close of the old connection must come before the new search. The same board is
    // then opened again, so both halves use handle 256.
    EXPECT_EQ(CloseBoard() + OpenDefaultBoard(), stand_ins::Journal());
    EXPECT_EQ(1u, simboard_open_boards());
    EXPECT_EQ(1u, windows_double::LiveAlignedAllocations());
}

TEST_F(BoardConnectionTest, FailedOpenLeavesTheEightBitViewOff) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqControl(kControlEightBitView, 1, nullptr);
    // Confirms that the view was really on; otherwise the 0 expected at the end would prove
    // nothing.
    ASSERT_EQ(1, plugin.AcqControl(kControlQueryFlag + kControlEightBitView, 0, nullptr));
    plugin.AcqClose();
    simtrace_fail("FgFindBoard", 0, journal::kFault);
    EXPECT_EQ(kOpenFailed, plugin.AcqOpen());
    EXPECT_EQ(0, plugin.AcqControl(kControlQueryFlag + kControlEightBitView, 0, nullptr));
    // With the fault lifted, a silent snap can only mean that the plug-in is closed.
    simtrace_clear_faults();
    EXPECT_FALSE(PluginIsOpen());
}

}  // namespace
