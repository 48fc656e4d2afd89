// What the viewer makes of a frame, apart from any window: the frame's
// figures, the window and level of grey frames above 8 bits, where the
// frame lands in the window's frame area, and its display pixels.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace acqhost {

struct Saturation;

// A frame as the viewer reads it: rows of 1 (8-bit grey), 2 (grey words,
// little-endian as the host image holds them) or 3 (RGB, byte 0 first, as
// acqhost's files write them) bytes per pixel.
struct ViewFrame {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerPixel = 0;
    std::vector<const uint8_t *> rows;
};

// The frame held in a host image of the simulated host image library; false
// with a sentence.
bool ViewFrameFromHostImage(int32_t id, ViewFrame *frame, std::string *error);

// The lowest, highest and mean sample (of every channel of a colour frame).
struct FrameFigures {
    uint32_t low = 0;
    uint32_t high = 0;
    double mean = 0;
};
FrameFigures MeasureFrame(const ViewFrame &frame);

// Samples from low to high spread over the 256 display levels: below low
// black, from high on white, (v - low) * 255 / (high - low) between. 8-bit
// and colour frames are shown as they are (0 to 255).
struct Levels {
    uint32_t low = 0;
    uint32_t high = 255;
};
// Grey frames above 8 bits: the frame's own range (automatic), or the whole
// range of the depth (fullRange: 0 to 2^depth - 1; depth as the plug-in
// reports it).
Levels ChooseLevels(const ViewFrame &frame, const FrameFigures &figures, uint32_t depth,
                    bool fullRange);
uint8_t LevelSample(uint32_t sample, const Levels &levels);

// Where the frame lands in an area of the window: the target rectangle
// (relative to the area) and the part of the frame shown there.
struct Placement {
    int32_t x = 0, y = 0, width = 0, height = 0;                          // in the area
    int32_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;  // of the frame
};
// fit: the whole frame scaled to the area (proportions kept), centred.
// Otherwise 1:1: the frame's pixels as they are, centred when smaller, and
// where larger the part from (*panX, *panY) on, which is kept within bounds.
Placement PlaceFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight,
                     bool fit, int32_t *panX, int32_t *panY);

// Draws the placed frame, levelled, as 0xAARRGGBB pixels into the area
// (pitch pixels per row; the area is areaWidth x areaHeight); the rest of the
// area is filled with background.
void RenderFrame(const ViewFrame &frame, const Levels &levels, const Placement &placement,
                 uint32_t *area, int32_t pitch, int32_t areaWidth, int32_t areaHeight,
                 uint32_t background, const Saturation *saturation = nullptr);

// --- levels -------------------------------------------------------------

// Grey frames above 8 bits are levelled one of three ways.
enum class LevelMode { kAutomatic, kFullRange, kManual };

// Automatic levels by percentiles: ignorePercent of the samples at each end
// are left out (the lowest kept sample is low, the highest high; high above
// low). The first skipBytes bytes of row 0 (the board's frame stamp) are not
// counted. 8-bit and colour frames keep 0 to 255.
Levels PercentileLevels(const ViewFrame &frame, double ignorePercent, uint32_t skipBytes);
// 0 to 2^bits - 1 (bits from 9 to 16; any other: 16).
Levels FullRangeLevels(uint32_t bits);
// Moves one limit of manual levels by step (down when negative), kept in
// 0..maximum with low below high.
Levels MoveLevel(const Levels &levels, bool high, int64_t step, uint32_t maximum);

// --- the pixel under the cursor, zoom and pan -----------------------------

// The frame pixel drawn at (ax, ay) of the area; false outside the frame.
bool FrameAt(const Placement &placement, int32_t ax, int32_t ay, int32_t *fx, int32_t *fy);

// Display pixels per frame pixel: zoomIn / zoomOut, one of them 1; or the
// whole frame fit to the area.
struct Zoom {
    bool fit = true;
    int32_t zoomIn = 1, zoomOut = 1;
};
// The steps of zoom in turn, from 1:16 to 32:1: the next step above (in) or
// below the scale shown now (display pixels per frame pixel).
Zoom NextZoom(double scale, bool in);
// "fit", "1:1", "4:1", "1:2".
std::string ZoomName(const Zoom &zoom);
// The frame at a zoom: whole frame pixels of it, as many as fit. Along an
// axis where the frame is larger than the area, from the pan on (kept
// within bounds); where it is smaller, centred and then moved by the shift
// (display pixels, kept so that the frame stays inside the area; 0 without
// one). Zoom 1:1 without shifts places as PlaceFrame does unfit.
struct Shift {
    int32_t x = 0, y = 0;
};
Placement PlaceZoomed(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth,
                      int32_t areaHeight, const Zoom &zoom, int32_t *panX, int32_t *panY,
                      Shift *shift = nullptr);
