// Pixels of an integrated image that stand at the output maximum.
#pragma once

#include <stdint.h>

namespace acqhost {

struct Saturation {
    uint64_t pixels = 0;  // pixels with a sample at the maximum (any channel of RGB)
    uint64_t total = 0;
    uint32_t maximum = 0;  // 255, 1023, 4095, ... 65535
    uint32_t bits = 0;     // bits per sample of the result
};

// The saturated pixels of host image id, integrated from a board of depth
// bits (8 for the 8-bit view): one byte per pixel saturates at 255, three at
// 255 in any channel, two at 2^depth - 1 (65535 from 16 bits on).
Saturation SaturatedPixels(int32_t id, uint32_t depth);

}  // namespace acqhost
