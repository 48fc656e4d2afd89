// The viewer's frame figures, window and level, placement and
// display pixels.

#include "tools/acqhost/commands/view/view_picture.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/acqhost/files/host_image.h"

namespace acqhost {
namespace {

// Turns a host image into 32-bit display pixels and draws the plots that go with it. A ViewFrame
// holds row pointers; the level functions derive a low and a high limit from its samples, the
// placement functions decide which part of the frame goes where in the area, and RenderFrame
// combines the three. FrameAt repeats RenderFrame's sampling, so the pixel it names is the one
// drawn. Nothing is remembered between calls: pan and shift belong to the caller and are clamped
// in place.
uint32_t Sample(const uint8_t *row, int32_t x, uint32_t bytesPerPixel) {
    if (bytesPerPixel == 1) return row[x];
    const uint8_t *p = row + static_cast<size_t>(x) * 2;
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

// The multiplication copies the level into red, green and blue under an opaque top byte: 0x80
// becomes 0xFF808080.
uint32_t Grey(uint8_t level) { return 0xFF000000u | uint32_t{level} * 0x010101u; }

}  // namespace

// Only pointers to the rows are stored, not pixels, so the image's memory has to stay valid for as
// long as the frame is used. On failure the frame is left as it was.
bool ViewFrameFromHostImage(int32_t id, ViewFrame *frame, std::string *error) {
    HostImage image;
    if (!ReadHostImage(id, &image, error)) return false;
    const int32_t width = image.width, height = image.height;
    const uint32_t bytesPerPixel = image.bytesPerPixel;
    if (bytesPerPixel < 1 || bytesPerPixel > 3) {
        *error = "image " + std::to_string(id) + " has " + std::to_string(bytesPerPixel) +
                 " bytes per pixel, which the viewer does not show";
        return false;
    }
    frame->width = width;
    frame->height = height;
    frame->bytesPerPixel = bytesPerPixel;
    frame->rows.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) frame->rows[static_cast<size_t>(y)] = image.Row(y);
    return true;
}

namespace {

// One row's lowest, highest and sum: plain loops the compiler vectorises.
template <typename T>
void MeasureRow(const T *row, size_t count, uint32_t *low, uint32_t *high, uint64_t *sum) {
    // Starting at the opposite extremes lets the first sample set both limits.
    T rowLow = std::numeric_limits<T>::max(), rowHigh = 0;
    uint32_t rowSum = 0;  // at most 65535 x 65535 per row: fits 32 bits
    for (size_t x = 0; x < count; ++x) {
        rowLow = std::min(rowLow, row[x]);
        rowHigh = std::max(rowHigh, row[x]);
        rowSum += row[x];
    }
    *low = std::min<uint32_t>(*low, rowLow);
    *high = std::max<uint32_t>(*high, rowHigh);
    *sum += rowSum;
}

}  // namespace

// The three channels of a colour frame are measured together as one run of samples, so the mean is
// per sample, not per pixel. An empty frame returns the default figures, which also avoids
// dividing by zero.
FrameFigures MeasureFrame(const ViewFrame &f) {
    FrameFigures figures;
    if (f.width <= 0 || f.height <= 0) return figures;
    uint32_t low = 0xFFFFFFFFu, high = 0;
    uint64_t sum = 0;
    const size_t samples = static_cast<size_t>(f.width) * (f.bytesPerPixel == 3 ? 3 : 1);
    // One buffer serves all rows; it stays empty unless the samples are words.
    std::vector<uint16_t> words(f.bytesPerPixel == 2 ? samples : 0);
    for (const uint8_t *row : f.rows) {
        if (f.bytesPerPixel == 2) {
            // The host image's rows need not be aligned for words.
            memcpy(words.data(), row, samples * 2);
            MeasureRow(words.data(), samples, &low, &high, &sum);
        } else {
            MeasureRow(row, samples, &low, &high, &sum);
        }
    }
    figures.low = low;
    figures.high = high;
    figures.mean =
        static_cast<double>(sum) / (static_cast<double>(samples) * static_cast<double>(f.height));
    return figures;
}

// Limits matter only for two-byte samples; other frames get the default Levels. For the full
// range, depth 12 gives a high of 4095, and a depth outside 9 to 16 counts as 16.
Levels ChooseLevels(const ViewFrame &frame, const FrameFigures &figures, uint32_t depth,
                    bool fullRange) {
    Levels levels;
    if (frame.bytesPerPixel != 2) return levels;
    if (fullRange) {
        const uint32_t bits = depth >= 9 && depth <= 16 ? depth : 16;
        levels.high = (1u << bits) - 1;
        return levels;
    }
    levels.low = figures.low;
    // A flat frame, say all 500, gets 500 to 501, so high stays above low.
    levels.high = figures.high > figures.low ? figures.high : figures.low + 1;
    return levels;
}

// Maps linearly between the limits: with 100 to 1100, sample 600 gives 500 * 255 / 1000 = 127. The
// two early returns also keep the subtraction from wrapping and the divisor from being zero, even
// if both limits were equal.
uint8_t LevelSample(uint32_t sample, const Levels &levels) {
    if (sample <= levels.low) return 0;
    if (sample >= levels.high) return 255;
    return static_cast<uint8_t>(uint64_t{sample - levels.low} * 255 / (levels.high - levels.low));
}

// With fit the whole frame is scaled up or down to the area and the pan is reset. Without it the
// frame is shown 1:1 and the pan selects the part.
Placement PlaceFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight,
                     bool fit, int32_t *panX, int32_t *panY) {
    Placement p;
    if (frameWidth <= 0 || frameHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return p;
    if (fit) {
        // The larger of the two scales that keep the frame inside the area.
        const int64_t byWidth = int64_t{frameHeight} * areaWidth;
        const int64_t byHeight = int64_t{frameWidth} * areaHeight;
        // Compares the two scales by cross products, without rounding. A 2048x1024 frame in a
        // 1280x960 area has 1310720 against 1966080, so the width decides: 1280x640, with 160 rows
        // free above and below. The minimum of 1 keeps a very flat frame visible.
        if (byWidth <= byHeight) {
            p.width = areaWidth;
            p.height = static_cast<int32_t>(
                std::max<int64_t>(1, int64_t{frameHeight} * areaWidth / frameWidth));
        } else {
            p.height = areaHeight;
            p.width = static_cast<int32_t>(
                std::max<int64_t>(1, int64_t{frameWidth} * areaHeight / frameHeight));
        }
        p.sourceWidth = frameWidth;
        p.sourceHeight = frameHeight;
        *panX = 0;
        *panY = 0;
    } else {
        // The pan is corrected in the caller's variables: a frame 2000 wide in an area of 1280
        // allows 0 to 720, and a frame that fits is held at 0.
        p.width = std::min(frameWidth, areaWidth);
        p.height = std::min(frameHeight, areaHeight);
        *panX = std::clamp(*panX, 0, frameWidth - p.width);
        *panY = std::clamp(*panY, 0, frameHeight - p.height);
        p.sourceX = *panX;
        p.sourceY = *panY;
        p.sourceWidth = p.width;
        p.sourceHeight = p.height;
    }
    p.x = (areaWidth - p.width) / 2;
    p.y = (areaHeight - p.height) / 2;
    return p;
}

// The pitch counts pixels, not bytes. Frame pixels are written without clipping, so the placement
// must lie inside the area and its source part inside the frame, as PlaceFrame and PlaceZoomed
// ensure when given the same sizes.
void RenderFrame(const ViewFrame &f, const Levels &levels, const Placement &p, uint32_t *area,
                 int32_t pitch, int32_t areaWidth, int32_t areaHeight, uint32_t background,
                 const Saturation *saturation) {
    for (int32_t y = 0; y < areaHeight; ++y) {
        std::fill(area + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  area + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                      static_cast<size_t>(areaWidth),
                  background);
    }
    // An empty placement leaves just the background, and the divisions by its size below are never
    // reached.
    if (p.width <= 0 || p.height <= 0) return;
    // One display level per sample value: 256 entries, or 65536 for words.
    std::vector<uint32_t> table(f.bytesPerPixel == 2 ? 65536 : 256);
    const Saturation none;
    for (size_t v = 0; v < table.size(); ++v) {
        // Levels and saturation are worked out once per possible value instead of once per pixel.
        // One-byte samples bypass the levels.
        table[v] = GreyPixel(static_cast<uint32_t>(v), f.bytesPerPixel == 2, levels,
                             saturation != nullptr ? *saturation : none);
    }
    // The source column of every display column is the same for all rows, so it is computed once.
    // Showing 2048 columns in 1280, display column 5 takes 5 * 2048 / 1280 = 8. Rounding down
    // keeps the result below the source width.
    std::vector<int32_t> columns(static_cast<size_t>(p.width));
    for (int32_t dx = 0; dx < p.width; ++dx) {
        columns[static_cast<size_t>(dx)] =
            p.sourceX + static_cast<int32_t>(int64_t{dx} * p.sourceWidth / p.width);
    }
    for (int32_t dy = 0; dy < p.height; ++dy) {
        const int32_t sy =
            p.sourceY + static_cast<int32_t>(int64_t{dy} * p.sourceHeight / p.height);
        const uint8_t *row = f.rows[static_cast<size_t>(sy)];
        uint32_t *out = area + static_cast<size_t>(p.y + dy) * static_cast<size_t>(pitch) +
                        static_cast<size_t>(p.x);
        if (f.bytesPerPixel == 3) {
            for (int32_t dx = 0; dx < p.width; ++dx) {
                const uint8_t *px = row + static_cast<size_t>(columns[static_cast<size_t>(dx)]) * 3;
                // The first byte goes to red, the second to green, the third to blue; neither
                // levels nor saturation touch colour frames.
                out[dx] = 0xFF000000u | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
            }
        } else if (f.bytesPerPixel == 2) {
            for (int32_t dx = 0; dx < p.width; ++dx) {
                const uint8_t *px = row + static_cast<size_t>(columns[static_cast<size_t>(dx)]) * 2;
                out[dx] = table[static_cast<size_t>(px[0] | px[1] << 8)];
            }
        } else {
            for (int32_t dx = 0; dx < p.width; ++dx) {
                out[dx] = table[row[columns[static_cast<size_t>(dx)]]];
            }
        }
    }
}

// --- levels -------------------------------------------------------------------

namespace {

// Counts of every sample value (256 or 65536 of them), row 0's first
// skipBytes bytes left out.
std::vector<uint32_t> ValueCounts(const ViewFrame &f, uint32_t skipBytes, uint64_t *total) {
    const bool words = f.bytesPerPixel == 2;
    std::vector<uint32_t> counts(words ? 65536 : 256, 0);
    const size_t perRow = static_cast<size_t>(f.width) * (f.bytesPerPixel == 3 ? 3 : 1);
    const size_t sampleBytes = words ? 2 : 1;
    uint64_t n = 0;
    for (size_t y = 0; y < f.rows.size(); ++y) {
        const uint8_t *row = f.rows[y];
        size_t first = 0;
        // Rounds up, so a word that is only partly covered is left out whole: 5 bytes skip 3
        // words. The skip never runs on into row 1.
        if (y == 0) first = std::min<size_t>(perRow, (skipBytes + sampleBytes - 1) / sampleBytes);
        if (words) {
            for (size_t i = first; i < perRow; ++i) counts[row[2 * i] | row[2 * i + 1] << 8] += 1;
        } else {
            for (size_t i = first; i < perRow; ++i) counts[row[i]] += 1;
        }
        // Counts only the samples really taken, so that percentages refer to them.
        n += perRow - first;
    }
    *total = n;
    return counts;
}

}  // namespace

// Walks the value counts inwards from both ends until more than the ignored number has been
// passed. Of ten samples with 10 percent ignored, a single 0 and a single 65535 are left out and
// the limits come from the other eight.
Levels PercentileLevels(const ViewFrame &frame, double ignorePercent, uint32_t skipBytes) {
    Levels levels;
    if (frame.bytesPerPixel != 2 || frame.width <= 0 || frame.height <= 0) return levels;
    uint64_t total = 0;
    const std::vector<uint32_t> counts = ValueCounts(frame, skipBytes, &total);
    // Everything can be skipped in a frame of one row; total - 1 below would then wrap.
    if (total == 0) return levels;
    const double fraction = std::clamp(ignorePercent, 0.0, 50.0) / 100.0;
    // Samples left out at each end; at least one is kept.
    const uint64_t ignored = std::min<uint64_t>(
        static_cast<uint64_t>(static_cast<double>(total) * fraction), (total - 1) / 2);
    uint64_t seen = 0;
    size_t low = 0;
    // The cap on the ignored samples guarantees that the low found here cannot lie above the high
    // found next. With five samples and 50 percent, both searches stop at the middle one.
    for (; low < counts.size(); ++low) {
        seen += counts[low];
        if (seen > ignored) break;
    }
    seen = 0;
    size_t high = counts.size() - 1;
    for (; high > 0; --high) {
        seen += counts[high];
        if (seen > ignored) break;
    }
    levels.low = static_cast<uint32_t>(low);
    levels.high = high > low ? static_cast<uint32_t>(high) : levels.low + 1;
    return levels;
}

// Depths below 9 are turned into 16 here, because DepthMaximum would accept 8 and return 255.
// Depth 12 gives 4095.
Levels FullRangeLevels(uint32_t bits) {
    Levels levels;
    levels.high = DepthMaximum(bits >= 9 && bits <= 16 ? bits : 16);
    return levels;
}

// The limit that moves stops one short of the other: with 100 to 200, raising low by 150 gives
// 199. Signed 64-bit arithmetic lets a step below zero be clamped rather than wrap.
Levels MoveLevel(const Levels &levels, bool high, int64_t step, uint32_t maximum) {
    Levels moved = levels;
    const int64_t top = std::max<int64_t>(maximum, 1);
    if (high) {
        moved.high = static_cast<uint32_t>(
            std::clamp<int64_t>(int64_t{levels.high} + step, int64_t{levels.low} + 1, top));
    } else {
        moved.low = static_cast<uint32_t>(
            std::clamp<int64_t>(int64_t{levels.low} + step, 0, int64_t{levels.high} - 1));
    }
    return moved;
}

// --- the pixel under the cursor, zoom and pan ---------------------------------

bool FrameAt(const Placement &p, int32_t ax, int32_t ay, int32_t *fx, int32_t *fy) {
    // The right and bottom edges are exclusive: a frame at x 160 and 640 wide covers 160 to 799.
    // On the background around it the outputs stay unset.
    if (p.width <= 0 || p.height <= 0 || ax < p.x || ay < p.y || ax >= p.x + p.width ||
        ay >= p.y + p.height) {
        return false;
    }
    // The same sampling as RenderFrame's.
    *fx = p.sourceX + static_cast<int32_t>(int64_t{ax - p.x} * p.sourceWidth / p.width);
    *fy = p.sourceY + static_cast<int32_t>(int64_t{ay - p.y} * p.sourceHeight / p.height);
    return true;
}

namespace {

// A ratio of display pixels to frame pixels: 4 and 1 draw each frame pixel four wide, 1 and 4 show
// one pixel for every four.
struct ZoomStep {
    int32_t zoomIn, zoomOut;
};
// Must stay in rising order, since NextZoom takes the first match from either end.
constexpr ZoomStep kZoomSteps[] = {{1, 16}, {1, 8}, {1, 4}, {1, 2},  {1, 1},  {2, 1},  {3, 1},
                                   {4, 1},  {6, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1}};

double StepScale(const ZoomStep &s) { return static_cast<double>(s.zoomIn) / s.zoomOut; }

// One axis of PlaceZoomed: the frame pixels shown, and their display size.
void ZoomAxis(int32_t frame, int32_t area, const Zoom &zoom, int32_t *source, int32_t *shown) {
    // How many frame pixels the area can hold: 1280 at 3:1 holds 426, displayed 1278 wide. At 1:4
    // it could hold 5120, so a frame of 2048 is shown whole, 512 wide.
    const int64_t fits = int64_t{area} * zoom.zoomOut / zoom.zoomIn;
    *source = static_cast<int32_t>(std::clamp<int64_t>(fits, 1, frame));
    *shown = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{*source} * zoom.zoomIn / zoom.zoomOut, 1, area));
}

}  // namespace

