// Every pixel path through the exports on frames wide enough for every
// vector step of every instruction-set level, with a tail behind the last
// step: AcqGetLine at every kind of depth and view from an unaligned start,
// AcqGetImage through the whole-buffer and the line-by-line copy, and
// AcqAdd into every kind of sum. The module suite runs these once per level
// (tests/CMakeLists.txt), so that a wrong entry in any level's kernel table
// fails here. Each expectation is worked out pixel by pixel from the frame
// the board holds or rendered.

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host_image_library.h"
#include "plugin/entry_points.h"
#include "tests/support/fixtures.h"

#if defined(CAPTFG_KERNEL_LEVEL_RUNS)
#include "kernels/instruction_set.h"
#endif

namespace {

// Three steps of 32 pixels and seven more; three steps of 16 and seven, and
// so on for every step the kernels take.
constexpr uint32_t kWidth = 3 * 32 + 7;
constexpr uint32_t kHeight = 3;
constexpr uint8_t kUntouched = 0xEE;

// Whether this processor has the level the run is held to; false with a
// reason for a level of an unknown name.
bool ProcessorHas(const std::string &level, std::string *unknown) {
    if (level == "scalar") return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (level == "sse2") return __builtin_cpu_supports("sse2");
    if (level == "ssse3") return __builtin_cpu_supports("ssse3");
    if (level == "sse41") return __builtin_cpu_supports("sse4.1");
    if (level == "avx2") return __builtin_cpu_supports("avx2");
#endif
    *unknown = "no instruction-set level called " + level + " in this build";
    return false;
}

// A test on a wide board of the given depth, its frames varying in every
// pixel and every bit.
class WideFrameTest : public PluginTest {
  protected:
    void SetUp() override {
        if (const char *level = KernelLevelOfThisRun()) {
            // A processor without the level runs its copy at a lower one; the
            // frames must come out right all the same, so the tests run.
            std::string unknown;
            ProcessorHas(level, &unknown);
            ASSERT_EQ("", unknown);
        }
        PluginTest::SetUp();
    }
    void OpenWideBoard(uint32_t depth, int view) {
        board = stand_ins::DefaultBoard();
        board.depth = depth;
        board.width = kWidth;
        board.height = kHeight;
        board.pattern = kSimPatternMoving;
        board.noise = 100;
        board.noStamp = 1;
        InstallBoard(board);
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        plugin.AcqControl(kControlEightBitView, view, nullptr);
    }
    static const uint8_t *CaptureBuffer() {
        return static_cast<const uint8_t *>(simboard_acquisition_buffer(0, nullptr));
    }

