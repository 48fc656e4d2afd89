// PNG encoding through libpng, one row at a time into a file or a
// buffer.

#include "tools/acqhost/files/png_file.h"

#include <errno.h>
#include <png.h>
#include <string.h>

#include <new>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {
namespace {

// Where the encoded bytes go: a file, or a buffer in memory; the first
// failure's sentence.
struct PngSink {
    FILE *file = nullptr;
    std::vector<uint8_t> *bytes = nullptr;
    std::string failure;
};

// libpng's errors end the encoding (a long jump back into Encode) with the
// message kept; its warnings say nothing a user can act on.
void KeepError(png_structp png, png_const_charp message) {
    static_cast<PngSink *>(png_get_error_ptr(png))->failure = std::string("libpng: ") + message;
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    if (sink->file != nullptr) {
        if (fwrite(data, 1, size, sink->file) != size) {
            sink->failure = strerror(errno);
            png_longjmp(png, 1);
        }
        return;
    }
    // No exception may pass through libpng's frames.
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + size);
    } catch (const std::bad_alloc &) {
        sink->failure = "out of memory for the encoded file";
        png_longjmp(png, 1);
    }
}
void NoFlush(png_structp) {}

int ColourType(const PngFormat &f) { return f.channels == 3 ? 2 : 0; }

// libpng's part of the encoding, with the row buffer and the text chunks
// made beforehand: nothing here has a destructor for the long jump of an
// error to skip. False (the sink says why) when libpng gives up.
bool EncodeWithLibpng(const PngFormat &f, const PngRowFill &fill, PngSink *sink, uint8_t *row,
                      png_text *text, int textCount) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, &KeepError, &IgnoreWarning);
    if (png == nullptr) {
        sink->failure = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        if (sink->failure.empty()) sink->failure = "libpng gave up";
        return false;
    }
    png_set_write_fn(png, sink, AppendBytes, NoFlush);
    png_set_IHDR(png, info, f.width, f.height, static_cast<int>(f.bitDepth), ColourType(f),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (f.significantBits != 0) {
        png_color_8 bits{};
        bits.gray = static_cast<png_byte>(f.significantBits);
        png_set_sBIT(png, info, &bits);
    }
    if (textCount > 0) png_set_text(png, info, text, textCount);
    png_write_info(png, info);
    for (uint32_t y = 0; y < f.height; ++y) {
        fill(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The rows encoded into the sink, one row buffer for all of them.
bool Encode(const PngFormat &f, const PngRowFill &fill, PngSink *sink) {
    std::vector<uint8_t> row(PngRowBytes(f));
    std::vector<png_text> text(f.text.size());
    for (size_t i = 0; i < f.text.size(); ++i) {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = const_cast<char *>(f.text[i].first.c_str());
        text[i].text = const_cast<char *>(f.text[i].second.c_str());
        text[i].text_length = f.text[i].second.size();
    }
    return EncodeWithLibpng(f, fill, sink, row.data(), text.data(), static_cast<int>(text.size()));
}

// The picture's row y as PNG stores it.
void FillPictureRow(const Picture &p, uint32_t y, uint8_t *row) {
    if (p.bitDepth == 8) {
        const size_t rowBytes = size_t{p.width} * p.channels;
        memcpy(row, p.bytes8.data() + size_t{y} * rowBytes, rowBytes);
        return;
    }
    const uint16_t *words = p.words.data() + size_t{y} * p.width;
    for (uint32_t x = 0; x < p.width; ++x) {
        row[2 * size_t{x}] = static_cast<uint8_t>(words[x] >> 8);
        row[2 * size_t{x} + 1] = static_cast<uint8_t>(words[x]);
    }
}

}  // namespace

size_t PngRowBytes(const PngFormat &format) {
    return size_t{format.width} * format.channels * (format.bitDepth / 8);
}

bool EncodePngRows(FILE *file, const PngFormat &format, const PngRowFill &fill,
                   std::string *cause) {
    PngSink sink;
    sink.file = file;
    const bool encoded = Encode(format, fill, &sink);
    *cause = sink.failure;
    return encoded;
}

bool WritePngRows(const std::string &path, const PngFormat &format, const PngRowFill &fill,
                  std::string *error) {
    return WriteFileAtomicallyThrough(
        path,
        [&](FILE *file, std::string *cause) { return EncodePngRows(file, format, fill, cause); },
        error);
}

std::vector<uint8_t> EncodePng(const Picture &picture) {
    std::vector<uint8_t> bytes;
    PngSink sink;
    sink.bytes = &bytes;
    if (!Encode(
            picture, [&](uint32_t y, uint8_t *row) { FillPictureRow(picture, y, row); }, &sink)) {
        bytes.clear();
    }
    return bytes;
}

bool WritePng(const std::string &path, const Picture &picture, std::string *error) {
    return WritePngRows(
        path, picture, [&](uint32_t y, uint8_t *row) { FillPictureRow(picture, y, row); }, error);
}

}  // namespace acqhost
