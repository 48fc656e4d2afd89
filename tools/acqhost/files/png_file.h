// Pictures as PNG files, written whole or not at all, row by row: no copy of
// the whole picture is made on the way to the file.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace acqhost {

// What a PNG file holds besides its samples: grey or RGB, 8 or 16 bits per
// sample, and its text chunks.
struct PngFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;         // 1 grey, 3 RGB
    uint32_t bitDepth = 8;         // 8 or 16 bits per sample
    uint32_t significantBits = 0;  // of a 16-bit sample (10, 12, 14); 0 when all count
    // Text chunks (tEXt): keyword and Latin-1 text, in order.
    std::vector<std::pair<std::string, std::string>> text;
};

// Fills row y as PNG stores it: width x channels samples, 16-bit ones
// big-endian (PngRowBytes bytes).
using PngRowFill = std::function<void(uint32_t y, uint8_t *row)>;
size_t PngRowBytes(const PngFormat &format);

// Encodes the rows into an open file, each row filled just before libpng
// takes it; false with the cause in *cause (left empty: errno says it).
bool EncodePngRows(FILE *file, const PngFormat &format, const PngRowFill &fill, std::string *cause);

// Encodes the rows straight into a temporary file beside path, each row
// filled just before libpng takes it, then renames it over path. False
// with a sentence; no file is left behind.
bool WritePngRows(const std::string &path, const PngFormat &format, const PngRowFill &fill,
                  std::string *error);

// One picture held whole: samples row after row, 16-bit samples as host
// words (not yet big-endian).
struct Picture : PngFormat {
    std::vector<uint8_t> bytes8;  // bitDepth 8: width x height x channels
    std::vector<uint16_t> words;  // bitDepth 16: width x height
};

// The PNG file's bytes, encoded by libpng; empty when libpng gives up.
std::vector<uint8_t> EncodePng(const Picture &picture);

// WritePngRows over the picture's rows.
bool WritePng(const std::string &path, const Picture &picture, std::string *error);

}  // namespace acqhost
