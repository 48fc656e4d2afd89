// The check's verdicts on numbers: a sequence's stamps against its skips,
// an integration's average against its frames'.

#include "tools/acqhost/commands/check/check_verdicts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using acqhost::Judged;
using acqhost::Verdict;

// Text for both sides of the comparison, so that a mismatch prints words instead of an
// enumerator's raw value. Whatever is neither kPass nor kFail reads "cannot tell".
const char *Name(Verdict v) {
    return v == Verdict::kPass ? "PASS" : v == Verdict::kFail ? "FAIL" : "cannot tell";
}

struct StampsCase {
    const char *name;
    std::vector<uint32_t> stamps;
    // Frames left out between two stamped ones: n skipped means that neighbouring stamps differ by
    // n + 1, so 1 asks for a step of 2 and 0 for a step of 1.
    uint32_t skipBetween;
    Verdict verdict;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StampsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const StampsCase &c, std::ostream *out) { *out << c.name; }

class SequenceStamps : public ::testing::TestWithParam<StampsCase> {};

TEST_P(SequenceStamps, PassOnlyAsTheSkipsAsk) {
    const StampsCase &c = GetParam();
    const Judged judged = acqhost::SequenceStampsVerdict(c.stamps, c.skipBetween);
    // One side is made a std::string so that the texts are compared; two const char pointers would
    // be compared by address.
    EXPECT_EQ(Name(c.verdict), std::string(Name(judged.verdict))) << judged.reason;
}

// With 1 skipped the steps must all be 2: {2, 4, 7, 9} fails on its middle step of 3. Across the
// wrap, 0 - 0xFFFFFFFE is 2 in 32-bit unsigned arithmetic, so that row passes. Stamps that stand
// still, run backwards or jump by 0x01010101 do not look like a counter, and the verdict is then
// "cannot tell" and not a failure.
INSTANTIATE_TEST_SUITE_P(
    , SequenceStamps,
    ::testing::Values(
        StampsCase{"OneSkippedBetweenEach", {2, 4, 6, 8}, 1, Verdict::kPass},
        StampsCase{"NoneSkipped", {5, 6, 7, 8}, 1, Verdict::kFail},
        StampsCase{"TwoSkipped", {5, 8, 11, 14}, 1, Verdict::kFail},
        StampsCase{"OneMissed", {2, 4, 7, 9}, 1, Verdict::kFail},
        StampsCase{"NoneAskedNoneSkipped", {5, 6, 7, 8}, 0, Verdict::kPass},
        StampsCase{"AcrossTheWrap", {0xFFFFFFFEu, 0, 2, 4}, 1, Verdict::kPass},
        StampsCase{"Repeated", {3, 3, 3, 3}, 1, Verdict::kCannotTell},
        StampsCase{"Pixels", {0x80808080u, 0x81818181u, 0x82828282u}, 1, Verdict::kCannotTell},
        StampsCase{"GoingBack", {8, 6, 4, 2}, 1, Verdict::kCannotTell}),
    [](const ::testing::TestParamInfo<StampsCase> &row) { return std::string(row.param.name); });

struct AverageCase {
    const char *name;
    double integrated;
    double captured;
    Verdict verdict;
};

void PrintTo(const AverageCase &c, std::ostream *out) { *out << c.name; }

class IntegrationAverage : public ::testing::TestWithParam<AverageCase> {};

TEST_P(IntegrationAverage, AgreesWithTheFramesAroundIt) {
    const AverageCase &c = GetParam();
    const Judged judged = acqhost::IntegrationAverageVerdict(c.integrated, c.captured, 4);
    EXPECT_EQ(Name(c.verdict), std::string(Name(judged.verdict))) << judged.reason;
    // The wording is checked for failures alone; the 4 in it is the frame count passed to the
    // verdict above.
    if (c.verdict == Verdict::kFail) {
        EXPECT_NE(std::string::npos, judged.reason.find("the mean of 4 frames is off"))
            << judged.reason;
    }
}

// Frames of a dark 16-bit board average some 200: a mean of zeros, or one
// twice as bright, is off however wide the board's range.
INSTANTIATE_TEST_SUITE_P(
    , IntegrationAverage,
    ::testing::Values(AverageCase{"Equal", 200.0, 200.0, Verdict::kPass},
                      AverageCase{"WithinRounding", 199.4, 200.0, Verdict::kPass},
                      AverageCase{"Black", 0.0, 200.0, Verdict::kFail},
                      AverageCase{"FarDarker", 120.0, 200.0, Verdict::kFail},
                      AverageCase{"FarBrighter", 400.0, 200.0, Verdict::kFail},
                      AverageCase{"BrightBoardWithinHalfAPerCent", 30100.0, 30000.0,
                                  Verdict::kPass},
                      AverageCase{"BrightBoardAPerCentOff", 30300.0, 30000.0, Verdict::kFail},
                      AverageCase{"BlackFrames", 0.5, 0.0, Verdict::kPass}),
    [](const ::testing::TestParamInfo<AverageCase> &row) { return std::string(row.param.name); });

}  // namespace
