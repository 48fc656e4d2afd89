/// \file
/// \brief Converts host images and raw frames into pictures for PNG.

#include "tools/acqhost/host_pictures.h"

#include <string.h>

#include "platform/host_image_library.h"
#include "simulator/host/simhost_control.h"
#include "transfer/capture_layout.h"

namespace acqhost {

bool PictureFromHostImage(int32_t id, uint32_t significantBits, Picture *picture,
                          std::string *error) {
    int32_t width = 0, height = 0, typeWord = 0;
    uint32_t bytesPerPixel = 0;
    if (simhost_image_info(id, &width, &height, &typeWord, &bytesPerPixel) == 0 || width <= 0 ||
        height <= 0) {
        *error = "the host image library knows no image " + std::to_string(id);
        return false;
    }
    Picture &p = *picture;
    p = Picture{};
    p.width = static_cast<uint32_t>(width);
    p.height = static_cast<uint32_t>(height);
    const size_t pixels = size_t{p.width} * p.height;
    if (bytesPerPixel == 1 || bytesPerPixel == 3) {
        p.channels = bytesPerPixel;
        p.bitDepth = 8;
        p.bytes8.resize(pixels * bytesPerPixel);
        const size_t row = size_t{p.width} * bytesPerPixel;
        for (uint32_t y = 0; y < p.height; ++y) {
            memcpy(p.bytes8.data() + y * row, simhost_image_line(id, static_cast<int32_t>(y)), row);
        }
        return true;
    }
    if (bytesPerPixel == 2) {
        p.channels = 1;
        p.bitDepth = 16;
        p.significantBits = significantBits < 16 ? significantBits : 0;
        p.words.resize(pixels);
        for (uint32_t y = 0; y < p.height; ++y) {
            const uint8_t *line = simhost_image_line(id, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < p.width; ++x) {
                p.words[y * size_t{p.width} + x] =
                    static_cast<uint16_t>(line[2 * x] | line[2 * x + 1] << 8);
            }
        }
        return true;
    }
    *error = "image " + std::to_string(id) + " has " + std::to_string(bytesPerPixel) +
             " bytes per pixel (type " + std::to_string(typeWord) +
             "), which PNG output does not take";
    return false;
}

Picture PictureFromFrame(const uint8_t *frame, uint32_t width, uint32_t height, uint32_t depth) {
    Picture p;
    p.width = width;
    p.height = height;
    const uint32_t b = CaptureBytesPerPixel(depth);
    const size_t pixels = size_t{width} * height;
    if (b == 2) {
        p.bitDepth = 16;
        p.significantBits = depth < 16 ? depth : 0;
        p.words.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            p.words[i] = static_cast<uint16_t>(frame[2 * i] | frame[2 * i + 1] << 8);
        }
        return p;
    }
    p.channels = b == 1 ? 1 : 3;
    p.bytes8.resize(pixels * p.channels);
    if (b == 1 || b == 3) {
        memcpy(p.bytes8.data(), frame, p.bytes8.size());
    } else {
        for (size_t i = 0; i < pixels; ++i) {
            p.bytes8[3 * i] = frame[4 * i + 2];
            p.bytes8[3 * i + 1] = frame[4 * i + 1];
            p.bytes8[3 * i + 2] = frame[4 * i];
        }
    }
    return p;
}

int32_t HostTypeForDepth(int32_t depth) {
    switch (depth) {
        case 8: return kHostTypeByte;
        case 12: return kHostTypeUnsigned16;
        case 16: return kHostTypeUnsigned16Alt;
        case 24: return kHostTypeRgb;
        // Depths without a case of their own split at 16: 10 and 14 take the alternative 16-bit
        // type, 32 takes RGB.
        default: return depth < 16 ? kHostTypeUnsigned16Alt : kHostTypeRgb;
    }
}

}  // namespace acqhost
