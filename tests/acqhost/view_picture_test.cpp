// What the viewer makes of a frame apart from any window: its figures, the
// window and level, the placement in the frame area and the display pixels;
// and view on the command line (its keys in --help).

#include <gtest/gtest.h>

#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tools/acqhost/commands/view/view_command.h"
#include "tools/acqhost/commands/view/view_font.h"
#include "tools/acqhost/commands/view/view_picture.h"

namespace acqhost_test {
namespace {

using acqhost::Levels;
using acqhost::Placement;
using acqhost::ViewFrame;

// A frame over rows the test owns.
struct OwnedFrame {
    std::vector<std::vector<uint8_t>> bytes;
    ViewFrame frame;
};

OwnedFrame Words(int32_t width, const std::vector<std::vector<uint16_t>> &rows) {
    OwnedFrame f;
    for (const auto &row : rows) {
        std::vector<uint8_t> line;
        for (uint16_t v : row) {
            line.push_back(static_cast<uint8_t>(v));
            line.push_back(static_cast<uint8_t>(v >> 8));
        }
        f.bytes.push_back(line);
    }
    f.frame.width = width;
    f.frame.height = static_cast<int32_t>(rows.size());
    f.frame.bytesPerPixel = 2;
    for (const auto &line : f.bytes) f.frame.rows.push_back(line.data());
    return f;
}

OwnedFrame Bytes(int32_t width, uint32_t bytesPerPixel,
                 const std::vector<std::vector<uint8_t>> &rows) {
    OwnedFrame f;
    f.bytes = rows;
    f.frame.width = width;
    f.frame.height = static_cast<int32_t>(rows.size());
    f.frame.bytesPerPixel = bytesPerPixel;
    for (const auto &line : f.bytes) f.frame.rows.push_back(line.data());
    return f;
}

TEST(ViewPicture, FiguresAndLevelsOfAGreyFrameAbove8Bits) {
    const OwnedFrame f = Words(3, {{100, 200, 300}, {400, 500, 4000}});
    const acqhost::FrameFigures figures = acqhost::MeasureFrame(f.frame);
    EXPECT_EQ(figures.low, 100u);
    EXPECT_EQ(figures.high, 4000u);
    EXPECT_DOUBLE_EQ(figures.mean, 5500.0 / 6);

    const Levels automatic = acqhost::ChooseLevels(f.frame, figures, 12, false);
    EXPECT_EQ(automatic.low, 100u);
    EXPECT_EQ(automatic.high, 4000u);
    EXPECT_EQ(acqhost::LevelSample(100, automatic), 0);
    EXPECT_EQ(acqhost::LevelSample(4000, automatic), 255);
    EXPECT_EQ(acqhost::LevelSample(2050, automatic), (2050 - 100) * 255 / 3900);

    const Levels full = acqhost::ChooseLevels(f.frame, figures, 12, true);
    EXPECT_EQ(full.low, 0u);
    EXPECT_EQ(full.high, 4095u);
    EXPECT_EQ(acqhost::LevelSample(5000, full), 255) << "past the depth's range is white";
    EXPECT_EQ(acqhost::ChooseLevels(f.frame, figures, 16, true).high, 65535u);
}

TEST(ViewPicture, AConstantFrameGetsALevelOfItsOwn) {
    const OwnedFrame f = Words(2, {{700, 700}});
    const Levels levels = acqhost::ChooseLevels(f.frame, acqhost::MeasureFrame(f.frame), 12, false);
    EXPECT_EQ(levels.low, 700u);
    EXPECT_EQ(levels.high, 701u) << "no division by a range of 0";
    EXPECT_EQ(acqhost::LevelSample(700, levels), 0);
}

TEST(ViewPicture, EightBitAndColourFramesAreShownAsStored) {
    const OwnedFrame grey = Bytes(2, 1, {{3, 250}});
    const OwnedFrame colour = Bytes(1, 3, {{10, 20, 30}});
    for (const ViewFrame *f : {&grey.frame, &colour.frame}) {
        const Levels levels = acqhost::ChooseLevels(*f, acqhost::MeasureFrame(*f), 8, false);
        EXPECT_EQ(levels.low, 0u);
        EXPECT_EQ(levels.high, 255u);
    }
    uint32_t area[1] = {};
    const Placement p{0, 0, 1, 1, 0, 0, 1, 1};
    acqhost::RenderFrame(colour.frame, Levels{}, p, area, 1, 1, 1, 0);
    EXPECT_EQ(area[0], 0xFF0A141Eu) << "byte 0 is red, as acqhost's files write it";
}

struct PlaceRow {
    const char *name;
    int32_t frameWidth, frameHeight, areaWidth, areaHeight;
    bool fit;
    int32_t panX, panY;
    Placement want;
    int32_t wantPanX, wantPanY;
};

class ViewPlacement : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(ViewPlacement, PlacesTheFrame) {
    const PlaceRow &r = GetParam();
    int32_t panX = r.panX, panY = r.panY;
    const Placement p = acqhost::PlaceFrame(r.frameWidth, r.frameHeight, r.areaWidth, r.areaHeight,
                                            r.fit, &panX, &panY);
    EXPECT_EQ(p.x, r.want.x);
    EXPECT_EQ(p.y, r.want.y);
    EXPECT_EQ(p.width, r.want.width);
    EXPECT_EQ(p.height, r.want.height);
    EXPECT_EQ(p.sourceX, r.want.sourceX);
    EXPECT_EQ(p.sourceY, r.want.sourceY);
    EXPECT_EQ(p.sourceWidth, r.want.sourceWidth);
    EXPECT_EQ(p.sourceHeight, r.want.sourceHeight);
    EXPECT_EQ(panX, r.wantPanX);
    EXPECT_EQ(panY, r.wantPanY);
}

const PlaceRow kPlaceRows[] = {
    {"fitsExactly", 320, 240, 320, 240, true, 0, 0, {0, 0, 320, 240, 0, 0, 320, 240}, 0, 0},
    {"fitCentredInAWiderArea",
     160,
     96,
     480,
     96,
     true,
     0,
     0,
     {160, 0, 160, 96, 0, 0, 160, 96},
     0,
     0},
    {"fitShrinksByWidth",
     1200,
     900,
     300,
     400,
     true,
     0,
     0,
     {0, 87, 300, 225, 0, 0, 1200, 900},
     0,
     0},
    {"fitShrinksByHeight",
     1200,
     900,
     600,
     300,
     true,
     0,
     0,
     {100, 0, 400, 300, 0, 0, 1200, 900},
     0,
     0},
    {"oneToOnePans",
     1000,
     800,
     300,
     200,
     false,
     100,
     50,
     {0, 0, 300, 200, 100, 50, 300, 200},
     100,
     50},
    {"oneToOnePanKeptInside",
     1000,
     800,
     300,
     200,
     false,
     5000,
     -7,
     {0, 0, 300, 200, 700, 0, 300, 200},
     700,
     0},
    {"oneToOneSmallFrameCentred",
     100,
     50,
     300,
     200,
     false,
     40,
     40,
     {100, 75, 100, 50, 0, 0, 100, 50},
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Rows, ViewPlacement, ::testing::ValuesIn(kPlaceRows),
                         [](const ::testing::TestParamInfo<PlaceRow> &row) {
                             return std::string(row.param.name);
                         });

TEST(ViewPicture, RenderSamplesTheFrameIntoItsPlaceAndFillsTheRest) {
    // 4 x 2 words shown at half size in a 4 x 2 area: one pixel of every
    // other column of the first row, centred, the rest background.
    const OwnedFrame f = Words(4, {{0, 1000, 2000, 3000}, {4000, 4000, 4000, 4000}});
    const Levels levels{0, 4000};
    int32_t panX = 0, panY = 0;
    const Placement p = acqhost::PlaceFrame(4, 2, 4, 1, true, &panX, &panY);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    std::vector<uint32_t> area(4 * 1, 0);
    acqhost::RenderFrame(f.frame, levels, p, area.data(), 4, 4, 1, 0xFF123456u);
    const auto grey = [](uint32_t v) { return 0xFF000000u | v * 0x010101u; };
    EXPECT_EQ(area[0], 0xFF123456u);
    EXPECT_EQ(area[1], grey(0));
    EXPECT_EQ(area[2], grey(2000u * 255 / 4000));
    EXPECT_EQ(area[3], 0xFF123456u);
}

TEST(ViewPicture, HistogramCountsDisplayLevels) {
    const OwnedFrame f = Words(4, {{0, 0, 4000, 2000}});
    const std::vector<uint32_t> bins = acqhost::DisplayHistogram(f.frame, Levels{0, 4000});
    ASSERT_EQ(bins.size(), 256u);
    EXPECT_EQ(bins[0], 2u);
    EXPECT_EQ(bins[255], 1u);
    EXPECT_EQ(bins[127], 1u);
}

TEST(ViewFont, TextIsClippedToThePicture) {
    std::vector<uint32_t> pixels(12 * 10, 0);
    acqhost::DrawViewText(pixels.data(), 12, 12, 10, 0, 0, "I|", 0xFFFFFFFFu);
    const auto lit = [&pixels] {
        size_t n = 0;
        for (uint32_t p : pixels) n += p != 0;
        return n;
    };
    EXPECT_EQ(lit(), 11u + 7u) << "I's stem and bars, and the bar of |";
    // Only the top-left corner of a W at (10, 8) lies inside.
    acqhost::DrawViewText(pixels.data(), 12, 12, 10, 10, 8, "W", 0xFFFFFFFFu);
    EXPECT_EQ(lit(), 11u + 7u + 1u);
    EXPECT_EQ(acqhost::ViewTextFits(480), 80u);
}

class ViewCommandLine : public AcqhostTest {};

TEST_F(ViewCommandLine, HelpListsTheKeys) {
    const ToolRun run = Acqhost("view --help");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char *key : {"space", "  s ", "  v ", "  t ", "  i ", "  b ", "  f ", "arrow keys",
                            "q, Esc", "--screenshot", "--frames"}) {
        EXPECT_TRUE(Contains(run.out, key));
    }
}

TEST_F(ViewCommandLine, BadWindowSizeIsAUsageError) {
    const ToolRun run = Acqhost("view --window 10x10 --frames 1");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.err, "give the frame area as WIDTHxHEIGHT, 16 to 16384 each"));
}

}  // namespace
}  // namespace acqhost_test
