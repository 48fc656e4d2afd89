// Faults that the fault sweep and the fuzzers found, each kept as the
// smallest case that shows it.

#include <string.h>

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using FaultRegressionTest = PluginTest;

// A failed depth query during the copy into a new image (the depth is then
// whatever the query left, 0) chose the new image's type from that value,
// two bytes per pixel, while the line copy writes the three bytes per pixel
// of the colour board it opened: every image line overflowed by a third.
// Whatever the copy answers, it must not write past an image line's pixels.
struct ColourBoard {
    const char *name;
    uint32_t depth;
};

void PrintTo(const ColourBoard &board, std::ostream *out) { *out << board.depth << " bits"; }

class FailedDepthQueryTest : public FaultRegressionTest,
                             public ::testing::WithParamInterface<ColourBoard> {};

TEST_P(FailedDepthQueryTest, NeverWritesPastTheNewImagesLines) {
    const uint32_t depth = GetParam().depth;
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = depth;
    board.width = 8;
    board.height = 4;
    board.pattern = kSimPatternConstant;
    board.patternValue = 0x55;
    board.noStamp = 1;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    plugin.AcqSnap();
    // Padded lines: the host offers no contiguous buffer, the copy goes
    // line by line, and a line written too long shows in the padding.
    simhost_set_line_padding(32);
    simtrace_fail("FgInquire", 3, kSimStatusBadArgument);  // width, height, then depth
    const int32_t id = plugin.AcqGetImage(kNewImage);
    simtrace_clear_faults();
    if (id >= 0) {
        handedOut.push_back(id);
        int32_t width = 0;
        int32_t height = 0;
        uint32_t bytesPerPixel = 0;
        ASSERT_NE(0, simhost_image_info(id, &width, &height, nullptr, &bytesPerPixel));
        const uint32_t stride = simhost_image_stride(id);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *line = simhost_image_line(id, y);
            for (uint32_t b = static_cast<uint32_t>(width) * bytesPerPixel; b < stride; ++b) {
                ASSERT_EQ(0, line[b]) << "line " << y << " written past its pixels at byte " << b
                                      << " (" << bytesPerPixel << " bytes per pixel)";
            }
        }
        simhost_delete_image(id);
        handedOut.clear();
    }
    plugin.AcqClose();
    EXPECT_EQ("", stand_ins::Leaks());
}

INSTANTIATE_TEST_SUITE_P(ColourBoards, FailedDepthQueryTest,
                         ::testing::Values(ColourBoard{"depth24", 24}, ColourBoard{"depth32", 32}),
                         journal::NamedRow());

}  // namespace

namespace {

// The host's progress callback may switch the 8-bit view off while an
// integration in the view runs; the line buffer was sized for one byte per
// pixel and a 16-bit board's full-depth line is twice that.
int32_t CAPTFG_CALL ViewOffAtFirstFrame(int32_t code, int32_t a, int32_t, int32_t);
decltype(&AcqControl) controlOfThePlugin = nullptr;

int32_t CAPTFG_CALL ViewOffAtFirstFrame(int32_t code, int32_t a, int32_t, int32_t) {
    if (code == kProgressPosition && a == 1) controlOfThePlugin(kControlEightBitView, 0, nullptr);
    return 0;
}

TEST_F(FaultRegressionTest, ViewSwitchedOffByTheCallbackNeverOverrunsTheLineBuffer) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 16;
    board.width = 64;
    board.height = 4;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    ASSERT_EQ(0, plugin.AcqControl(kControlEightBitView, 1, nullptr));
    controlOfThePlugin = plugin.AcqControl;
    const ProgressHook hook{&ViewOffAtFirstFrame, 0};
    const int32_t id = plugin.AcqAdd(3, 3, &hook);
    ASSERT_GE(id, 0) << "got " << id;
    handedOut.push_back(id);
    uint32_t bytesPerPixel = 0;
    ASSERT_NE(0, simhost_image_info(id, nullptr, nullptr, nullptr, &bytesPerPixel));
    EXPECT_EQ(1u, bytesPerPixel) << "the output keeps the layout chosen at the start";
}

}  // namespace