// The frame at a new zoom with frame pixel (fx, fy) still drawn at (ax, ay)
// of the area, as far as the frame's edges allow (zoomed out, to within the
// frame pixels one display pixel stands for); sets the pan and shift.
Placement ZoomAbout(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight,
                    const Zoom &zoom, int32_t fx, int32_t fy, int32_t ax, int32_t ay, int32_t *panX,
                    int32_t *panY, Shift *shift);
// Display pixels per frame pixel of a placement.
double PlacementScale(const Placement &placement);

// --- saturation -------------------------------------------------------------

// Grey samples at the depth's maximum (or above) and at 0, shown in colours
// no grey level has.
struct Saturation {
    bool shown = false;
    uint32_t maximum = 255;
};
constexpr uint32_t kSaturatedColour = 0xFFFF0000u;  // red
constexpr uint32_t kZeroColour = 0xFF0000FFu;       // blue
// The display pixel of a grey sample: levelled (grey words) or as stored
// (8 bits), or a saturation colour.
uint32_t GreyPixel(uint32_t sample, bool levelled, const Levels &levels,
                   const Saturation &saturation);
// The largest sample of a depth in bits (8 to 16; 16 otherwise).
uint32_t DepthMaximum(uint32_t bits);

// --- samples, profiles and histograms ---------------------------------------

// Channels of a pixel (3 for colour), and its samples as delivered.
uint32_t FrameChannels(const ViewFrame &frame);
uint32_t FrameSample(const ViewFrame &frame, int32_t x, int32_t y, uint32_t channel);
// The samples of one row, or one column, of one channel.
std::vector<uint32_t> FrameRow(const ViewFrame &frame, int32_t y, uint32_t channel);
std::vector<uint32_t> FrameColumn(const ViewFrame &frame, int32_t x, uint32_t channel);

// A profile's values spread over width plot columns: column i covers values
// i * n / width up to (i + 1) * n / width (at least one), and spans their
// lowest to highest, stretched to reach the span of column i - 1 (so the
// curve is a line).
struct ProfileSpan {
    uint32_t low = 0, high = 0;
};
std::vector<ProfileSpan> SampleProfile(const std::vector<uint32_t> &values, int32_t width);
// The row within a plot of height rows where value lands, 0 (top) standing
// for maximum and height - 1 for 0.
int32_t PlotRow(uint32_t value, uint32_t maximum, int32_t height);

// A box of the area to draw into.
struct Box {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
constexpr uint32_t kPlotBackground = 0xFF101010u;
constexpr uint32_t kLevelMark = 0xFFFF9020u;     // the levels in profiles and histograms
constexpr uint32_t kGreyCurve = 0xFFFFFF00u;     // a grey frame's profile
constexpr uint32_t kHistogramBar = 0xFF40C0FFu;  // a grey frame's histogram
// The curve colour of channel c of a frame of channels channels.
uint32_t CurveColour(uint32_t channels, uint32_t channel);
// A profile plot: the box filled, the levels (when marks) as dashed lines
// across, then per channel each plot column from its span's low to high.
void DrawProfile(const std::vector<std::vector<uint32_t>> &channels, uint32_t maximum,
                 const Levels *marks, uint32_t *area, int32_t pitch, int32_t areaWidth,
                 int32_t areaHeight, const Box &box);

// Counts of the samples in bins equal parts of 0..maximum, one list per
// channel; the first skipBytes bytes of row 0 are not counted.
std::vector<std::vector<uint32_t>> SampleHistogram(const ViewFrame &frame, uint32_t maximum,
                                                   uint32_t bins, uint32_t skipBytes);
// The height of a bar of count of height rows at most, tallest the largest
// count; log: on a scale of log(1 + count).
int32_t BarHeight(uint32_t count, uint32_t tallest, int32_t height, bool log);
// Draws a histogram into a box: a grey frame's counts as bars, a colour
// frame's as one curve per channel; the levels (when marks) as lines at the
// bins they fall in.
void DrawHistogram(const std::vector<std::vector<uint32_t>> &channels, uint32_t maximum,
                   const Levels *marks, bool log, uint32_t *area, int32_t pitch, int32_t areaWidth,
                   int32_t areaHeight, const Box &box);

}  // namespace acqhost