// Works from a scale, not from a step, so it can also leave a fitted view: from 0.625, in gives
// 1:1 and out gives 1:2.
Zoom NextZoom(double scale, bool in) {
    Zoom zoom;
    zoom.fit = false;
    const size_t steps = sizeof kZoomSteps / sizeof kZoomSteps[0];
    // The last step in the chosen direction is the answer when none lies beyond, so zooming in at
    // 32:1 stays there.
    size_t pick = in ? steps - 1 : 0;
    if (in) {
        for (size_t i = 0; i < steps; ++i) {
            // The small margin keeps a scale that equals a step but for rounding from picking that
            // same step again.
            if (StepScale(kZoomSteps[i]) > scale * 1.0001) {
                pick = i;
                break;
            }
        }
    } else {
        // Testing before decrementing lets the unsigned index reach 0 without wrapping.
        for (size_t i = steps; i-- > 0;) {
            if (StepScale(kZoomSteps[i]) < scale * 0.9999) {
                pick = i;
                break;
            }
        }
    }
    zoom.zoomIn = kZoomSteps[pick].zoomIn;
    zoom.zoomOut = kZoomSteps[pick].zoomOut;
    return zoom;
}

std::string ZoomName(const Zoom &zoom) {
    if (zoom.fit) return "fit";
    return std::to_string(zoom.zoomIn) + ":" + std::to_string(zoom.zoomOut);
}

