/// \file
/// \brief PNG encoding (libpng, or stored deflate where the build has no
/// libpng) and atomic file replacement.

#include "tools/acqhost/png_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#if defined(ACQHOST_USE_LIBPNG)
#include <png.h>
#endif

namespace acqhost {
namespace {

// The rows as PNG stores them: a filter byte (0, none) and the
// samples, 16-bit ones big-endian.
std::vector<uint8_t> FilteredRows(const Picture &p) {
    const size_t rowBytes = size_t{p.width} * p.channels * (p.bitDepth / 8);
    std::vector<uint8_t> rows;
    rows.reserve((rowBytes + 1) * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        rows.push_back(0);
        if (p.bitDepth == 8) {
            const uint8_t *row = p.bytes8.data() + size_t{y} * p.width * p.channels;
            rows.insert(rows.end(), row, row + rowBytes);
        } else {
            const uint16_t *row = p.words.data() + size_t{y} * p.width;
            for (uint32_t x = 0; x < p.width; ++x) {
                rows.push_back(static_cast<uint8_t>(row[x] >> 8));
                rows.push_back(static_cast<uint8_t>(row[x]));
            }
        }
    }
    return rows;
}

uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

int ColourType(const Picture &p) { return p.channels == 3 ? 2 : 0; }

#if defined(ACQHOST_USE_LIBPNG)
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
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
    for (uint32_t y = 0; y < p.height; ++y) pointers[y] = rows.data() + y * stride + 1;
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
#endif

}  // namespace

std::vector<uint8_t> EncodePngStored(const Picture &p) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBigEndian(header, p.width);
    PutBigEndian(header, p.height);
    header.push_back(static_cast<uint8_t>(p.bitDepth));
    header.push_back(static_cast<uint8_t>(ColourType(p)));
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header);
    if (p.significantBits != 0) {
        PutChunk(out, "sBIT", std::vector<uint8_t>{static_cast<uint8_t>(p.significantBits)});
    }
    for (const auto &entry : p.text) {
        std::vector<uint8_t> data(entry.first.begin(), entry.first.end());
        data.push_back(0);
        data.insert(data.end(), entry.second.begin(), entry.second.end());
        PutChunk(out, "tEXt", data);
    }
    // A zlib stream of stored blocks of at most 65535 bytes each.
    const std::vector<uint8_t> raw = FilteredRows(p);
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                 raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(z, b << 16 | a);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> EncodePng(const Picture &picture) {
#if defined(ACQHOST_USE_LIBPNG)
    return EncodeWithLibpng(picture);
#else
    return EncodePngStored(picture);
#endif
}

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string *error) {
#if defined(_WIN32)
    const std::string temporary = path + ".part" + std::to_string(_getpid());
#else
    const std::string temporary = path + ".part" + std::to_string(getpid());
#endif
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + temporary + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int savedErrno = errno;
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + temporary + ": " + strerror(written ? errno : savedErrno);
        remove(temporary.c_str());
        return false;
    }
#if defined(_WIN32)
    const bool renamed =
        MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!renamed) {
        *error = "cannot rename " + temporary + " to " + path + " (Windows error " +
                 std::to_string(GetLastError()) + ")";
    }
#else
    const bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
    if (!renamed) *error = "cannot rename " + temporary + " to " + path + ": " + strerror(errno);
#endif
    if (!renamed) remove(temporary.c_str());
    return renamed;
}

bool WritePng(const std::string &path, const Picture &picture, std::string *error) {
    const std::vector<uint8_t> bytes = EncodePng(picture);
    if (bytes.empty()) {
        *error = "cannot encode the picture for " + path + " as PNG";
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

}  // namespace acqhost
