// acqhost integrate: AcqAdd with a progress display, the mean written.

#include "tools/acqhost/commands/integrate/integrate.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <chrono>

#include "integration/accumulator_set.h"
#include "plugin/entry_points.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/integrate/saturation.h"
#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/progress.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/command_output.h"
#include "tools/acqhost/files/output_checks.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddIntegrateFlags(CLI::App *c, IntegrateOptions *o) {
    // The most frames AcqAdd integrates, for the help.
    const std::string kMostFrames = std::to_string(kIntegrationFrameLimit);
    c->description("snap and integrate up to " + kMostFrames +
                   " frames into one file (PNG, TIFF or raw), with a progress bar "
                   "(a line every 10 % off a terminal); Ctrl-C cancels: nothing is written, or "
                   "the file being written is finished whole");
    c->add_option("-o,--output", o->output, OutputHelp("file to write", "integrated"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(c, &o->file);
    c->add_option(
         "--frames", o->frames,
         "frames to add; the plug-in integrates at most " + kMostFrames + " and refuses more")
        ->check(WholeNumber(1, INT32_MAX))
        ->capture_default_str();
    c->add_option("--divisor", o->divisor,
                  "every sum is divided by it (default: --frames, the mean); below --frames "
                  "sums can pass the largest value, and acqhost warns with the count of "
                  "pixels saturated there")
        ->check(WholeNumber(1, INT32_MAX));
    c->add_option("--cancel-after", o->cancelAfter, "cancel after that many frames, as Ctrl-C does")
        ->check(WholeNumber(1, INT32_MAX));
    c->add_flag("--eight-bit", o->eightBit, "8-bit view (control code 13)");
}

namespace {

// Tells how many pixels of the integrated image stand at the output maximum
// of their depth, where quotients were cut off. Only a divisor below the
// frame count can cut any: the mean reaches the maximum only where every
// frame was there already, which the integration did not cause.
void WarnOfSaturation(int32_t id, uint32_t depth, const IntegrateOptions &o, int32_t divisor) {
    if (divisor >= o.frames) return;
    const Saturation saturated = SaturatedPixels(id, depth);
    if (saturated.pixels == 0) return;
    char share[32];
    snprintf(share, sizeof share, "%.1f %%",
             100.0 * static_cast<double>(saturated.pixels) / static_cast<double>(saturated.total));
    std::string sentence = std::to_string(saturated.pixels) + " of " +
                           std::to_string(saturated.total) + " pixels (" + share +
                           ") are saturated at " + std::to_string(saturated.maximum) +
                           " (the largest " + std::to_string(saturated.bits) + "-bit value)";
    Warn(sentence + ": the sums of " + std::to_string(o.frames) + " frames divided by " +
         std::to_string(divisor) + " pass it there; a larger --divisor keeps them in range");
}

int IntegrateInto(Session &s, const IntegrateOptions &o, const OutputFile &out) {
    const int32_t divisor = o.divisor > 0 ? o.divisor : (o.frames > 0 ? o.frames : 1);
    const CtrlCScope cancellable;
    if (CtrlCPressed()) {
        Session::Fail("integration cancelled before its first frame; nothing written");
        return kExitCancelled;
    }
    ProgressHook hook{&ProgressCallback, 0};
    BeginProgress(o.frames, o.cancelAfter);
    const size_t shown = s.Shown();
    const Clock::time_point start = Clock::now();
    const int32_t id = s.plugin().AcqAdd(o.frames, divisor, &hook);
    FileMetadata metadata = CommandMetadata("integrate", o.eightBit, false);
    metadata.integratedFrames = static_cast<uint32_t>(o.frames);
    metadata.divisor = static_cast<uint32_t>(divisor);
    metadata.time = std::chrono::system_clock::now();
    metadata.secondsFromStart = SecondsSince(start);
    if (id >= 0) s.Own(id);
    if (ProgressCancelled() || (id >= 0 && CtrlCPressed())) {
        Session::Fail("integration cancelled after " + std::to_string(ProgressFramesDone()) +
                      " of " + std::to_string(o.frames) + " frames; nothing written");
        return kExitCancelled;
    }
    if (id < 0) {
        // The plug-in answers the same for a count and a depth it cannot
        // integrate; the depth is asked only now, so a run that succeeds
        // makes no extra call.
        Session::Fail(
            id == kResultTooManyFrames
                ? CannotIntegrateSentence(o.frames, o.eightBit ? 8 : s.Control(kControlDepth))
                : IntegrationResultSentence(id));
        return kExitFailed;
    }
    if (!s.CheckQuiet(shown, "the integration")) return kExitFailed;
    Note("integrate: %d frames divided by %d", static_cast<int>(o.frames),
         static_cast<int>(divisor));
    WarnOfSaturation(id, o.eightBit ? 8 : s.OpenBoard().depth, o, divisor);
    return WriteImage(s, id, out, metadata, "integrate");
}

}  // namespace

int RunIntegrate(const GlobalOptions &global, const IntegrateOptions &options) {
    OutputFile out;
    if (const int bad = ChooseCommandOutput(options.file, options.output, "integrated", &out)) {
        return bad;
    }
    Session s(global);
    const int opened = s.OpenWithin([&](const SimBoardDescription &board) {
        return IntegrationRefusal(s.OpenFrame(board), board.width, board.height,
                                  options.eightBit ? 8 : board.depth);
    });
    if (opened != kExitOk) return opened;
    s.ApplySwitches(options.eightBit, false);
    const int result = IntegrateInto(s, options, out);
    s.Close();
    return result;
}

}  // namespace acqhost
