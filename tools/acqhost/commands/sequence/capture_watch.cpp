// Kept frames of a sequence seen as the plug-in waits for them.

#include "tools/acqhost/commands/sequence/capture_watch.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/console/cancel.h"

namespace acqhost {

CaptureWatch::CaptureWatch(int boardIndex, uint32_t frames, uint32_t skipFirst,
                           uint32_t skipBetween, bool stamps, StatusLine *status)
    : board_(boardIndex),
      frames_(frames),
      skipFirst_(skipFirst),
      skipBetween_(skipBetween),
      stamps_(stamps),
      status_(status),
      completedAtStart_(simboard_frames_completed(boardIndex)),
      start_(Clock::now()) {
    simtrace_get_listener(&forward_, &forwardContext_);
    simtrace_set_listener(&CaptureWatch::OnLine, this);
}

CaptureWatch::~CaptureWatch() { simtrace_set_listener(forward_, forwardContext_); }

void CaptureWatch::OnLine(const char *source, const char *line, void *context) {
    auto *watch = static_cast<CaptureWatch *>(context);
    if (watch->forward_ != nullptr) watch->forward_(source, line, watch->forwardContext_);
    if (strcmp(source, "board") == 0 && strncmp(line, "FgWaitSignal(", 13) == 0) watch->OnWait();
}

void CaptureWatch::OnWait() {
    if (CtrlCPressed() && !toldCtrlC_) {
        toldCtrlC_ = true;
        status_->Finish();
        fprintf(stderr,
                "acqhost: Ctrl-C: the plug-in cannot stop a sequence midway; the capture runs to "
                "its end and nothing of it will be written\n");
    }
    const uint32_t completed = simboard_frames_completed(board_) - completedAtStart_;
    if (completed == seen_) return;
    seen_ = completed;
    // Frame n (from 1) is kept when it is past the first skipFirst and every
    // (skipBetween + 1)-th after them, until the count is reached; the stop
    // waits for one frame more, which is not kept.
    const uint32_t n = seen_;
    if (n <= skipFirst_ || (n - skipFirst_) % (skipBetween_ + 1) != 0 || kept_ >= frames_) return;
    const uint32_t stamp = simboard_last_stamp(board_);
    // The frame's stamp (its place in the capture without stamps), the time
    // since the capture began and since the kept frame before, and the
    // frames the board delivered in between.
    const uint32_t number = stamps_ ? stamp : n;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double delta = seconds - lastKeptSeconds_;
    const uint32_t dropped = stamps_ && kept_ > 0 ? stamp - lastStamp_ - 1 : n - lastKeptAt_ - 1;
    kept_ += 1;
    lastKeptSeconds_ = seconds;
    lastKeptAt_ = n;
    lastStamp_ = stamp;
    droppedInAll_ += dropped;
    char text[200];
    if (status_->terminal()) {
        snprintf(text, sizeof text,
                 "sequence: %u of %u kept, frame %u at %.3f s (+%.3f s), %llu dropped", kept_,
                 frames_, number, seconds, delta, static_cast<unsigned long long>(droppedInAll_));
        status_->Redraw(text);
    } else {
        snprintf(text, sizeof text,
                 "sequence: kept %u of %u: frame %u at %.3f s, +%.3f s, %u dropped before it",
                 kept_, frames_, number, seconds, delta, dropped);
        status_->Line(text);
    }
}

}  // namespace acqhost
