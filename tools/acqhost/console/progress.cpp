// Progress display for integrations.

#include "tools/acqhost/console/progress.h"

#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>

#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/console/text_format.h"

namespace acqhost {
namespace {

using Clock = std::chrono::steady_clock;

struct Progress {
    int32_t frameCount = 0;
    int32_t cancelAfter = 0;
    int32_t maximum = 0;
    int32_t positions = 0;  // position calls so far
    int32_t framesDone = 0;
    int lastTenth = 0;  // off a terminal: the last 10 % step printed
    int lastPercent = -1;
    bool cancelled = false;
    bool dividing = false;
    Clock::time_point start;
    std::unique_ptr<StatusLine> status;
};
Progress progress;

// "frame 7 of 16, 48.2 frames/s, 0.2 s left" or, once the frames are in,
// "dividing the sums, 0.1 s left".
std::string Detail(double fraction) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - progress.start).count();
    std::string left = "";
    if (fraction > 0 && elapsed > 0) {
        left = Format(", %.1f s left", elapsed * (1 - fraction) / fraction);
    }
    if (progress.dividing) return "dividing the sums" + left;
    std::string rate = "";
    if (elapsed > 0) rate = Format(", %.1f frames/s", progress.framesDone / elapsed);
    return Format("frame %d of %d", static_cast<int>(progress.framesDone),
                  static_cast<int>(progress.frameCount)) +
           rate + left;
}

void Show(int32_t position) {
    StatusLine &status = *progress.status;
    const double fraction = IntegrationFraction(
        progress.frameCount, progress.maximum - progress.frameCount, position, progress.dividing);
    const int percent = static_cast<int>(fraction * 100);
    if (status.terminal()) {
        if (percent == progress.lastPercent && progress.dividing) return;
        progress.lastPercent = percent;
        const int width = 40;
        const int filled = static_cast<int>(fraction * width);
        std::string bar(static_cast<size_t>(width), '.');
        for (int i = 0; i < filled; ++i) bar[static_cast<size_t>(i)] = '#';
        status.Redraw(Format("integrate [%s] %3d%%  ", bar.c_str(), percent) + Detail(fraction));
        return;
    }
    const int tenth = percent / 10;
    if (tenth <= progress.lastTenth) return;
    progress.lastTenth = tenth;
    status.Line(Format("integrate: %3d%% ", tenth * 10) + Detail(fraction));
}

}  // namespace

double IntegrationFraction(int32_t frameCount, int32_t height, int32_t position, bool dividing) {
    const double units = static_cast<double>(frameCount) + 1;
    double done = 0;
    if (!dividing) {
        done = position;
    } else {
        const double lines = height > 0 ? height : 1;
        done = frameCount + (static_cast<double>(position - frameCount) + 1) / lines;
    }
    if (done < 0) done = 0;
    return done >= units ? 1.0 : done / units;
}

void BeginProgress(int32_t frameCount, int32_t cancelAfter) {
    progress = Progress{};
    progress.frameCount = frameCount;
    progress.cancelAfter = cancelAfter;
    progress.start = Clock::now();
    progress.status = std::make_unique<StatusLine>();
}

int32_t CAPTFG_CALL ProgressCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
    (void)c;
    switch (code) {
        case kProgressBegin: return 0;
        case kProgressRange: progress.maximum = b; return 0;
        case kProgressPosition: {
            progress.positions += 1;
            const bool framePhase = progress.positions <= progress.frameCount;
            if (framePhase) {
                progress.framesDone = a;
            } else {
                progress.dividing = true;
            }
            const bool cancel = CtrlCPressed() || (framePhase && progress.cancelAfter > 0 &&
                                                   a >= progress.cancelAfter);
            if (cancel && framePhase) progress.cancelled = true;
            if (!progress.cancelled) Show(a);
            return cancel ? kProgressCancel : 0;
        }
        case kProgressEnd:
            if (progress.status) progress.status->Finish();
            return 0;
        default: return 0;
    }
}

bool ProgressCancelled() { return progress.cancelled; }
int32_t ProgressFramesDone() { return progress.framesDone; }

}  // namespace acqhost
