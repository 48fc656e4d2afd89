// The sentences acqhost prints for the exports' result codes.

#include "tools/acqhost/session/result_messages.h"

#include "integration/accumulator_set.h"
#include "plugin/entry_points.h"

namespace acqhost {

// Maps the result codes of the plug-in's exports to sentences that name the code, its causes and,
// where there is one, the remedy. Each export has its own function, since the same number can mean
// different things: 1 is a failure for AcqOpen and for AcqGetSequence, with different causes. A
// code outside an export's set still gets a sentence with its number.
std::string OpenResultSentence(int32_t result) {
    switch (result) {
        case kOpenSucceeded: return "the board is open";
        case kOpenFailed:
            return "AcqOpen failed (1): no board of family 16, 32 or 64 was found, or it could "
                   "not be opened, or it refused the lookup-table mask or the acquisition set-up; "
                   "check --family and --number (or the board picked with select) and any --fail";
        case kOpenAllocationFailed:
            return "AcqOpen failed (4): the capture buffer could not be allocated; the board "
                   "reports a frame size (width x height x bytes per pixel) too large for memory";
        // The sentence points to an error display above it. That holds because Session::Start
        // turns on the echo of simulated board errors and of message boxes before the board is
        // opened.
        case kOpenInquiryFailed:
            return "AcqOpen failed (6): the board did not answer one of its inquiries (pixel "
                   "depth, frame size, width or height); the board's error display above says "
                   "which status it gave";
        default:
            return "AcqOpen answered " + std::to_string(result) + ", which is none of its results";
    }
}

// Meant for failures only. A nonnegative answer passed here would be described as none of the
// export's results.
std::string ImageResultSentence(int32_t result) {
    switch (result) {
        case kResultNotOpen: return "AcqGetImage answered -1: the plug-in has no board open";
        case kResultAccessRefused:
            return "AcqGetImage answered -998: the host image library refused access to the "
                   "image's pixels";
        case kResultNotCreated:
            return "AcqGetImage answered -999: the host image library did not create the image "
                   "(out of memory, or a size or type it does not take)";
        default:
            return "AcqGetImage answered " + std::to_string(result) +
                   ", which is none of its results";
    }
}

std::string IntegrationResultSentence(int32_t result) {
    switch (result) {
        // Both constants are -1, so a second case label would not compile and the sentence has to
        // cover both causes.
        case kResultCancelled:  // also kResultNotOpen
            return "AcqAdd answered -1: the integration was cancelled, or the plug-in has no "
                   "board open";
        // This sentence speaks of the frame count alone. A caller that knows the depth should use
        // CannotIntegrateSentence, which tells the two causes apart.
        case kResultTooManyFrames:
            return "AcqAdd answered -6: more frames than the integration takes (at most 256); "
                   "lower --frames";
        case kResultAccessRefused:
            return "AcqAdd answered -998: the host image library refused access to an image";
        case kResultNotCreated:
            return "AcqAdd answered -999: the host image library did not create one of the "
                   "integration's images (out of memory, or a size or type it does not take)";
        default:
            return "AcqAdd answered " + std::to_string(result) + ", which is none of its results";
    }
}

std::string CannotIntegrateSentence(int32_t frames, int32_t depth) {
    // The frame count is tested first, so a request that breaks both limits is told about the
    // frames. With 300 frames the answer is the sentence for too many frames; with 100 frames at a
    // depth of 32 it is the one below, which blames the depth and says the count would fit.
    if (frames > kIntegrationFrameLimit) return IntegrationResultSentence(kResultTooManyFrames);
    return "AcqAdd answered -6: the board's depth of " + std::to_string(depth) +
           " bits cannot be integrated (the integration takes 8 to 16 and 24 bits); " +
           std::to_string(frames) + " frames would be within its limit of " +
           std::to_string(kIntegrationFrameLimit);
}

// One failure code covers every cause, so the sentence lists them all. It advises reopening
// because the failed call has left the board without its acquisition set-up. Zero has no sentence
// of its own and would be reported as an unknown result.
std::string SequenceResultSentence(int32_t result) {
    if (result == kSequenceFailed) {
        return "AcqGetSequence failed (1): the frame signal could not be created, acquisition "
               "did not start, or a frame or trigger did not come within ten minutes; the "
               "board's acquisition set-up is torn down, so reopen the board (run again)";
    }
    return "AcqGetSequence answered " + std::to_string(result) + ", which is none of its results";
}

}  // namespace acqhost