    SimBoardDescription board{};
};

uint32_t PixelBytes(uint32_t depth) { return simboard_bytes_per_pixel(depth); }

// The samples one captured pixel leaves AcqGetLine as, by depth and view:
// bytes at full depth (a word's two, a colour pixel's three), one value in
// the 8-bit view.
std::vector<uint8_t> Delivered(const uint8_t *pixel, uint32_t depth, int view) {
    switch (PixelBytes(depth)) {
        case 1: return {pixel[0]};
        case 2: {
            if (view == 0) return {pixel[0], pixel[1]};
            const uint32_t word = uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8;
            return {static_cast<uint8_t>(word >> (depth - 8))};  // 10, 12, 14 and 16 only
        }
        case 3:
            if (view != 0) return {pixel[0]};
            return {pixel[0], pixel[1], pixel[2]};
        default:
            if (view != 0) return {pixel[0]};
            return {pixel[2], pixel[1], pixel[0]};
    }
}

// count pixels of line y of a frame from pixel first, as AcqGetLine delivers them.
std::vector<uint8_t> DeliveredRun(const uint8_t *frame, uint32_t depth, int view, uint32_t y,
                                  uint32_t first, uint32_t count) {
    std::vector<uint8_t> run;
    for (uint32_t x = first; x < first + count; ++x) {
        const std::vector<uint8_t> pixel =
            Delivered(frame + (y * kWidth + x) * PixelBytes(depth), depth, view);
        run.insert(run.end(), pixel.begin(), pixel.end());
    }
    return run;
}

struct LineCase {
    const char *name;
    uint32_t depth;
    int view;
};

const LineCase kLines[] = {
    {"Depth8", 8, 0},
    {"Depth8EightBitView", 8, 1},
    {"Depth10", 10, 0},
    {"Depth10EightBitView", 10, 1},
    {"Depth12EightBitView", 12, 1},
    {"Depth14EightBitView", 14, 1},
    {"Depth16", 16, 0},
    {"Depth16EightBitView", 16, 1},
    {"Depth24", 24, 0},
    {"Depth24EightBitView", 24, 1},
    {"Depth32", 32, 0},
    {"Depth32EightBitView", 32, 1},
};

class WideFrameLines : public WideFrameTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(WideFrameLines, EveryLineFromAnUnalignedStart) {
    const LineCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenWideBoard(c.depth, c.view));
    plugin.AcqSnap();
    constexpr uint32_t kStart = 5;
    for (uint32_t y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> expected =
            DeliveredRun(CaptureBuffer(), c.depth, c.view, y, kStart, kWidth - kStart);
        std::vector<uint8_t> got(expected.size() + 64, kUntouched);
        plugin.AcqGetLine(int32_t{kStart}, y, int32_t{kWidth}, got.data());
        expected.resize(got.size(), kUntouched);
        EXPECT_EQ(expected, got) << "line " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryView, WideFrameLines, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase> &row) {
                             return std::string(row.param.name);
                         });

struct ImageCase {
    const char *name;
    uint32_t depth;
    int view;
    int bufferOffered;  // the whole-buffer copy where the frame allows it
};

const ImageCase kImages[] = {
    {"Depth8WholeBuffer", 8, 0, 1},    {"Depth8ByLines", 8, 0, 0},
    {"Depth8EightBitView", 8, 1, 1},   {"Depth10EightBitView", 10, 1, 1},
    {"Depth12EightBitView", 12, 1, 1}, {"Depth14EightBitView", 14, 1, 1},
    {"Depth16WholeBuffer", 16, 0, 1},  {"Depth16ByLines", 16, 0, 0},
    {"Depth16EightBitView", 16, 1, 1}, {"Depth24WholeBuffer", 24, 0, 1},
    {"Depth24ByLines", 24, 0, 0},      {"Depth24EightBitView", 24, 1, 1},
    {"Depth32WholeBuffer", 32, 0, 1},  {"Depth32ByLines", 32, 0, 0},
    {"Depth32EightBitView", 32, 1, 1},
};

class WideFrameImages : public WideFrameTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(WideFrameImages, NewImageHoldsTheWholeFrame) {
    const ImageCase &c = GetParam();
    simhost_offer_buffer(c.bufferOffered);
    ASSERT_NO_FATAL_FAILURE(OpenWideBoard(c.depth, c.view));
    plugin.AcqSnap();
    const int32_t id = plugin.AcqGetImage(kNewImage);
    ASSERT_GE(id, 0);
    handedOut.push_back(id);
    int32_t width = 0, height = 0;
    uint32_t bytes = 0;
    ASSERT_EQ(1, simhost_image_info(id, &width, &height, nullptr, &bytes));
    ASSERT_EQ(int32_t{kWidth}, width);
    ASSERT_EQ(int32_t{kHeight}, height);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const std::vector<uint8_t> expected =
            DeliveredRun(CaptureBuffer(), c.depth, c.view, y, 0, kWidth);
        const uint8_t *line = simhost_image_line(id, int32_t(y));
        ASSERT_EQ(size_t{kWidth} * bytes, expected.size()) << "bytes per pixel";
        EXPECT_EQ(expected, std::vector<uint8_t>(line, line + expected.size())) << "line " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCopy, WideFrameImages, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageCase> &row) {
                             return std::string(row.param.name);
                         });

struct IntegrationCase {
    const char *name;
    uint32_t depth;
    int view;
};

