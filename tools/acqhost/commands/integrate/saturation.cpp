// Counting the saturated pixels of a host image.

#include "tools/acqhost/commands/integrate/saturation.h"

#include <string>

#include "tools/acqhost/files/host_image.h"

namespace acqhost {

Saturation SaturatedPixels(int32_t id, uint32_t depth) {
    Saturation result;
    HostImage image;
    std::string error;
    if (!ReadHostImage(id, &image, &error)) return result;
    const int32_t width = image.width, height = image.height;
    const uint32_t bytesPerPixel = image.bytesPerPixel;
    result.bits = bytesPerPixel == 2 ? (depth < 16 ? depth : 16) : 8;
    result.maximum = (1u << result.bits) - 1u;
    result.total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *line = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            bool at = false;
            if (bytesPerPixel == 2) {
                at = (line[2 * x] | line[2 * x + 1] << 8) >= static_cast<int>(result.maximum);
            } else {
                for (uint32_t c = 0; c < bytesPerPixel; ++c) {
                    at = at || line[static_cast<size_t>(x) * bytesPerPixel + c] == 255;
                }
            }
            result.pixels += at ? 1 : 0;
        }
    }
    return result;
}

}  // namespace acqhost
