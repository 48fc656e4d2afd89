// Every fast kernel against its plain scalar reference, on every instruction
// set this machine offers (forced one after the other): random data for
// every depth and view, odd run lengths, unaligned starts and runs that end
// exactly at the end of their buffer (so that a read past the run shows
// under the sanitizers), and the exact division over the sums at its edges.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "kernels/exact_division.h"
#include "kernels/instruction_set.h"
#include "kernels/integration_kernels.h"
#include "kernels/transfer_kernels.h"
#include "tests/support/fixtures.h"

namespace {

const char *const kLevelNames[] = {"scalar", "SSE2", "SSSE3", "SSE4.1", "AVX2"};

// Run lengths: every one up to a few vector steps, then odd sizes of lines.
std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n : {95, 96, 97, 127, 128, 129, 255, 257, 641, 1001, 1921, 4097}) {
        lengths.push_back(n);
    }
    return lengths;
}
constexpr size_t kOffsets[] = {0, 1, 2, 3, 5, 15};
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 40;  // more than any vector store

struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// bytes random bytes after offset bytes of other random bytes: the run lies
// at the very end of the block.
std::vector<uint8_t> RandomBlock(size_t offset, size_t bytes, Random &random) {
    std::vector<uint8_t> block(offset + bytes);
    for (uint8_t &b : block) b = static_cast<uint8_t>(random.Next());
    return block;
}

// Values of width bytes, mostly random below limit and some at the edges
// (0, limit - 1 and the neighbours of 2^8 and 2^16 multiples).
std::vector<uint8_t> RandomValues(size_t offset, size_t count, size_t width, uint64_t limit,
                                  Random &random) {
    std::vector<uint8_t> block = RandomBlock(offset, count * width, random);
    for (size_t i = 0; i < count; ++i) {
        uint64_t v = random.Next() % limit;
        switch (random.Next() % 8) {
            case 0: v = 0; break;
            case 1: v = limit - 1; break;
            case 2: v = (v & ~uint64_t{0xFF}) | (random.Next() & 1 ? 0 : 0xFF); break;
            default: break;
        }
        v %= limit;
        if (width == 2) {
            const uint16_t w = static_cast<uint16_t>(v);
            memcpy(&block[offset + 2 * i], &w, 2);
        } else {
            const uint32_t w = static_cast<uint32_t>(v);
            memcpy(&block[offset + 4 * i], &w, 4);
        }
    }
    return block;
}

// A destination of bytes after offset, with a guard behind.
std::vector<uint8_t> Destination(size_t offset, size_t bytes) {
    return std::vector<uint8_t>(offset + bytes + kGuardBytes, kGuard);
}

// Runs body once per instruction set this machine has, then goes back to
// the best.
class KernelExactness : public ::testing::Test {
  protected:
    void TearDown() override { ForceKernelInstructionSet(BestInstructionSet()); }

    template <typename Body>
    void ForEveryLevel(Body body) {
        for (uint32_t level = 0; level <= BestInstructionSet(); ++level) {
            ASSERT_TRUE(ForceKernelInstructionSet(static_cast<InstructionSet>(level)));
            ASSERT_EQ(level, KernelInstructionSet());
            SCOPED_TRACE(std::string("instruction set ") + kLevelNames[level]);
            body();
        }
    }
};

TEST_F(KernelExactness, TheChoiceOfInstructionSet) {
    const InstructionSet best = BestInstructionSet();
#if defined(__x86_64__) || defined(__i386__)
    // Every processor the plug-in runs on in practice has SSE2.
    EXPECT_GE(best, kInstructionSetSse2);
#endif
#if !defined(CAPTFG_AVX2_KERNELS)
    EXPECT_LT(best, kInstructionSetAvx2) << "256-bit kernels in a build without them";
#endif
    EXPECT_EQ(best, KernelInstructionSet());
    if (best + 1 < kInstructionSetCount) {
        EXPECT_FALSE(ForceKernelInstructionSet(static_cast<InstructionSet>(best + 1)));
        EXPECT_EQ(best, KernelInstructionSet()) << "a refused level changes nothing";
    }
    EXPECT_FALSE(ForceKernelInstructionSet(kInstructionSetCount));
    EXPECT_TRUE(ForceKernelInstructionSet(kInstructionSetScalar));
    EXPECT_EQ(kInstructionSetScalar, KernelInstructionSet());
}

using PixelKernel = void (*)(const uint8_t *, uint8_t *, size_t);

// What line extraction and the frame copy run, by depth and view.
struct PixelCase {
    const char *name;
    size_t inBytes;
    size_t outBytes;
    PixelKernel fast;
    PixelKernel reference;
};

