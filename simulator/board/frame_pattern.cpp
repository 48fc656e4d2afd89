// Deterministic test frames for every depth, stamped with their frame
// number so a test can tell which frame landed where.

#include <string.h>

#include <algorithm>

#include "simulator/board/board_model.h"

namespace simboard {
namespace {

// Depths stored in two bytes use only their low bits, so depth 10 gives 0x3FF; other depths are
// handled byte by byte, hence 0xFF.
uint32_t SampleMask(uint32_t depth) {
    const uint32_t b = simboard_bytes_per_pixel(depth);
    if (b == 2) return depth >= 16 ? 0xFFFFu : (1u << depth) - 1u;
    return 0xFFu;
}

// Deterministic noise in [-amplitude, amplitude] for one sample.
int32_t Noise(uint32_t amplitude, uint32_t stamp, uint32_t pixel, uint32_t channel) {
    // Hashing stamp, pixel and channel instead of drawing from a generator lets any frame be
    // rendered again, in any order, with identical noise.
    uint32_t h = stamp * 0x9E3779B1u ^ pixel * 0x85EBCA77u ^ channel * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Amplitude 3 takes h modulo 7, giving 0 to 6, then shifts it to -3 to 3. The divisor is odd,
    // so it can't be zero.
    return static_cast<int32_t>(h % (2 * amplitude + 1)) - static_cast<int32_t>(amplitude);
}

// One sample of the pattern without noise; channel 0..3 within the pixel.
uint32_t PatternSample(const SimBoardDescription &d, uint32_t stamp, uint32_t pixel,
                       uint32_t channel) {
    // A zero width or height counts as 1, which keeps the modulo and division below defined.
    const uint32_t width = std::max<uint32_t>(d.width, 1);
    const uint32_t height = std::max<uint32_t>(d.height, 1);
    uint32_t x = pixel % width;
    const uint32_t y = (pixel / width) % height;
    const uint32_t b = simboard_bytes_per_pixel(d.depth);
    if (d.pattern == kSimPatternConstant) {
        if (b == 2) return d.patternValue & 0xFFFFu;  // raw word: may hold bits above the depth
        // Channel 0 is the lowest byte: 0x112233 yields 0x33, 0x22, 0x11.
        return (d.patternValue >> (8 * channel)) & 0xFFu;
    }
    // One step is four pixels, wrapping at the row's end: at width 640 and stamp 3, x 638 samples
    // position 10.
    if (d.pattern == kSimPatternMoving) x = (x + 4u * stamp) % width;
    if (b >= 3) {
        if (channel == 3) return 0xA5u;  // never passed on by the plug-in
        const uint32_t span = channel == 0 ? width : channel == 1 ? height : width + height;
        const uint32_t at = channel == 0 ? x : channel == 1 ? y : x + y;
        const uint32_t ramp =
            static_cast<uint32_t>(uint64_t{at} * 255u / std::max<uint32_t>(span - 1, 1));
        return channel == 2 ? 255u - ramp : ramp;
    }
    const uint32_t mask = SampleMask(d.depth);
    // The largest x + y is width + height - 2, so the last pixel reaches the full mask. At 640 x
    // 480 and depth 8, x + y = 559 gives 559 * 255 / 1118 = 127.
    const uint64_t span = std::max<uint32_t>(width + height - 2, 1);
    return static_cast<uint32_t>(uint64_t{x + y} * mask / span) & mask;
}

void RenderPixels(const SimBoardDescription &d, uint32_t stamp, bool withNoise, uint8_t *out,
                  size_t bytes) {
    const uint32_t b = simboard_bytes_per_pixel(d.depth);
    const uint32_t mask = SampleMask(d.depth);
    // Rounds up so a trailing partial pixel is drawn too: 10 bytes at 4 per pixel make 3 pixels,
    // and the copy below clips the last to 2 bytes.
    const size_t pixels = (bytes + b - 1) / b;
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t pixel[4];
        if (b == 2) {
            uint32_t s = PatternSample(d, stamp, static_cast<uint32_t>(p), 0);
            if (withNoise && d.noise != 0) {
                const int64_t v = int64_t{s} + Noise(d.noise, stamp, static_cast<uint32_t>(p), 0);
                // Clamping in signed 64 bits stops noise from wrapping a dark sample to bright or
                // the reverse: at depth 10, 0x3FF + 3 stays 0x3FF.
                s = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, mask));
            }
            pixel[0] = static_cast<uint8_t>(s);
            pixel[1] = static_cast<uint8_t>(s >> 8);
        } else {
            for (uint32_t c = 0; c < b; ++c) {
                uint32_t s = PatternSample(d, stamp, static_cast<uint32_t>(p), c);
                if (withNoise && d.noise != 0 && c < 3) {
                    const int64_t v =
                        int64_t{s} + Noise(d.noise, stamp, static_cast<uint32_t>(p), c);
                    s = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
                }
                pixel[c] = static_cast<uint8_t>(s);
            }
        }
        const size_t at = p * b;
        memcpy(out + at, pixel, std::min<size_t>(b, bytes - at));
    }
}

