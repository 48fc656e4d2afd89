// Watching a sequence capture on the simulated board while AcqGetSequence
// runs: the board's journal hears every wait the plug-in makes, so every
// kept frame is seen as it arrives (its number, time, the time since the
// kept frame before and the frames dropped between), and a Ctrl-C is
// acknowledged at once although the capture cannot be stopped.
#pragma once

#include <stdint.h>

#include <chrono>
#include <vector>

#include "simulator/trace/simtrace.h"
#include "tools/acqhost/status_line.h"

namespace acqhost {

struct KeptFrame {
    uint32_t number = 0;   // the frame's stamp, or its place in the capture without stamps
    double seconds = 0;    // since the capture began
    double delta = 0;      // since the kept frame before (or the start)
    uint32_t dropped = 0;  // frames the board delivered since the kept frame before
};

class CaptureWatch {
  public:
    // Listens from now on; forward hears every journal line as well (the
    // trace printer, or null).
    CaptureWatch(int boardIndex, uint32_t frames, uint32_t skipFirst, uint32_t skipBetween,
                 bool stamps, StatusLine *status, SimTraceListener forward);
    // Leaves forward as the listener.
    ~CaptureWatch();
    CaptureWatch(const CaptureWatch &) = delete;
    CaptureWatch &operator=(const CaptureWatch &) = delete;

    const std::vector<KeptFrame> &kept() const { return kept_; }

  private:
    static void OnLine(const char *source, const char *line, void *context);
    void OnWait();

    using Clock = std::chrono::steady_clock;
    int board_;
    uint32_t frames_;
    uint32_t skipFirst_;
    uint32_t skipBetween_;
    bool stamps_;
    StatusLine *status_;
    SimTraceListener forward_;
    uint32_t completedAtStart_;
    uint32_t seen_ = 0;  // frames completed since the start
    uint32_t lastKeptAt_ = 0;
    uint32_t lastStamp_ = 0;
    uint64_t droppedInAll_ = 0;
    bool toldCtrlC_ = false;
    Clock::time_point start_;
    std::vector<KeptFrame> kept_;
};

}  // namespace acqhost
