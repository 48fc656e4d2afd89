// Every result code of the exports as a sentence a person can act on.
#pragma once

#include <stdint.h>

#include <string>

namespace acqhost {

// AcqOpen's results, success included.
std::string OpenResultSentence(int32_t result);
// AcqGetImage's negative results.
std::string ImageResultSentence(int32_t result);
// AcqAdd's negative results.
std::string IntegrationResultSentence(int32_t result);
// AcqAdd's kResultTooManyFrames, which it answers for too many frames and
// for a depth it cannot integrate alike: the sentence for the one that
// holds, given the frames asked and the depth the plug-in reports.
std::string CannotIntegrateSentence(int32_t frames, int32_t depth);
// AcqGetSequence's nonzero result.
std::string SequenceResultSentence(int32_t result);

}  // namespace acqhost
