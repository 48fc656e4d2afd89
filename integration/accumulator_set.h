// The running sums of one integration: one or three host images (the
// accumulators), reached line by line through their accesses, and the
// layout that the integrated depth gives them.
#pragma once

#include <stdint.h>

#include "kernels/integration_kernels.h"
#include "kernels/transfer_kernels.h"
#include "platform/host_image_library.h"

// How samples are summed and the sums written out.
enum IntegrationKind : uint32_t {
    kIntegrateBytes,  // one byte per pixel into one 16-bit sum
    kIntegrateWords,  // one 16-bit sample per pixel into one 32-bit sum
    kIntegrateRgb,    // three bytes per pixel into three 16-bit sums
};

struct IntegrationLayout {
    IntegrationKind kind;
    int32_t accumulatorType;     // host image type of every accumulator
    uint32_t accumulatorCount;   // 1, or 3 for colour
    uint32_t lineBytesPerPixel;  // what AcqGetLine delivers per pixel
    int32_t outputType;          // host image type of the result
    uint32_t outputMaximum;      // quotients above it are written as it
};

constexpr uint32_t kMaxAccumulators = 3;
// No sum can overflow within it: 256 x 255 fits 16 bits, 256 x 65535 32 bits.
constexpr int32_t kIntegrationFrameLimit = 256;

static_assert(uint32_t{kIntegrationFrameLimit} * 255u <= 0xFFFFu, "byte sums fit 16 bits");
static_assert(uint64_t{kIntegrationFrameLimit} * 65535u <= 0xFFFFFFFFu, "word sums fit 32 bits");

struct AccumulatorSet {
    IntegrationLayout layout;
    int32_t width;
    int32_t height;
    int32_t image[kMaxAccumulators];      // ids; only the first `created` exist
    HostAccess access[kMaxAccumulators];  // 0 where no access is open
    uint32_t created;
    // The kernels of the level in use, fetched once for the whole call.
    const TransferKernels *lineKernels;
    const IntegrationKernels *sumKernels;
};

// The layout for the depth being integrated: 8, 12 and 24 by their own
// rows, and every other depth from 9 to 16 summed like 16 bits and saturated
// at its own maximum; false for any other depth.
bool IntegrationLayoutForDepth(uint32_t depth, IntegrationLayout *layout);

// Adds the frame that lies in the capture buffer into the sums, one line at
// a time as a line read delivers it into lineBuffer (width x
// lineBytesPerPixel bytes), reading no more of a line than lineBuffer
// holds; a line that the read would copy unchanged and whole goes from the
// capture buffer into the sums directly, with the same result. A line whose
// sums the host gives no address for is skipped.
void AccumulateFrame(const AccumulatorSet &set, uint8_t *lineBuffer);

// Writes line y of the output image: every sum divided by divisor (1 or
// more), saturated at the output maximum. Writes nothing where the host
// gives no address for a line.
void NormaliseLine(const AccumulatorSet &set, int32_t y, HostAccess output, uint32_t divisor);
