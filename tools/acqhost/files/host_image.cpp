// Host images and raw frames as the bytes acqhost writes.

#include "tools/acqhost/files/host_image.h"

#include "platform/host_image_library.h"
#include "simulator/host/simhost_control.h"
#include "transfer/capture_layout.h"

namespace acqhost {

// Describes pixels held elsewhere, in the host image library or in a capture frame, as the
// ImageBytes that the file writers take. ReadHostImage fetches size, type, first row and stride,
// and ImageFromHostImage checks and converts that; ImageFromFrame does the same for a raw frame.
// No pixels are copied, so the source must outlive the result.
bool ReadHostImage(int32_t id, HostImage *image, std::string *error) {
    HostImage &h = *image;
    h = HostImage{};
    if (simhost_image_info(id, &h.width, &h.height, &h.typeWord, &h.bytesPerPixel) == 0 ||
        h.width <= 0 || h.height <= 0) {
        *error = "the host image library knows no image " + std::to_string(id);
        return false;
    }
    h.data = simhost_image_line(id, 0);
    h.stride = simhost_image_stride(id);
    return true;
}

bool ImageFromHostImage(int32_t id, uint32_t significantBits, ImageBytes *image,
                        std::string *error) {
    HostImage host;
    if (!ReadHostImage(id, &host, error)) return false;
    const int32_t width = host.width, height = host.height, typeWord = host.typeWord;
    const uint32_t bytesPerPixel = host.bytesPerPixel;
    // Checked before *image is touched, so a refused image leaves the caller's value alone.
    // Four-byte pixels reach the writers only by way of ImageFromFrame.
    if (bytesPerPixel < 1 || bytesPerPixel > 3) {
        *error = "image " + std::to_string(id) + " has " + std::to_string(bytesPerPixel) +
                 " bytes per pixel (type " + std::to_string(typeWord) +
                 "), which acqhost does not write";
        return false;
    }
    ImageBytes &i = *image;
    i = ImageBytes{};
    i.width = static_cast<uint32_t>(width);
    i.height = static_cast<uint32_t>(height);
    i.bytesPerPixel = bytesPerPixel;
    // The depth counts only for two-byte pixels: depth 12 gives 12, depth 0 or 24 gives 16. A
    // one-byte view of a 12-bit board still gives 8.
    i.sampleBits = bytesPerPixel == 2 && significantBits != 0 && significantBits < 16
                       ? significantBits
                   : bytesPerPixel == 2 ? 16
                                        : 8;
    i.data = host.data;
    i.stride = host.stride;
    return true;
}

ImageBytes ImageFromFrame(const uint8_t *frame, uint32_t width, uint32_t height, uint32_t depth) {
    ImageBytes i;
    i.data = frame;
    i.width = width;
    i.height = height;
    i.bytesPerPixel = CaptureBytesPerPixel(depth);
    // Follows the same rule as ImageFromHostImage, so a frame and a host image of the same depth
    // are scaled and described alike.
    i.sampleBits = i.bytesPerPixel == 2 && depth != 0 && depth < 16 ? depth
                   : i.bytesPerPixel == 2                           ? 16
                                                                    : 8;
    return i;
}

int32_t HostTypeForDepth(int32_t depth) {
    switch (depth) {
        case 8: return kHostTypeByte;
        case 12: return kHostTypeUnsigned16;
        case 16: return kHostTypeUnsigned16Alt;
        case 24: return kHostTypeRgb;
        // Depth 14, for example, gets the 16-bit type and depth 32 the RGB type, so a 32-bit
        // board's host image has no fourth byte to write.
        default: return depth < 16 ? kHostTypeUnsigned16Alt : kHostTypeRgb;
    }
}

}  // namespace acqhost
