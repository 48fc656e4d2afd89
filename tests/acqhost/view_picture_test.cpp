// What the viewer makes of a frame apart from any window: its figures, the
// window and level, the placement in the frame area and the display pixels;
// and view on the command line (its keys in --help).

#include <gtest/gtest.h>

#include <cstdlib>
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
    // Owns the memory that frame.rows points into. Moving an OwnedFrame keeps the pointers good,
    // as the rows' buffers move along; a copy's frame would still point into the source's rows.
    std::vector<std::vector<uint8_t>> bytes;
    ViewFrame frame;
};

// Lays 16-bit samples out low byte first, as the viewer reads them: 4000 is 0x0FA0 and becomes A0
// 0F. The width is taken as given, so it must equal the length of the rows.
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
    // The pointers are taken from the stored rows; the local line above is gone after its turn of
    // the loop.
    for (const auto &line : f.bytes) f.frame.rows.push_back(line.data());
    return f;
}

// The width counts pixels, so a row needs width * bytesPerPixel bytes: two colour pixels take six.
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

    // The last argument picks the range: false takes the frame's own lowest and highest sample,
    // true takes the whole range of the given depth, 0 to 4095 for 12 bits.
    const Levels automatic = acqhost::ChooseLevels(f.frame, figures, 12, false);
    EXPECT_EQ(automatic.low, 100u);
    EXPECT_EQ(automatic.high, 4000u);
    EXPECT_EQ(acqhost::LevelSample(100, automatic), 0);
    EXPECT_EQ(acqhost::LevelSample(4000, automatic), 255);
    // The division truncates: 1950 * 255 / 3900 is 127.5 and gives 127.
    EXPECT_EQ(acqhost::LevelSample(2050, automatic), (2050 - 100) * 255 / 3900);

    const Levels full = acqhost::ChooseLevels(f.frame, figures, 12, true);
    EXPECT_EQ(full.low, 0u);
    EXPECT_EQ(full.high, 4095u);
    EXPECT_EQ(acqhost::LevelSample(5000, full), 255) << "past the depth's range is white";
    EXPECT_EQ(acqhost::ChooseLevels(f.frame, figures, 16, true).high, 65535u);
}

// Lowest and highest are both 700 here, so the high level is moved up by one. The one value of the
// frame is then the low level and shows as black.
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
    // The grey frame measures 3 to 250, yet its levels stay 0 to 255: measured figures stretch the
    // contrast for two-byte samples, not here.
    for (const ViewFrame *f : {&grey.frame, &colour.frame}) {
        const Levels levels = acqhost::ChooseLevels(*f, acqhost::MeasureFrame(*f), 8, false);
        EXPECT_EQ(levels.low, 0u);
        EXPECT_EQ(levels.high, 255u);
    }
    uint32_t area[1] = {};
    // A Placement lists the target first (x, y, width, height in the area), then the source
    // rectangle in frame pixels in the same order.
    const Placement p{0, 0, 1, 1, 0, 0, 1, 1};
    acqhost::RenderFrame(colour.frame, Levels{}, p, area, 1, 1, 1, 0);
    EXPECT_EQ(area[0], 0xFF0A141Eu) << "byte 0 is red, as acqhost's files write it";
}

// One call of PlaceFrame: the pan goes in as asked for and comes back corrected, so a row holds it
// twice, before and after.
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
    // PlaceFrame writes the corrected pan through these pointers, and the row itself is const.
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

