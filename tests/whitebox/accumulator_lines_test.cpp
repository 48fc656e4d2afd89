// The line numbers the integration gives the host image library: reduced to
// 16 bits, so that in a frame of more than 65535 lines line 65536 is summed
// into line 0 and divided out of it again. And what the sums take where a
// line read cannot deliver a whole line: what the line buffer holds then,
// though whole lines go from the capture buffer into the sums directly.

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration/accumulator_set.h"
#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

namespace {

using AccumulatorLines = CoreTest;

constexpr uint32_t kFrameHeight =
    65537;                               // lines 65535 and 65536 have no 16-bit number of their own
constexpr int32_t kImageHeight = 65535;  // the most lines a host image's size can tell

uint16_t SumAt(int32_t image, int32_t y) {
    uint16_t sum = 0;
    memcpy(&sum, simhost_image_line(image, y), sizeof sum);
    return sum;
}

// The line numbers of every HostLinePointer call made with this access.
std::vector<uint32_t> LinesAsked(HostAccess access) {
    const std::string prefix = "HostLinePointer(" + std::to_string(access) + ",";
    std::vector<uint32_t> lines;
    for (const std::string &call : stand_ins::Calls({"HostLinePointer"})) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(uint32_t(std::stoul(call.substr(prefix.size()))));
        }
    }
    return lines;
}

TEST_F(AccumulatorLines, LinesAbove65535AreAskedForBySixteenBitNumbers) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 8;
    board.width = 1;
    board.height = kFrameHeight;
    board.noStamp = 1;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    // Frame line 0 holds 10, line 65536 holds 20, every other line 1.
    memset(driverState.captureBuffer, 1, kFrameHeight);
    driverState.captureBuffer[0] = 10;
    driverState.captureBuffer[kFrameHeight - 1] = 20;

    AccumulatorSet sums{};
    ASSERT_TRUE(IntegrationLayoutForDepth(8, &sums.layout));
    sums.width = 1;
    sums.height = int32_t(kFrameHeight);
    sums.image[0] = simhost_create_image(1, kImageHeight, sums.layout.accumulatorType);
    ASSERT_GE(sums.image[0], 0);
    sums.access[0] = HostOpenAccess(sums.image[0], kHostAccessReadWrite, 0);
    ASSERT_NE(kHostAccessRefused, sums.access[0]);
    sums.created = 1;
    sums.lineKernels = &ResolvedTransferKernels();
    sums.sumKernels = &ResolvedIntegrationKernels();
    const int32_t output = simhost_create_image(1, kImageHeight, sums.layout.outputType);
    const HostAccess outputAccess = HostOpenAccess(output, kHostAccessReadWrite, 0);
    handedOut = {sums.image[0], output};

    simtrace_clear_journal();
    uint8_t lineBuffer[1] = {0};
    AccumulateFrame(sums, lineBuffer);
    const std::vector<uint32_t> asked = LinesAsked(sums.access[0]);
    ASSERT_EQ(size_t{kFrameHeight}, asked.size());
    EXPECT_EQ(65535u, asked[65535]) << "line 65535 keeps its number, which the image lacks";
    EXPECT_EQ(0u, asked[65536]) << "line 65536 is asked for as line 0";
    EXPECT_EQ(0u, size_t(std::count_if(
                      asked.begin(), asked.end(),
                      [](uint32_t line) { return line > uint32_t{kHostLineNumberMask}; })))
        << "no line number above 16 bits";
    EXPECT_EQ(30u, SumAt(sums.image[0], 0)) << "frame lines 0 and 65536 both land in line 0";
    EXPECT_EQ(1u, SumAt(sums.image[0], 1));
    EXPECT_EQ(1u, SumAt(sums.image[0], kImageHeight - 1));

    simtrace_clear_journal();
    NormaliseLine(sums, int32_t(kFrameHeight - 1), outputAccess, 2);
    EXPECT_EQ((std::vector<uint32_t>{0}), LinesAsked(sums.access[0]));
    EXPECT_EQ((std::vector<uint32_t>{0}), LinesAsked(outputAccess));
    EXPECT_EQ(15u, simhost_image_line(output, 0)[0]) << "line 65536 is divided into line 0";

    HostCloseAccess(outputAccess);
    HostCloseAccess(sums.access[0]);
}

TEST_F(AccumulatorLines, LinesPastTheBufferSumWhatTheLineBufferHolds) {
    constexpr uint32_t kWidth = 4;
    constexpr uint32_t kHeight = 4;
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 8;
    board.width = kWidth;
    board.height = kHeight;
    board.noStamp = 1;
    stand_ins::Install(board);
    ASSERT_EQ(kOpenSucceeded, AcqOpen());
    // Line y holds 10 y + x; the board's frame ends half way through line 2.
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        driverState.captureBuffer[i] = static_cast<uint8_t>(10 * (i / kWidth) + i % kWidth);
    }
    driverState.bufferSize = 2 * kWidth + 2;

    AccumulatorSet sums{};
    ASSERT_TRUE(IntegrationLayoutForDepth(8, &sums.layout));
    sums.width = int32_t(kWidth);
    sums.height = int32_t(kHeight);
    sums.image[0] =
        simhost_create_image(int32_t(kWidth), int32_t(kHeight), sums.layout.accumulatorType);
    ASSERT_GE(sums.image[0], 0);
    sums.access[0] = HostOpenAccess(sums.image[0], kHostAccessReadWrite, 0);
    ASSERT_NE(kHostAccessRefused, sums.access[0]);
    sums.created = 1;
    sums.lineKernels = &ResolvedTransferKernels();
    sums.sumKernels = &ResolvedIntegrationKernels();
    handedOut = {sums.image[0]};

    uint8_t lineBuffer[kWidth] = {0, 0, 0, 0};
    AccumulateFrame(sums, lineBuffer);
    // Lines 0 and 1 whole; line 2 its first two pixels over what line 1 left
    // in the buffer; line 3 nothing, so the buffer as line 2 left it.
    const uint16_t expected[kHeight][kWidth] = {
        {0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 12, 13}, {20, 21, 12, 13}};
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint16_t sum = 0;
            memcpy(&sum, simhost_image_line(sums.image[0], int32_t(y)) + 2 * x, sizeof sum);
            EXPECT_EQ(expected[y][x], sum) << "line " << y << ", pixel " << x;
        }
    }
    const uint8_t left[kWidth] = {20, 21, 12, 13};
    EXPECT_EQ(0, memcmp(lineBuffer, left, kWidth)) << "the buffer as the last read left it";

    // A whole frame next: the buffer ends with its last line.
    driverState.bufferSize = kWidth * kHeight;
    AccumulateFrame(sums, lineBuffer);
    const uint8_t last[kWidth] = {30, 31, 32, 33};
    EXPECT_EQ(0, memcmp(lineBuffer, last, kWidth));
    uint16_t sum = 0;
    memcpy(&sum, simhost_image_line(sums.image[0], 3) + 6, sizeof sum);
    EXPECT_EQ(13u + 33u, sum);
    HostCloseAccess(sums.access[0]);
}

}  // namespace
