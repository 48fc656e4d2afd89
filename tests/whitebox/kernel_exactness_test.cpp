// Every kernel on every instruction set this machine offers, each level
// forced in turn and called through its table: against its plain scalar
// reference on random data for every depth and view, odd run lengths,
// unaligned starts and runs that end exactly at the end of their buffer (so
// that a read past the run shows under the sanitizers); against what it is
// defined to do, pixel by pixel, over short runs; and the exact division
// over the sums at its edges.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/exact_division.h"
#include "kernels/instruction_set.h"
#include "kernels/integration_kernels.h"
#include "kernels/transfer_kernels.h"
#include "tests/support/fixtures.h"

namespace {

const char *const kLevelNames[] = {"Scalar", "Sse2", "Ssse3", "Sse41", "Avx2"};
static_assert(std::size(kLevelNames) == kInstructionSetCount, "a name for every level");

// Run lengths: every one up to a few vector steps, then odd sizes of lines.
std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    // The last ones above a page and above four.
    for (size_t n : {95, 96, 97, 127, 128, 129, 255, 257, 641, 1001, 1921, 4097, 16411}) {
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

// One row of a table at one instruction-set level.
template <typename Row>
struct AtLevel {
    InstructionSet level;
    Row row;
};

template <typename Row>
void PrintTo(const AtLevel<Row> &rowAtLevel, std::ostream *out) {
    *out << rowAtLevel.row.name << " at " << kLevelNames[rowAtLevel.level];
}

// The levels this machine and build have.
std::vector<InstructionSet> Levels() {
    std::vector<InstructionSet> levels;
    for (uint32_t level = 0; level <= BestInstructionSet(); ++level) {
        levels.push_back(static_cast<InstructionSet>(level));
    }
    return levels;
}

// Every row at every level this machine and build have.
template <typename Row, size_t kRows>
std::vector<AtLevel<Row>> AtEveryLevel(const Row (&rows)[kRows]) {
    std::vector<AtLevel<Row>> all;
    for (InstructionSet level : Levels()) {
        for (const Row &row : rows) all.push_back({level, row});
    }
    return all;
}

std::string LevelName(const ::testing::TestParamInfo<InstructionSet> &info) {
    return kLevelNames[info.param];
}

template <typename Row>
std::string LevelAndRow(const ::testing::TestParamInfo<AtLevel<Row>> &info) {
    return std::string(kLevelNames[info.param.level]) + "_" + info.param.row.name;
}

// A test of one row with the kernels of its level in use, the best level
// back afterwards.
template <typename Row>
class KernelsAtLevel : public ::testing::TestWithParam<AtLevel<Row>> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ForceKernelInstructionSet(this->GetParam().level));
        ASSERT_EQ(this->GetParam().level, KernelInstructionSet());
    }
    void TearDown() override { ForceKernelInstructionSet(BestInstructionSet()); }
    const Row &Kernel() const { return this->GetParam().row; }
};

TEST(KernelLevels, TheChoiceOfInstructionSet) {
    const InstructionSet best = BestInstructionSet();
#if defined(__x86_64__) || defined(__i386__)
    // Every processor the plug-in runs on in practice has SSE2.
    EXPECT_GE(best, kInstructionSetSse2);
#endif
#if !defined(CAPTFG_AVX2_KERNELS)
    EXPECT_LT(best, kInstructionSetAvx2) << "256-bit kernels in a build without them";
#endif
    EXPECT_LT(best, kBuildInstructionSets) << "a level this build has no tables for";
    EXPECT_EQ(best, KernelInstructionSet());
    if (best + 1 < kInstructionSetCount) {
        EXPECT_FALSE(ForceKernelInstructionSet(static_cast<InstructionSet>(best + 1)));
        EXPECT_EQ(best, KernelInstructionSet()) << "a refused level changes nothing";
    }
    EXPECT_FALSE(ForceKernelInstructionSet(kInstructionSetCount));
    EXPECT_TRUE(ForceKernelInstructionSet(kInstructionSetScalar));
    EXPECT_EQ(kInstructionSetScalar, KernelInstructionSet());
    ForceKernelInstructionSet(best);
}

// The store mode by the size of the work, on every level: the ordinary table
// up to the threshold, the streaming one above it (the same table on the
// scalar level, which has no streaming stores).
class StoreModeChoice : public ::testing::TestWithParam<InstructionSet> {
  protected:
    void SetUp() override { ASSERT_TRUE(ForceKernelInstructionSet(GetParam())); }
    void TearDown() override { ForceKernelInstructionSet(BestInstructionSet()); }
};