// Fitting takes the smaller of the two ratios: 1200 x 900 in 300 x 400 is scaled by 1/4 to 300 x
// 225, and (400 - 225) / 2 = 87.5 is cut to a top margin of 87. At one to one the pan stops where
// the frame's edge meets the area's: 5000 becomes 1000 - 300 = 700 and -7 becomes 0. A frame
// smaller than the area has nothing to pan, so its pan returns as 0 and it is centred.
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
    // The height decides: 2 rows into 1 is a scale of 1/2, so the picture is 2 x 1 and starts at
    // column (4 - 2) / 2 = 1.
    const Placement p = acqhost::PlaceFrame(4, 2, 4, 1, true, &panX, &panY);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    std::vector<uint32_t> area(4 * 1, 0);
    acqhost::RenderFrame(f.frame, levels, p, area.data(), 4, 4, 1, 0xFF123456u);
    // Multiplying by 0x010101 copies the grey value into red, green and blue; the top byte is
    // opaque alpha.
    const auto grey = [](uint32_t v) { return 0xFF000000u | v * 0x010101u; };
    EXPECT_EQ(area[0], 0xFF123456u);
    EXPECT_EQ(area[1], grey(0));
    // Pixels are picked and not averaged: the second drawn pixel is source column 2, and 2000 *
    // 255 / 4000 = 127.5 is cut to 127. The row of 4000s leaves no trace.
    EXPECT_EQ(area[2], grey(2000u * 255 / 4000));
    EXPECT_EQ(area[3], 0xFF123456u);
}

TEST(ViewPicture, HistogramCountsSamplesOverTheDepthsRange) {
    // 0..4095 in 256 bins of 16 values each.
    const OwnedFrame f = Words(4, {{0, 0, 4095, 2000}});
    // The arguments after the frame are the highest value, the number of bins and the count of
    // bytes to leave out at the start of the frame. Leaving out 4 bytes drops both zeros of this
    // row, so bin 0 goes from 2 to 0.
    const auto bins = acqhost::SampleHistogram(f.frame, 4095, 256, 0);
    ASSERT_EQ(bins.size(), 1u);
    ASSERT_EQ(bins[0].size(), 256u);
    EXPECT_EQ(bins[0][0], 2u);
    EXPECT_EQ(bins[0][255], 1u);
    EXPECT_EQ(bins[0][2000 / 16], 1u);
    // The stamp's four bytes (two words) left out.
    EXPECT_EQ(acqhost::SampleHistogram(f.frame, 4095, 256, 4)[0][0], 0u);
}

TEST(ViewPicture, HistogramOfColourHasOneListPerChannel) {
    // Two pixels with their channels interleaved, (10, 20, 30) and (10, 200, 255). With 256 bins
    // over 0 to 255 a bin stands for a single value.
    const OwnedFrame f = Bytes(2, 3, {{10, 20, 30, 10, 200, 255}});
    const auto bins = acqhost::SampleHistogram(f.frame, 255, 256, 0);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[0][10], 2u) << "red";
    EXPECT_EQ(bins[1][20], 1u);
    EXPECT_EQ(bins[1][200], 1u);
    EXPECT_EQ(bins[2][30], 1u);
    EXPECT_EQ(bins[2][255], 1u);
}

TEST(ViewPicture, HistogramOfColourDrawsACurvePerChannel) {
    const OwnedFrame f = Bytes(2, 3, {{10, 20, 30, 10, 200, 255}});
    const auto bins = acqhost::SampleHistogram(f.frame, 255, 256, 0);
    std::vector<uint32_t> area(256 * 20, 0);
    // The channels share one vertical scale, set by the tallest bin of all three, here red's count
    // of 2. That is why green's count of 1 gets half the height. A null pointer for the levels
    // leaves out their marks.
    acqhost::DrawHistogram(bins, 255, nullptr, false, area.data(), 256, 256, 20,
                           acqhost::Box{0, 0, 256, 20});
    const auto at = [&area](int x, int y) { return area[static_cast<size_t>(y * 256 + x)]; };
    // Red's two samples of 10 are the tallest bin: the top row.
    EXPECT_EQ(at(10, 0), acqhost::CurveColour(3, 0));
    // Green's one sample of 200 reaches half way; between bins the curve
    // lies on the bottom row and rises to it as a line.
    EXPECT_EQ(at(200, 19 - 10), acqhost::CurveColour(3, 1));
    EXPECT_EQ(at(150, 19), acqhost::CurveColour(3, 2)) << "empty bins: blue, drawn last";
    // The background one row above the bottom shows that a curve over empty bins is a single row
    // thick.
    EXPECT_EQ(at(150, 18), 0xFF202020u);
    EXPECT_EQ(at(200, 19 - 5), acqhost::CurveColour(3, 1)) << "the rise is drawn";
}

