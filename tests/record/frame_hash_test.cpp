// The frame hash of recordings: one value on every platform and
// instruction set (a recording made on one replays on another), the value
// of blocks hashed apart and folded equal to the one-pass value (the
// recorder hashes large frames on several threads), and a changed frame
// hashing differently for each kind of change a frame sees.

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "simulator/recording/frame_hash.h"

namespace {

using captfg_recording::FrameHash;
using captfg_recording::kFrameHashBlock;

std::vector<uint8_t> Pattern(size_t count) {
    // A 32-bit xorshift, so that no two blocks or chunks are alike.
    std::vector<uint8_t> bytes(count);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<uint8_t>(x);
    }
    return bytes;
}

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

struct KnownValue {
    const char *name;
    size_t count;
    const char *hash;
};

class FrameHashValue : public ::testing::TestWithParam<KnownValue> {};

// These values are in recordings already made: any build that computes
// another value cannot replay them.
TEST_P(FrameHashValue, IsTheSameOnEveryBuild) {
    const KnownValue v = GetParam();
    const std::vector<uint8_t> bytes = Pattern(v.count);
    EXPECT_EQ(v.hash, Hex(FrameHash(bytes.data(), bytes.size()))) << v.count << " bytes";
}

const KnownValue kKnownValues[] = {
    {"empty", 0, "8e0a55a3e7b5c4a5"},
    {"oneBlockWithTail", 1000, "9f70599da89fd5f4"},
    {"threeBlocksAndTail", 3 * kFrameHashBlock + 5, "9a14ed62947ef066"},
};

INSTANTIATE_TEST_SUITE_P(Known, FrameHashValue, ::testing::ValuesIn(kKnownValues),
                         [](const ::testing::TestParamInfo<KnownValue> &row) {
                             return std::string(row.param.name);
                         });

TEST(FrameHash, BlocksFoldedGiveTheOnePassValue) {
    const size_t count = 5 * kFrameHashBlock + 123;
    const std::vector<uint8_t> bytes = Pattern(count);
    std::vector<uint64_t> blocks(captfg_recording::FrameHashBlocks(count));
    for (size_t b = 0; b < blocks.size(); ++b) {
        const size_t at = b * kFrameHashBlock;
        blocks[b] = captfg_recording::FrameHashBlock(bytes.data() + at,
                                                     std::min(kFrameHashBlock, count - at));
    }
    EXPECT_EQ(Hex(FrameHash(bytes.data(), count)),
              Hex(captfg_recording::FrameHashFold(blocks.data(), blocks.size(), count)));
}

struct Change {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> apply;
};

class FrameHashChange : public ::testing::TestWithParam<Change> {};

TEST_P(FrameHashChange, GivesAnotherValue) {
    const size_t count = 2 * kFrameHashBlock + 77;
    std::vector<uint8_t> bytes = Pattern(count);
    const uint64_t before = FrameHash(bytes.data(), bytes.size());
    GetParam().apply(bytes);
    EXPECT_NE(Hex(before), Hex(FrameHash(bytes.data(), bytes.size())));
}

void SwapRuns(std::vector<uint8_t> &b, size_t from, size_t to, size_t length) {
    std::swap_ranges(b.begin() + from, b.begin() + from + length, b.begin() + to);
}

const Change kChanges[] = {
    {"nextStamp", [](std::vector<uint8_t> &b) { b[0] += 1; }},
    {"oneBitInTheMiddle", [](std::vector<uint8_t> &b) { b[kFrameHashBlock + 4321] ^= 0x10; }},
    {"lastByte", [](std::vector<uint8_t> &b) { b.back() += 1; }},
    {"zeroByteAppended", [](std::vector<uint8_t> &b) { b.push_back(0); }},
    {"wordsOfOneChunkSwapped", [](std::vector<uint8_t> &b) { SwapRuns(b, 64, 72, 8); }},
    {"chunksSwapped", [](std::vector<uint8_t> &b) { SwapRuns(b, 0, 64, 64); }},
    {"blocksSwapped",
     [](std::vector<uint8_t> &b) { SwapRuns(b, 0, kFrameHashBlock, kFrameHashBlock); }},
    {"addedAndTakenInOneLane",
     [](std::vector<uint8_t> &b) {
         // The plain sum of lane 0 stays; only its weighted sum moves.
         b[0] += 1;
         b[64] -= 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, FrameHashChange, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change> &row) {
                             return std::string(row.param.name);
                         });

}  // namespace
