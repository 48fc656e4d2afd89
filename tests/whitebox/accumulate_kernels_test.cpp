// The per-pixel kernels of frame integration, over run lengths and
// alignments that a vectorised version must also get right: exact sums and
// quotients, saturation, nothing written past the run.

#include "kernels/integration_kernels.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "tests/support/fixtures.h"

namespace {

// Fills the bytes around a run so that a stray write shows. A stray write of this same value would
// go unnoticed.
constexpr uint8_t kGuard = 0xEE;
// The lengths lie on and around multiples of 8, 16, 32 and 64, so whole blocks, leftover tails and
// runs shorter than a block all occur. For example, 33 is two blocks of 16 and one element over,
// and 0 must write nothing.
constexpr size_t kLengths[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 64, 65, 100};
// A shift of 1 puts 16-bit and 32-bit elements at odd offsets, so a kernel that assumes aligned
// pointers is exercised too.
constexpr size_t kMisalignments[] = {0, 1};

// A xorshift generator: the same seed gives the same sequence, so a failure repeats on the next
// run. A zero state would stay zero for ever, so callers must start from another value.
uint32_t Next(uint32_t *state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

// count values below limit, stored as width-byte native words after shift
// bytes, with a guard behind.
std::vector<uint8_t> Words(size_t count, size_t width, size_t shift, uint32_t limit,
                           uint32_t seed) {
    // Everything starts as guard and the run is then written over it. Three 2-byte values at shift
    // 1 take 1 + 6 + 8 = 15 bytes, and an overrun is noticed only within the last 8.
    std::vector<uint8_t> data(shift + count * width + 8, kGuard);
    // The added 7 keeps seed 0, which the zero-length runs use, from giving a zero state.
    uint32_t state = seed * 2654435761u + 7;
    for (size_t i = 0; i < count; ++i) {
        // The limit is exclusive and must not be zero: 256 yields 0 to 255.
        const uint32_t v = Next(&state) % limit;
        if (width == 1) data[shift + i] = static_cast<uint8_t>(v);
        if (width == 2) {
            const uint16_t w = static_cast<uint16_t>(v);
            memcpy(&data[shift + 2 * i], &w, 2);
        }
        if (width == 4) memcpy(&data[shift + 4 * i], &v, 4);
    }
    return data;
}

// The counterpart of Words: reads element i back in native byte order. memcpy is needed because
// with a shift of 1 the address may not be aligned for the type.
uint32_t At(const std::vector<uint8_t> &data, size_t shift, size_t width, size_t i) {
    if (width == 1) return data[shift + i];
    if (width == 2) {
        uint16_t w;
        memcpy(&w, &data[shift + 2 * i], 2);
        return w;
    }
    uint32_t v;
    memcpy(&v, &data[shift + 4 * i], 4);
    return v;
}

// Bytes behind the run are untouched.
bool GuardIntact(const std::vector<uint8_t> &data, size_t from) {
    // The caller passes the first offset past the run, such as s + 2 * n for n 16-bit sums, and
    // everything from there to the end must still be guard.
    for (size_t i = from; i < data.size(); ++i) {
        if (data[i] != kGuard) return false;
    }
    return true;
}

TEST(AccumulateKernels, AddBytesToSums16) {
    for (size_t n : kLengths) {
        for (size_t s : kMisalignments) {
            const auto samples = Words(n, 1, s, 256, uint32_t(n));
            // Sums start at 65024 at most, so adding a sample of up to 255 gives no more than
            // 65279 and cannot wrap 16 bits.
            auto sums = Words(n, 2, s, 255 * 255, uint32_t(n) + 1);
            // The kernel adds in place, so the starting sums have to be copied first to work out
            // what is expected.
            const auto before = sums;
            AddBytesToSums16(samples.data() + s, sums.data() + s, n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(At(before, s, 2, i) + At(samples, s, 1, i), At(sums, s, 2, i))
                    << "count " << n << " pixel " << i;
            }
            EXPECT_TRUE(GuardIntact(sums, s + 2 * n)) << "count " << n;
        }
    }
}

TEST(AccumulateKernels, AddWordsToSums32) {
    for (size_t n : kLengths) {
        for (size_t s : kMisalignments) {
            const auto samples = Words(n, 2, s, 65536, uint32_t(n));
            // The largest start, 16711424, plus the largest sample, 65535, is 16776959, far inside
            // 32 bits.
            auto sums = Words(n, 4, s, 255u * 65535u, uint32_t(n) + 1);
            const auto before = sums;
            AddWordsToSums32(samples.data() + s, sums.data() + s, n);
            for (size_t i = 0; i < n; ++i) {
                // The sample is put together low byte first instead of through At, which fixes its
                // byte order as little-endian whatever the host's native order is.
                const uint32_t sample = uint32_t{samples[s + 2 * i]} |
                                        uint32_t{samples[s + 2 * i + 1]} << 8;  // little-endian
                ASSERT_EQ(At(before, s, 4, i) + sample, At(sums, s, 4, i))
                    << "count " << n << " pixel " << i;
            }
            EXPECT_TRUE(GuardIntact(sums, s + 4 * n)) << "count " << n;
        }
    }
}

TEST(AccumulateKernels, AddRgbToSums16) {
    for (size_t n : kLengths) {
        for (size_t s : kMisalignments) {
            const auto pixels = Words(3 * n, 1, s, 256, uint32_t(n));
            std::vector<uint8_t> planes[3];
            std::vector<uint8_t> before[3];
            for (uint32_t k = 0; k < 3; ++k) {
                // Each plane gets its own seed, so a kernel that mixed up two planes would produce
                // sums that do not match.
                planes[k] = Words(n, 2, s, 255 * 255, uint32_t(n) + k + 1);
                before[k] = planes[k];
            }
            AddRgbToSums16(pixels.data() + s, planes[0].data() + s, planes[1].data() + s,
                           planes[2].data() + s, n);
            for (size_t k = 0; k < 3; ++k) {
                for (size_t i = 0; i < n; ++i) {
                    // Samples are interleaved: plane k of pixel i is byte 3 * i + k of the run, so
                    // pixel 2 in plane 1 takes byte 7.
                    ASSERT_EQ(At(before[k], s, 2, i) + pixels[s + 3 * i + k],
                              At(planes[k], s, 2, i))
                        << "count " << n << " plane " << k << " pixel " << i;
                }
                EXPECT_TRUE(GuardIntact(planes[k], s + 2 * n)) << "count " << n;
            }
        }
    }
}

TEST(AccumulateKernels, DivideSums16ToBytes) {
    // Divisor 1 saturates every sum above 255 and 3 every sum from 768 up. With 256 the largest
    // quotient is exactly 255, so nothing saturates, and 65535 leaves only 0 or 1.
    for (uint32_t divisor : {1u, 3u, 256u, 65535u}) {
        for (size_t n : kLengths) {
            for (size_t s : kMisalignments) {
                const auto sums = Words(n, 2, s, 65536, uint32_t(n) + divisor);
                std::vector<uint8_t> out(s + n + 8, kGuard);
                DivideSums16ToBytes(sums.data() + s, out.data() + s, n, divisor);
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t q = At(sums, s, 2, i) / divisor;
                    // The quotient is cut off, not rounded, and then limited: 500 / 3 gives 166,
                    // while 1000 / 3 gives 333 and is stored as 255.
                    ASSERT_EQ(q > 255 ? 255u : q, out[s + i]) << "divisor " << divisor;
                }
                EXPECT_TRUE(GuardIntact(out, s + n));
            }
        }
    }
}

TEST(AccumulateKernels, DivideSums32ToWords) {
    // The largest 12-bit, 14-bit and 16-bit values, so the limit is tested as an argument and not
    // as a fixed property of the output type.
    for (uint32_t maximum : {4095u, 16383u, 65535u}) {
        for (uint32_t divisor : {1u, 2u, 7u, 256u}) {
            for (size_t n : kLengths) {
                for (size_t s : kMisalignments) {
                    // Sums reach at most 16776959. Divided by 256 that is 65534, just under the
                    // 16-bit limit but well over 4095 and 16383, so the same divisor both
                    // saturates and does not, depending on the maximum.
                    const auto sums = Words(n, 4, s, 256u * 65535u, uint32_t(n) + divisor);
                    std::vector<uint8_t> out(s + 2 * n + 8, kGuard);
                    DivideSums32ToWords(sums.data() + s, out.data() + s, n, divisor, maximum);
                    for (size_t i = 0; i < n; ++i) {
                        const uint32_t q = At(sums, s, 4, i) / divisor;
                        ASSERT_EQ(q > maximum ? maximum : q, At(out, s, 2, i))
                            << "divisor " << divisor << " maximum " << maximum;
                    }
                    EXPECT_TRUE(GuardIntact(out, s + 2 * n));
                }
            }
        }
    }
}

TEST(AccumulateKernels, DivideRgbSums16ToBytes) {
    for (uint32_t divisor : {1u, 4u, 256u}) {
        for (size_t n : kLengths) {
            for (size_t s : kMisalignments) {
                std::vector<uint8_t> planes[3];
                for (uint32_t k = 0; k < 3; ++k) {
                    planes[k] = Words(n, 2, s, 65536, uint32_t(n) + k + divisor);
                }
                std::vector<uint8_t> out(s + 3 * n + 8, kGuard);
                DivideRgbSums16ToBytes(planes[0].data() + s, planes[1].data() + s,
                                       planes[2].data() + s, out.data() + s, n, divisor);
                for (size_t i = 0; i < n; ++i) {
                    for (size_t k = 0; k < 3; ++k) {
                        const uint32_t q = At(planes[k], s, 2, i) / divisor;
                        // The three planes are woven back into one run, with plane k of pixel i at
                        // byte 3 * i + k. Each byte is limited on its own: at divisor 4 a sum of
                        // 1023 gives 255 unlimited, and 1024 is the first to be cut.
                        ASSERT_EQ(q > 255 ? 255u : q, out[s + 3 * i + k])
                            << "divisor " << divisor << " byte " << k;
                    }
                }
                EXPECT_TRUE(GuardIntact(out, s + 3 * n));
            }
        }
    }
}

TEST(AccumulateKernels, QuotientsAtTheEdges) {
    // 65280 is 255 * 256, so divided by 256 it gives exactly 255, the largest quotient that fits
    // without being limited.
    const uint16_t sums16[] = {65280, 255 * 256, 256, 0};
    uint8_t bytes[4] = {};
    DivideSums16ToBytes(reinterpret_cast<const uint8_t *>(sums16), bytes, 4, 256);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 1, 0}), std::vector<uint8_t>(bytes, bytes + 4));
    // With divisor 1, 256 is the smallest sum that has to be limited. Keeping just its low byte
    // would give 0, not 255.
    DivideSums16ToBytes(reinterpret_cast<const uint8_t *>(sums16), bytes, 4, 1);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 0}), std::vector<uint8_t>(bytes, bytes + 4));

    // 80000 does not fit 16 bits: cutting it to a word would leave 14464, so the expected 65535
    // shows that it is limited before it is narrowed.
    const uint32_t sums32[] = {80000, 65535, 4095, 4096};
    uint16_t words[4] = {};
    DivideSums32ToWords(reinterpret_cast<const uint8_t *>(sums32),
                        reinterpret_cast<uint8_t *>(words), 4, 1, 65535);
    EXPECT_EQ((std::vector<uint16_t>{65535, 65535, 4095, 4096}),
              std::vector<uint16_t>(words, words + 4));
    // Under the lower maximum, 4095 passes unchanged and 4096 is the first value to be limited, so
    // all four words come out equal.
    DivideSums32ToWords(reinterpret_cast<const uint8_t *>(sums32),
                        reinterpret_cast<uint8_t *>(words), 4, 1, 4095);
    EXPECT_EQ((std::vector<uint16_t>{4095, 4095, 4095, 4095}),
              std::vector<uint16_t>(words, words + 4));
}

}  // namespace