// Overwrites the first pixels, so it must run after the pattern is written. A frame shorter than
// four bytes gets only the stamp's low bytes.
void Stamp(const SimBoardDescription &d, uint32_t stamp, uint8_t *out, size_t bytes) {
    if (d.noStamp != 0) return;
    const uint8_t le[4] = {static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                           static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24)};
    memcpy(out, le, std::min<size_t>(4, bytes));
}

// Noise depends on the stamp, so only a noiseless, unmoving pattern can be rendered once and
// reused for each frame.
bool IsStatic(const SimBoardDescription &d) {
    return d.pattern != kSimPatternMoving && d.noise == 0;
}

}  // namespace

Vector<uint8_t> RenderBasePattern(const SimBoardDescription &description, uint32_t bytes) {
    Vector<uint8_t> pattern(bytes, 0);
    // For other patterns the buffer stays zeroed, and DeliverFrame renders those frames itself.
    if (IsStatic(description)) RenderPixels(description, 0, false, pattern.data(), bytes);
    return pattern;
}

void DeliverFrame(Board &board) {
    // Taken before the count rises, so the first frame carries firstFrameNumber itself; past
    // 0xFFFFFFFF the stamp wraps to 0. The frame counts even when there is no buffer to write.
    const uint32_t stamp = board.description.firstFrameNumber + board.framesCompleted;
    board.framesCompleted += 1;
    board.lastStamp = stamp;
    if (board.buffer == nullptr || board.bufferBytes == 0) return;
    if (!board.valueSequence.empty()) {
        board.description.patternValue =
            board.valueSequence[board.nextValue++ % board.valueSequence.size()];
        RenderPixels(board.description, stamp, true, board.buffer, board.bufferBytes);
        // The buffer no longer holds the base pattern, so a stampOnly board must copy it whole
        // again once the sequence ends.
        board.baseDelivered = false;
    } else if (IsStatic(board.description) && board.basePattern.size() == board.bufferBytes) {
        if (board.description.stampOnly == 0 || !board.baseDelivered) {
            memcpy(board.buffer, board.basePattern.data(), board.bufferBytes);
        }
        board.baseDelivered = true;
    } else {
        RenderPixels(board.description, stamp, true, board.buffer, board.bufferBytes);
    }
    Stamp(board.description, stamp, board.buffer, board.bufferBytes);
}

}  // namespace simboard

// Depths below 8 also take two bytes, and those from 17 to 23 take four.
uint32_t simboard_bytes_per_pixel(uint32_t depth) {
    if (depth == 8) return 1;
    if (depth <= 16) return 2;
    if (depth == 24) return 3;
    return 4;
}

void simboard_render_frame(const SimBoardDescription *description, uint32_t stamp, void *out,
                           size_t bytes) {
    uint8_t *bytesOut = static_cast<uint8_t *>(out);
    // Renders from scratch without any board state, so to reproduce a frame of a value sequence
    // the caller must put that frame's value in patternValue.
    simboard::RenderPixels(*description, stamp, true, bytesOut, bytes);
    simboard::Stamp(*description, stamp, bytesOut, bytes);
}

// Reverses Stamp; the frame must hold at least four bytes, and without a stamp the result is just
// pixel data.
uint32_t simboard_read_stamp(const void *frame) {
    const uint8_t *b = static_cast<const uint8_t *>(frame);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
