// The arithmetic of acqhost's memory bound: sums and products that cannot
// wrap, and the sentences that refuse a command at the bound and past it.

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "tests/support/row_names.h"
#include "tools/acqhost/cli/limits.h"

namespace {

using acqhost::FrameMemory;
using acqhost::kMemoryBound;

// Pins the counts and sentences behind acqhost's memory bound without allocating the sizes it
// talks about. The saturating product and sum come first, then the text that names a byte count,
// then MemoryNeed, which adds up named parts and turns the total into a refusal. The last tests go
// through the command-level refusals for a snap and a sequence, where an empty string means the
// command may run. Expected values are built from kMemoryBound, so the same tests hold whatever
// the build's bound is.
TEST(MemoryArithmetic, ProductsAndSumsStopAtTheLargestCount) {
    EXPECT_EQ(uint64_t{65535} * 65535 * 4,
              acqhost::SaturatingProduct(acqhost::SaturatingProduct(65535, 65535), 4));
    // The product is 2^64, one past the largest count; wrapped it would be 0 and pass as no memory
    // at all.
    EXPECT_EQ(UINT64_MAX, acqhost::SaturatingProduct(uint64_t{1} << 32, uint64_t{1} << 32));
    EXPECT_EQ(UINT64_MAX, acqhost::SaturatingProduct(UINT64_MAX, 2));
    // A zero factor gives 0 even beside the largest count, so saturation must not be decided by
    // one big factor alone.
    EXPECT_EQ(0u, acqhost::SaturatingProduct(0, UINT64_MAX));
    EXPECT_EQ(UINT64_MAX, acqhost::SaturatingSum(UINT64_MAX - 1, 2));
    // One below the largest count is still exact: the sum saturates only when it has to.
    EXPECT_EQ(UINT64_MAX - 1, acqhost::SaturatingSum(UINT64_MAX - 2, 1));
}

struct ByteTextRow {
    const char *name;
    uint64_t bytes;
    const char *text;
};

class ByteTexts : public ::testing::TestWithParam<ByteTextRow> {};

TEST_P(ByteTexts, NameTheCountInItsUnit) {
    // The rows sit at the edges: 1023 is the last count written in plain bytes, and UINT64_MAX
    // stays in GiB (2^64 / 2^30 = 17179869184) because no larger unit is used.
    EXPECT_EQ(GetParam().text, acqhost::ByteText(GetParam().bytes)) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteTexts,
                         ::testing::Values(ByteTextRow{"bytes", 1023, "1023 bytes"},
                                           ByteTextRow{"kib", 307200, "300.0 KiB"},
                                           ByteTextRow{"mib", uint64_t{96} << 20, "96.0 MiB"},
                                           ByteTextRow{"gib", uint64_t{65535} * 65535 * 4,
                                                       "16.0 GiB"},
                                           ByteTextRow{"largest", UINT64_MAX, "17179869184.0 GiB"}),
                         row_names::NamedRow{});

TEST(MemoryNeed, FitsAtTheBoundAndIsRefusedOneBytePast) {
    acqhost::MemoryNeed need;
    need.Add("the frame", kMemoryBound);
    EXPECT_EQ("", need.Refusal("snap", "advice"));
    // Parts accumulate in the same object, so the total is now kMemoryBound + 1 and the refusal
    // names both parts in the order they were added.
    need.Add("a byte", 1);
    EXPECT_EQ("snap: the frame (" + acqhost::ByteText(kMemoryBound) +
                  ") and a byte (1 bytes) need " + acqhost::ByteText(kMemoryBound + 1) + " > " +
                  acqhost::ByteText(kMemoryBound) + ", the most acqhost holds at once in a " +
                  std::to_string(sizeof(void *) * 8) + "-bit build; advice",
              need.Refusal("snap", "advice"));
}

TEST(MemoryNeed, AnOverflowingNeedIsRefused) {
    acqhost::MemoryNeed need;
    // A wrapping sum would come to 99 bytes and fit; the saturated total keeps the need past every
    // bound.
    need.Add("the frames", UINT64_MAX).Add("the frame", 100);
    EXPECT_EQ(UINT64_MAX, need.bytes());
    EXPECT_NE(std::string::npos, need.Refusal("sequence", "").find("need more than"))
        << need.Refusal("sequence", "");
}

// The recorder's copy and the simulated board's pattern each count: a frame
// of three tenths of the bound fits with either and is refused with both.
struct FrameRow {
    const char *name;
    bool boardPattern;
    bool recorded;
    bool refused;
};

class FrameParts : public ::testing::TestWithParam<FrameRow> {};

TEST_P(FrameParts, CountTowardsASnap) {
    const FrameRow &row = GetParam();
    FrameMemory frame;
    // Dividing before multiplying keeps the product below the bound itself. In the RecordedFrames
    // row of the memory test the recorder's copy is about four thirds of its frame; at that rate
    // frame, pattern and copy take 0.3 + 0.3 + 0.4 of the bound, and the small remaining parts tip
    // it over.
    frame.bytes = kMemoryBound / 10 * 3;
    frame.boardPattern = row.boardPattern;
    frame.recorded = row.recorded;
    const std::string refusal = acqhost::ImageCommandRefusal("snap", frame, 4096, 4096);
    EXPECT_EQ(row.refused, !refusal.empty()) << refusal;
    // An accepted snap has an empty refusal, so the copy can be named only in a row that is both
    // refused and recorded.
    EXPECT_EQ(row.refused && row.recorded, refusal.find("the recorder's copy") != std::string::npos)
        << refusal;
}

const FrameRow kFrameRows[] = {
    {.name = "frame_alone", .boardPattern = false, .recorded = false, .refused = false},
    {.name = "with_the_pattern", .boardPattern = true, .recorded = false, .refused = false},
    {.name = "with_the_recorder", .boardPattern = false, .recorded = true, .refused = false},
    {.name = "with_both", .boardPattern = true, .recorded = true, .refused = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, FrameParts, ::testing::ValuesIn(kFrameRows), row_names::NamedRow{});

// Past the bound by what the user typed: the sentence says how many frames
// would fit, and that many do.
TEST(SequenceRefusal, KeepsAtMostTheFramesThatFit) {
    // With a bound of 1 GiB, the frame and the pattern take 64 of 1024 MiB, and the rest holds 29
    // whole frames of 32 MiB once any encoder memory is counted.
    FrameMemory frame;
    frame.bytes = uint64_t{32} << 20;
    frame.boardPattern = true;
    const std::string refusal = acqhost::SequenceRefusal(1000, frame, 8192);
    const size_t at = refusal.find("keep at most ");
    ASSERT_NE(std::string::npos, at) << refusal;
    // 13 is the length of "keep at most "; stoull stops at the first character after the digits.
    const uint64_t most = std::stoull(refusal.substr(at + 13));
    EXPECT_EQ("", acqhost::SequenceRefusal(most, frame, 8192));
    // One frame more must be refused, which proves the advised number is the largest that fits and
    // not merely a small one.
    EXPECT_NE("", acqhost::SequenceRefusal(most + 1, frame, 8192));
    EXPECT_NE("", acqhost::SequenceRefusal(UINT32_MAX, frame, 8192));
}

}  // namespace