TEST(ViewPicture, HistogramBarsOnALogScale) {
    EXPECT_EQ(acqhost::BarHeight(0, 1000, 64, false), 0);
    // On the linear scale this is 10 * 64 / 1000 = 0.64, cut to 0; rounding would give 1.
    EXPECT_EQ(acqhost::BarHeight(10, 1000, 64, false), 0);
    EXPECT_EQ(acqhost::BarHeight(1000, 1000, 64, false), 64);
    // log(11) / log(1001) of 64: about a third, where linear shows nothing.
    EXPECT_EQ(acqhost::BarHeight(10, 1000, 64, true), 22);
    EXPECT_EQ(acqhost::BarHeight(1000, 1000, 64, true), 64);
}

TEST(ViewPicture, HistogramMarksTheLevels) {
    // 4096 values in 256 bins drawn 256 wide: level 1600 falls in bin 100.
    const OwnedFrame f = Words(2, {{1000, 3000}});
    const auto bins = acqhost::SampleHistogram(f.frame, 4095, 256, 0);
    std::vector<uint32_t> area(256 * 10, 0);
    const Levels marks{1600, 4095};
    // Both marked bins are empty and are looked at in the top row, so the colour found there can
    // come from the marks alone. The two samples fall in bins 62 and 187, looked at in the bottom
    // row, where a bar starts.
    acqhost::DrawHistogram(bins, 4095, &marks, false, area.data(), 256, 256, 10,
                           acqhost::Box{0, 0, 256, 10});
    EXPECT_EQ(area[100], acqhost::kLevelMark);
    EXPECT_EQ(area[255], acqhost::kLevelMark);
    EXPECT_EQ(area[9 * 256 + 1000 / 16], acqhost::kHistogramBar);
    EXPECT_EQ(area[9 * 256 + 3000 / 16], acqhost::kHistogramBar);
    EXPECT_EQ(area[9 * 256 + 50], 0xFF202020u) << "an empty bin";
}

// A noisy 12-bit field (values 1000 +- 100, from a fixed sequence).
std::vector<std::vector<uint16_t>> NoisyRows(int32_t width, int32_t height) {
    std::vector<std::vector<uint16_t>> rows(static_cast<size_t>(height));
    // A fixed start makes the rows the same in each run and each call, so the expected levels
    // cannot vary.
    uint32_t state = 12345;
    for (auto &row : rows) {
        for (int32_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, and the generator relies on
            // that.
            state = state * 1103515245u + 12345u;
            // Uses the upper half of the state, since the low bits of such a generator repeat
            // after short periods. The remainder is 0 to 200, which gives 900 to 1100 inclusive.
            row.push_back(static_cast<uint16_t>(900 + (state >> 16) % 201));
        }
    }
    return rows;
}

TEST(ViewPicture, PercentileLevelsIgnoreAHotPixelAndTheStamp) {
    auto rows = NoisyRows(100, 50);
    const OwnedFrame plain = Words(100, rows);
    // 0.1 % at each end, with the first 4 bytes left out. Of the 4998 samples that remain, some 5
    // may be ignored per end, which is room enough for one hot pixel.
    const Levels without = acqhost::PercentileLevels(plain.frame, 0.1, 4);
    EXPECT_GE(without.low, 900u);
    EXPECT_LE(without.high, 1100u);
    EXPECT_LT(without.low, without.high);
    // One hot pixel, and a stamp of 0xFFFF 0xFFFF in the first two words.
    auto hot = rows;
    hot[20][30] = 4095;
    hot[0][0] = hot[0][1] = 0xFFFF;
    const OwnedFrame withHot = Words(100, hot);
    const Levels with = acqhost::PercentileLevels(withHot.frame, 0.1, 4);
    // Some 25 samples share each value of the field (5000 over 201 values), so replacing one of
    // them leaves the levels where they were.
    EXPECT_EQ(with.low, without.low);
    EXPECT_EQ(with.high, without.high);
    // Min and max would follow the hot pixel: the reason for percentiles.
    EXPECT_EQ(acqhost::MeasureFrame(withHot.frame).high, 0xFFFFu);
}