TEST_P(StoreModeChoice, StreamingAboveTheLastLevelCache) {
    const uint64_t cache = LastLevelCacheBytes();
    // Every processor the plug-in runs on has some hundreds of KiB at least,
    // and none a cache of gigabytes.
    EXPECT_GE(cache, uint64_t{256} << 10);
    EXPECT_LE(cache, uint64_t{4} << 30);
    EXPECT_EQ(cache, LastLevelCacheBytes()) << "read once";
    EXPECT_EQ(cache, StreamingThresholdBytes()) << "no cap in the plug-in's code";

    const bool streams = GetParam() != kInstructionSetScalar;
    const TransferKernels &cached = ResolvedTransferKernels();
    // Up to the cache the level's own copy loop, or the C library's where
    // the processor reports a fast string move (the library takes it).
    const CachedCopy copy = FastStringMove() ? kCachedCopyLibrary : kCachedCopyVectorLoop;
    EXPECT_EQ(&cached, &CachedTransferKernels(copy));
    const TransferKernels &loop = CachedTransferKernels(kCachedCopyVectorLoop);
    const TransferKernels &library = CachedTransferKernels(kCachedCopyLibrary);
    EXPECT_EQ(streams, loop.copyPixelBytes != library.copyPixelBytes);
    EXPECT_EQ(loop.shiftWordsToBytes, library.shiftWordsToBytes);
    EXPECT_EQ(loop.fourToThreeReversed, library.fourToThreeReversed);
    EXPECT_EQ(loop.finishStores, library.finishStores);
    EXPECT_EQ(&cached, &ResolvedTransferKernels(0));
    EXPECT_EQ(&cached, &ResolvedTransferKernels(cache)) << "a frame the size of the cache";
    const TransferKernels &above = ResolvedTransferKernels(cache + 1);
    EXPECT_EQ(&above, &ResolvedTransferKernels(UINT64_MAX));
    // Above the cache the string move copies where the processor reports it
    // fast, streaming stores do elsewhere.
    const LargeCopy large = FastStringMove() ? kLargeCopyStringMove : kLargeCopyStreaming;
    EXPECT_EQ(&above, &LargeTransferKernels(large));
    // Every kernel streams above the threshold, each entry another function,
    // but on the scalar level.
    EXPECT_EQ(streams, cached.copyPixelBytes != above.copyPixelBytes);
    EXPECT_EQ(streams, cached.shiftWordsToBytes != above.shiftWordsToBytes);
    EXPECT_EQ(streams, cached.highBytesOfWords != above.highBytesOfWords);
    EXPECT_EQ(streams, cached.firstBytesOfThreeBytePixels != above.firstBytesOfThreeBytePixels);
    EXPECT_EQ(streams, cached.firstBytesOfFourBytePixels != above.firstBytesOfFourBytePixels);
    EXPECT_EQ(streams, cached.fourToThreeReversed != above.fourToThreeReversed);
    EXPECT_EQ(streams, cached.finishStores != above.finishStores) << "a fence after streaming";

    // The string move's table is the streaming one but for the copy.
    const TransferKernels &streaming = LargeTransferKernels(kLargeCopyStreaming);
    const TransferKernels &moving = LargeTransferKernels(kLargeCopyStringMove);
    EXPECT_EQ(streams, streaming.copyPixelBytes != moving.copyPixelBytes);
    EXPECT_EQ(streaming.shiftWordsToBytes, moving.shiftWordsToBytes);
    EXPECT_EQ(streaming.fourToThreeReversed, moving.fourToThreeReversed);
    EXPECT_EQ(streaming.finishStores, moving.finishStores);

    // The integration's divisions likewise, by the output's size; its sums
    // are added alike.
    const IntegrationKernels &sums = ResolvedIntegrationKernels();
    EXPECT_EQ(&sums, &ResolvedIntegrationKernels(cache));
    const IntegrationKernels &sumsAbove = ResolvedIntegrationKernels(cache + 1);
    EXPECT_EQ(sums.addBytesToSums16, sumsAbove.addBytesToSums16);
    EXPECT_EQ(streams, sums.divideSums16ToBytes != sumsAbove.divideSums16ToBytes);
    EXPECT_EQ(streams, sums.divideSums32ToWords != sumsAbove.divideSums32ToWords);
    EXPECT_EQ(streams, sums.finishStores != sumsAbove.finishStores);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, StoreModeChoice, ::testing::ValuesIn(Levels()), LevelName);

using PixelKernel = void (*)(const uint8_t *, uint8_t *, size_t);

// What line extraction and the frame copy run, by depth and view: the
// level's kernel from its table (with ordinary or with streaming stores),
// and the reference.
struct PixelCase {
    const char *name;
    size_t inBytes;
    size_t outBytes;
    PixelKernel fast;
    PixelKernel reference;
};

// The tables of the level in use: the ordinary one, and the two that a
// piece of work above the threshold gets, by the processor (streaming
// stores, and streaming stores with the string move for the copy): both on
// every machine.
const TransferKernels &Cached() { return CachedTransferKernels(kCachedCopyVectorLoop); }
const TransferKernels &CachedLibrary() { return CachedTransferKernels(kCachedCopyLibrary); }
const TransferKernels &Streaming() { return LargeTransferKernels(kLargeCopyStreaming); }
const TransferKernels &StringMove() { return LargeTransferKernels(kLargeCopyStringMove); }

#define PIXEL_CASE(name, in, out, table, entry, reference, arguments)                   \
    PixelCase {                                                                         \
        name, in, out,                                                                  \
            [](const uint8_t *s, uint8_t *d, size_t n) {                                \
                table().entry arguments;                                                \
                table().finishStores();                                                 \
            },                                                                          \
            [](const uint8_t *s, uint8_t *d, size_t n) { scalar::reference arguments; } \
    }