// Pan is in frame pixels, shift in display pixels; both are clamped in place. Without a shift the
// frame is simply centred.
Placement PlaceZoomed(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth,
                      int32_t areaHeight, const Zoom &zoom, int32_t *panX, int32_t *panY,
                      Shift *shift) {
    // A ratio that is not positive is treated as fit, which keeps ZoomAxis from dividing by zero.
    if (zoom.fit || zoom.zoomIn <= 0 || zoom.zoomOut <= 0) {
        if (shift != nullptr) *shift = Shift{};
        return PlaceFrame(frameWidth, frameHeight, areaWidth, areaHeight, true, panX, panY);
    }
    Placement p;
    if (frameWidth <= 0 || frameHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return p;
    ZoomAxis(frameWidth, areaWidth, zoom, &p.sourceWidth, &p.width);
    ZoomAxis(frameHeight, areaHeight, zoom, &p.sourceHeight, &p.height);
    *panX = std::clamp(*panX, 0, frameWidth - p.sourceWidth);
    *panY = std::clamp(*panY, 0, frameHeight - p.sourceHeight);
    p.sourceX = *panX;
    p.sourceY = *panY;
    // Centred; where the frame is smaller, shifted within the area, where
    // larger not (the pan moves it).
    const auto place = [](int32_t area, int32_t shown, bool smaller, int32_t *by) {
        // With 1280 for 511 shown, 769 are spare and 384 go before the frame; the shift may then
        // run from -384 to 385, which keeps the frame within the area.
        const int32_t spare = area - shown, centred = spare / 2;
        if (by == nullptr) return centred;
        *by = smaller ? std::clamp(*by, -centred, spare - centred) : 0;
        return centred + *by;
    };
    // An axis counts as smaller when the whole frame is shown along it. Its pan is then clamped to
    // 0 and the shift moves it; otherwise the shift is 0 and the pan does.
    p.x = place(areaWidth, p.width, p.sourceWidth == frameWidth,
                shift != nullptr ? &shift->x : nullptr);
    p.y = place(areaHeight, p.height, p.sourceHeight == frameHeight,
                shift != nullptr ? &shift->y : nullptr);
    return p;
}

Placement ZoomAbout(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight,
                    const Zoom &zoom, int32_t fx, int32_t fy, int32_t ax, int32_t ay, int32_t *panX,
                    int32_t *panY, Shift *shift) {
    // The size of the shown part does not depend on the pan or the shift.
    int32_t x = 0, y = 0;
    Shift none;
    // A first placement, made with throwaway pan and shift, gives the sizes from which the real
    // ones are worked out.
    const Placement sized =
        PlaceZoomed(frameWidth, frameHeight, areaWidth, areaHeight, zoom, &x, &y, &none);
    if (sized.width <= 0 || zoom.fit) {
        *panX = x;
        *panY = y;
        *shift = Shift{};
        return sized;
    }
    // Larger than the area: FrameAt of (ax, ay) is the pan plus this offset.
    const auto offset = [](int32_t a, int32_t at, int32_t source, int32_t shown) {
        // Rounds down for negative distances too, where C++ division would round towards zero: -5
        // over 2 gives -3. This matters when the cursor is left of or above the shown part.
        const int64_t d = int64_t{a - at} * source;
        return static_cast<int32_t>(d >= 0 ? d / shown : -((-d + shown - 1) / shown));
    };
    // Smaller: where the frame's edge goes for pixel f to land at a.
    const auto edge = [](int32_t a, int32_t f, int32_t source, int32_t shown) {
        // Rounds up to the first display pixel that samples f or a later one. At 4:1, pixel 5
        // begins 20 display pixels from the edge, so the edge goes to a - 20.
        return a - static_cast<int32_t>((int64_t{f} * shown + source - 1) / source);
    };
    // Each axis decides for itself, so a wide, low frame can be panned across and shifted down. At
    // 2:1 with 640 of 2000 columns shown from the area's left edge, cursor 300 is offset 150;
    // keeping pixel 500 there takes a pan of 350.
    if (sized.sourceWidth < frameWidth) {
        *panX = fx - offset(ax, sized.x, sized.sourceWidth, sized.width);
    } else {
        shift->x = edge(ax, fx, sized.sourceWidth, sized.width) - sized.x;
    }
    if (sized.sourceHeight < frameHeight) {
        *panY = fy - offset(ay, sized.y, sized.sourceHeight, sized.height);
    } else {
        shift->y = edge(ay, fy, sized.sourceHeight, sized.height) - sized.y;
    }
    // Clamps the results, so near the frame's border the pixel may not stay exactly under the
    // cursor.
    return PlaceZoomed(frameWidth, frameHeight, areaWidth, areaHeight, zoom, panX, panY, shift);
}

// Taken from the width alone; an empty placement counts as 1:1. A 2048 wide frame fitted into 1280
// gives 0.625, a scale NextZoom can start from.
double PlacementScale(const Placement &p) {
    return p.sourceWidth > 0 ? static_cast<double>(p.width) / p.sourceWidth : 1.0;
}

// --- saturation -----------------------------------------------------------------

uint32_t GreyPixel(uint32_t sample, bool levelled, const Levels &levels,
                   const Saturation &saturation) {
    // Samples above the maximum count as saturated too, and that test comes before the one for
    // zero.
    if (saturation.shown) {
        if (sample >= saturation.maximum) return kSaturatedColour;
        if (sample == 0) return kZeroColour;
    }
    return Grey(levelled ? LevelSample(sample, levels) : static_cast<uint8_t>(sample));
}

// 12 bits give 4095; a depth outside 8 to 16 is treated as 16.
uint32_t DepthMaximum(uint32_t bits) { return bits >= 8 && bits <= 16 ? (1u << bits) - 1 : 65535u; }

// --- samples, profiles and histograms -------------------------------------------

uint32_t FrameChannels(const ViewFrame &frame) { return frame.bytesPerPixel == 3 ? 3 : 1; }

// Gives the raw value, before any levels. Outside the frame it returns 0, which a real sample may
// also be, so callers that must tell them apart check the position first. A channel above 2 reads
// the third one.
uint32_t FrameSample(const ViewFrame &f, int32_t x, int32_t y, uint32_t channel) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
    const uint8_t *row = f.rows[static_cast<size_t>(y)];
    if (f.bytesPerPixel == 3) return row[static_cast<size_t>(x) * 3 + std::min(channel, 2u)];
    return Sample(row, x, f.bytesPerPixel);
}