TEST(ViewPicture, PercentileLevelsPickTheRightSamples) {
    // 1000 samples 0..999: 1 % at each end leaves 10 out, so 10 to 989.
    std::vector<uint16_t> row;
    for (uint16_t v = 0; v < 1000; ++v) row.push_back(v);
    const OwnedFrame f = Words(1000, {row});
    const Levels levels = acqhost::PercentileLevels(f.frame, 1.0, 0);
    EXPECT_EQ(levels.low, 10u);
    EXPECT_EQ(levels.high, 989u);
    // With nothing cut off, the levels are the lowest and the highest sample.
    const Levels all = acqhost::PercentileLevels(f.frame, 0.0, 0);
    EXPECT_EQ(all.low, 0u);
    EXPECT_EQ(all.high, 999u);
    // A flat field: a level of its own, whatever the stamp.
    const OwnedFrame flat = Words(4, {{0x1234, 0x7FFF, 300, 300}, {300, 300, 300, 300}});
    // The two stamp words would pull the levels to 0x1234 and 0x7FFF. Without them the field is
    // flat at 300, and the high level is again moved up by one.
    const Levels flatLevels = acqhost::PercentileLevels(flat.frame, 0.1, 4);
    EXPECT_EQ(flatLevels.low, 300u);
    EXPECT_EQ(flatLevels.high, 301u);
    // 8-bit frames keep 0..255.
    const OwnedFrame bytes = Bytes(2, 1, {{3, 250}});
    EXPECT_EQ(acqhost::PercentileLevels(bytes.frame, 0.1, 0).high, 255u);
}

TEST(ViewPicture, FullRangeAndManualLevels) {
    EXPECT_EQ(acqhost::FullRangeLevels(10).high, 1023u);
    EXPECT_EQ(acqhost::FullRangeLevels(16).high, 65535u);
    // Depths beyond 16 bits are held at 65535, the most a two-byte sample can have.
    EXPECT_EQ(acqhost::FullRangeLevels(40).high, 65535u);
    const Levels start{100, 200};
    // The flag picks the level to move, false for low and true for high; then come the change and
    // the highest value allowed. Results stop at the limits: 100 - 500 gives 0 and does not wrap
    // round to a huge unsigned number.
    EXPECT_EQ(acqhost::MoveLevel(start, false, -50, 1023).low, 50u);
    EXPECT_EQ(acqhost::MoveLevel(start, false, -500, 1023).low, 0u);
    EXPECT_EQ(acqhost::MoveLevel(start, false, 500, 1023).low, 199u) << "low stays below high";
    // The high level stops one above the low one, so the range between them, which is a divisor,
    // never gets to 0.
    EXPECT_EQ(acqhost::MoveLevel(start, true, -500, 1023).high, 101u);
    EXPECT_EQ(acqhost::MoveLevel(start, true, 5000, 1023).high, 1023u);
}

// One zoom step: the view before it, its direction, the cursor, and the name of the zoom that must
// follow.
struct ZoomRow {
    const char *name;
    int32_t frameWidth, frameHeight, areaWidth, areaHeight;
    acqhost::Zoom from;
    int32_t panX, panY;  // before
    bool in;
    int32_t ax, ay;  // the cursor in the area
    const char *want;
};

class ViewZoom : public ::testing::TestWithParam<ZoomRow> {};

