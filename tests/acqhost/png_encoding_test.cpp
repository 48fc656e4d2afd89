// acqhost's PNG encoding, decoded back with libpng.

#include <gtest/gtest.h>
#include <stdio.h>

#include "tests/acqhost/acqhost_run.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/files/png_file.h"

namespace acqhost_test {
namespace {

using acqhost::Picture;

// The samples count up in sevens modulo 256: sample 37 is 259, stored as 3. As 7 is odd, 256
// successive samples are all different, so a shifted or dropped byte shows up in the comparison.
Picture Grey8(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (uint32_t i = 0; i < width * height; ++i) p.bytes8.push_back(static_cast<uint8_t>(i * 7));
    return p;
}

// Products past 65535 wrap: the last sample of 61 x 33 is 2012 * 977 = 1965724, stored as 65180.
// Samples also exceed the 12 significant bits (sample 5 is 4885), so the round trip needs them
// stored unmasked.
Picture Grey16(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bitDepth = 16;
    p.significantBits = 12;
    for (uint32_t i = 0; i < width * height; ++i) p.words.push_back(static_cast<uint16_t>(i * 977));
    return p;
}

// Grey8 is asked for three times the width to get three bytes per pixel. The width must be set
// back afterwards, or a 300-pixel row would claim 900 pixels.
Picture Rgb(uint32_t width, uint32_t height) {
    Picture p = Grey8(width * 3, height);
    p.width = width;
    p.channels = 3;
    return p;
}

// Widens either kind of sample to uint32_t, so that one comparison with the decoded samples serves
// both depths. The bit depth decides which of the two vectors is read.
std::vector<uint32_t> Samples(const Picture &p) {
    std::vector<uint32_t> s;
    if (p.bitDepth == 16) {
        s.assign(p.words.begin(), p.words.end());
    } else {
        s.assign(p.bytes8.begin(), p.bytes8.end());
    }
    return s;
}

using Encoder = std::vector<uint8_t> (*)(const Picture &);

struct PngRow {
    const char *name;
    Encoder encode;
    // A function and not a Picture, so the table holds no pixels and the test builds its own
    // picture, which it may then change.
    Picture (*picture)();
};

// AcqhostTest is already a googletest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PngEncoding : public AcqhostTest, public ::testing::WithParamInterface<PngRow> {};

TEST_P(PngEncoding, DecodesToTheSamePicture) {
    const Picture p = GetParam().picture();
    std::string error;
    ASSERT_TRUE(acqhost::WriteFileAtomically(Path("p.png"), GetParam().encode(p), &error)) << error;
    const Png png = ReadPng(Path("p.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(p.width, png.width);
    EXPECT_EQ(p.height, png.height);
    EXPECT_EQ(static_cast<int>(p.bitDepth), png.bitDepth);
    // PNG's colour types: 2 is RGB, 0 is greyscale.
    EXPECT_EQ(p.channels == 3 ? 2 : 0, png.colourType);
    EXPECT_EQ(static_cast<int>(p.significantBits), png.significantBits);
    EXPECT_EQ(Samples(p), png.samples);
}

Picture LargeGrey8() { return Grey8(300, 200); }
Picture OddGrey16() { return Grey16(61, 33); }
Picture LargeRgb() { return Rgb(300, 200); }
Picture OnePixel() { return Grey8(1, 1); }

INSTANTIATE_TEST_SUITE_P(
    Encoders, PngEncoding,
    ::testing::Values(PngRow{"libpng_grey8_300x200", &acqhost::EncodePng, &LargeGrey8},
                      PngRow{"libpng_grey16_61x33", &acqhost::EncodePng, &OddGrey16},
                      PngRow{"libpng_rgb_300x200", &acqhost::EncodePng, &LargeRgb},
                      PngRow{"libpng_one_pixel", &acqhost::EncodePng, &OnePixel}),
    [](const auto &row) { return std::string(row.param.name); });

// The text chunks of both encodings, as pngcheck (written elsewhere, it
// checks every chunk's CRC) lists them.
TEST_P(PngEncoding, TextChunksReadBack) {
    Picture p = GetParam().picture();
    p.text = {{"Software", "acqhost test"}, {"Description", "{\"frameNumber\": 7}"}};
    std::string error;
    ASSERT_TRUE(acqhost::WriteFileAtomically(Path("t.png"), GetParam().encode(p), &error)) << error;
    const std::string command = "pngcheck -t '" + Path("t.png") + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // pclose comes after the output has been read to its end and returns the exit status of the
    // command. That is also non-zero if the shell cannot find pngcheck, hence the hint in the
    // message.
    EXPECT_EQ(0, pclose(pipe)) << "pngcheck (scripts/install-deps): " << out;
    EXPECT_TRUE(Contains(out, "Software:\n    acqhost test"));
    EXPECT_TRUE(Contains(out, "Description:\n    {\"frameNumber\": 7}"));
    EXPECT_TRUE(Contains(out, "OK: "));
}

// The folder must hold exactly the one name after two writes to it, and again after a write that
// fails because its folder does not exist.
TEST_F(AcqhostTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(acqhost::WriteFileAtomically(Path("f"), {1, 2, 3}, &error)) << error;
    ASSERT_TRUE(acqhost::WriteFileAtomically(Path("f"), {4, 5}, &error)) << error;
    EXPECT_EQ(std::vector<std::string>{"f"}, Files());
    EXPECT_FALSE(acqhost::WriteFileAtomically(Path("no/such/folder/f"), {1}, &error));
    EXPECT_NE(std::string::npos, error.find("cannot create")) << error;
    EXPECT_EQ(std::vector<std::string>{"f"}, Files());
}

}  // namespace
}  // namespace acqhost_test