const IntegrationCase kIntegrations[] = {
    {"Depth8", 8, 0},
    {"Depth10EightBitView", 10, 1},
    {"Depth16EightBitView", 16, 1},
    {"Depth24EightBitView", 24, 1},
    {"Depth32EightBitView", 32, 1},
    {"Depth10", 10, 0},
    {"Depth12", 12, 0},
    {"Depth14", 14, 0},
    {"Depth16", 16, 0},
    {"Depth24", 24, 0},
    {"Depth32", 32, 0},
};

// The output of the integration of pixel samples: the sum of each sample
// over the frames divided by divisor and saturated at maximum, as bytes or
// (for two-byte samples at full depth) as 16-bit words.
class WideFrameIntegration : public WideFrameTest,
                             public ::testing::WithParamInterface<IntegrationCase> {
  protected:
    static uint32_t Maximum(uint32_t depth, int view) {
        if (view != 0 || PixelBytes(depth) != 2) return 255;
        const uint32_t told = depth == 10 ? 12 : depth;  // the depth the host is told
        return (uint32_t{1} << told) - 1;
    }
};

TEST_P(WideFrameIntegration, EverySumDividedAndSaturated) {
    constexpr int32_t kFrames = 3;
    constexpr uint32_t kDivisor = 2;  // three frames over two: the brightest saturate
    const IntegrationCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenWideBoard(c.depth, c.view));
    SimBoardDescription installed{};
    ASSERT_EQ(1, simboard_description(0, &installed));
    const uint32_t before = simboard_frames_completed(0);
    const int32_t id = plugin.AcqAdd(kFrames, int32_t{kDivisor}, nullptr);
    ASSERT_GE(id, 0);
    handedOut.push_back(id);
    ASSERT_EQ(before + kFrames, simboard_frames_completed(0)) << "one frame per snap";

    const bool words = c.view == 0 && PixelBytes(c.depth) == 2;
    const size_t frameBytes = size_t{kWidth} * kHeight * PixelBytes(c.depth);
    std::vector<uint32_t> sums;
    for (int32_t k = 0; k < kFrames; ++k) {
        std::vector<uint8_t> frame(frameBytes);
        simboard_render_frame(&installed, installed.firstFrameNumber + before + uint32_t(k),
                              frame.data(), frame.size());
        const std::vector<uint8_t> samples =
            DeliveredRun(frame.data(), c.depth, c.view, 0, 0, kWidth * kHeight);
        const size_t count = words ? samples.size() / 2 : samples.size();
        sums.resize(count, 0);
        for (size_t i = 0; i < count; ++i) {
            sums[i] +=
                words ? uint32_t{samples[2 * i]} | uint32_t{samples[2 * i + 1]} << 8 : samples[i];
        }
    }
    const uint32_t maximum = Maximum(c.depth, c.view);
    std::vector<uint8_t> expected;
    for (uint32_t sum : sums) {
        const uint32_t q = sum / kDivisor > maximum ? maximum : sum / kDivisor;
        expected.push_back(static_cast<uint8_t>(q));
        if (words) expected.push_back(static_cast<uint8_t>(q >> 8));
    }

    const size_t lineBytes = expected.size() / kHeight;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint8_t *line = simhost_image_line(id, int32_t(y));
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(std::vector<uint8_t>(expected.begin() + y * lineBytes,
                                       expected.begin() + (y + 1) * lineBytes),
                  std::vector<uint8_t>(line, line + lineBytes))
            << "line " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(EverySum, WideFrameIntegration, ::testing::ValuesIn(kIntegrations),
                         [](const ::testing::TestParamInfo<IntegrationCase> &row) {
                             return std::string(row.param.name);
                         });

#if defined(CAPTFG_KERNEL_LEVEL_RUNS)
TEST(WideFrameLevels, EveryLevelOfTheBuildHasARunOfItsOwn) {
    EXPECT_EQ(kBuildInstructionSets, size_t{CAPTFG_KERNEL_LEVEL_RUNS})
        << "cmake/kernel_level_modules.cmake and kernels/instruction_set.h disagree";
}
#endif

}  // namespace