// Every depth and view, then every shift the kernel takes, beyond the three
// depths that use it.
#define PIXEL_CASES(table, suffix)                                                                \
    PIXEL_CASE("Depth8" suffix, 1, 1, table, copyPixelBytes, CopyPixelBytes, (s, d, n)),          \
        PIXEL_CASE("Depths9To16" suffix, 2, 2, table, copyPixelBytes, CopyPixelBytes,             \
                   (s, d, 2 * n)),                                                                \
        PIXEL_CASE("Depth10EightBitView" suffix, 2, 1, table, shiftWordsToBytes,                  \
                   ShiftWordsToBytes, (s, d, n, 2)),                                              \
        PIXEL_CASE("Depth12EightBitView" suffix, 2, 1, table, shiftWordsToBytes,                  \
                   ShiftWordsToBytes, (s, d, n, 4)),                                              \
        PIXEL_CASE("Depth14EightBitView" suffix, 2, 1, table, shiftWordsToBytes,                  \
                   ShiftWordsToBytes, (s, d, n, 6)),                                              \
        PIXEL_CASE("Depth16EightBitView" suffix, 2, 1, table, highBytesOfWords, HighBytesOfWords, \
                   (s, d, n)),                                                                    \
        PIXEL_CASE("Depth24" suffix, 3, 3, table, copyPixelBytes, CopyPixelBytes, (s, d, 3 * n)), \
        PIXEL_CASE("Depth24EightBitView" suffix, 3, 1, table, firstBytesOfThreeBytePixels,        \
                   FirstBytesOfThreeBytePixels, (s, d, n)),                                       \
        PIXEL_CASE("Depth32" suffix, 4, 3, table, fourToThreeReversed, FourToThreeReversed,       \
                   (s, d, n)),                                                                    \
        PIXEL_CASE("Depth32EightBitView" suffix, 4, 1, table, firstBytesOfFourBytePixels,         \
                   FirstBytesOfFourBytePixels, (s, d, n)),                                        \
        PIXEL_CASE("Shift0" suffix, 2, 1, table, shiftWordsToBytes, ShiftWordsToBytes,            \
                   (s, d, n, 0)),                                                                 \
        PIXEL_CASE("Shift1" suffix, 2, 1, table, shiftWordsToBytes, ShiftWordsToBytes,            \
                   (s, d, n, 1)),                                                                 \
        PIXEL_CASE("Shift3" suffix, 2, 1, table, shiftWordsToBytes, ShiftWordsToBytes,            \
                   (s, d, n, 3)),                                                                 \
        PIXEL_CASE("Shift7" suffix, 2, 1, table, shiftWordsToBytes, ShiftWordsToBytes,            \
                   (s, d, n, 7)),                                                                 \
        PIXEL_CASE("Shift8" suffix, 2, 1, table, shiftWordsToBytes, ShiftWordsToBytes,            \
                   (s, d, n, 8))

const PixelCase kPixelCases[] = {PIXEL_CASES(Cached, ""), PIXEL_CASES(CachedLibrary, "Library"),
                                 PIXEL_CASES(Streaming, "Streaming"),
                                 PIXEL_CASES(StringMove, "StringMove")};

#undef PIXEL_CASES
#undef PIXEL_CASE

using PixelKernelExactness = KernelsAtLevel<PixelCase>;

TEST_P(PixelKernelExactness, MatchesTheReferenceOverEveryLengthAndOffset) {
    const PixelCase &c = Kernel();
    Random random{12345};
    for (size_t count : Lengths()) {
        for (size_t in : kOffsets) {
            // Destinations off a 64-byte boundary by every amount, so that the
            // streaming kernels' first pixels before it take every length.
            const size_t out = (in * 7 + count) % 67;
            const auto source = RandomBlock(in, count * c.inBytes, random);
            auto fast = Destination(out, count * c.outBytes);
            auto reference = fast;
            c.fast(source.data() + in, fast.data() + out, count);
            c.reference(source.data() + in, reference.data() + out, count);
            ASSERT_EQ(reference, fast)
                << count << " pixels from offset " << in << " into offset " << out;
        }
    }
}

TEST_P(PixelKernelExactness, MatchesTheReferenceOverAWholeFrame) {
    // A frame's worth in one call, as the whole-buffer copy makes it.
    constexpr size_t kPixels = 1921 * 37;
    const PixelCase &c = Kernel();
    Random random{777};
    const auto source = RandomBlock(0, kPixels * c.inBytes, random);
    auto fast = Destination(0, kPixels * c.outBytes);
    auto reference = fast;
    c.fast(source.data(), fast.data(), kPixels);
    c.reference(source.data(), reference.data(), kPixels);
    ASSERT_EQ(reference, fast);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, PixelKernelExactness,
                         ::testing::ValuesIn(AtEveryLevel(kPixelCases)), LevelAndRow<PixelCase>);

// What the integration runs, by the depth it integrates.
struct IntegrationCase {
    const char *name;
    uint32_t depth;
    uint32_t maximum;  // of the output
};

const IntegrationCase kIntegrationCases[] = {
    {"Depth8AndTheEightBitView", 8, 255},
    {"Depth10", 10, 1023},
    {"Depth12", 12, 4095},
    {"Depth14", 14, 16383},
    {"Depth16", 16, 65535},
    {"Depth24", 24, 255},
    {"Depth32", 32, 255},  // four-byte pixels into three planes, divided like 24
};

