// Plain scalar statements of what each path must deliver, so a benchmark
// times only a path that gives the right bytes (an entry point that is not
// carried out yet is reported as such, never timed as if it worked).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace bench {

// `count` pixels of a `depth` frame as a line leaves the plug-in. Returns
// false where the plug-in writes nothing (the 8-bit view of a two-byte depth
// other than 10, 12, 14 and 16).
bool ReferencePixels(uint32_t depth, bool eightBitView, const uint8_t *source, size_t count,
                     uint8_t *destination);

// The integration's output for `frames` identical frames: the frame as its
// lines leave the plug-in, each sample times `frames`, divided by `divisor`
// and saturated at the output maximum. Empty for a depth without a defined
// output (14 with the view off).
std::vector<uint8_t> ReferenceIntegration(uint32_t depth, bool eightBitView, const uint8_t *frame,
                                          size_t pixels, uint32_t frames, uint32_t divisor);

}  // namespace bench
