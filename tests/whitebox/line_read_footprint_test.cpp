// What decides a line read's store mode: the bytes a host's line reads have
// written into memory that follows on. A host filling a frame line by line,
// top down or bottom up and with rows padded up to a page, adds up to the
// frame; a host reading every line into one buffer, or into places far
// apart, never adds up past one line.

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "kernels/instruction_set.h"
#include "kernels/transfer_kernels.h"
#include "tests/support/fixtures.h"
#include "transfer/line_extraction.h"

namespace {

constexpr uint64_t kLine = 16384;

// An address no test's span reaches, so that the next call starts anew.
const void *Elsewhere() {
    static const uint8_t far[1] = {0};
    return far;
}

// A destination at a byte address (never dereferenced).
const void *At(uintptr_t address) { return reinterpret_cast<const void *>(address); }

struct Pattern {
    const char *name;
    uintptr_t first;  // the first line's destination
    intptr_t step;    // from one line's destination to the next
    uint64_t lines;
    uint64_t lastFootprint;  // after the last line
};

void PrintTo(const Pattern &pattern, std::ostream *out) { *out << pattern.name; }

class HostLinePatterns : public ::testing::TestWithParam<Pattern> {};

TEST_P(HostLinePatterns, AddsUpWhereTheDestinationsFollowOn) {
    const Pattern &p = GetParam();
    LineReadFootprint(Elsewhere(), 1);
    uint64_t footprint = 0;
    for (uint64_t y = 0; y < p.lines; ++y) {
        const uintptr_t at = p.first + static_cast<uintptr_t>(static_cast<intptr_t>(y) * p.step);
        footprint = LineReadFootprint(At(at), kLine);
    }
    EXPECT_EQ(p.lastFootprint, footprint);
}

constexpr uintptr_t kBase = uintptr_t{1} << 28;
constexpr uint64_t kLines = 1000;

const Pattern kPatterns[] = {
    {"FrameTopDown", kBase, kLine, kLines, kLines *kLine},
    {"FrameBottomUp", kBase + kLines *kLine, -static_cast<intptr_t>(kLine), kLines, kLines *kLine},
    {"RowsPaddedToAPage", kBase, kLine + 4096, kLines, kLines *kLine},
    {"OneBufferReused", kBase, 0, kLines, kLine},
    {"RowsFurtherApartThanAPage", kBase, kLine + 4097, kLines, kLine},
};

std::string PatternName(const ::testing::TestParamInfo<Pattern> &row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryPattern, HostLinePatterns, ::testing::ValuesIn(kPatterns),
                         PatternName);

TEST(LineReadStoreMode, TwoBuffersInTurnStayOneLine) {
    LineReadFootprint(Elsewhere(), 1);
    const uintptr_t a = kBase;
    const uintptr_t b = kBase + kLine;
    uint64_t footprint = 0;
    for (int i = 0; i < 100; ++i) {
        footprint = LineReadFootprint(At(i % 2 == 0 ? a : b), kLine);
        EXPECT_LE(footprint, 2 * kLine) << "call " << i;
    }
}

TEST(LineReadStoreMode, AFrameFilledPastTheCacheGoesAroundIt) {
    // The tables a host's line reads get: ordinary until the lines written
    // one after another pass the threshold, then the ones that go around
    // the cache; back to ordinary with one buffer reused.
    const uint64_t threshold = StreamingThresholdBytes();
    const uint64_t lines = threshold / kLine + 2;
    LineReadFootprint(Elsewhere(), 1);
    std::vector<const TransferKernels *> tables;
    for (uint64_t y = 0; y < lines; ++y) {
        tables.push_back(&ResolvedTransferKernels(
            LineReadFootprint(At(kBase + static_cast<uintptr_t>(y * kLine)), kLine)));
    }
    EXPECT_EQ(&ResolvedTransferKernels(), tables.front());
    EXPECT_EQ(&ResolvedTransferKernels(threshold + 1), tables.back());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(&ResolvedTransferKernels(),
                  &ResolvedTransferKernels(LineReadFootprint(At(kBase), kLine)))
            << "one buffer reused, call " << i;
    }
}

}  // namespace