const uint32_t kDivisors[] = {1,        2,        3,        4,       7,          10,        255,
                              256,      257,      4095,     4096,    65535,      65536,     65537,
                              16777213, 16777216, 16777259, 1000003, 2147483629, 2147483647};

// Adds one random line into sums that hold random values, both ways.
void CheckSums(const IntegrationCase &c, size_t count, size_t in, size_t at, Random &random) {
    const IntegrationKernels &kernels = ResolvedIntegrationKernels();
    if (c.depth >= 24) {
        const size_t pixelBytes = c.depth / 8;
        const auto pixels = RandomBlock(in, pixelBytes * count, random);
        std::vector<uint8_t> fast[3];
        std::vector<uint8_t> reference[3];
        for (int k = 0; k < 3; ++k) {
            fast[k] = RandomValues(at, count, 2, 65536, random);
            fast[k].resize(fast[k].size() + kGuardBytes, kGuard);
            reference[k] = fast[k];
        }
        if (c.depth == 24) {
            kernels.addRgbToSums16(pixels.data() + in, fast[0].data() + at, fast[1].data() + at,
                                   fast[2].data() + at, count);
            scalar::AddRgbToSums16(pixels.data() + in, reference[0].data() + at,
                                   reference[1].data() + at, reference[2].data() + at, count);
        } else {
            kernels.addFourBytesReversedToSums16(pixels.data() + in, fast[0].data() + at,
                                                 fast[1].data() + at, fast[2].data() + at, count);
            scalar::AddFourBytesReversedToSums16(pixels.data() + in, reference[0].data() + at,
                                                 reference[1].data() + at, reference[2].data() + at,
                                                 count);
        }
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
        kernels.addBytesToSums16(samples.data() + in, fast.data() + at, count);
        scalar::AddBytesToSums16(samples.data() + in, reference.data() + at, count);
    } else {
        kernels.addWordsToSums32(samples.data() + in, fast.data() + at, count);
        scalar::AddWordsToSums32(samples.data() + in, reference.data() + at, count);
    }
    ASSERT_EQ(reference, fast);
}

// Divides one line of random sums (up to the sums that can occur, and a
// few beyond) by the reference and by both tables of the level in use: the
// output written with ordinary and with streaming stores.
void CheckQuotients(const IntegrationCase &c, size_t count, size_t in, size_t out, uint32_t divisor,
                    Random &random) {
    const bool colour = c.depth >= 24;
    const uint64_t limit = c.depth == 8 || colour ? 65536 : uint64_t{1} << 32;
    const size_t outBytes = c.depth == 8 ? 1 : colour ? 3 : 2;
    const auto blank = Destination(out, count * outBytes);
    auto reference = blank;
    std::vector<uint8_t> sums[3];
    if (colour) {
        for (auto &plane : sums) plane = RandomValues(in, count, 2, limit, random);
        scalar::DivideRgbSums16ToBytes(sums[0].data() + in, sums[1].data() + in,
                                       sums[2].data() + in, reference.data() + out, count, divisor);
    } else if (c.depth == 8) {
        sums[0] = RandomValues(in, count, 2, limit, random);
        scalar::DivideSums16ToBytes(sums[0].data() + in, reference.data() + out, count, divisor);
    } else {
        // Half the lines within the sums of 256 frames, half over all values.
        const uint64_t sumLimit = random.Next() % 2 ? 256 * (uint64_t{1} << c.depth) : limit;
        sums[0] = RandomValues(in, count, 4, sumLimit, random);
        scalar::DivideSums32ToWords(sums[0].data() + in, reference.data() + out, count, divisor,
                                    c.maximum);
    }
    const IntegrationKernels *tables[] = {&ResolvedIntegrationKernels(),
                                          &ResolvedIntegrationKernels(UINT64_MAX)};
    for (const IntegrationKernels *kernels : tables) {
        auto fast = blank;
        if (colour) {
            kernels->divideRgbSums16ToBytes(sums[0].data() + in, sums[1].data() + in,
                                            sums[2].data() + in, fast.data() + out, count, divisor);
        } else if (c.depth == 8) {
            kernels->divideSums16ToBytes(sums[0].data() + in, fast.data() + out, count, divisor);
        } else {
            kernels->divideSums32ToWords(sums[0].data() + in, fast.data() + out, count, divisor,
                                         c.maximum);
        }
        kernels->finishStores();
        ASSERT_EQ(reference, fast)
            << "divisor " << divisor << (kernels == tables[1] ? ", streaming stores" : "");
    }
}

using IntegrationKernelExactness = KernelsAtLevel<IntegrationCase>;

TEST_P(IntegrationKernelExactness, MatchesTheReferenceOverEveryLengthAndOffset) {
    const IntegrationCase &c = Kernel();
    Random random{4242};
    for (size_t count : Lengths()) {
        for (size_t in : kOffsets) {
            // Outputs off a 64-byte boundary by every amount, for the streaming
            // stores' first pixels.
            const size_t out = (in * 5 + count) % 67;
            SCOPED_TRACE(std::to_string(count) + " pixels from offset " + std::to_string(in) +
                         " into offset " + std::to_string(out));
            ASSERT_NO_FATAL_FAILURE(CheckSums(c, count, in, out, random));
            const uint32_t divisor = random.Next() % 2
                                         ? kDivisors[random.Next() % std::size(kDivisors)]
                                         : 1 + random.Next() % 0x7FFFFFFF;
            ASSERT_NO_FATAL_FAILURE(CheckQuotients(c, count, in, out, divisor, random));
        }
    }
}

