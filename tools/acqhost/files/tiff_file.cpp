// TIFF pages written through libtiff, uncompressed, with the
// metadata in the standard text tags.

#include "tools/acqhost/files/tiff_file.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <tiffio.h>

#include <vector>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {
namespace {

// libtiff reports through a global handler; the last message becomes the
// sentence of a failed write instead of a line on standard error.
std::string lastTiffMessage;

void KeepTiffMessage(const char *module, const char *format, va_list arguments) {
    char text[512];
    vsnprintf(text, sizeof text, format, arguments);
    lastTiffMessage = (module != nullptr ? std::string(module) + ": " : std::string()) + text;
}

void IgnoreTiffWarning(const char *, const char *, va_list) {}

// The samples a page stores of each pixel.
uint16_t SamplesOf(const TiffPage &page) {
    if (page.image.bytesPerPixel <= 2) return 1;
    return page.image.bytesPerPixel == 4 && page.withoutFourthByte
               ? 3
               : static_cast<uint16_t>(page.image.bytesPerPixel);
}

// One row as the page stores it: grey and RGB as received, 16-bit words in
// the host's order (libtiff records it), a four-byte pixel as red, green,
// blue and the fourth byte (or red, green and blue alone).
void FillRow(const TiffPage &page, uint32_t y, std::vector<uint8_t> *row) {
    const ImageBytes &image = page.image;
    const size_t rowBytes = image.RowBytes();
    const uint8_t *in = image.Row(y);
    row->resize(rowBytes);
    uint8_t *out = row->data();
    if (image.bytesPerPixel == 2) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint16_t word = static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8);
            memcpy(out + 2 * size_t{x}, &word, 2);
        }
    } else if (image.bytesPerPixel == 4 && SamplesOf(page) == 3) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t *px = in + 4 * size_t{x};
            uint8_t *to = out + 3 * size_t{x};
            to[0] = px[2];
            to[1] = px[1];
            to[2] = px[0];
        }
    } else if (image.bytesPerPixel == 4) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t *px = in + 4 * size_t{x};
            uint8_t *to = out + 4 * size_t{x};
            to[0] = px[2];
            to[1] = px[1];
            to[2] = px[0];
            to[3] = px[3];
        }
    } else {
        memcpy(out, in, rowBytes);
    }
}

bool WritePage(TIFF *tiff, const TiffPage &page, uint16_t number, uint16_t count) {
    const ImageBytes &image = page.image;
    const bool grey = image.bytesPerPixel <= 2;
    const uint16_t samples = SamplesOf(page);
    const uint16_t bits = image.bytesPerPixel == 2 ? 16 : 8;
    if (count > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, number, count);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (samples == 4) {
        // The fourth byte means nothing TIFF names: an unspecified extra sample.
        const uint16_t extra[1] = {EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (bits == 16 && image.sampleBits < 16) {
        // The true depth of the samples, which are stored as they came.
        TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE,
                     static_cast<uint16_t>((1u << image.sampleBits) - 1));
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (!page.description.empty()) {
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, page.description.c_str());
    }
    TIFFSetField(tiff, TIFFTAG_DATETIME, page.dateTime.c_str());
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, SoftwareName().c_str());
    if (!page.pageName.empty()) TIFFSetField(tiff, TIFFTAG_PAGENAME, page.pageName.c_str());
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < image.height; ++y) {
        FillRow(page, y, &row);
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

bool WriteTiffPages(const std::string &path, const std::vector<TiffPage> &pages, std::string *error,
                    uint64_t bigTiffPast) {
    if (pages.empty() || pages.size() > 0xFFFF) {
        *error = "a TIFF file holds 1 to 65535 pages, not " + std::to_string(pages.size());
        return false;
    }
    uint64_t bytes = 0;
    for (const TiffPage &page : pages) {
        bytes += uint64_t{page.image.width} * page.image.height * page.image.bytesPerPixel +
                 page.description.size() + page.pageName.size();
    }
    TIFFSetErrorHandler(&KeepTiffMessage);
    TIFFSetWarningHandler(&IgnoreTiffWarning);
    lastTiffMessage.clear();
    const char *mode = bytes > bigTiffPast ? "w8" : "w";
#if defined(_WIN32)
    TIFF *tiff = TIFFOpenW(WideName(path).c_str(), mode);
#else
    TIFF *tiff = TIFFOpen(path.c_str(), mode);
#endif
    if (tiff == nullptr) {
        *error = "cannot create " + path + " (" + lastTiffMessage + ")";
        return false;
    }
    bool written = true;
    for (size_t i = 0; i < pages.size() && written; ++i) {
        written = WritePage(tiff, pages[i], static_cast<uint16_t>(i),
                            static_cast<uint16_t>(pages.size()));
    }
    TIFFClose(tiff);
    if (!written || !lastTiffMessage.empty()) {
        *error = "cannot write " + path + " (" +
                 (lastTiffMessage.empty() ? std::string("libtiff gave up") : lastTiffMessage) + ")";
        return false;
    }
    return true;
}

}  // namespace acqhost
