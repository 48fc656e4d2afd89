// The check's verdicts on a sequence's stamps and an integration's
// average.

#include "tools/acqhost/commands/check/check_verdicts.h"

#include <stdio.h>

namespace acqhost {
namespace {

// Frame numbers count up in steps this small; anything else in bytes 0 to
// 3 is pixels.
constexpr uint32_t kLargestFrameStep = 16;

}  // namespace

// Starts from the default Judged, so each early return means cannot tell, with an empty reason.
// With skipBetween 2 the expected step is 3: stamps 4, 7, 10 pass, while 4, 7, 9 fail because the
// last step is 2.
Judged SequenceStampsVerdict(const std::vector<uint32_t> &stamps, uint32_t skipBetween) {
    Judged judged;
    if (stamps.size() < 2) return judged;
    std::string list;
    for (uint32_t stamp : stamps) list += (list.empty() ? "" : ", ") + std::to_string(stamp);
    const uint32_t expected = skipBetween + 1;
    bool counting = true;  // every step a frame number's
    bool asked = true;     // every step the skips'
    for (size_t k = 1; k < stamps.size(); ++k) {
        // Unsigned subtraction carries a count across its wrap: 0xFFFFFFFF to 1 is a step of 2. A
        // falling stamp gives a huge step instead and ends the counting.
        const uint32_t step = stamps[k] - stamps[k - 1];
        counting = counting && step != 0 && step < kLargestFrameStep;
        asked = asked && step == expected;
    }
    // Tested before asked, since pixels would nearly always miss the expected step and be reported
    // as a failure.
    if (!counting) return judged;
    if (asked) {
        judged.verdict = Verdict::kPass;
        judged.reason = "kept frames " + list + " (" + std::to_string(skipBetween) +
                        " skipped between each, by the stamps in bytes 0 to 3)";
        return judged;
    }
    judged.verdict = Verdict::kFail;
    judged.reason = "kept frames " + list + " are not " + std::to_string(expected) +
                    " apart by their stamps, as " + std::to_string(skipBetween) +
                    " skipped between each makes them";
    return judged;
}

Judged IntegrationAverageVerdict(double integrated, double captured, uint32_t framesAdded) {
    // A captured average of 200 allows 2.0 either way, so 198 to 202 pass, both ends included; at
    // 0 the allowance is still 1.0.
    const double tolerance = 1.0 + 0.005 * captured;
    char averages[128];
    snprintf(averages, sizeof averages,
             "the average sample is %.2f, that of the frames around it %.2f", integrated, captured);
    Judged judged;
    if (integrated > captured + tolerance || integrated < captured - tolerance) {
        judged.verdict = Verdict::kFail;
        judged.reason =
            "the mean of " + std::to_string(framesAdded) + " frames is off: " + averages;
        return judged;
    }
    judged.verdict = Verdict::kPass;
    judged.reason = averages;
    return judged;
}

}  // namespace acqhost