TEST_P(IntegrationKernelExactness, EveryDivisorOfTheListOverOneLongLine) {
    constexpr size_t kPixels = 4099;
    Random random{99};
    for (uint32_t divisor : kDivisors) {
        ASSERT_NO_FATAL_FAILURE(CheckQuotients(Kernel(), kPixels, 1, 3, divisor, random));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, IntegrationKernelExactness,
                         ::testing::ValuesIn(AtEveryLevel(kIntegrationCases)),
                         LevelAndRow<IntegrationCase>);

// What each kernel is defined to do, written out pixel by pixel apart from
// the scalar reference, over short runs from every misalignment: the
// output exactly, and nothing written past the run.

constexpr size_t kShortLengths[] = {0,  1,  2,  3,  4,  7,  8,  15,  16,
                                    17, 31, 32, 33, 63, 64, 65, 100, 257};
constexpr size_t kMisalignments[] = {0, 1, 3};

// count values below limit, each of width bytes in the machine's order,
// after offset bytes.
std::vector<uint8_t> Values(size_t offset, size_t count, size_t width, uint64_t limit,
                            Random &random) {
    std::vector<uint8_t> data(offset + count * width, kGuard);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = static_cast<uint32_t>(random.Next() % limit);
        uint8_t *at = &data[offset + i * width];
        if (width == 1) *at = static_cast<uint8_t>(v);
        if (width == 2) {
            const uint16_t w = static_cast<uint16_t>(v);
            memcpy(at, &w, 2);
        }
        if (width == 4) memcpy(at, &v, 4);
    }
    return data;
}

