// The simulated board's stamp-only delivery, which the benchmarks rely on to
// keep the board's own cost out of the plug-in's figures.

#include <string.h>

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

// One row per delivery mode: with stampOnly 0 the second snap rewrites the whole frame, with 1
// just the stamp at its front, so a byte altered between the snaps tells the two apart.
struct StampOnlyCase {
    const char *name;
    uint32_t stampOnly;
    bool keepsWrittenByte;  // a byte changed between two frames survives the second frame
};

void PrintTo(const StampOnlyCase &c, std::ostream *out) { *out << "stampOnly " << c.stampOnly; }

class SimboardStampOnlyTest : public CoreTest,
                              public ::testing::WithParamInterface<StampOnlyCase> {};

TEST_P(SimboardStampOnlyTest, SecondFrameRewritesTheWholeFrameOrOnlyTheStamp) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 16;
    // The first snap is stamped 7, so the second must carry 8, the number the reference frame is
    // rendered with.
    board.firstFrameNumber = 7;
    board.stampOnly = GetParam().stampOnly;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    AcqSnap();
    ASSERT_EQ(7u, simboard_read_stamp(driverState.captureBuffer));

    std::vector<uint8_t> rendered(driverState.bufferSize);
    simboard_render_frame(&board, 8, rendered.data(), rendered.size());
    // First byte of the 16-bit pixel at row 100, column 321 of a 640-wide frame: 2 * 64321 =
    // 128642, well past the stamp.
    const size_t at = 2 * (100 * 640 + 321);
    // Flipping all the bits makes this byte differ from the rendered one whatever the pattern
    // holds here.
    driverState.captureBuffer[at] = static_cast<uint8_t>(rendered[at] ^ 0xFF);
    AcqSnap();

    EXPECT_EQ(8u, simboard_read_stamp(driverState.captureBuffer));
    const uint8_t expected =
        GetParam().keepsWrittenByte ? static_cast<uint8_t>(rendered[at] ^ 0xFF) : rendered[at];
    EXPECT_HEX_EQ(expected, driverState.captureBuffer[at]);
    // Compares bytes 4 to 128641: after the stamp, up to the altered byte.
    EXPECT_EQ(0, memcmp(rendered.data() + 4, driverState.captureBuffer + 4, at - 4))
        << "the rest of the frame is the static pattern";
}

std::string CaseName(const ::testing::TestParamInfo<StampOnlyCase> &row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Delivery, SimboardStampOnlyTest,
                         ::testing::Values(StampOnlyCase{"whole_frame", 0, false},
                                           StampOnlyCase{"stamp_only", 1, true}),
                         CaseName);

}  // namespace