// Places the frame at the old zoom, notes the frame pixel under the cursor, zooms about it, and
// looks up the pixel under the same cursor again. The pan variables run through both placements,
// as they would in a viewer that keeps them.
TEST_P(ViewZoom, KeepsThePixelUnderTheCursor) {
    const ZoomRow &r = GetParam();
    int32_t panX = r.panX, panY = r.panY;
    const Placement before = acqhost::PlaceZoomed(r.frameWidth, r.frameHeight, r.areaWidth,
                                                  r.areaHeight, r.from, &panX, &panY);
    int32_t fx = -1, fy = -1;
    // The cursor must lie on the frame in each row of the table; beside it there would be no pixel
    // to hold on to.
    ASSERT_TRUE(acqhost::FrameAt(before, r.ax, r.ay, &fx, &fy));
    // The step starts from the scale in effect, because "fit" has no ratio of its own: 1200 x 900
    // in 480 x 200 fits at 200 / 900 = 0.22, and the next step in is 1:4.
    const acqhost::Zoom to = acqhost::NextZoom(acqhost::PlacementScale(before), r.in);
    EXPECT_EQ(acqhost::ZoomName(to), r.want);
    // Where a frame smaller than the area sits, as an offset from the centre. The pan cannot
    // express this, as it is 0 for such a frame.
    acqhost::Shift shift;
    const Placement after =
        acqhost::ZoomAbout(r.frameWidth, r.frameHeight, r.areaWidth, r.areaHeight, to, fx, fy, r.ax,
                           r.ay, &panX, &panY, &shift);
    int32_t gx = -1, gy = -1;
    ASSERT_TRUE(acqhost::FrameAt(after, r.ax, r.ay, &gx, &gy));
    // Zoomed out a display pixel stands for zoomOut frame pixels, of which
    // the first is drawn.
    EXPECT_LE(std::abs(gx - fx), to.zoomOut - 1) << "x before " << fx << ", after " << gx;
    EXPECT_LE(std::abs(gy - fy), to.zoomOut - 1) << "y before " << fy << ", after " << gy;
    // The placement samples as RenderFrame does: whole frame pixels.
    EXPECT_NEAR(acqhost::PlacementScale(after),
                static_cast<double>(to.zoomIn) / static_cast<double>(to.zoomOut), 0.01);
}