uint32_t ValueAt(const std::vector<uint8_t> &data, size_t offset, size_t width, size_t i) {
    const uint8_t *at = &data[offset + i * width];
    if (width == 1) return *at;
    if (width == 2) {
        uint16_t w;
        memcpy(&w, at, 2);
        return w;
    }
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

void PutValue(std::vector<uint8_t> &data, size_t offset, size_t width, size_t i, uint32_t value) {
    uint8_t *at = &data[offset + i * width];
    if (width == 1) *at = static_cast<uint8_t>(value);
    if (width == 2) {
        const uint16_t w = static_cast<uint16_t>(value);
        memcpy(at, &w, 2);
    }
    if (width == 4) memcpy(at, &value, 4);
}

uint32_t Saturated(uint32_t value, uint32_t maximum) { return value > maximum ? maximum : value; }

// count pixels of inBytes from a misaligned source into a guarded,
// misaligned destination, against the output pixel that pixel() expects.
template <typename Pixel>
void CheckPixels(size_t count, size_t shift, size_t inBytes, size_t outBytes, PixelKernel kernel,
                 Pixel pixel) {
    Random random{static_cast<uint32_t>(count * 31 + shift + 1)};
    const std::vector<uint8_t> source = RandomBlock(shift, count * inBytes, random);
    std::vector<uint8_t> got = Destination(shift, count * outBytes);
    std::vector<uint8_t> want = got;
    kernel(source.data() + shift, got.data() + shift, count);
    for (size_t i = 0; i < count; ++i) {
        pixel(source.data() + shift + i * inBytes, want.data() + shift + i * outBytes);
    }
    EXPECT_EQ(want, got);
}

// Adds count samples of sampleBytes into sums of sumBytes (below sumLimit,
// so that nothing wraps) and checks each sum grew by its sample.
template <typename Kernel>
void CheckAddition(size_t count, size_t shift, size_t sampleBytes, uint64_t sampleLimit,
                   size_t sumBytes, uint64_t sumLimit, Kernel kernel) {
    Random random{static_cast<uint32_t>(count * 17 + shift + 3)};
    const auto samples = Values(shift, count, sampleBytes, sampleLimit, random);
    auto got = Values(shift, count, sumBytes, sumLimit, random);
    got.resize(got.size() + kGuardBytes, kGuard);
    auto want = got;
    for (size_t i = 0; i < count; ++i) {
        // Little-endian samples; sums in the machine's order.
        uint32_t sample = samples[shift + i * sampleBytes];
        if (sampleBytes == 2) sample |= uint32_t{samples[shift + 2 * i + 1]} << 8;
        PutValue(want, shift, sumBytes, i, ValueAt(want, shift, sumBytes, i) + sample);
    }
    kernel(samples.data() + shift, got.data() + shift, count);
    EXPECT_EQ(want, got);
}

// Divides count sums of sumBytes (below sumLimit) into outputs of outBytes
// and checks each against the true quotient, saturated at maximum.
template <typename Kernel>
void CheckDivision(size_t count, size_t shift, size_t sumBytes, uint64_t sumLimit, size_t outBytes,
                   uint32_t divisor, uint32_t maximum, Kernel kernel) {
    Random random{static_cast<uint32_t>(count * 13 + shift + divisor)};
    const auto sums = Values(shift, count, sumBytes, sumLimit, random);
    auto got = Destination(shift, count * outBytes);
    auto want = got;
    for (size_t i = 0; i < count; ++i) {
        PutValue(want, shift, outBytes, i,
                 Saturated(ValueAt(sums, shift, sumBytes, i) / divisor, maximum));
    }
    kernel(sums.data() + shift, got.data() + shift, count);
    EXPECT_EQ(want, got) << "divisor " << divisor << " maximum " << maximum;
}

struct DefinitionCase {
    const char *name;
    void (*check)(size_t count, size_t shift);
};

const TransferKernels &Transfer() { return ResolvedTransferKernels(); }
const IntegrationKernels &Integration() { return ResolvedIntegrationKernels(); }

template <unsigned kShift>
void CheckShiftedWords(size_t count, size_t shift) {
    CheckPixels(
        count, shift, 2, 1,
        [](const uint8_t *s, uint8_t *d, size_t n) {
            Transfer().shiftWordsToBytes(s, d, n, kShift);
        },
        [](const uint8_t *s, uint8_t *d) {
            d[0] = static_cast<uint8_t>((unsigned{s[0]} | unsigned{s[1]} << 8) >> kShift);
        });
}

const DefinitionCase kDefinitions[] = {
    {"CopyPixelBytes",
     [](size_t count, size_t shift) {
         CheckPixels(
             count, shift, 1, 1,
             [](const uint8_t *s, uint8_t *d, size_t n) { Transfer().copyPixelBytes(s, d, n); },
             [](const uint8_t *s, uint8_t *d) { d[0] = s[0]; });
     }},
    {"ShiftWordsToBytesBy2", CheckShiftedWords<2>},
    {"ShiftWordsToBytesBy4", CheckShiftedWords<4>},
    {"ShiftWordsToBytesBy6", CheckShiftedWords<6>},
    {"ShiftWordsToBytesBy8", CheckShiftedWords<8>},
    {"HighBytesOfWords",
     [](size_t count, size_t shift) {
         CheckPixels(
             count, shift, 2, 1,
             [](const uint8_t *s, uint8_t *d, size_t n) { Transfer().highBytesOfWords(s, d, n); },
             [](const uint8_t *s, uint8_t *d) { d[0] = s[1]; });
     }},
    {"FirstBytesOfThreeBytePixels",
     [](size_t count, size_t shift) {
         CheckPixels(
             count, shift, 3, 1,
             [](const uint8_t *s, uint8_t *d, size_t n) {
                 Transfer().firstBytesOfThreeBytePixels(s, d, n);
             },
             [](const uint8_t *s, uint8_t *d) { d[0] = s[0]; });
     }},
    {"FirstBytesOfFourBytePixels",
     [](size_t count, size_t shift) {
         CheckPixels(
             count, shift, 4, 1,
             [](const uint8_t *s, uint8_t *d, size_t n) {
                 Transfer().firstBytesOfFourBytePixels(s, d, n);
             },
             [](const uint8_t *s, uint8_t *d) { d[0] = s[0]; });
     }},
    {"FourToThreeReversed",
     [](size_t count, size_t shift) {
         CheckPixels(
             count, shift, 4, 3,
             [](const uint8_t *s, uint8_t *d, size_t n) {
                 Transfer().fourToThreeReversed(s, d, n);
             },
             [](const uint8_t *s, uint8_t *d) {
                 d[0] = s[2];
                 d[1] = s[1];
                 d[2] = s[0];
             });
     }},
    {"AddBytesToSums16",
     [](size_t count, size_t shift) {
         CheckAddition(count, shift, 1, 256, 2, 255 * 255,
                       [](const uint8_t *samples, uint8_t *sums, size_t n) {
                           Integration().addBytesToSums16(samples, sums, n);
                       });
     }},
    {"AddWordsToSums32",
     [](size_t count, size_t shift) {
         CheckAddition(count, shift, 2, 65536, 4, 255u * 65535u,
                       [](const uint8_t *samples, uint8_t *sums, size_t n) {
                           Integration().addWordsToSums32(samples, sums, n);
                       });
     }},
    {"AddRgbToSums16",
     [](size_t count, size_t shift) {
         Random random{static_cast<uint32_t>(count * 7 + shift)};
         const auto pixels = Values(shift, 3 * count, 1, 256, random);
         std::vector<uint8_t> got[3];
         std::vector<uint8_t> want[3];
         for (size_t k = 0; k < 3; ++k) {
             got[k] = Values(shift, count, 2, 255 * 255, random);
             got[k].resize(got[k].size() + kGuardBytes, kGuard);
             want[k] = got[k];
             for (size_t i = 0; i < count; ++i) {
                 PutValue(want[k], shift, 2, i,
                          ValueAt(want[k], shift, 2, i) + pixels[shift + 3 * i + k]);
             }
         }
         Integration().addRgbToSums16(pixels.data() + shift, got[0].data() + shift,
                                      got[1].data() + shift, got[2].data() + shift, count);
         for (size_t k = 0; k < 3; ++k) EXPECT_EQ(want[k], got[k]) << "plane " << k;
     }},
    {"AddFourBytesReversedToSums16",
     [](size_t count, size_t shift) {
         Random random{static_cast<uint32_t>(count * 5 + shift)};
         const auto pixels = Values(shift, 4 * count, 1, 256, random);
         std::vector<uint8_t> got[3];
         std::vector<uint8_t> want[3];
         for (size_t k = 0; k < 3; ++k) {
             got[k] = Values(shift, count, 2, 255 * 255, random);
             got[k].resize(got[k].size() + kGuardBytes, kGuard);
             want[k] = got[k];
             // Plane k takes byte 2 - k; byte 3 goes nowhere.
             for (size_t i = 0; i < count; ++i) {
                 PutValue(want[k], shift, 2, i,
                          ValueAt(want[k], shift, 2, i) + pixels[shift + 4 * i + 2 - k]);
             }
         }
         Integration().addFourBytesReversedToSums16(pixels.data() + shift, got[0].data() + shift,
                                                    got[1].data() + shift, got[2].data() + shift,
                                                    count);
         for (size_t k = 0; k < 3; ++k) EXPECT_EQ(want[k], got[k]) << "plane " << k;
     }},
    {"DivideSums16ToBytes",
     [](size_t count, size_t shift) {
         for (uint32_t divisor : {1u, 3u, 256u, 65535u}) {
             CheckDivision(count, shift, 2, 65536, 1, divisor, 255,
                           [divisor](const uint8_t *sums, uint8_t *out, size_t n) {
                               Integration().divideSums16ToBytes(sums, out, n, divisor);
                           });
         }
     }},
    {"DivideSums32ToWords",
     [](size_t count, size_t shift) {
         for (uint32_t maximum : {4095u, 16383u, 65535u}) {
             for (uint32_t divisor : {1u, 2u, 7u, 256u}) {
                 CheckDivision(count, shift, 4, 256u * 65535u, 2, divisor, maximum,
                               [divisor, maximum](const uint8_t *sums, uint8_t *out, size_t n) {
                                   Integration().divideSums32ToWords(sums, out, n, divisor,
                                                                     maximum);
                               });
             }
         }
     }},
    {"DivideRgbSums16ToBytes",
     [](size_t count, size_t shift) {
         for (uint32_t divisor : {1u, 4u, 256u}) {
             Random random{static_cast<uint32_t>(count * 11 + shift + divisor)};
             std::vector<uint8_t> planes[3];
             for (auto &plane : planes) plane = Values(shift, count, 2, 65536, random);
             auto got = Destination(shift, 3 * count);
             auto want = got;
             for (size_t i = 0; i < count; ++i) {
                 for (size_t k = 0; k < 3; ++k) {
                     want[shift + 3 * i + k] = static_cast<uint8_t>(
                         Saturated(ValueAt(planes[k], shift, 2, i) / divisor, 255));
                 }
             }
             Integration().divideRgbSums16ToBytes(
                 planes[0].data() + shift, planes[1].data() + shift, planes[2].data() + shift,
                 got.data() + shift, count, divisor);
             EXPECT_EQ(want, got) << "divisor " << divisor;
         }
     }},
};

using KernelDefinition = KernelsAtLevel<DefinitionCase>;

TEST_P(KernelDefinition, HoldsPixelByPixelOverShortRuns) {
    for (size_t count : kShortLengths) {
        for (size_t shift : kMisalignments) {
            SCOPED_TRACE(std::to_string(count) + " pixels misaligned by " + std::to_string(shift));
            Kernel().check(count, shift);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, KernelDefinition,
                         ::testing::ValuesIn(AtEveryLevel(kDefinitions)),
                         LevelAndRow<DefinitionCase>);

// Values at the edges of what the kernels take, by hand, on every level.
class KernelEdges : public ::testing::TestWithParam<InstructionSet> {
  protected:
    void SetUp() override { ASSERT_TRUE(ForceKernelInstructionSet(GetParam())); }
    void TearDown() override { ForceKernelInstructionSet(BestInstructionSet()); }
};

TEST_P(KernelEdges, BitsAboveTheDepthAreDropped) {
    const uint8_t words[] = {0xFF, 0x03, 0x00, 0x04, 0x00, 0x08};  // 0x3FF, 0x400, 0x800
    uint8_t out[3] = {};
    ResolvedTransferKernels().shiftWordsToBytes(words, out, 3, 2);
    EXPECT_EQ(0xFF, out[0]);
    EXPECT_EQ(0x00, out[1]) << "bits above the depth are dropped, not clamped";
    EXPECT_EQ(0x00, out[2]);
    ResolvedTransferKernels().shiftWordsToBytes(words + 4, out, 1, 4);
    EXPECT_EQ(0x80, out[0]);
}

TEST_P(KernelEdges, QuotientsSaturate) {
    const IntegrationKernels &kernels = ResolvedIntegrationKernels();
    const uint16_t sums16[] = {65280, 255 * 256, 256, 0};
    uint8_t bytes[4] = {};
    kernels.divideSums16ToBytes(reinterpret_cast<const uint8_t *>(sums16), bytes, 4, 256);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 1, 0}), std::vector<uint8_t>(bytes, bytes + 4));
    kernels.divideSums16ToBytes(reinterpret_cast<const uint8_t *>(sums16), bytes, 4, 1);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 0}), std::vector<uint8_t>(bytes, bytes + 4));

    const uint32_t sums32[] = {80000, 65535, 4095, 4096};
    uint16_t words[4] = {};
    kernels.divideSums32ToWords(reinterpret_cast<const uint8_t *>(sums32),
                                reinterpret_cast<uint8_t *>(words), 4, 1, 65535);
    EXPECT_EQ((std::vector<uint16_t>{65535, 65535, 4095, 4096}),
              std::vector<uint16_t>(words, words + 4));
    kernels.divideSums32ToWords(reinterpret_cast<const uint8_t *>(sums32),
                                reinterpret_cast<uint8_t *>(words), 4, 1, 4095);
    EXPECT_EQ((std::vector<uint16_t>{4095, 4095, 4095, 4095}),
              std::vector<uint16_t>(words, words + 4));
}

