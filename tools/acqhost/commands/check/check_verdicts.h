// The check's verdicts that rest on numbers alone: whether a sequence's
// kept frames are the ones its skips ask for, by their stamps, and whether
// an integration's average agrees with the frames around it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace acqhost {

enum class Verdict { kPass, kFail, kCannotTell };

struct Judged {
    Verdict verdict = Verdict::kCannotTell;
    std::string reason;
};

// The stamps (bytes 0 to 3) of a sequence's kept frames, in order, with
// `skipBetween` frames skipped before every kept one after the first. Stamps
// that count up in small steps are frame numbers: they pass only when every
// step is skipBetween + 1. Anything else cannot be told (no frame numbers).
Judged SequenceStampsVerdict(const std::vector<uint32_t> &stamps, uint32_t skipBetween);

// The average sample of an integration's mean against that of the frames
// captured around it: they agree within one step plus half a per cent of
// the frames' average (not of the range, in which a dark board's mean of
// zeros would pass); noise and motion average out over the frame, the
// division's rounding stays under one.
Judged IntegrationAverageVerdict(double integrated, double captured, uint32_t framesAdded);

}  // namespace acqhost