// In oneToOneToTwo the cursor is on pixel (123, 45). At 2:1 it lies 123 / 2 = 61 and 45 / 2 = 22
// frame pixels into the area, so the pan becomes (62, 23). In smallFrameInOffCentre the frame
// starts at (160, 102), which puts the cursor on pixel (10, 8). Doubled and centred it would start
// at (80, 54) and show that pixel at (100, 70), so it needs a shift of (70, 40).
const ZoomRow kZoomRows[] = {
    // name, frame, area, zoom, pan before, in, cursor, the zoom after
    {"fitToNextStepIn", 1200, 900, 480, 200, acqhost::Zoom{}, 0, 0, true, 300, 77, "1:4"},
    {"oneToOneToTwo", 1200, 900, 480, 200, acqhost::Zoom{false, 1, 1}, 0, 0, true, 123, 45, "2:1"},
    {"twoToThree", 1200, 900, 480, 200, acqhost::Zoom{false, 2, 1}, 300, 200, true, 401, 150,
     "3:1"},
    {"oneToOneOut", 4000, 3000, 480, 200, acqhost::Zoom{false, 1, 1}, 1000, 1000, false, 200, 100,
     "1:2"},
    {"twoOutToOne", 1200, 900, 480, 200, acqhost::Zoom{false, 2, 1}, 300, 300, false, 31, 170,
     "1:1"},
    {"smallFrameIn", 160, 96, 480, 300, acqhost::Zoom{false, 1, 1}, 0, 0, true, 240, 150, "2:1"},
    {"smallFrameInOffCentre", 160, 96, 480, 300, acqhost::Zoom{false, 1, 1}, 0, 0, true, 170, 110,
     "2:1"},
    {"smallFrameStaysSmall", 100, 50, 480, 300, acqhost::Zoom{false, 1, 1}, 0, 0, true, 200, 130,
     "2:1"},
    {"largeFrameOutToSmall", 1200, 900, 480, 400, acqhost::Zoom{false, 1, 2}, 0, 0, false, 100, 100,
     "1:4"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ViewZoom, ::testing::ValuesIn(kZoomRows),
                         [](const ::testing::TestParamInfo<ZoomRow> &row) {
                             return std::string(row.param.name);
                         });

TEST(ViewPicture, AShiftedSmallFrameStaysInsideTheArea) {
    int32_t panX = 0, panY = 0;
    // Far more than there is room for. At 2:1 the frame is 200 x 100 and centred at (140, 100), so
    // it can move by at most 140 sideways and 100 up or down. The shift is written back cut to
    // that, so that later moves start from what is seen.
    acqhost::Shift shift{500, -500};
    const Placement p =
        acqhost::PlaceZoomed(100, 50, 480, 300, acqhost::Zoom{false, 2, 1}, &panX, &panY, &shift);
    EXPECT_EQ(p.x, 480 - 200);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(shift.x, 140);
    EXPECT_EQ(shift.y, -100);
}

TEST(ViewPicture, ZoomStepsAndPlacement) {
    EXPECT_EQ(acqhost::ZoomName(acqhost::NextZoom(1.0, true)), "2:1");
    EXPECT_EQ(acqhost::ZoomName(acqhost::NextZoom(1.0, false)), "1:2");
    EXPECT_EQ(acqhost::ZoomName(acqhost::NextZoom(32.0, true)), "32:1") << "the last step stays";
    EXPECT_EQ(acqhost::ZoomName(acqhost::NextZoom(1.0 / 16, false)), "1:16");
    EXPECT_EQ(acqhost::ZoomName(acqhost::Zoom{}), "fit");
    // 4:1 of a 1000 x 800 frame in 300 x 200: 75 x 50 frame pixels.
    int32_t panX = 990, panY = 10;
    const Placement p =
        acqhost::PlaceZoomed(1000, 800, 300, 200, acqhost::Zoom{false, 4, 1}, &panX, &panY);
    EXPECT_EQ(p.sourceWidth, 75);
    EXPECT_EQ(p.sourceHeight, 50);
    EXPECT_EQ(p.width, 300);
    EXPECT_EQ(p.height, 200);
    // The pan can be at most 1000 - 75 = 925, or the view would run past the frame's right edge.
    EXPECT_EQ(panX, 925) << "kept inside";
    EXPECT_EQ(p.sourceY, 10);
    int32_t fx = 0, fy = 0;
    EXPECT_TRUE(acqhost::FrameAt(p, 7, 9, &fx, &fy));
    // Four area pixels show one frame pixel, so column 7 is 7 / 4 = 1 further on and row 9 is 9 /
    // 4 = 2.
    EXPECT_EQ(fx, 925 + 1);
    EXPECT_EQ(fy, 10 + 2);
    // Column 300 is the first one right of the 300-pixel placement.
    EXPECT_FALSE(acqhost::FrameAt(p, 300, 0, &fx, &fy));
}

TEST(ViewPicture, SaturationHasColoursNoGreyHas) {
    // A switch and the value that counts as full scale; samples at or above it are marked, and so
    // are samples of 0.
    const acqhost::Saturation on{true, 4095};
    const acqhost::Saturation off{false, 4095};
    const Levels levels{0, 4095};
    EXPECT_EQ(acqhost::GreyPixel(4095, true, levels, on), acqhost::kSaturatedColour);
    EXPECT_EQ(acqhost::GreyPixel(5000, true, levels, on), acqhost::kSaturatedColour);
    EXPECT_EQ(acqhost::GreyPixel(0, true, levels, on), acqhost::kZeroColour);
    // One below full scale must stay grey: 4094 * 255 / 4095 is 254.9, cut to 254.
    EXPECT_EQ(acqhost::GreyPixel(4094, true, levels, on), 0xFF000000u | 254u * 0x010101u);
    EXPECT_EQ(acqhost::GreyPixel(4095, true, levels, off), 0xFFFFFFFFu);
    // No grey level has either colour.
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t grey = acqhost::GreyPixel(v, false, levels, off);
        EXPECT_NE(grey, acqhost::kSaturatedColour);
        EXPECT_NE(grey, acqhost::kZeroColour);
    }
    // Rendered: an 8-bit frame with 0 and 255.
    const OwnedFrame f = Bytes(3, 1, {{0, 128, 255}});
    uint32_t area[3] = {};
    const Placement p{0, 0, 3, 1, 0, 0, 3, 1};
    // Full scale follows the frame's depth, so it is 255 for bytes. Taken by pointer as the last
    // argument, which the other calls of RenderFrame leave out.
    const acqhost::Saturation bytes{true, 255};
    acqhost::RenderFrame(f.frame, Levels{}, p, area, 3, 3, 1, 0, &bytes);
    EXPECT_EQ(area[0], acqhost::kZeroColour);
    EXPECT_EQ(area[1], 0xFF808080u);
    EXPECT_EQ(area[2], acqhost::kSaturatedColour);
}