#define PIXEL_CASE(name, in, out, call)                                      \
    PixelCase {                                                              \
        name, in, out, [](const uint8_t *s, uint8_t *d, size_t n) { call; }, \
            [](const uint8_t *s, uint8_t *d, size_t n) { scalar::call; }     \
    }

const PixelCase kPixelCases[] = {
    PIXEL_CASE("depth 8, view off or on", 1, 1, CopyPixelBytes(s, d, n)),
    PIXEL_CASE("depths 9-16, view off", 2, 2, CopyPixelBytes(s, d, 2 * n)),
    PIXEL_CASE("depth 10, view on", 2, 1, ShiftWordsToBytes(s, d, n, 2)),
    PIXEL_CASE("depth 12, view on", 2, 1, ShiftWordsToBytes(s, d, n, 4)),
    PIXEL_CASE("depth 14, view on", 2, 1, ShiftWordsToBytes(s, d, n, 6)),
    PIXEL_CASE("depth 16, view on", 2, 1, HighBytesOfWords(s, d, n)),
    PIXEL_CASE("depth 24, view off", 3, 3, CopyPixelBytes(s, d, 3 * n)),
    PIXEL_CASE("depth 24, view on", 3, 1, FirstBytesOfPixels(s, d, n, 3)),
    PIXEL_CASE("depth 32, view off", 4, 3, FourToThreeReversed(s, d, n)),
    PIXEL_CASE("depth 32, view on", 4, 1, FirstBytesOfPixels(s, d, n, 4)),
    // Every shift the kernel takes, beyond the three depths that use it.
    PIXEL_CASE("shift 0", 2, 1, ShiftWordsToBytes(s, d, n, 0)),
    PIXEL_CASE("shift 1", 2, 1, ShiftWordsToBytes(s, d, n, 1)),
    PIXEL_CASE("shift 3", 2, 1, ShiftWordsToBytes(s, d, n, 3)),
    PIXEL_CASE("shift 7", 2, 1, ShiftWordsToBytes(s, d, n, 7)),
    PIXEL_CASE("shift 8", 2, 1, ShiftWordsToBytes(s, d, n, 8)),
};

#undef PIXEL_CASE

TEST_F(KernelExactness, PixelKernelsMatchTheirReference) {
    ForEveryLevel([] {
        Random random{12345};
        for (const PixelCase &c : kPixelCases) {
            for (size_t count : Lengths()) {
                for (size_t in : kOffsets) {
                    const size_t out = (in * 7 + count) % 4;
                    const auto source = RandomBlock(in, count * c.inBytes, random);
                    auto fast = Destination(out, count * c.outBytes);
                    auto reference = fast;
                    c.fast(source.data() + in, fast.data() + out, count);
                    c.reference(source.data() + in, reference.data() + out, count);
                    ASSERT_EQ(reference, fast) << c.name << ", " << count << " pixels from offset "
                                               << in << " into offset " << out;
                }
            }
        }
    });
}

TEST_F(KernelExactness, WholeFramesMatchTheirReference) {
    // A frame's worth in one call, as the whole-buffer copy makes it.
    constexpr size_t kPixels = 1921 * 37;
    ForEveryLevel([] {
        Random random{777};
        for (const PixelCase &c : kPixelCases) {
            const auto source = RandomBlock(0, kPixels * c.inBytes, random);
            auto fast = Destination(0, kPixels * c.outBytes);
            auto reference = fast;
            c.fast(source.data(), fast.data(), kPixels);
            c.reference(source.data(), reference.data(), kPixels);
            ASSERT_EQ(reference, fast) << c.name;
        }
    });
}

// What the integration runs, by the depth it integrates.
struct IntegrationCase {
    const char *name;
    uint32_t depth;
    uint32_t maximum;  // of the output
};

const IntegrationCase kIntegrationCases[] = {
    {"depth 8 (and the 8-bit view)", 8, 255},
    {"depth 10", 10, 1023},
    {"depth 12", 12, 4095},
    {"depth 14", 14, 16383},
    {"depth 16", 16, 65535},
    {"depth 24", 24, 255},
};

const uint32_t kDivisors[] = {1,        2,        3,        4,       7,          10,        255,
                              256,      257,      4095,     4096,    65535,      65536,     65537,
                              16777213, 16777216, 16777259, 1000003, 2147483629, 2147483647};

