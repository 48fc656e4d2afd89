// The host's side of AcqAdd's progress protocol: a bar with the rate and the
// time left on a terminal, a line every 10 % otherwise, and Ctrl-C turned
// into the callback's cancel answer.
#pragma once

#include <stdint.h>

#include "plugin/entry_points.h"

namespace acqhost {

// Readies the progress display for one integration of frameCount frames;
// cancelAfter > 0 cancels at that frame as Ctrl-C would (scripted runs).
void BeginProgress(int32_t frameCount, int32_t cancelAfter);
// The callback AcqAdd is handed.
int32_t CAPTFG_CALL ProgressCallback(int32_t code, int32_t a, int32_t b, int32_t c);
// Whether the callback answered a cancel, and after how many frames.
bool ProgressCancelled();
int32_t ProgressFramesDone();

// How far an integration is, weighted by time: every frame counts one unit
// (a snap and a pass over every line), and the normalisation of all lines
// together one more, as it is one pass over the sums without a snap.
// position is what AcqAdd reports: frames 1..frameCount, then frameCount + y
// for output line y. Between 0 and 1.
double IntegrationFraction(int32_t frameCount, int32_t height, int32_t position, bool dividing);

}  // namespace acqhost
