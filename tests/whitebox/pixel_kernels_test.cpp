// The per-pixel kernels of line extraction and frame copy, over run lengths
// and alignments that a vectorised version must also get right: exact
// output, nothing written past the run.

#include "kernels/transfer_kernels.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tests/support/fixtures.h"

namespace {

// Check fills both the real and the expected destination with this value, so a byte the kernel
// writes ahead of the shifted start or in the eight bytes behind the run shows up as a difference
// between the two vectors.
constexpr uint8_t kGuard = 0xEE;
// Lengths on and one either side of 16, 32 and 64 make a block-wise loop end exactly, one short
// and one over; 0 demands that the destination stays all guard.
constexpr size_t kLengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257};
constexpr size_t kMisalignments[] = {0, 1, 3};

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    // The + 1 makes seed 0, which the zero-length run passes, start from state 1. A state of zero
    // would stay zero through the three shift-and-xor steps and give nothing but zero bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t &b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return data;
}

// Runs one kernel over count pixels of inBytes from a misaligned source into
// a guarded, misaligned destination; compares with the expected output.
template <typename Kernel, typename Expected>
void Check(const char *name, size_t inBytes, size_t outBytes, Kernel kernel, Expected expected) {
    for (size_t count : kLengths) {
        // One shift moves source and destination alike, so the two pointers are off their vectors'
        // starts by the same number of bytes.
        for (size_t shift : kMisalignments) {
            const std::vector<uint8_t> source = Noise(shift + count * inBytes, uint32_t(count));
            // For count 4, shift 3 and three output bytes per pixel this is 3 + 12 + 8 = 23 bytes:
            // guard, run, guard.
            std::vector<uint8_t> out(shift + count * outBytes + 8, kGuard);
            kernel(source.data() + shift, out.data() + shift, count);
            std::vector<uint8_t> want(out.size(), kGuard);
            // The expected output is built one pixel at a time by the test's own rule, so it does
            // not depend on how the kernel groups its work.
            for (size_t i = 0; i < count; ++i) {
                expected(source.data() + shift + i * inBytes, want.data() + shift + i * outBytes);
            }
            EXPECT_EQ(want, out) << name << " count " << count << " misaligned by " << shift;
        }
    }
}

TEST(PixelKernels, CopyPixelBytes) {
    Check(
        "copy", 1, 1, [](const uint8_t *s, uint8_t *d, size_t n) { CopyPixelBytes(s, d, n); },
        [](const uint8_t *s, uint8_t *d) { d[0] = s[0]; });
}

TEST(PixelKernels, ShiftWordsToBytes) {
    for (unsigned shift : {2u, 4u, 6u, 8u}) {
        Check(
            "shift", 2, 1,
            [shift](const uint8_t *s, uint8_t *d, size_t n) { ShiftWordsToBytes(s, d, n, shift); },
            [shift](const uint8_t *s, uint8_t *d) {
                // Each word is read low byte first and the cast keeps the low eight bits after the
                // shift: bytes 0x34 0x12 form 0x1234, and a shift of 4 gives 0x123, stored as
                // 0x23.
                d[0] = static_cast<uint8_t>((unsigned{s[0]} | unsigned{s[1]} << 8) >> shift);
            });
    }
    const uint8_t words[] = {0xFF, 0x03, 0x00, 0x04, 0x00, 0x08};  // 0x3FF, 0x400, 0x800
    uint8_t out[3] = {};
    // 0x3FF >> 2 is 0xFF, while 0x400 >> 2 is 0x100, whose low byte is 0: the result wraps and is
    // not clamped to 0xFF.
    ShiftWordsToBytes(words, out, 3, 2);
    EXPECT_EQ(0xFF, out[0]);
    EXPECT_EQ(0x00, out[1]) << "bits above the depth are dropped";
    // The offset counts bytes, so words + 4 is the third word, 0x800; shifted by 4 it gives 0x80.
    ShiftWordsToBytes(words + 4, out, 1, 4);
    EXPECT_EQ(0x80, out[0]);
}

TEST(PixelKernels, HighBytesOfWords) {
    Check(
        "high byte", 2, 1,
        [](const uint8_t *s, uint8_t *d, size_t n) { HighBytesOfWords(s, d, n); },
        [](const uint8_t *s, uint8_t *d) { d[0] = s[1]; });
}

TEST(PixelKernels, FirstBytesOfPixels) {
    for (size_t pixelBytes : {size_t{3}, size_t{4}}) {
        Check(
            "first byte", pixelBytes, 1,
            [pixelBytes](const uint8_t *s, uint8_t *d, size_t n) {
                FirstBytesOfPixels(s, d, n, pixelBytes);
            },
            [](const uint8_t *s, uint8_t *d) { d[0] = s[0]; });
    }
}

TEST(PixelKernels, FourToThreeReversed) {
    Check(
        "four to three", 4, 3,
        [](const uint8_t *s, uint8_t *d, size_t n) { FourToThreeReversed(s, d, n); },
        [](const uint8_t *s, uint8_t *d) {
            // The first three bytes are swapped end for end and the fourth is dropped: 1, 2, 3, 4
            // becomes 3, 2, 1.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        });
}

}  // namespace
