// acqhost snap: one frame through AcqSnap and AcqGetImage, written.

#include "tools/acqhost/commands/snap.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <chrono>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/console/json_output.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/command_output.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/files/output_checks.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// Declares the flags of snap and runs it: the output is settled first, then the session opens with
// a check of the image size against the board, the switches are applied, and one frame is snapped,
// copied into a host image and written. After the snap and again after the copy, the session is
// asked whether anything was shown since a mark taken just before, and if so the run ends before a
// file is written. The --into size is parsed twice, first as a check while the session opens and
// then for use.
void AddSnapFlags(CLI::App *c, SnapOptions *o) {
    c->description("snap one frame and write it (PNG, TIFF or raw)");
    c->add_option("-o,--output", o->output, OutputHelp("file to write", "snap"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(c, &o->file);
    c->add_flag("--external-trigger", o->externalTrigger,
                "wait for the board's external trigger (control code 12)");
    c->add_flag("--eight-bit", o->eightBit, "8-bit view (control code 13)");
    c->add_option("--into", o->into,
                  "copy into an existing WIDTHxHEIGHT image (centred when smaller)");
    c->add_flag("--json", o->json,
                "one JSON document on standard output: the file written, its size, the "
                "frame's number and time (the lines that say so go to standard error)");
}

namespace {

bool ParseSize(const std::string &text, int32_t *width, int32_t *height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    // The extra %c catches trailing text: "320x240" converts 2 items and passes, "320x240p"
    // converts 3 and "320" only 1, and both are refused. The limit of 65535 keeps the casts below
    // exact, and on refusal the caller's width and height are untouched.
    if (sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 65535 ||
        h > 65535) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// The snap and its copy into a host image, shared by snap and demo.
int SnapInto(Session &s, const SnapOptions &o, const OutputFile &out) {
    Plugin &p = s.plugin();
    // Unless --into replaces it, this value goes to AcqGetImage as the target in place of an image
    // id.
    int32_t into = kNewImage;
    if (!o.into.empty()) {
        int32_t width = 0, height = 0;
        ParseSize(o.into, &width, &height);  // checked before the session opened
        // The image must be created in the depth the frame will arrive in, and the 8-bit view
        // overrides the depth the board control reports.
        const int32_t depth = o.eightBit ? 8 : s.Control(kControlDepth);
        into = simhost_create_image(width, height, HostTypeForDepth(depth));
        if (into < 0) {
            Session::Fail("the host image library did not create a " + o.into + " image");
            return kExitFailed;
        }
        s.Own(into);
    }
    // Taken before the call, so that CheckQuiet judges only what the snap itself caused.
    const size_t shown = s.Shown();
    const Clock::time_point start = Clock::now();
    p.AcqSnap();
    FileMetadata metadata = CommandMetadata("snap", o.eightBit, o.externalTrigger);
    // The wall-clock time is the moment AcqSnap returned, and secondsFromStart is how long the
    // call took.
    metadata.time = std::chrono::system_clock::now();
    metadata.secondsFromStart = SecondsSince(start);
    if (!s.CheckQuiet(shown, "the snap")) return kExitFailed;
    const size_t beforeCopy = s.Shown();
    const int32_t id = p.AcqGetImage(into);
    if (id < 0) {
        Session::Fail(ImageResultSentence(id));
        return kExitFailed;
    }
    // With --into the plug-in may hand back the same id, which the session owns already; only a
    // different image is registered here.
    if (id != into) s.Own(id);
    if (!s.CheckQuiet(beforeCopy, "the frame copy")) return kExitFailed;
    const int index = s.OpenBoardIndex();
    if (index >= 0) {
        // The number is filled in even for a board without stamps, so readers have to look at
        // hasFrameNumber first.
        metadata.hasFrameNumber = s.OpenBoard().noStamp == 0;
        metadata.frameNumber = simboard_last_stamp(index);
        Note("snap: frame %u of the board", simboard_last_stamp(index));
    } else {
        Note("snap: one frame of the board");
    }
    WrittenImage written;
    const int result = WriteImage(s, id, out, metadata, "snap", &written);
    // A failed write returns its own exit code and prints no JSON, so a document on standard
    // output means that the file was written.
    if (result != kExitOk || !o.json) return result;
    const SimBoardDescription board = s.OpenBoard();
    PrintJson(
        {{"command", "snap"},
         {"file", WrittenJson(written)},
         {"board", {{"width", board.width}, {"height", board.height}, {"depth", board.depth}}},
         {"frame",
          {{"number", metadata.hasFrameNumber ? nlohmann::json(metadata.frameNumber) : nullptr},
           {"seconds", JsonSeconds(metadata.secondsFromStart)}}},
         {"eightBitView", o.eightBit},
         {"externalTrigger", o.externalTrigger}});
    return kExitOk;
}

}  // namespace

int RunSnap(const GlobalOptions &global, const SnapOptions &options) {
    // Comes before anything that may print a note, so that with --json standard output carries the
    // document alone.
    SetNotesOnStandardError(options.json);
    OutputFile out;
    if (const int bad = ChooseCommandOutput(options.file, options.output, "snap", &out)) return bad;
    Session s(global);
    const int opened = s.OpenWithin([&](const SimBoardDescription &board) {
        // The size starts as the board's and is replaced by --into, so the check below measures
        // the image that will be written rather than the frame snapped.
        int32_t width = static_cast<int32_t>(board.width);
        int32_t height = static_cast<int32_t>(board.height);
        if (!options.into.empty() && !ParseSize(options.into, &width, &height)) {
            return "--into " + options.into + ": give the image size as WIDTHxHEIGHT, e.g. 320x240";
        }
        return ImageCommandRefusal(
            options.into.empty() ? "snap" : "snap --into " + options.into, s.OpenFrame(board),
            ImageRowBytes(static_cast<uint32_t>(width), options.eightBit ? 8 : board.depth),
            static_cast<uint32_t>(height));
    });
    if (opened != kExitOk) return opened;
    // The switches have to be set before the snap, since they decide how the frame is triggered
    // and viewed.
    s.ApplySwitches(options.eightBit, options.externalTrigger);
    const int result = SnapInto(s, options, out);
    // Reached whether or not SnapInto succeeded, so its early returns need no closing of their
    // own.
    s.Close();
    return result;
}

}  // namespace acqhost