// Adds one random line into sums that hold random values, both ways.
void CheckSums(const IntegrationCase &c, size_t count, size_t in, size_t at, Random &random) {
    if (c.depth == 24) {
        const auto pixels = RandomBlock(in, 3 * count, random);
        std::vector<uint8_t> fast[3];
        std::vector<uint8_t> reference[3];
        for (int k = 0; k < 3; ++k) {
            fast[k] = RandomValues(at, count, 2, 65536, random);
            fast[k].resize(fast[k].size() + kGuardBytes, kGuard);
            reference[k] = fast[k];
        }
        AddRgbToSums16(pixels.data() + in, fast[0].data() + at, fast[1].data() + at,
                       fast[2].data() + at, count);
        scalar::AddRgbToSums16(pixels.data() + in, reference[0].data() + at,
                               reference[1].data() + at, reference[2].data() + at, count);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(reference[k], fast[k]) << "plane " << k;
        return;
    }
    const bool bytes = c.depth == 8;
    const auto samples = bytes ? RandomBlock(in, count, random)
                               : RandomValues(in, count, 2, uint64_t{1} << c.depth, random);
    auto fast = RandomValues(at, count, bytes ? 2 : 4, bytes ? 65536 : uint64_t{1} << 32, random);
    fast.resize(fast.size() + kGuardBytes, kGuard);
    auto reference = fast;
    if (bytes) {
        AddBytesToSums16(samples.data() + in, fast.data() + at, count);
        scalar::AddBytesToSums16(samples.data() + in, reference.data() + at, count);
    } else {
        AddWordsToSums32(samples.data() + in, fast.data() + at, count);
        scalar::AddWordsToSums32(samples.data() + in, reference.data() + at, count);
    }
    ASSERT_EQ(reference, fast);
}

// Divides one line of random sums (up to the sums that can occur, and a
// few beyond) both ways.
void CheckQuotients(const IntegrationCase &c, size_t count, size_t in, size_t out, uint32_t divisor,
                    Random &random) {
    const uint64_t limit = c.depth == 8 || c.depth == 24 ? 65536 : uint64_t{1} << 32;
    const size_t outBytes = c.depth == 8 ? 1 : c.depth == 24 ? 3 : 2;
    auto fast = Destination(out, count * outBytes);
    auto reference = fast;
    if (c.depth == 24) {
        const auto s0 = RandomValues(in, count, 2, limit, random);
        const auto s1 = RandomValues(in, count, 2, limit, random);
        const auto s2 = RandomValues(in, count, 2, limit, random);
        DivideRgbSums16ToBytes(s0.data() + in, s1.data() + in, s2.data() + in, fast.data() + out,
                               count, divisor);
        scalar::DivideRgbSums16ToBytes(s0.data() + in, s1.data() + in, s2.data() + in,
                                       reference.data() + out, count, divisor);
    } else if (c.depth == 8) {
        const auto sums = RandomValues(in, count, 2, limit, random);
        DivideSums16ToBytes(sums.data() + in, fast.data() + out, count, divisor);
        scalar::DivideSums16ToBytes(sums.data() + in, reference.data() + out, count, divisor);
    } else {
        // Half the lines within the sums of 256 frames, half over all values.
        const uint64_t sumLimit = random.Next() % 2 ? 256 * (uint64_t{1} << c.depth) : limit;
        const auto sums = RandomValues(in, count, 4, sumLimit, random);
        DivideSums32ToWords(sums.data() + in, fast.data() + out, count, divisor, c.maximum);
        scalar::DivideSums32ToWords(sums.data() + in, reference.data() + out, count, divisor,
                                    c.maximum);
    }
    ASSERT_EQ(reference, fast) << "divisor " << divisor;
}

TEST_F(KernelExactness, IntegrationKernelsMatchTheirReference) {
    ForEveryLevel([] {
        Random random{4242};
        for (const IntegrationCase &c : kIntegrationCases) {
            SCOPED_TRACE(c.name);
            for (size_t count : Lengths()) {
                for (size_t in : kOffsets) {
                    const size_t out = (in * 5 + count) % 4;
                    SCOPED_TRACE(std::to_string(count) + " pixels from offset " +
                                 std::to_string(in) + " into offset " + std::to_string(out));
                    ASSERT_NO_FATAL_FAILURE(CheckSums(c, count, in, out, random));
                    const uint32_t divisor = random.Next() % 2
                                                 ? kDivisors[random.Next() % std::size(kDivisors)]
                                                 : 1 + random.Next() % 0x7FFFFFFF;
                    ASSERT_NO_FATAL_FAILURE(CheckQuotients(c, count, in, out, divisor, random));
                }
            }
        }
    });
}

TEST_F(KernelExactness, EveryDivisorOfTheListOverOneLongLine) {
    constexpr size_t kPixels = 4099;
    ForEveryLevel([] {
        Random random{99};
        for (const IntegrationCase &c : kIntegrationCases) {
            SCOPED_TRACE(c.name);
            for (uint32_t divisor : kDivisors) {
                ASSERT_NO_FATAL_FAILURE(CheckQuotients(c, kPixels, 1, 3, divisor, random));
            }
        }
    });
}

