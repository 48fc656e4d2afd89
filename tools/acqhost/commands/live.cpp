// acqhost live: AcqStart, the frame copied and its file rewritten
// at the copy rate, AcqFreeze.

#include "tools/acqhost/commands/live.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <thread>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/command_output.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/files/output_checks.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// Runs one loop between AcqStart and AcqFreeze: fetch the current frame into a single host image,
// write it over the same output file, update the status line, wait for the next copy time. The
// frame counts come from the simulated board's counter and are left out when the board index is
// negative. Errors inside the loop set the result and break instead of returning, so the freeze
// and the close are still reached. The closing note is printed before a timed run is reported as
// cancelled.
void AddLiveFlags(CLI::App *c, LiveOptions *o) {
    c->description(
        "live acquisition, the frame copied into one image and its file rewritten, with a status "
        "line (frames, frames per second, copies); without --seconds until Ctrl-C");
    c->add_option("-o,--output", o->output, OutputHelp("file rewritten in place", "live"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(c, &o->file);
    c->add_option("--seconds", o->seconds,
                  "how long; without it, until Ctrl-C, which then ends the run normally "
                  "(exit 0); a Ctrl-C before the seconds are up is a cancel (exit 130)")
        ->check(Number(0, -1));
    // Given after "live", --fps is the copy rate; before it, the board's.
    c->add_option("--fps", o->fps,
                  "copies per second (here, after 'live'; before the command --fps is the "
                  "simulated board's frame rate)")
        ->check(Rate(1000))
        ->capture_default_str();
}

int RunLive(const GlobalOptions &global, const LiveOptions &o) {
    const CtrlCScope cancellable;
    OutputFile out;
    // A refused output returns here, before any board is opened.
    if (const int bad = ChooseCommandOutput(o.file, o.output, "live", &out)) return bad;
    Session s(global);
    const int opened = s.OpenWithin([&](const SimBoardDescription &b) {
        return ImageCommandRefusal("live", s.OpenFrame(b), ImageRowBytes(b.width, b.depth),
                                   b.height);
    });
    if (opened != kExitOk) return opened;
    Plugin &p = s.plugin();
    const int32_t width = s.Control(kControlWidth);
    const int32_t height = s.Control(kControlHeight);
    // The image takes its size and type from what the plug-in reports once the board is open, so
    // this cannot move above the opening. A negative id means that no image was created.
    const int32_t image =
        simhost_create_image(width, height, HostTypeForDepth(s.Control(kControlDepth)));
    if (image < 0) {
        Session::Fail("the host image library did not create the live image");
        return kExitFailed;
    }
    s.Own(image);
    const bool untilCtrlC = o.seconds < 0;
    const int index = s.OpenBoardIndex();
    // The board's counter may already have run before this command, so later counts are taken
    // relative to this value.
    const uint32_t framesBefore = index >= 0 ? simboard_frames_completed(index) : 0;
    const size_t shown = s.Shown();
    StatusLine status;
    FileMetadata metadata = CommandMetadata("live", false, false);
    p.AcqStart();
    // The fallback of 10 keeps a rate of 0 from dividing by zero. A rate of 25 gives a period of
    // 0.04 s.
    const auto period = std::chrono::duration<double>(1.0 / (o.fps > 0 ? o.fps : 10));
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    // Below 0 means that no line has been shown yet; the first copy uses this to announce the
    // file.
    double shownAt = -1;
    uint32_t copies = 0;
    // The board's frames so far, and those a copy found new: the others the
    // board made and wrote over between two copies (skipped).
    uint32_t framesSeen = 0;
    uint32_t framesAtLastCopy = framesBefore;
    // Call this only with an index of 0 or more. The unsigned subtraction stays right when the
    // counter wraps: from 4294967290 to 4 it gives 10.
    auto boardFrames = [&] { return simboard_frames_completed(index) - framesBefore; };
    int result = kExitOk;
    // A board in virtual time makes a frame whenever a copy asks for one:
    // its frame rate is the copies', said so.
    const char *const frameRateClock =
        index >= 0 && s.OpenBoard().framesPerSecond == 0 ? " in virtual time" : "";
    // "live: 2.0 s, 50 frames (25.0 frames/s), 20 copies (10.0 copies/s), 30 skipped".
    auto describe = [&](double seconds) {
        char text[200];
        std::string frames = "frames not counted";
        std::string skipped;
        // framesSeen grows by at most one per copy, and only when the counter has moved, so it
        // cannot exceed made and the subtraction below does not go under zero.
        if (index >= 0) {
            const uint32_t made = boardFrames();
            snprintf(text, sizeof text, "%u frames (%.1f frames/s%s)", made,
                     seconds > 0 ? made / seconds : 0.0, frameRateClock);
            // The string takes its own copy here, because text is filled again below.
            frames = text;
            skipped = ", " + std::to_string(made - framesSeen) + " skipped";
        }
        snprintf(text, sizeof text, "live: %.1f s, %s, %u copies (%.1f copies/s)%s", seconds,
                 frames.c_str(), copies, seconds > 0 ? copies / seconds : 0.0, skipped.c_str());
        return std::string(text);
    };
    while ((untilCtrlC || SecondsSince(start) < o.seconds) && !CtrlCPressed()) {
        // A negative id is an error code, turned into a sentence for the user. The break leads to
        // AcqFreeze, which a return would miss.
        const int32_t id = p.AcqGetImage(image);
        if (id < 0) {
            Session::Fail(ImageResultSentence(id));
            result = kExitFailed;
            break;
        }
        // Taken after the frame was fetched and before the file is written, so the time spent
        // writing is not part of the frame's time.
        metadata.time = std::chrono::system_clock::now();
        metadata.secondsFromStart = SecondsSince(start);
        metadata.hasFrameNumber = index >= 0 && s.OpenBoard().noStamp == 0;
        metadata.frameNumber = index >= 0 ? simboard_last_stamp(index) : 0;
        WrittenImage written;
        if (!WriteHostImage(s, image, out, metadata, &written)) {
            result = kExitFailed;
            break;
        }
        // Counted only after a successful write, so the number of copies is the number of times
        // the file was rewritten.
        copies += 1;
        // However far the counter moved, one copy shows one new frame. If it went from 3 to 7,
        // framesSeen rises by 1 and the other 3 frames count as skipped.
        if (index >= 0 && simboard_frames_completed(index) != framesAtLastCopy) {
            framesAtLastCopy = simboard_frames_completed(index);
            framesSeen += 1;
        }
        // On a terminal the line is redrawn ten times a second; otherwise a
        // line after the first copy and then every second.
        const double seconds = SecondsSince(start);
        if (shownAt < 0) {
            shownAt = seconds;
            status.Line("live: copying into " + out.path +
                        (untilCtrlC ? " until Ctrl-C" : std::string()));
        } else if (seconds - shownAt >= (status.terminal() ? 0.1 : 1.0)) {
            shownAt = seconds;
            status.Redraw(describe(seconds));
            status.Line(describe(seconds));
        }
        // Deadlines advance from the previous deadline, not from now, so one slow copy does not
        // shift the later ones. At 10 copies per second, a first copy of 150 ms misses the 100 ms
        // mark and the second starts at once; if that one ends at 170 ms, the wait lasts until 200
        // ms.
        next += std::chrono::duration_cast<Clock::duration>(period);
        while (Clock::now() < next && !CtrlCPressed()) {
            // Sleeps at most 50 ms at a time, so a Ctrl-C is noticed soon even when the period is
            // long.
            std::this_thread::sleep_until(
                std::min(next, Clock::now() + std::chrono::milliseconds(50)));
        }
    }
    p.AcqFreeze();
    status.Finish();
    const double seconds = SecondsSince(start);
    // Uses the mark taken before AcqStart, and only when nothing has failed yet, so an earlier
    // error is not followed by a second one.
    if (result == kExitOk && !s.CheckQuiet(shown, "live acquisition")) result = kExitFailed;
    if (result == kExitOk) {
        std::string last;
        if (index >= 0) {
            last = "; last frame " + std::to_string(simboard_last_stamp(index)) + ", " +
                   std::to_string(boardFrames() - framesSeen) + " of the board's " +
                   std::to_string(boardFrames()) + " frames skipped";
        }
        Note("live: %s rewritten %u times in %.2f s: %.1f copies per second%s", out.path.c_str(),
             copies, seconds, seconds > 0 ? copies / seconds : 0.0, last.c_str());
        // Without --seconds a Ctrl-C is the expected end and the result stays kExitOk; with it,
        // the same key turns a good run into a cancelled one.
        if (CtrlCPressed() && !untilCtrlC) {
            char asked[32];
            // %g prints 2 as "2" and 2.5 as "2.5", where std::to_string would add trailing zeros.
            snprintf(asked, sizeof asked, "%g", o.seconds);
            Session::Fail(std::string("live acquisition cancelled before its ") + asked +
                          " s were up; " + out.path + " holds the last copy, whole");
            result = kExitCancelled;
        }
    }
    s.Close();
    return result;
}

}  // namespace acqhost
