/// \file
/// \brief PNG encoding through libpng.

#include "tools/acqhost/png_file.h"

#include <png.h>

#include "tools/acqhost/file_replace.h"

namespace acqhost {
namespace {

// The rows as PNG stores them: a filter byte (0, none) and the
// samples, 16-bit ones big-endian.
std::vector<uint8_t> FilteredRows(const Picture &p) {
    // Bytes of samples in a row, without the filter byte: 640 grey pixels of 16 bits take 1280,
    // 640 RGB pixels of 8 bits take 1920. Starting from size_t keeps the product out of 32-bit
    // arithmetic in a 64-bit process.
    const size_t rowBytes = size_t{p.width} * p.channels * (p.bitDepth / 8);
    std::vector<uint8_t> rows;
    rows.reserve((rowBytes + 1) * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        rows.push_back(0);
        if (p.bitDepth == 8) {
            const uint8_t *row = p.bytes8.data() + size_t{y} * p.width * p.channels;
            rows.insert(rows.end(), row, row + rowBytes);
        } else {
            // A 16-bit picture is grey, one word per pixel, so channels plays no part in this
            // branch.
            const uint16_t *row = p.words.data() + size_t{y} * p.width;
            for (uint32_t x = 0; x < p.width; ++x) {
                // Shifting gives the same order on any host: 0x0ABC is stored as 0A, then BC.
                rows.push_back(static_cast<uint8_t>(row[x] >> 8));
                rows.push_back(static_cast<uint8_t>(row[x]));
            }
        }
    }
    return rows;
}

// PNG's own colour type numbers: 2 is RGB, 0 is greyscale.
int ColourType(const Picture &p) { return p.channels == 3 ? 2 : 0; }

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// The bytes are already in memory. Passing null instead would make libpng fall back to its default
// flush, which treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// libpng's encoding; empty when libpng gives up.
std::vector<uint8_t> EncodeWithLibpng(const Picture &p) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rows = FilteredRows(p);
    std::vector<png_bytep> pointers(p.height);
    const size_t stride = size_t{p.width} * p.channels * (p.bitDepth / 8) + 1;
    // Skips the filter byte, since libpng wants bare samples and writes its own filter bytes. With
    // 4 grey 8-bit pixels the stride is 5 and row 2 starts at offset 11.
    for (uint32_t y = 0; y < p.height; ++y) pointers[y] = rows.data() + y * stride + 1;
    // libpng reports an error by jumping back here with a nonzero value, for instance for a zero
    // width. Clearing out drops any partial file, so that empty reliably means failure.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, p.width, p.height, static_cast<int>(p.bitDepth), ColourType(p),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (p.significantBits != 0) {
        png_color_8 bits{};
        bits.gray = static_cast<png_byte>(p.significantBits);
        png_set_sBIT(png, info, &bits);
    }
    std::vector<png_text> text(p.text.size());
    for (size_t i = 0; i < p.text.size(); ++i) {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // libpng's struct wants non-const pointers. They borrow the strings of p, which outlives
        // the encoding.
        text[i].key = const_cast<char *>(p.text[i].first.c_str());
        text[i].text = const_cast<char *>(p.text[i].second.c_str());
        text[i].text_length = p.text[i].second.size();
    }
    if (!text.empty()) png_set_text(png, info, text.data(), static_cast<int>(text.size()));
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Picture &picture) { return EncodeWithLibpng(picture); }

bool WritePng(const std::string &path, const Picture &picture, std::string *error) {
    const std::vector<uint8_t> bytes = EncodePng(picture);
    // Emptiness can serve as the error signal because even the smallest PNG has a signature.
    if (bytes.empty()) {
        *error = "cannot encode the picture for " + path + " as PNG";
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

}  // namespace acqhost
