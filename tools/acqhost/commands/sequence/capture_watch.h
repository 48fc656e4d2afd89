// Watching a sequence capture on the simulated board while AcqGetSequence
// runs: the board's journal hears every wait the plug-in makes, so every
// kept frame is seen as it arrives (its number, time, the time since the
// kept frame before and the frames dropped between), and a Ctrl-C is
// acknowledged at once although the capture cannot be stopped.
#pragma once

#include <stdint.h>

#include <chrono>

#include "simulator/trace/simtrace.h"
#include "tools/acqhost/console/status_line.h"

namespace acqhost {

class CaptureWatch {
  public:
    // Listens from now on, handing every journal line on to the listener
    // set before (the trace printer, if any).
    CaptureWatch(int boardIndex, uint32_t frames, uint32_t skipFirst, uint32_t skipBetween,
                 bool stamps, StatusLine *status);
    // Puts that listener back.
    ~CaptureWatch();
    CaptureWatch(const CaptureWatch &) = delete;
    CaptureWatch &operator=(const CaptureWatch &) = delete;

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
    SimTraceListener forward_ = nullptr;
    void *forwardContext_ = nullptr;
    uint32_t completedAtStart_;
    uint32_t seen_ = 0;  // frames completed since the start
    uint32_t lastKeptAt_ = 0;
    uint32_t lastStamp_ = 0;
    uint64_t droppedInAll_ = 0;
    bool toldCtrlC_ = false;
    Clock::time_point start_;
    uint32_t kept_ = 0;
    double lastKeptSeconds_ = 0;
};

}  // namespace acqhost