// A row outside the frame gives an empty list, which SampleProfile turns into no curve.
std::vector<uint32_t> FrameRow(const ViewFrame &f, int32_t y, uint32_t channel) {
    std::vector<uint32_t> values;
    if (y < 0 || y >= f.height) return values;
    values.reserve(static_cast<size_t>(f.width));
    for (int32_t x = 0; x < f.width; ++x) values.push_back(FrameSample(f, x, y, channel));
    return values;
}

std::vector<uint32_t> FrameColumn(const ViewFrame &f, int32_t x, uint32_t channel) {
    std::vector<uint32_t> values;
    if (x < 0 || x >= f.width) return values;
    values.reserve(static_cast<size_t>(f.height));
    for (int32_t y = 0; y < f.height; ++y) values.push_back(FrameSample(f, x, y, channel));
    return values;
}

// Reduces the values to a lowest and highest per plot column, so a peak one pixel wide survives.
// Ten values in four columns: column 1 covers values 2 to 4.
std::vector<ProfileSpan> SampleProfile(const std::vector<uint32_t> &values, int32_t width) {
    std::vector<ProfileSpan> spans;
    if (values.empty() || width <= 0) return spans;
    const int64_t n = static_cast<int64_t>(values.size());
    spans.resize(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        const int64_t first = std::min(n - 1, int64_t{i} * n / width);
        // With fewer values than columns the range would be empty; it is widened to one value,
        // which neighbouring columns then repeat.
        const int64_t last = std::max(first + 1, (int64_t{i} + 1) * n / width);
        ProfileSpan &s = spans[static_cast<size_t>(i)];
        s.low = s.high = values[static_cast<size_t>(first)];
        for (int64_t k = first; k < std::min(last, n); ++k) {
            s.low = std::min(s.low, values[static_cast<size_t>(k)]);
            s.high = std::max(s.high, values[static_cast<size_t>(k)]);
        }
    }
    // Each column reaches to the one before it, so the curve is a line.
    std::vector<ProfileSpan> joined = spans;
    // Reads the unjoined spans, as otherwise one extension would carry on into the next column.
    // After 10 to 20, a span of 50 to 60 becomes 20 to 60.
    for (size_t i = 1; i < spans.size(); ++i) {
        joined[i].low = std::min(joined[i].low, spans[i - 1].high);
        joined[i].high = std::max(joined[i].high, spans[i - 1].low);
    }
    return joined;
}

