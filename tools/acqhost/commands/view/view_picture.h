// What the viewer makes of a frame, apart from any window: the frame's
// figures, the window and level of grey frames above 8 bits, where the
// frame lands in the window's frame area, and its display pixels.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace acqhost {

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
                 uint32_t background);

// How many pixels fall on each of the 256 display levels (a colour pixel by
// the mean of its channels).
std::vector<uint32_t> DisplayHistogram(const ViewFrame &frame, const Levels &levels);
// Draws a histogram as bars into a width x height box at (x, y) of the area.
void DrawHistogram(const std::vector<uint32_t> &bins, uint32_t *area, int32_t pitch,
                   int32_t areaWidth, int32_t areaHeight, int32_t x, int32_t y, int32_t width,
                   int32_t height);

}  // namespace acqhost