TEST(ViewPicture, ProfilesSampleTheRowAndColumn) {
    const OwnedFrame f = Words(3, {{1, 2, 3}, {4, 5, 6}});
    // The last two arguments are the row (or column) and the channel. A row below the frame gives
    // an empty list, and channel 1 of (1, 2, 3), (4, 5, 6) gives 2 and 5.
    EXPECT_EQ(acqhost::FrameRow(f.frame, 1, 0), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(acqhost::FrameColumn(f.frame, 2, 0), (std::vector<uint32_t>{3, 6}));
    EXPECT_TRUE(acqhost::FrameRow(f.frame, 2, 0).empty());
    const OwnedFrame colour = Bytes(2, 3, {{1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(acqhost::FrameRow(colour.frame, 0, 1), (std::vector<uint32_t>{2, 5}));

    // Fewer plot columns than values: each spans the lowest to highest of
    // its values, reaching to the column before; more: each value over
    // several columns.
    const std::vector<uint32_t> values{10, 50, 20, 5, 70, 90};
    // Two values per column: (10, 50), (20, 5) and (70, 90). The last column's own values start at
    // 70, which would leave a gap above the 20 before it, so it is stretched down to 20.
    const auto narrow = acqhost::SampleProfile(values, 3);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[0].low, 10u);
    EXPECT_EQ(narrow[0].high, 50u);
    EXPECT_EQ(narrow[1].low, 5u);
    EXPECT_EQ(narrow[1].high, 20u) << "within the column before: nothing to join";
    EXPECT_EQ(narrow[2].low, 20u) << "down to the column before's top";
    EXPECT_EQ(narrow[2].high, 90u);
    // Two columns per value: 10, 10, 50, 50. The join from 10 to 50 is drawn in the first column
    // of the new value alone.
    const auto wide = acqhost::SampleProfile({10, 50}, 4);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[1].low, 10u);
    EXPECT_EQ(wide[1].high, 10u);
    EXPECT_EQ(wide[2].low, 10u) << "the step drawn as a line up";
    EXPECT_EQ(wide[2].high, 50u);
    EXPECT_EQ(wide[3].low, 50u);
    // Rows count downwards, so 0 is on the last row and full scale on row 0. Values past full
    // scale stay on row 0 and are not placed above the plot.
    EXPECT_EQ(acqhost::PlotRow(0, 4095, 100), 99);
    EXPECT_EQ(acqhost::PlotRow(4095, 4095, 100), 0);
    EXPECT_EQ(acqhost::PlotRow(9999, 4095, 100), 0);
}

TEST(ViewPicture, ProfilePlotDrawsTheValuesAndTheLevels) {
    std::vector<uint32_t> area(4 * 11, 0);
    const Levels marks{0, 500};
    // Takes a list of curves; a single one is drawn in the grey curve's colour.
    acqhost::DrawProfile({{0, 1000, 500, 1000}}, 1000, &marks, area.data(), 4, 4, 11,
                         acqhost::Box{0, 0, 4, 11});
    const auto at = [&area](int x, int y) { return area[static_cast<size_t>(y * 4 + x)]; };
    // Each column from its value to the one before: 0; 1000 to 0; 500 to
    // 1000; 1000 to 500.
    const uint32_t from[4] = {0, 0, 500, 500}, to[4] = {0, 1000, 1000, 1000};
    for (int x = 0; x < 4; ++x) {
        const int32_t top = acqhost::PlotRow(to[x], 1000, 11);
        const int32_t bottom = acqhost::PlotRow(from[x], 1000, 11);
        for (int y = 0; y < 11; ++y) {
            // Compares two truths, so both a gap in the curve and a stray curve pixel fail. Column
            // 1 covers all 11 rows, including those of both level marks, so the curve has to lie
            // over the marks.
            EXPECT_EQ(at(x, y) == acqhost::kGreyCurve, y >= top && y <= bottom) << x << "," << y;
        }
    }
    EXPECT_EQ(at(0, 5), acqhost::kLevelMark) << "the high level, dashed";
    EXPECT_EQ(at(0, 4), acqhost::kPlotBackground);
    EXPECT_EQ(at(1, 0), acqhost::kGreyCurve);
}

TEST(ViewFont, LongLinesWrapAtSpaces) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(acqhost::WrapViewText("short", 10), Lines{"short"});
    // Empty text still makes one line, so it keeps its place among others.
    EXPECT_EQ(acqhost::WrapViewText("", 10), Lines{""});
    // "board failed" is exactly 12 characters and still fits. The space at a break is dropped, and
    // a word longer than the line, as in the next case, is cut at the width.
    EXPECT_EQ(acqhost::WrapViewText("error: the board failed to start", 12),
              (Lines{"error: the", "board failed", "to start"}));
    EXPECT_EQ(acqhost::WrapViewText("abcdefghijkl", 5), (Lines{"abcde", "fghij", "kl"}));
    // A character is 6 pixels wide, 12 at scale 2, and 480 / 12 = 40.
    EXPECT_EQ(acqhost::ViewTextFits(480, 2), 40u);
}

TEST(ViewFont, ScaledTextIsLarger) {
    std::vector<uint32_t> one(12 * 20, 0), two(12 * 20, 0);
    acqhost::DrawViewText(one.data(), 12, 12, 20, 0, 0, "I", 0xFFFFFFFFu);
    acqhost::DrawViewText(two.data(), 12, 12, 20, 0, 0, "I", 0xFFFFFFFFu, 2);
    const auto lit = [](const std::vector<uint32_t> &p) {
        size_t n = 0;
        for (uint32_t v : p) n += v != 0;
        return n;
    };
    // At scale 2 a dot becomes 2 x 2 pixels. The picture is wide enough for the enlarged letter;
    // clipping would spoil the count.
    EXPECT_EQ(lit(two), 4 * lit(one));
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
    // The one-letter keys are searched for with the blanks around them, since a bare letter would
    // also be found inside the words of the help.
    for (const char *key :
         {"space",    "  s ",        "  v ",   "  t ",         "  i ",     "  b ",
          "  f ",     "arrow keys",  "q, Esc", "--screenshot", "--frames", "  z ",
          "  c ",     "  p ",        "  l ",   "?, F1",        "wheel",    "--levels-ignore",
          "--levels", "--font-scale"}) {
        EXPECT_TRUE(Contains(run.out, key));
    }
}

TEST_F(ViewCommandLine, BadWindowSizeIsAUsageError) {
    const ToolRun run = Acqhost("view --window 10x10 --frames 1");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.err, "give the frame area as WIDTHxHEIGHT, 16 to 16384 each"));
}

