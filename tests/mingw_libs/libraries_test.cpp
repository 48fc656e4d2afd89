// The libraries the Windows build links statically (cmake/mingw-libs.cmake),
// each taken once through what the tools use of it, under Wine: a PNG
// written and read back in memory, a TIFF written and read back through a
// file, SDL2's dummy video driver drawing into a surface and its event queue.

#define SDL_MAIN_HANDLED  // the test's own main, not SDL2main's
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <process.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A picture of width x height pixels of `channels` samples of `bits` bits,
// samples as host values, row after row.
struct Image {
    // Samples of one pixel lie side by side, so the vector holds width * height * channels values.
    // 8-bit samples take a uint16_t each too, which lets one comparison serve both depths.
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    uint32_t bits;
    std::vector<uint16_t> samples;
};

// Scatters the sample index by a multiplication that wraps at 32 bits, then keeps bits 7 and up
// under the mask. Index 1 gives 243 at 8 bits and 28403 (0x6EF3) at 16. Neighbours differ widely
// and both bytes of a 16-bit sample vary, so swapped bytes, channels or rows show up. bits must
// stay below 32 for the shift in the mask.
Image Pattern(uint32_t width, uint32_t height, uint32_t channels, uint32_t bits) {
    Image image{width, height, channels, bits, {}};
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < width * height * channels; ++i)
        image.samples.push_back(static_cast<uint16_t>((i * 2654435761u >> 7) & mask));
    return image;
}

// The rows as both formats take them: bytes, 16-bit samples big-endian in
// PNG and in host order in TIFF.
std::vector<uint8_t> RowBytes(const Image &image, uint32_t y, bool bigEndian) {
    std::vector<uint8_t> row;
    const size_t count = size_t{image.width} * image.channels;
    for (size_t i = 0; i < count; ++i) {
        // count is samples per row, not pixels, so row y starts at y * count.
        const uint16_t sample = image.samples[y * count + i];
        if (image.bits == 8) {
            row.push_back(static_cast<uint8_t>(sample));
        } else if (bigEndian) {
            row.push_back(static_cast<uint8_t>(sample >> 8));
            row.push_back(static_cast<uint8_t>(sample));
        } else {
            // memcpy keeps whatever byte order the host has, which is how libtiff takes 16-bit
            // samples.
            uint8_t bytes[2];
            memcpy(bytes, &sample, 2);
            row.insert(row.end(), bytes, bytes + 2);
        }
    }
    return row;
}

// The inverse of RowBytes; bigEndian must be the value the rows were made with. It has no effect
// at 8 bits, where a sample is one byte.
std::vector<uint16_t> Samples(const std::vector<std::vector<uint8_t>> &rows, uint32_t bits,
                              bool bigEndian) {
    std::vector<uint16_t> samples;
    for (const auto &row : rows) {
        for (size_t i = 0; i < row.size(); i += bits / 8) {
            // This is the whole sample at 8 bits; at 16 bits one of the next two lines replaces
            // it. Bytes 12 34 read as big-endian give 0x1234.
            uint16_t sample = row[i];
            if (bits == 16 && bigEndian) sample = static_cast<uint16_t>(row[i] << 8 | row[i + 1]);
            if (bits == 16 && !bigEndian) memcpy(&sample, &row[i], 2);
            samples.push_back(sample);
        }
    }
    return samples;
}

struct ImageRow {
    const char *name;
    uint32_t channels;
    uint32_t bits;
};

const ImageRow kImages[] = {
    {"grey8", 1, 8},
    {"grey16", 1, 16},
    {"rgb8", 3, 8},
};

std::string RowName(const ::testing::TestParamInfo<ImageRow> &info) { return info.param.name; }

// PNG: libpng writes into memory what it then reads back, sBIT included.

struct MemoryReader {
    // bytes is borrowed and must outlive the read; at is the offset of the next unread byte.
    const std::vector<uint8_t> *bytes;
    size_t at;
};