// Row 0 is the top: with maximum 4095 and height 100, value 4095 goes to row 0, 2048 to row 50 and
// 0 to row 99. Larger values stay at the top.
int32_t PlotRow(uint32_t value, uint32_t maximum, int32_t height) {
    if (height <= 1) return 0;
    const uint64_t top = std::max(maximum, 1u);
    const uint64_t v = std::min<uint64_t>(value, top);
    return height - 1 - static_cast<int32_t>(v * static_cast<uint64_t>(height - 1) / top);
}

uint32_t CurveColour(uint32_t channels, uint32_t channel) {
    if (channels < 3) return kGreyCurve;
    const uint32_t colours[3] = {0xFFFF5050u, 0xFF50FF50u, 0xFF5090FFu};
    return colours[std::min(channel, 2u)];
}

namespace {

// The plots draw through this clipping, so a box may hang over the edge of the area.
void Put(uint32_t *area, int32_t pitch, int32_t areaWidth, int32_t areaHeight, int32_t x, int32_t y,
         uint32_t colour) {
    if (x < 0 || y < 0 || x >= areaWidth || y >= areaHeight) return;
    area[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)] = colour;
}

void FillBox(uint32_t *area, int32_t pitch, int32_t areaWidth, int32_t areaHeight, const Box &box,
             uint32_t colour) {
    for (int32_t dy = 0; dy < box.height; ++dy) {
        for (int32_t dx = 0; dx < box.width; ++dx) {
            Put(area, pitch, areaWidth, areaHeight, box.x + dx, box.y + dy, colour);
        }
    }
}

}  // namespace