TEST_P(KernelEdges, SaturationAtEveryMaximum) {
    // 256 frames of the depth's maximum by divisor 1, 255, 256 and 257: the
    // quotients above the maximum are written as the maximum.
    for (uint32_t depth = 9; depth <= 16; ++depth) {
        const uint32_t maximum = (uint32_t{1} << depth) - 1;
        std::vector<uint32_t> sums(37);
        for (size_t i = 0; i < sums.size(); ++i) {
            sums[i] = static_cast<uint32_t>(maximum * 256 - i * 1001);
        }
        for (uint32_t divisor : {1u, 255u, 256u, 257u}) {
            std::vector<uint16_t> out(sums.size());
            ResolvedIntegrationKernels().divideSums32ToWords(
                reinterpret_cast<const uint8_t *>(sums.data()),
                reinterpret_cast<uint8_t *>(out.data()), sums.size(), divisor, maximum);
            for (size_t i = 0; i < sums.size(); ++i) {
                const uint32_t q = sums[i] / divisor;
                ASSERT_EQ(q > maximum ? maximum : q, out[i])
                    << "depth " << depth << " divisor " << divisor << " sum " << sums[i];
            }
        }
    }
}

// Every divisor a 16-bit sum can meet (the kernels divide every divisor
// above 65536 like 65536) over every 16-bit sum, by the ends of every
// quotient's run of sums: the first sum of each quotient and the one before
// it, up to where the bytes saturate, and the largest sum. The division's
// form (kernels/exact_division.h) gives a quotient that never falls as the
// sum grows, so a kernel right at both ends of every run is right over the
// whole run: this is every sum by every divisor, in both tables and all
// three 16-bit divisions.
TEST_P(KernelEdges, SixteenBitQuotientsOfEveryDivisorAtTheEndsOfEveryQuotient) {
    const IntegrationKernels *tables[] = {&ResolvedIntegrationKernels(),
                                          &ResolvedIntegrationKernels(UINT64_MAX)};
    std::vector<uint16_t> sums;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> got;
    std::vector<uint8_t> pixels;
    for (uint32_t divisor = 1; divisor <= 65537; ++divisor) {
        sums.assign({0, 65535});
        for (uint32_t k = 1; k <= 256 && uint64_t{k} * divisor <= 65535; ++k) {
            sums.push_back(static_cast<uint16_t>(k * divisor - 1));
            sums.push_back(static_cast<uint16_t>(k * divisor));
        }
        expected.resize(sums.size());
        for (size_t i = 0; i < sums.size(); ++i) {
            const uint32_t q = sums[i] / divisor;
            expected[i] = static_cast<uint8_t>(q > 255 ? 255 : q);
        }
        const uint8_t *at = reinterpret_cast<const uint8_t *>(sums.data());
        for (const IntegrationKernels *kernels : tables) {
            got.assign(sums.size(), 0);
            kernels->divideSums16ToBytes(at, got.data(), sums.size(), divisor);
            pixels.assign(3 * sums.size(), 0);
            kernels->divideRgbSums16ToBytes(at, at, at, pixels.data(), sums.size(), divisor);
            kernels->finishStores();
            ASSERT_EQ(expected, got) << "divisor " << divisor;
            for (size_t i = 0; i < sums.size(); ++i) {
                ASSERT_EQ(expected[i], pixels[3 * i]) << "divisor " << divisor << ", plane 0";
                ASSERT_EQ(expected[i], pixels[3 * i + 1]) << "divisor " << divisor << ", plane 1";
                ASSERT_EQ(expected[i], pixels[3 * i + 2]) << "divisor " << divisor << ", plane 2";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, KernelEdges, ::testing::ValuesIn(Levels()), LevelName);

// Dividends around every multiple of the divisor and at the ends of the
// range, and every dividend below some bound.
template <typename Divide>
void CheckExactDivision(uint32_t divisor, uint64_t dividends, uint64_t every, Divide divide) {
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
        CheckExactDivision(divisor, 65536, every,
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
        CheckExactDivision(divisor, kSumsOf256Frames, every ? kSumsOf256Frames : 4096,
                           [&](uint32_t n) { return DivideExactly(n, by); });
        // And over every 32-bit value.
        CheckExactDivision(divisor, uint64_t{1} << 32, 256,
                           [&](uint32_t n) { return DivideExactly(n, by); });
    }
}

}  // namespace