// libpng calls this with each piece of output as it is ready. The I/O pointer is the vector that
// WritePng gave to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// Memory needs no flush, but a null callback would make libpng fall back on its stdio flush, which
// takes the I/O pointer for a FILE.
void NoFlush(png_structp) {}
void ReadFromMemory(png_structp png, png_bytep data, png_size_t size) {
    auto *in = static_cast<MemoryReader *>(png_get_io_ptr(png));
    // png_error jumps back to the setjmp in ReadPng and doesn't return, so the copy below runs
    // only when all size bytes are there.
    if (in->at + size > in->bytes->size()) png_error(png, "read past the end");
    memcpy(data, in->bytes->data() + in->at, size);
    in->at += size;
}

std::vector<uint8_t> WritePng(const Image &image, int significantBits) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows;
    // The rows are built before setjmp, so a jump back from libpng finds them complete and they
    // are freed normally on return. They must outlive png_write_image, which reads them through
    // pointers.
    for (uint32_t y = 0; y < image.height; ++y) rows.push_back(RowBytes(image, y, true));
    std::vector<png_bytep> pointers;
    for (auto &row : rows) pointers.push_back(row.data());
    // setjmp returns 0 when first called and nonzero when libpng reports an error, so this branch
    // is the failure path. The caller knows it by the empty result.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, image.width, image.height, static_cast<int>(image.bits),
                 image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng reads gray for a grey image and red, green and blue for an RGB one; filling them all
    // serves both without a branch.
    png_color_8 bits{};
    bits.gray = static_cast<png_byte>(significantBits);
    bits.red = bits.green = bits.blue = static_cast<png_byte>(significantBits);
    // Has to come before png_write_info, which writes the chunks that precede the pixels.
    png_set_sBIT(png, info, &bits);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct ReadBack {
    bool ok = false;
    Image image{};
    int significantBits = 0;
};

ReadBack ReadPng(const std::vector<uint8_t> &bytes) {
    ReadBack result;
    MemoryReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Returns a fresh value: result may have changed since setjmp, and the language leaves
        // such locals indeterminate after the jump.
        return ReadBack{};
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    Image &image = result.image;
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.channels = png_get_channels(png, info);
    image.bits = png_get_bit_depth(png, info);
    png_color_8p bits = nullptr;
    // The count is in gray for grey files and in red for RGB ones, and the OR reads either. bits
    // points into info, so it has to be used before info is destroyed.
    if (png_get_sBIT(png, info, &bits) != 0) result.significantBits = bits->gray | bits->red;
    // The row size is known only after png_read_info: at width 37 it is 37 bytes for grey8, 74 for
    // grey16 and 111 for rgb8.
    rows.assign(image.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto &row : rows) pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    // Reads on through the closing chunk, so a file cut off after its pixels still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.samples = Samples(rows, image.bits, true);
    result.ok = true;
    return result;
}

class PngRoundTrip : public ::testing::TestWithParam<ImageRow> {};

TEST_P(PngRoundTrip, ReadsBackWhatItWrote) {
    const Image image = Pattern(37, 11, GetParam().channels, GetParam().bits);
    // 12 differs from the 16-bit depth, so it can only come back if the sBIT chunk was really
    // written and read. The samples keep all 16 bits and must return unreduced.
    const int significantBits = GetParam().bits == 16 ? 12 : 8;
    const std::vector<uint8_t> bytes = WritePng(image, significantBits);
    ASSERT_FALSE(bytes.empty()) << "libpng gave up writing";
    const ReadBack back = ReadPng(bytes);
    ASSERT_TRUE(back.ok) << "libpng gave up reading " << bytes.size() << " bytes";
    EXPECT_EQ(image.width, back.image.width);
    EXPECT_EQ(image.height, back.image.height);
    EXPECT_EQ(image.channels, back.image.channels);
    EXPECT_EQ(image.bits, back.image.bits);
    EXPECT_EQ(significantBits, back.significantBits);
    EXPECT_EQ(image.samples, back.image.samples);
}

