/*
 * Computes expected output bytes one sample at a time. The integration first converts a single
 * frame through the pixel routine, then scales each resulting sample, so its arithmetic works on
 * converted lines and never on raw board pixels.
 */
#include "bench/reference.h"

#include <string.h>

#include <algorithm>

#include "bench/bench_board.h"

namespace bench {

bool ReferencePixels(uint32_t depth, bool view, const uint8_t *src, size_t count, uint8_t *dst) {
    const uint32_t b = BytesPerPixel(depth);
    if (b == 1 || (!view && b != 4)) {
        memcpy(dst, src, count * b);
        return true;
    }
    // Four source bytes become three: the first and third swap places and the fourth is dropped,
    // so dst needs 3 * count bytes.
    if (b == 4 && !view) {
        for (size_t i = 0; i < count; ++i) {
            dst[3 * i] = src[4 * i + 2];
            dst[3 * i + 1] = src[4 * i + 1];
            dst[3 * i + 2] = src[4 * i];
        }
        return true;
    }
    if (b >= 3) {
        for (size_t i = 0; i < count; ++i) dst[i] = src[b * i];
        return true;
    }
    // The view is on by here; a refused depth leaves dst untouched.
    if (depth != 10 && depth != 12 && depth != 14 && depth != 16) return false;
    const uint32_t shift = depth - 8;
    for (size_t i = 0; i < count; ++i) {
        // Low byte first. At depth 12, 0x0ABC shifted by 4 gives 0xAB; bits above the depth fall
        // away in the cast.
        const uint32_t word = uint32_t{src[2 * i]} | uint32_t{src[2 * i + 1]} << 8;
        dst[i] = static_cast<uint8_t>(word >> shift);
    }
    return true;
}

std::vector<uint8_t> ReferenceIntegration(uint32_t depth, bool view, const uint8_t *frame,
                                          size_t pixels, uint32_t frames, uint32_t divisor) {
    const uint32_t d = view ? 8 : ReportedDepth(depth);
    if (d != 8 && d != 12 && d != 16 && d != 24) return {};
    const uint32_t outBytes = OutputBytesPerPixel(depth, view);
    std::vector<uint8_t> line(pixels * outBytes);
    if (!ReferencePixels(depth, view, frame, pixels, line.data())) {
        return {};  // the lines would hold whatever the line buffer held
    }
    std::vector<uint8_t> out(line.size());
    const uint64_t maximum = d == 12 ? 4095 : d == 16 ? 65535 : 255;
    // The product is 64-bit so it cannot wrap, and division truncates before the clamp: at depth
    // 12, 3000 * 4 / 2 = 6000 becomes 4095. The divisor must not be zero.
    auto quotient = [&](uint32_t sample) {
        return std::min<uint64_t>(uint64_t{sample} * frames / divisor, maximum);
    };
    if (outBytes == 2) {
        for (size_t i = 0; i < pixels; ++i) {
            const uint32_t sample = uint32_t{line[2 * i]} | uint32_t{line[2 * i + 1]} << 8;
            const uint64_t q = quotient(sample);
            out[2 * i] = static_cast<uint8_t>(q);
            out[2 * i + 1] = static_cast<uint8_t>(q >> 8);
        }
    } else {
        // Colour channels are scaled and clamped separately, byte by byte.
        for (size_t i = 0; i < line.size(); ++i) out[i] = static_cast<uint8_t>(quotient(line[i]));
    }
    return out;
}

}  // namespace bench
