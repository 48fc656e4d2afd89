// The integration's normalisation written with libdivide's vector division,
// built once for SSE2 and once for AVX2 (chosen at run time, as libyuv and
// OpenCV choose their own kernels), so the reference is the best the library
// gives on this machine.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bench {

struct NormaliseJob {
    const void *sums;  // 16-bit sums (planes of them) or 32-bit sums
    void *out;         // the output frame
    uint32_t *wide;    // three lines of 32-bit scratch
    size_t width;
    size_t height;
    uint32_t planes;   // 1, or 3 for colour (planar sums, interleaved output)
    bool wideSums;     // 32-bit sums into 16-bit output, else 16-bit into bytes
    uint32_t maximum;  // output maximum
    uint32_t divisor;  // 2 or more (libdivide's branch-free unsigned form)
};

void NormaliseSse2(const NormaliseJob &job);
void NormaliseAvx2(const NormaliseJob &job);

}  // namespace bench
