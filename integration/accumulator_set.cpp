// The accumulators of one integration: their layout by depth, adding a
// frame into them and dividing them into the output image, one line at a
// time through the kernels the set was given.

#include "integration/accumulator_set.h"

#include <stddef.h>

#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "transfer/capture_layout.h"
#include "transfer/line_extraction.h"

namespace {

// Line y's address in an accumulator or the output; the host image library
// takes the line number as a 16-bit value here.
uint8_t *Line(HostAccess access, int32_t y) {
    return static_cast<uint8_t *>(HostLinePointer(access, y & kHostLineNumberMask));
}

// The width as a pixel count; none for a width that is not positive.
size_t Pixels(const AccumulatorSet &set) {
    return set.width > 0 ? static_cast<size_t>(set.width) : 0;
}

}  // namespace

bool IntegrationLayoutForDepth(uint32_t depth, IntegrationLayout *layout) {
    // kind, accumulator type and count, line bytes per pixel, output type, maximum
    constexpr IntegrationLayout kBytes{
        kIntegrateBytes, kHostTypeUnsigned16, 1, 1, kHostTypeByte, 255};
    constexpr IntegrationLayout kTwelveBits{
        kIntegrateWords, kHostTypeUnsigned32, 1, 2, kHostTypeUnsigned16, 4095};
    constexpr IntegrationLayout kColour{
        kIntegrateRgb, kHostTypeUnsigned16, 3, 3, kHostTypeRgb, 255};
    constexpr IntegrationLayout kSixteenBits{
        kIntegrateWords, kHostTypeUnsigned32, 1, 2, kHostTypeUnsigned16Alt, 65535};
    switch (depth) {
        case 8: *layout = kBytes; return true;
        case 12: *layout = kTwelveBits; return true;
        case 24: *layout = kColour; return true;
        default:
            if (depth < 9 || depth > 16) return false;
            *layout = kSixteenBits;
            layout->outputMaximum = (1u << depth) - 1u;
            return true;
    }
}

void AccumulateFrame(const AccumulatorSet &set, uint8_t *lineBuffer) {
    const size_t pixels = Pixels(set);
    // A line read writes the pixel size of the board's depth at open and of
    // the 8-bit view as it is now (the host's progress callback may switch
    // it); the line buffer was sized for the depth reported at the start.
    // Read no more pixels than the buffer holds.
    const uint32_t delivered =
        LineOutputBytesPerPixel(driverState.bitDepth, driverState.eightBitView != 0);
    const size_t fitting = pixels * set.layout.lineBytesPerPixel / delivered;
    const int32_t count = static_cast<int32_t>(fitting < pixels ? fitting : pixels);
    const LineReads reads = PrepareLineReads(*set.lineKernels);
    // Where a line read would fill the whole line buffer with the samples
    // as they are, or with four-byte pixels as three, the sums take them
    // straight from the capture buffer: the same values, one pass less. The
    // line buffer then holds what the last such line would have left in it
    // by the time another read depends on it, a line that is not read whole
    // or not so, or the next frame.
    const bool samplesAsCaptured =
        reads.conversion == kConvertCopy && reads.pixelBytes == set.layout.lineBytesPerPixel;
    const bool fourBytesAsThree = reads.conversion == kConvertFourToThree &&
                                  set.layout.kind == kIntegrateRgb &&
                                  set.layout.lineBytesPerPixel == kColourOutputBytes;
    AddRgbToSums16Kernel *addColour = fourBytesAsThree
                                          ? set.sumKernels->addFourBytesReversedToSums16
                                          : set.sumKernels->addRgbToSums16;
    int32_t pending = -1;  // a line read past the line buffer, not yet in it
    auto fillLineBuffer = [&] {
        if (pending >= 0) ReadRun(reads, 0, static_cast<uint32_t>(pending), count, lineBuffer);
        pending = -1;
    };
    for (int32_t y = 0; y < set.height; ++y) {
        const ClippedRun run = ClipRun(reads, 0, static_cast<uint32_t>(y), count, lineBuffer);
        const uint8_t *samples = lineBuffer;
        const bool direct =
            (samplesAsCaptured || fourBytesAsThree) && run.pixels == pixels && pixels != 0;
        if (direct) {
            samples = run.source;
            pending = y;
        } else {
            fillLineBuffer();
            ConvertRun(reads, run, lineBuffer);
        }
        uint8_t *sums0 = Line(set.access[0], y);
        if (set.layout.kind == kIntegrateRgb) {
            uint8_t *sums1 = Line(set.access[1], y);
            uint8_t *sums2 = Line(set.access[2], y);
            // A line the host does not give cannot be summed.
            if (sums0 == nullptr || sums1 == nullptr || sums2 == nullptr) continue;
            // Four-byte pixels taken directly are summed from their own
            // layout; everything else, directly or through the buffer, is
            // three bytes a pixel.
            AddRgbToSums16Kernel *add = direct ? addColour : set.sumKernels->addRgbToSums16;
            add(samples, sums0, sums1, sums2, pixels);
        } else if (sums0 == nullptr) {
            continue;
        } else if (set.layout.kind == kIntegrateBytes) {
            set.sumKernels->addBytesToSums16(samples, sums0, pixels);
        } else {
            set.sumKernels->addWordsToSums32(samples, sums0, pixels);
        }
    }
    fillLineBuffer();
}

void NormaliseLine(const AccumulatorSet &set, int32_t y, HostAccess output, uint32_t divisor) {
    const size_t pixels = Pixels(set);
    const uint8_t *sums0 = Line(set.access[0], y);
    if (set.layout.kind == kIntegrateRgb) {
        const uint8_t *sums1 = Line(set.access[1], y);
        const uint8_t *sums2 = Line(set.access[2], y);
        uint8_t *out = Line(output, y);
        if (sums0 == nullptr || sums1 == nullptr || sums2 == nullptr || out == nullptr) return;
        set.sumKernels->divideRgbSums16ToBytes(sums0, sums1, sums2, out, pixels, divisor);
        return;
    }
    uint8_t *out = Line(output, y);
    if (sums0 == nullptr || out == nullptr) return;
    if (set.layout.kind == kIntegrateBytes) {
        set.sumKernels->divideSums16ToBytes(sums0, out, pixels, divisor);
    } else {
        set.sumKernels->divideSums32ToWords(sums0, out, pixels, divisor, set.layout.outputMaximum);
    }
}
