/// \file
/// \brief Progress display and Ctrl-C handling for integrations and live
/// view.

#include "tools/acqhost/progress.h"

#include <signal.h>
#include <stdio.h>

#if defined(_WIN32)
#include <io.h>
#define ACQHOST_ISATTY _isatty
#define ACQHOST_FILENO _fileno
#else
#include <unistd.h>
#define ACQHOST_ISATTY isatty
#define ACQHOST_FILENO fileno
#endif

namespace acqhost {
namespace {

// The signal handler may write this at any moment, so it is a volatile sig_atomic_t, the type the
// C standard lets a handler store to. The handler does nothing else: stdio calls are not
// async-signal-safe, so printing and cancelling wait for the next position call.
volatile sig_atomic_t interrupted = 0;

struct Progress {
    int32_t frameCount = 0;
    int32_t cancelAfter = 0;
    int32_t maximum = 0;
    int32_t positions = 0;  // position calls so far
    int32_t framesDone = 0;
    int32_t lastPercent = -1;
    bool terminal = false;
    bool cancelled = false;
    bool dividing = false;
};
Progress progress;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// A maximum that is zero or not yet reported counts as 1, which avoids a division by zero. The
// products are taken in 64 bits because position * 100 can exceed 32. Position 25 of 100 gives 25%
// and 10 filled cells of 40.
void DrawBar(int32_t position) {
    const int32_t maximum = progress.maximum > 0 ? progress.maximum : 1;
    const int32_t percent = static_cast<int32_t>(int64_t{position} * 100 / maximum);
    // While dividing, the line is redrawn only when the percentage changes. In the frame phase it
    // is redrawn on each call, since the frame number can move within one percent.
    if (percent == progress.lastPercent && progress.dividing) return;
    progress.lastPercent = percent;
    const int width = 40;
    const int filled = static_cast<int>(int64_t{position} * width / maximum);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    if (progress.dividing) {
        fprintf(stderr, "\rintegrate [%s] %3d%%  dividing the sums      ", bar,
                static_cast<int>(percent));
    } else {
        fprintf(stderr, "\rintegrate [%s] %3d%%  frame %d of %d", bar, static_cast<int>(percent),
                static_cast<int>(progress.framesDone), static_cast<int>(progress.frameCount));
    }
    fflush(stderr);
}

}  // namespace

void BeginProgress(int32_t frameCount, int32_t cancelAfter) {
    // Clears what the previous integration left, including the cancelled mark and the position
    // count that tells the phases apart.
    progress = Progress{};
    progress.frameCount = frameCount;
    progress.cancelAfter = cancelAfter;
    progress.terminal = ACQHOST_ISATTY(ACQHOST_FILENO(stderr)) != 0;
}

int32_t CAPTFG_CALL ProgressCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
    (void)c;
    switch (code) {
        case kProgressBegin: return 0;
        case kProgressRange: progress.maximum = b; return 0;
        case kProgressPosition: {
            progress.positions += 1;
            // The phase follows from the count of calls: with frameCount 4, position calls 1 to 4
            // report frames and the fifth starts the division.
            const bool framePhase = progress.positions <= progress.frameCount;
            if (framePhase) {
                progress.framesDone = a;
            } else if (!progress.dividing) {
                progress.dividing = true;
                if (!progress.terminal) fprintf(stderr, "integrate: dividing the sums\n");
            }
            if (progress.terminal) {
                DrawBar(a);
            } else if (framePhase) {
                fprintf(stderr, "integrate: frame %d of %d\n", static_cast<int>(a),
                        static_cast<int>(progress.frameCount));
            }
            const bool cancel = interrupted != 0 || (framePhase && progress.cancelAfter > 0 &&
                                                     a >= progress.cancelAfter);
            // A cancel answered during the division is still returned to the caller but not
            // recorded here, so ProgressCancelled stays false for it.
            if (cancel && framePhase) progress.cancelled = true;
            return cancel ? kProgressCancel : 0;
        }
        case kProgressEnd:
            if (progress.terminal) {
                // A cancelled run keeps its bar where it stopped instead of jumping to full.
                if (!progress.cancelled) DrawBar(progress.maximum);
                fprintf(stderr, "\n");
            }
            return 0;
        default: return 0;
    }
}

bool ProgressCancelled() { return progress.cancelled; }
int32_t ProgressFramesDone() { return progress.framesDone; }

void InstallInterruptHandler() {
    // Clears an interrupt from earlier work, which would otherwise cancel the next integration at
    // its first position call.
    interrupted = 0;
    signal(SIGINT, OnInterrupt);
}
void RemoveInterruptHandler() { signal(SIGINT, SIG_DFL); }
bool Interrupted() { return interrupted != 0; }

}  // namespace acqhost