INSTANTIATE_TEST_SUITE_P(Images, PngRoundTrip, ::testing::ValuesIn(kImages), RowName);

// Compares the version number the header had at compile time with the one the linked library
// reports at run time.
TEST(Png, HeaderAndLibraryAreOneVersion) {
    EXPECT_EQ(static_cast<png_uint_32>(PNG_LIBPNG_VER), png_access_version_number());
}

// TIFF: a deflate-compressed file of several strips written and read back.

struct TiffRow {
    // Nests ImageRow so that the picture's shape stays apart from how it is compressed; grey16
    // runs both with deflate and without.
    ImageRow image;
    uint16_t compression;
};

const TiffRow kTiffs[] = {
    {{"grey8_deflate", 1, 8}, COMPRESSION_ADOBE_DEFLATE},
    {{"grey16_deflate", 1, 16}, COMPRESSION_ADOBE_DEFLATE},
    {{"rgb8_deflate", 3, 8}, COMPRESSION_ADOBE_DEFLATE},
    {{"grey16_uncompressed", 1, 16}, COMPRESSION_NONE},
};

class TiffRoundTrip : public ::testing::TestWithParam<TiffRow> {};

TEST_P(TiffRoundTrip, ReadsBackWhatItWrote) {
    const ImageRow &row = GetParam().image;
    const Image image = Pattern(29, 13, row.channels, row.bits);
    // In the test's own folder (ctest's working directory), named by process.
    const std::string path = std::string(row.name) + "-" + std::to_string(_getpid()) + ".tif";
    TIFF *out = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(nullptr, out) << "cannot create " << path;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, image.height);
    // TIFFSetField is variadic and can't convert its arguments, so each value has to be passed
    // with the type its tag expects.
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.channels));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(image.bits));
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                 image.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, GetParam().compression);
    // 13 rows at 4 to a strip make strips of 4, 4, 4 and 1, so the short last strip is covered as
    // well.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 4u);  // four strips
    bool written = true;
    for (uint32_t y = 0; y < image.height; ++y) {
        std::vector<uint8_t> bytes = RowBytes(image, y, false);
        // After one failure no further row is written, but the loop still ends at TIFFClose, so
        // the file is closed before the assertion can leave the test.
        written = written && TIFFWriteScanline(out, bytes.data(), y, 0) == 1;
    }
    // Closing writes out the last strip and the directory; without it the file couldn't be read
    // back.
    TIFFClose(out);
    ASSERT_TRUE(written) << "TIFFWriteScanline failed on " << path;

    TIFF *in = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(nullptr, in) << "cannot open " << path;
    // TIFFGetField stores through these pointers unchecked, so their widths must match the tags:
    // 32 bits for the dimensions, 16 for the others.
    uint32_t width = 0, height = 0;
    uint16_t channels = 0, bits = 0, compression = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
    const uint32_t strips = TIFFNumberOfStrips(in);
    // TIFFScanlineSize is in bytes: 29 for grey8, 58 for grey16, 87 for rgb8.
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(TIFFScanlineSize(in)));
    bool read = true;
    for (uint32_t y = 0; y < height; ++y)
        read = read && TIFFReadScanline(in, rows[y].data(), y, 0) == 1;
    TIFFClose(in);
    // Removed before the result is asserted, so a failed read leaves no file behind. It has to be
    // closed first, as Windows normally refuses to delete an open file.
    remove(path.c_str());
    ASSERT_TRUE(read) << "TIFFReadScanline failed on " << path;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, channels);
    EXPECT_EQ(image.bits, bits);
    EXPECT_EQ(GetParam().compression, compression);
    EXPECT_EQ(4u, strips);
    EXPECT_EQ(image.samples, Samples(rows, bits, false));
}