// Dividends around every multiple of the divisor and at the ends of the
// range, and every dividend below some bound.
template <typename Divide>
void CheckDivision(uint32_t divisor, uint64_t dividends, uint64_t every, Divide divide) {
    auto check = [&](uint64_t n) {
        if (n >= dividends) return true;
        const uint32_t value = static_cast<uint32_t>(n);
        const uint32_t got = divide(value);
        if (got == value / divisor) return true;
        ADD_FAILURE() << value << " / " << divisor << " gave " << got << ", not "
                      << value / divisor;
        return false;
    };
    for (uint64_t n = 0; n < every && n < dividends; ++n) {
        if (!check(n)) return;
    }
    // Around multiples, at most some 5000 of them spread over the range.
    const uint64_t step = dividends / divisor / 5000 + 1;
    for (uint64_t k = 1; k * divisor <= dividends + divisor; k += step) {
        const uint64_t m = k * divisor;
        if (!check(m - 1) || !check(m) || !check(m + 1)) return;
    }
    for (uint64_t n = dividends > 4 ? dividends - 4 : 0; n < dividends; ++n) {
        if (!check(n)) return;
    }
}

std::vector<uint32_t> DivisorsToCheck() {
    std::vector<uint32_t> divisors(std::begin(kDivisors), std::end(kDivisors));
    for (uint32_t d = 1; d <= 1024; ++d) divisors.push_back(d);
    for (uint32_t bit = 1; bit < 32; ++bit) {
        const uint32_t power = uint32_t{1} << bit;
        divisors.insert(divisors.end(), {power - 1, power, power + 1});
    }
    divisors.insert(divisors.end(), {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu});
    Random random{2024};
    for (int i = 0; i < 2000; ++i) divisors.push_back(1 + random.Next() % 0x7FFFFFFF);
    return divisors;
}

TEST(ExactDivision, SixteenBitSumsByEveryKindOfDivisor) {
    for (uint32_t divisor : DivisorsToCheck()) {
        const ExactDivisor16 by = ExactDivisor16For(divisor);
        // All 65536 dividends for the listed divisors and the small ones.
        const uint64_t every = divisor <= 1024 || divisor % 7 == 0 ? 65536 : 1024;
        CheckDivision(divisor, 65536, every,
                      [&](uint32_t n) { return DivideExactly(static_cast<uint16_t>(n), by); });
    }
}

TEST(ExactDivision, ThirtyTwoBitSumsByEveryKindOfDivisor) {
    constexpr uint64_t kSumsOf256Frames = 256 * 65535 + 1;
    for (uint32_t divisor : DivisorsToCheck()) {
        const ExactDivisor32 by = ExactDivisor32For(divisor);
        // Every sum that 256 frames of 16 bits can make, for a few divisors;
        // around the multiples (where a multiplier that is too small fails
        // first) for the rest.
        const bool every = divisor == 3 || divisor == 7 || divisor == 257 || divisor == 65537;
        CheckDivision(divisor, kSumsOf256Frames, every ? kSumsOf256Frames : 4096,
                      [&](uint32_t n) { return DivideExactly(n, by); });
        // And over every 32-bit value.
        CheckDivision(divisor, uint64_t{1} << 32, 256,
                      [&](uint32_t n) { return DivideExactly(n, by); });
    }
}

TEST(ExactDivision, SaturationAtEveryMaximum) {
    for (uint32_t level = 0; level <= BestInstructionSet(); ++level) {
        ASSERT_TRUE(ForceKernelInstructionSet(static_cast<InstructionSet>(level)));
        SCOPED_TRACE(kLevelNames[level]);
        // 256 frames of the depth's maximum by divisor 1, 255 and 256: the
        // quotients above the maximum are written as the maximum.
        for (uint32_t depth = 9; depth <= 16; ++depth) {
            const uint32_t maximum = (uint32_t{1} << depth) - 1;
            std::vector<uint32_t> sums(37);
            for (size_t i = 0; i < sums.size(); ++i) {
                sums[i] = static_cast<uint32_t>(maximum * 256 - i * 1001);
            }
            for (uint32_t divisor : {1u, 255u, 256u, 257u}) {
                std::vector<uint16_t> out(sums.size());
                DivideSums32ToWords(reinterpret_cast<const uint8_t *>(sums.data()),
                                    reinterpret_cast<uint8_t *>(out.data()), sums.size(), divisor,
                                    maximum);
                for (size_t i = 0; i < sums.size(); ++i) {
                    const uint32_t q = sums[i] / divisor;
                    ASSERT_EQ(q > maximum ? maximum : q, out[i])
                        << "depth " << depth << " divisor " << divisor << " sum " << sums[i];
                }
            }
        }
    }
    ForceKernelInstructionSet(BestInstructionSet());
}

}  // namespace
