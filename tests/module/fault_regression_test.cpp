// Faults that the fault sweep and the fuzzers found, each kept as the
// smallest case that shows it.

#include <string.h>

#include "tests/support/fixtures.h"

namespace {

using FaultRegressionTest = PluginTest;

// A failed depth query during the copy into a new image (the depth is then
// whatever the query left, 0) chose the new image's type from that value,
// two bytes per pixel, while the line copy writes the three bytes per pixel
// of the colour board it opened: every image line overflowed by a third.
// Whatever the copy answers, it must not write past an image line's pixels.
TEST_F(FaultRegressionTest, FailedDepthQueryNeverWritesPastTheNewImagesLines) {
    for (uint32_t depth : {24u, 32u}) {
        SCOPED_TRACE(depth);
        stand_ins::Reset();
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.depth = depth;
        board.width = 8;
        board.height = 4;
        board.pattern = kSimPatternConstant;
        board.patternValue = 0x55;
        board.noStamp = 1;
        stand_ins::Install(board);
        ASSERT_EQ(0, plugin.AcqOpen());
        plugin.AcqSnap();
        // Padded lines: the host offers no contiguous buffer, the copy goes
        // line by line, and a line written too long shows in the padding.
        simhost_set_line_padding(32);
        simtrace_fail("FgInquire", 3, kSimStatusBadArgument);  // width, height, then depth
        const int32_t id = plugin.AcqGetImage(-1);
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
                    ASSERT_EQ(0, line[b]) << "line " << y << " written past its pixels at byte "
                                          << b << " (" << bytesPerPixel << " bytes per pixel)";
                }
            }
            simhost_delete_image(id);
            handedOut.clear();
        }
        plugin.AcqClose();
        EXPECT_EQ("", stand_ins::Leaks());
    }
}

}  // namespace
