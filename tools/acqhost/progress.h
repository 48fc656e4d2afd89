// The host's side of AcqAdd's progress protocol: a bar on a terminal, plain
// lines otherwise, and Ctrl-C turned into the callback's cancel answer.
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

// Ctrl-C: while installed, an interrupt sets a flag instead of ending the
// process.
void InstallInterruptHandler();
void RemoveInterruptHandler();
bool Interrupted();

}  // namespace acqhost
