// Pictures as PNG files, written whole or not at all.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace acqhost {

// One picture ready for PNG: grey or RGB, 8 or 16 bits per sample; samples
// row after row, 16-bit samples as host words (not yet big-endian).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;         // 1 grey, 3 RGB
    uint32_t bitDepth = 8;         // 8 or 16 bits per sample
    uint32_t significantBits = 0;  // of a 16-bit sample (10, 12, 14); 0 when all count
    std::vector<uint8_t> bytes8;   // bitDepth 8: width x height x channels
    std::vector<uint16_t> words;   // bitDepth 16: width x height
    // Text chunks (tEXt): keyword and Latin-1 text, in order.
    std::vector<std::pair<std::string, std::string>> text;
};

// The PNG file's bytes, encoded by libpng; empty when libpng gives up.
std::vector<uint8_t> EncodePng(const Picture &picture);

// EncodePng then WriteFileAtomically (file_replace.h).
bool WritePng(const std::string &path, const Picture &picture, std::string *error);

}  // namespace acqhost