// Draws background, marks and curves in that order, so a curve covers the marks it crosses.
void DrawProfile(const std::vector<std::vector<uint32_t>> &channels, uint32_t maximum,
                 const Levels *marks, uint32_t *area, int32_t pitch, int32_t areaWidth,
                 int32_t areaHeight, const Box &box) {
    if (box.width <= 0 || box.height <= 0) return;
    FillBox(area, pitch, areaWidth, areaHeight, box, kPlotBackground);
    if (marks != nullptr) {
        for (uint32_t level : {marks->low, marks->high}) {
            const int32_t y = box.y + PlotRow(level, maximum, box.height);
            for (int32_t dx = 0; dx < box.width; dx += 2) {
                Put(area, pitch, areaWidth, areaHeight, box.x + dx, y, kLevelMark);
            }
        }
    }
    const uint32_t count = static_cast<uint32_t>(channels.size());
    for (uint32_t c = 0; c < count; ++c) {
        const std::vector<ProfileSpan> spans = SampleProfile(channels[c], box.width);
        const uint32_t colour = CurveColour(count, c);
        for (size_t i = 0; i < spans.size(); ++i) {
            // Rows grow downwards, so the highest value gives the upper end of the stroke.
            const int32_t top = PlotRow(spans[i].high, maximum, box.height);
            const int32_t bottom = PlotRow(spans[i].low, maximum, box.height);
            for (int32_t y = top; y <= bottom; ++y) {
                Put(area, pitch, areaWidth, areaHeight, box.x + static_cast<int32_t>(i), box.y + y,
                    colour);
            }
        }
    }
}