TEST_F(ViewCommandLine, BadLevelFlagsAreUsageErrors) {
    // One rejected command line, and a piece of the message that must tell the user why.
    struct Row {
        const char *flags;
        const char *said;
    };
    // The level limits must be two numbers, the low one below the high one and neither above
    // 65535; 200:100, 70000 and a lone 5 each break one of these. Levels given by hand also cannot
    // be combined with the full range.
    const Row rows[] = {
        {"--levels 200:100", "give the levels as LOW:HIGH"},
        {"--levels 5:70000", "give the levels as LOW:HIGH"},
        {"--levels 5", "give the levels as LOW:HIGH"},
        {"--levels 1:2 --full-range", "excludes"},
        {"--levels-ignore 60", "--levels-ignore"},
        {"--font-scale 9", "--font-scale"},
    };
    for (const Row &r : rows) {
        const ToolRun run = Acqhost(std::string("view --frames 1 ") + r.flags);
        EXPECT_EQ(run.exitCode, 2) << r.flags << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, r.said)) << r.flags << ": " << run.err;
    }
    uint32_t low = 0, high = 0;
    // The accepted form is tried on the parser directly, as a valid flag would let the command go
    // on to view frames.
    EXPECT_TRUE(acqhost::ParseLevelLimits("100:4000", &low, &high));
    EXPECT_EQ(low, 100u);
    EXPECT_EQ(high, 4000u);
}

}  // namespace
}  // namespace acqhost_test