INSTANTIATE_TEST_SUITE_P(Images, TiffRoundTrip, ::testing::ValuesIn(kTiffs),
                         [](const auto &row) { return std::string(row.param.image.name); });

// libtiff can be built without zlib and still link; this tells a missing codec apart from a
// failing round trip.
TEST(Tiff, DeflateIsConfigured) { EXPECT_EQ(1, TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE)); }

// SDL2: the Windows video driver is built in; the dummy one (no display
// needed) opens, a software renderer draws into a surface, and an event
// pushed is the event polled.

TEST(Sdl, LinkedVersionIsTheHeaders) {
    SDL_version compiled;
    // A macro that fills in the version of the headers; SDL_GetVersion asks the library itself.
    SDL_VERSION(&compiled);
    SDL_version linked;
    SDL_GetVersion(&linked);
    EXPECT_EQ(compiled.major, linked.major);
    EXPECT_EQ(compiled.minor, linked.minor);
    EXPECT_EQ(compiled.patch, linked.patch);
}

TEST(Sdl, HasTheWindowsVideoDriver) {
    std::vector<std::string> drivers;
    // Lists the drivers compiled into SDL, which needs neither SDL_Init nor a display.
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.push_back(SDL_GetVideoDriver(i));
    EXPECT_NE(drivers.end(), std::find(drivers.begin(), drivers.end(), "windows"))
        << ::testing::PrintToString(drivers);
}

TEST(Sdl, DrawsAndQueuesEventsOnTheDummyDriver) {
    // With SDL_MAIN_HANDLED the program has to announce its own main before SDL_Init, which
    // otherwise fails on Windows.
    SDL_SetMainReady();
    // SDL_Init picks the driver, so the hint must be set first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
    EXPECT_STREQ("dummy", SDL_GetCurrentVideoDriver());

    // In ARGB8888 a pixel read as a 32-bit value is 0xAARRGGBB, the form the expected values below
    // have.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(nullptr, surface) << SDL_GetError();
    // The renderer draws straight into the surface's memory, so the surface has to outlive it.
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(nullptr, renderer) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer, 0x12, 0x34, 0x56, 0xFF);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0xFF, 0x00, 0x00, 0xFF);
    const SDL_Rect rect{4, 2, 3, 3};
    SDL_RenderFillRect(renderer, &rect);
    // SDL may hold drawing commands back in a batch; presenting carries them out before the pixels
    // are read.
    SDL_RenderPresent(renderer);
    uint32_t inside = 0, outside = 0;
    // Pixel (5, 3) lies within the rectangle, which covers x 4 to 6 and y 2 to 4. Rows are pitch
    // bytes apart, which may be more than width * 4. Both pixels are copied out before the surface
    // is freed.
    memcpy(&inside, static_cast<uint8_t *>(surface->pixels) + 3 * surface->pitch + 5 * 4, 4);
    memcpy(&outside, surface->pixels, 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    EXPECT_EQ(0xFFFF0000u, inside);
    EXPECT_EQ(0xFF123456u, outside);

    SDL_Window *window = SDL_CreateWindow("test", 0, 0, 16, 8, SDL_WINDOW_HIDDEN);
    EXPECT_NE(nullptr, window) << SDL_GetError();
    SDL_DestroyWindow(window);

    SDL_Event pushed{};
    pushed.type = SDL_USEREVENT;
    pushed.user.code = 42;
    // 1 means queued; SDL returns 0 when a filter drops the event and a negative value on error.
    EXPECT_EQ(1, SDL_PushEvent(&pushed)) << SDL_GetError();
    SDL_Event polled{};
    // No pushed event carries -1, so a lost event fails the comparison with 42. The loop empties
    // the queue and skips other types, since SDL may have queued events of its own, such as those
    // for the window.
    int code = -1;
    while (SDL_PollEvent(&polled) != 0)
        if (polled.type == SDL_USEREVENT) code = polled.user.code;
    EXPECT_EQ(42, code);
    SDL_Quit();
}

}  // namespace