std::vector<std::vector<uint32_t>> SampleHistogram(const ViewFrame &f, uint32_t maximum,
                                                   uint32_t bins, uint32_t skipBytes) {
    const uint32_t channels = FrameChannels(f);
    std::vector<std::vector<uint32_t>> counts(channels, std::vector<uint32_t>(bins, 0));
    if (bins == 0) return counts;
    // Bin of every value first: 256 or 65536 entries.
    const uint32_t values = f.bytesPerPixel == 2 ? 65536 : 256;
    std::vector<uint32_t> binOf(values);
    // The number of values from 0 to the maximum: 4096 for 4095, so 256 bins take 16 values each.
    // Samples above the maximum fall into the last bin.
    const uint64_t span = uint64_t{std::max(maximum, 1u)} + 1;
    for (uint32_t v = 0; v < values; ++v) {
        binOf[v] = static_cast<uint32_t>(std::min<uint64_t>(v, span - 1) * bins / span);
    }
    const size_t sampleBytes = f.bytesPerPixel == 2 ? 2 : 1;
    for (size_t y = 0; y < f.rows.size(); ++y) {
        const uint8_t *row = f.rows[y];
        for (int32_t x = 0; x < f.width; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                const size_t index = static_cast<size_t>(x) * channels + c;
                // Skips by sample, not by pixel: with 4 bytes skipped in a colour frame, the
                // second pixel loses its first channel but the other two are counted.
                if (y == 0 && index * sampleBytes < skipBytes) continue;
                const uint32_t v =
                    sampleBytes == 2
                        ? static_cast<uint32_t>(row[2 * index] | row[2 * index + 1] << 8)
                        : row[index];
                counts[c][binOf[v]] += 1;
            }
        }
    }
    return counts;
}

