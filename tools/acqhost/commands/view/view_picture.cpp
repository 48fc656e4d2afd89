/// \file
/// \brief The viewer's frame figures, window and level, placement and
/// display pixels.

#include "tools/acqhost/commands/view/view_picture.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "tools/acqhost/files/host_image.h"

namespace acqhost {
namespace {

uint32_t Sample(const uint8_t *row, int32_t x, uint32_t bytesPerPixel) {
    if (bytesPerPixel == 1) return row[x];
    const uint8_t *p = row + static_cast<size_t>(x) * 2;
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

uint32_t Grey(uint8_t level) { return 0xFF000000u | uint32_t{level} * 0x010101u; }

}  // namespace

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

FrameFigures MeasureFrame(const ViewFrame &f) {
    FrameFigures figures;
    if (f.width <= 0 || f.height <= 0) return figures;
    uint32_t low = 0xFFFFFFFFu, high = 0;
    uint64_t sum = 0;
    const size_t samples = static_cast<size_t>(f.width) * (f.bytesPerPixel == 3 ? 3 : 1);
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
    levels.high = figures.high > figures.low ? figures.high : figures.low + 1;
    return levels;
}

uint8_t LevelSample(uint32_t sample, const Levels &levels) {
    if (sample <= levels.low) return 0;
    if (sample >= levels.high) return 255;
    return static_cast<uint8_t>(uint64_t{sample - levels.low} * 255 / (levels.high - levels.low));
}

Placement PlaceFrame(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight,
                     bool fit, int32_t *panX, int32_t *panY) {
    Placement p;
    if (frameWidth <= 0 || frameHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return p;
    if (fit) {
        // The larger of the two scales that keep the frame inside the area.
        const int64_t byWidth = int64_t{frameHeight} * areaWidth;
        const int64_t byHeight = int64_t{frameWidth} * areaHeight;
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

void RenderFrame(const ViewFrame &f, const Levels &levels, const Placement &p, uint32_t *area,
                 int32_t pitch, int32_t areaWidth, int32_t areaHeight, uint32_t background) {
    for (int32_t y = 0; y < areaHeight; ++y) {
        std::fill(area + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  area + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                      static_cast<size_t>(areaWidth),
                  background);
    }
    if (p.width <= 0 || p.height <= 0) return;
    // One display level per sample value: 256 entries, or 65536 for words.
    std::vector<uint32_t> table(f.bytesPerPixel == 2 ? 65536 : 256);
    for (size_t v = 0; v < table.size(); ++v) {
        table[v] = Grey(f.bytesPerPixel == 2 ? LevelSample(static_cast<uint32_t>(v), levels)
                                             : static_cast<uint8_t>(v));
    }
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

std::vector<uint32_t> DisplayHistogram(const ViewFrame &f, const Levels &levels) {
    std::vector<uint32_t> bins(256, 0);
    for (const uint8_t *row : f.rows) {
        for (int32_t x = 0; x < f.width; ++x) {
            if (f.bytesPerPixel == 3) {
                const uint8_t *px = row + static_cast<size_t>(x) * 3;
                bins[(uint32_t{px[0]} + px[1] + px[2]) / 3] += 1;
            } else if (f.bytesPerPixel == 2) {
                bins[LevelSample(Sample(row, x, 2), levels)] += 1;
            } else {
                bins[row[x]] += 1;
            }
        }
    }
    return bins;
}

void DrawHistogram(const std::vector<uint32_t> &bins, uint32_t *area, int32_t pitch,
                   int32_t areaWidth, int32_t areaHeight, int32_t x, int32_t y, int32_t width,
                   int32_t height) {
    if (bins.empty() || width <= 0 || height <= 0) return;
    const uint32_t tallest = std::max(1u, *std::max_element(bins.begin(), bins.end()));
    for (int32_t dx = 0; dx < width; ++dx) {
        const size_t bin =
            static_cast<size_t>(int64_t{dx} * static_cast<int64_t>(bins.size()) / width);
        const int32_t bar =
            static_cast<int32_t>(uint64_t{bins[bin]} * static_cast<uint64_t>(height) / tallest);
        const int32_t px = x + dx;
        if (px < 0 || px >= areaWidth) continue;
        for (int32_t dy = 0; dy < height; ++dy) {
            const int32_t py = y + dy;
            if (py < 0 || py >= areaHeight) continue;
            area[static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(px)] =
                dy >= height - bar ? 0xFF40C0FFu : 0xFF202020u;
        }
    }
}

}  // namespace acqhost