// With a height of 100 and a tallest bin of 1000, a count of 1 has no bar on the linear scale but
// one of 10 on the log scale. log1p keeps a count of 1 above zero.
int32_t BarHeight(uint32_t count, uint32_t tallest, int32_t height, bool log) {
    if (count == 0 || tallest == 0 || height <= 0) return 0;
    if (log) {
        return static_cast<int32_t>(std::log1p(static_cast<double>(count)) /
                                    std::log1p(static_cast<double>(tallest)) * height);
    }
    return static_cast<int32_t>(uint64_t{count} * static_cast<uint64_t>(height) / tallest);
}

// All channels share one vertical scale, so their heights can be compared. Every channel needs as
// many bins as the first, whose size is used for all.
void DrawHistogram(const std::vector<std::vector<uint32_t>> &channels, uint32_t maximum,
                   const Levels *marks, bool log, uint32_t *area, int32_t pitch, int32_t areaWidth,
                   int32_t areaHeight, const Box &box) {
    if (channels.empty() || channels[0].empty() || box.width <= 0 || box.height <= 0) return;
    FillBox(area, pitch, areaWidth, areaHeight, box, 0xFF202020u);
    const size_t bins = channels[0].size();
    // Starting at 1 keeps the divisor above zero when nothing was counted.
    uint32_t tallest = 1;
    for (const auto &counts : channels) {
        tallest = std::max(tallest, *std::max_element(counts.begin(), counts.end()));
    }
    const uint32_t count = static_cast<uint32_t>(channels.size());
    std::vector<int32_t> before(count, -1);  // each curve's height in the column before
    for (int32_t dx = 0; dx < box.width; ++dx) {
        const size_t bin =
            static_cast<size_t>(int64_t{dx} * static_cast<int64_t>(bins) / box.width);
        for (uint32_t c = 0; c < count; ++c) {
            const int32_t bar = BarHeight(channels[c][bin], tallest, box.height, log);
            // A single channel gets filled bars; with several, bars would cover the channels drawn
            // before.
            if (count == 1) {
                for (int32_t dy = box.height - bar; dy < box.height; ++dy) {
                    Put(area, pitch, areaWidth, areaHeight, box.x + dx, box.y + dy, kHistogramBar);
                }
                continue;
            }
            // A curve per channel: from its height in the column before to
            // this one's, so that it is a line.
            const int32_t top = std::min(box.height - 1, bar);
            // In the first column there is no earlier height, so the curve starts as a single
            // point.
            const int32_t from = before[c] < 0 ? top : before[c];
            for (int32_t h = std::min(from, top); h <= std::max(from, top); ++h) {
                Put(area, pitch, areaWidth, areaHeight, box.x + dx, box.y + box.height - 1 - h,
                    CurveColour(count, c));
            }
            before[c] = top;
        }
    }
    if (marks != nullptr) {
        // The same binning as SampleHistogram's, so the maximum must be the one the counts were
        // made with, or the marks miss their bins.
        const uint64_t span = uint64_t{std::max(maximum, 1u)} + 1;
        for (uint32_t level : {marks->low, marks->high}) {
            // The first plot column of the level's bin.
            const uint64_t bin = std::min<uint64_t>(level, span - 1) * bins / span;
            // Rounding up finds the first column that shows the bin: with 256 bins over 512
            // columns, bin 10 starts at column 20.
            const int32_t x =
                box.x +
                static_cast<int32_t>((bin * static_cast<uint64_t>(box.width) + bins - 1) / bins);
            for (int32_t dy = 0; dy < box.height; dy += 2) {
                Put(area, pitch, areaWidth, areaHeight, x, box.y + dy, kLevelMark);
            }
        }
    }
}

}  // namespace acqhost
