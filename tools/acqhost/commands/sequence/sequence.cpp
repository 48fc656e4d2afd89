// acqhost sequence: AcqGetSequence into host buffers, the frames
// written as numbered files or one TIFF stack.

#include "tools/acqhost/commands/sequence/sequence.h"

#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/sequence/capture_watch.h"
#include "tools/acqhost/commands/sequence/sequence_files.h"
#include "tools/acqhost/commands/sequence/sequence_names.h"
#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/json_output.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/command_output.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/session/reported_board.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"
#include "transfer/capture_layout.h"

namespace acqhost {

// Captures the whole sequence into memory first and writes files only afterwards, so a failed or
// cancelled capture leaves nothing on disk. RunSequence settles the format, looks for files of
// earlier runs and prepares the output before it opens the board; then come the buffers, the
// single AcqGetSequence call, the metadata, the writing and the report. Earlier files are removed
// last, once the new ones are in place. The list of earlier names is carried through the whole run
// and decides what is refused, whether a partial result may stay and what is deleted.
void AddSequenceFlags(CLI::App *c, SequenceOptions *o) {
    c->description(
        "capture a sequence into numbered files or one TIFF stack, a line per "
        "kept frame (a status line on a terminal); Ctrl-C leaves nothing, or "
        "the whole files written until then, and says which");
    c->add_option("--output-dir", o->outputDir, "folder for the files")->capture_default_str();
    c->add_option("--prefix", o->prefix,
                  "file names PREFIX-NNN.png (.tif, .raw), numbered from 0 with as many "
                  "digits as the frame count has, at least 3 (frame-000.png for up to 999 "
                  "frames, frame-0000.png for 1000 to 9999); a name's start, no folder")
        ->check(FileNamePrefix())
        ->capture_default_str();
    c->add_option("--stack", o->stack,
                  "one multi-page TIFF instead (in --output-dir), a page per frame; "
                  "FILE.ome.tif (or --format ome-tiff): OME-TIFF, a time series with each "
                  "plane's time")
        ->check(RefuseStandardOutput)
        ->check(InsideFolder());
    AddFormatFlags(c, &o->file);
    // 0 is accepted and runs through to the end: no buffer is made, and an earlier sequence is
    // left in place.
    c->add_option("--frames", o->frames, "frames to keep")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    c->add_option("--skip-first", o->skipFirst, "frames dropped at the start")
        ->check(WholeNumber(0, UINT32_MAX));
    // The dropped frames come before each kept one. With --skip-first 1 and --skip-between 2 the
    // board's frames 4, 7, 10 and so on are kept.
    c->add_option("--skip-between", o->skipBetween, "frames dropped before every kept frame")
        ->check(WholeNumber(0, UINT32_MAX));
    c->add_option("--trigger", o->trigger,
                  "0: none; 1: external trigger; 2 or more: external trigger, the board's "
                  "mode 2 not switched")
        ->check(WholeNumber(0, UINT32_MAX));
    c->add_flag("--overwrite", o->overwrite,
                "a folder holding files of an earlier sequence (PREFIX-NNN.png, "
                ".tif, .raw and the like), or an existing --stack file or its "
                "leftover FILE.partNNN, is refused; with this they are removed "
                "once every new file is in place, and nothing else in the "
                "folder (a failed or empty capture leaves them as they were)");
    c->add_flag("--json", o->json,
                "one JSON document on standard output: every file (or page) written with its "
                "frame's number and time, the counts and the rates (the lines that say so go "
                "to standard error)");
}

namespace {

// "frames 0 to 11 (seq/frame-000.png to seq/frame-011.png)".
std::string WrittenRange(const std::vector<std::string> &written) {
    // The list must not be empty, since front and back need an element. The numbers are positions
    // in the sequence, not the board's frame stamps.
    if (written.size() == 1) return "frame 0 (" + written.front() + ")";
    return "frames 0 to " + std::to_string(written.size() - 1) + " (" + written.front() + " to " +
           written.back() + ")";
}

}  // namespace

int RunSequence(const GlobalOptions &global, const SequenceOptions &o) {
    // Set before the first message, so that with --json standard output carries nothing but the
    // document.
    SetNotesOnStandardError(o.json);
    FileChoice choice;
    std::string refused;
    if (!ChooseSequenceFormat(o, &choice, &refused)) {
        Session::Fail(refused);
        return kExitUsage;
    }
    // Files of an earlier run are refused before anything is opened, and
    // cleared only once every new file is in place. A stack is one file: an
    // existing one is replaced whole once the new one is written, and the
    // temporaries a killed run left beside it are cleared then.
    std::vector<std::string> earlier;
    // The folder that the names in earlier belong to. For a stack it is replaced below by the
    // folder of the stack file.
    std::string earlierFolder = o.outputDir;
    if (o.stack.empty()) {
        earlier = EarlierSequenceFiles(o.outputDir, o.prefix);
        if (!earlier.empty() && !o.overwrite) {
            Session::Fail("the folder " + o.outputDir + " holds " + std::to_string(earlier.size()) +
                          " file(s) of an earlier sequence (" + earlier.front() +
                          (earlier.size() > 1 ? " ... " + earlier.back() : std::string()) +
                          "); give --overwrite to remove them first, or another --output-dir or "
                          "--prefix");
            return kExitFailed;
        }
    } else {
        std::error_code asked;
        // With an error code passed in, the file system queries do not throw; a path that cannot
        // be examined counts as not existing here and is left to the output check further down.
        const std::string stack = SequenceStackPath(o);
        // A folder of that name is no earlier stack: the check below refuses it.
        if (std::filesystem::exists(PathOf(stack), asked) &&
            !std::filesystem::is_directory(PathOf(stack), asked) && !o.overwrite) {
            Session::Fail("the stack " + stack +
                          " exists already; give --overwrite to replace it, or another --stack "
                          "or --output-dir");
            return kExitFailed;
        }
        earlierFolder = PathText(PathOf(stack).parent_path());
        // A bare file name such as run.tif has an empty parent path, while the search and the
        // removal need a folder.
        if (earlierFolder.empty()) earlierFolder = ".";
        // For a stack this list holds only the leftovers beside it, not the stack itself, which
        // the new one replaces.
        earlier = LeftoversOf(earlierFolder, PathText(PathOf(stack).filename()));
        if (!earlier.empty() && !o.overwrite) {
            Session::Fail("the folder " + earlierFolder + " holds " +
                          std::to_string(earlier.size()) +
                          " unfinished file(s) of a stopped run (" + earlier.front() +
                          (earlier.size() > 1 ? " ... " + earlier.back() : std::string()) +
                          "); give --overwrite to remove them once the new stack is written, or "
                          "another --stack or --output-dir");
            return kExitFailed;
        }
    }
    std::string cannotWrite;
    OutputFolder folder;
    // Comes before the session is started, so an output that cannot be written costs no capture.
    if (!PrepareSequenceOutput(o, choice, &folder, &cannotWrite)) {
        Session::Fail(cannotWrite);
        return kExitFailed;
    }
    const CtrlCScope cancellable;
    Session s(global);
    // The check receives the board's description and judges the frame count against the memory it
    // needs, before any buffer is allocated.
    const int opened = s.OpenWithin([&](const SimBoardDescription &b) {
        return SequenceRefusal(o.frames, s.OpenFrame(b),
                               uint64_t{b.width} * CaptureBytesPerPixel(b.depth));
    });
    if (opened != kExitOk) return opened;
    // A copy, because the depth may be corrected after the capture; the session's own description
    // is asked for again where the uncorrected one is wanted.
    SimBoardDescription board = s.OpenBoard();
    const size_t pixels = size_t{board.width} * board.height;
    const size_t frameBytes = static_cast<size_t>(s.OpenFrame(board).bytes);
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<void *> addresses;
    // One buffer per kept frame, allocated ahead because AcqGetSequence takes all addresses in one
    // call. buffers owns the memory and addresses only points into it, so buffers must outlive
    // every use of the frames. Many large frames can take a while, hence the look at Ctrl-C in
    // each round.
    for (uint32_t k = 0; k < o.frames && !CtrlCPressed(); ++k) {
        buffers.emplace_back(new uint8_t[frameBytes]());
        // Off the simulator the zeros are replaced by a marker byte, so that the depth check after
        // the capture can tell what the library did not write.
        if (!s.simulated()) memset(buffers.back().get(), kUnwrittenByte, frameBytes);
        addresses.push_back(buffers.back().get());
    }
    if (CtrlCPressed()) {
        Session::Fail("sequence cancelled before the capture; nothing was written");
        return kExitCancelled;
    }
    const size_t shown = s.Shown();
    const auto wallStart = std::chrono::system_clock::now();
    const Clock::time_point start = Clock::now();
    StatusLine status;
    int32_t result = 0;
    {
        const int index = s.OpenBoardIndex();
        std::unique_ptr<CaptureWatch> watch;
        // The watch reads the simulated board's counters by index, so without an index there is
        // none and the capture runs without progress lines.
        if (index >= 0) {
            watch = std::make_unique<CaptureWatch>(index, o.frames, o.skipFirst, o.skipBetween,
                                                   board.noStamp == 0, &status);
        }
        result = s.plugin().AcqGetSequence(addresses.data(), o.frames, o.skipFirst, o.skipBetween,
                                           o.trigger);
    }
    status.Finish();
    const double seconds = SecondsSince(start);
    // Only chooses the wording of later messages. --overwrite is tested for a stack because
    // earlier does not list the stack itself.
    const bool replacing = !earlier.empty() || (!o.stack.empty() && o.overwrite);
    // Tested before the result, so a Ctrl-C discards even a capture that ran to its end: the call
    // cannot be interrupted, but its frames need not be kept.
    if (CtrlCPressed()) {
        Session::Fail("sequence cancelled during the capture; nothing was written" +
                      std::string(replacing ? " and the earlier files are as they were" : ""));
        return kExitCancelled;
    }
    if (result != kSequenceCaptured) {
        Session::Fail(SequenceResultSentence(result) + "; nothing was written");
        return kExitFailed;
    }
    if (!s.CheckQuiet(shown, "the sequence")) return kExitFailed;
    // The depth is judged from the first frame alone and then used for all of them. The test for 0
    // frames protects buffers[0].
    if (!s.simulated() && o.frames > 0) {
        board.depth = StoredDepth(board.depth, buffers[0].get(), pixels);
    }
    std::string error;
    if (o.frames == 0 && !earlier.empty()) {
        // Nothing new to put in their place: the earlier files stay.
        Note(
            "sequence: no frame kept; the %zu file(s) of the earlier sequence in %s are as "
            "they were",
            earlier.size(), o.outputDir.c_str());
        // With the list empty, the removal below finds nothing to do and the JSON reports 0 files
        // removed.
        earlier.clear();
    }
    FileMetadata boardMetadata = CommandMetadata("sequence", false, o.trigger != 0);
    AddBoard(&boardMetadata, s.simulated() ? s.OpenBoard() : board, s.simulated());
    std::vector<ImageBytes> frames;
    for (uint32_t k = 0; k < o.frames; ++k) {
        frames.push_back(ImageFromFrame(buffers[k].get(), board.width, board.height, board.depth));
    }
    // The wall clock start and the measured duration go in together, since each frame's file
    // carries its own time.
    const std::vector<FileMetadata> metadata =
        SequenceMetadata(boardMetadata, frames, board.noStamp == 0, o, wallStart, seconds);
    // A status line per file on a terminal, a line every 10 % otherwise; a
    // Ctrl-C stops the writing after the file being written.
    StatusLine writing;
    int writtenTenth = 0;
    const auto fileWritten = [&](size_t done) {
        // Whole tenths, rounded down: 7 of 30 files give 2, shown as 20%. The product is formed in
        // 64 bits so that it cannot overflow for large frame counts. The callback runs after a
        // file is written, so the frame count is not 0 here.
        const int tenth = static_cast<int>(uint64_t{done} * 10 / o.frames);
        char text[160];
        snprintf(text, sizeof text, "sequence: %3d%% written (%zu of %u %s)", tenth * 10, done,
                 o.frames, o.stack.empty() ? "files" : "pages");
        writing.Redraw(text);
        // A line appears only when a new tenth is reached. With 3 files that is after each of
        // them, at 30, 60 and 100%.
        if (tenth > writtenTenth) writing.Line(text);
        writtenTenth = tenth;
        // False asks the writer to stop; this is how a Ctrl-C gets into WriteSequenceFiles.
        return !CtrlCPressed();
    };
    // A run that replaces an earlier one keeps all of its frames or none.
    const char *const kEarlierKept = " and the earlier files are as they were";
    std::vector<std::string> written;
    // The last argument is true only when no earlier files are listed. Then the files finished
    // before a Ctrl-C may stay; otherwise a partial set would mix with the earlier one.
    if (!WriteSequenceFiles(o, choice, frames, metadata, &written, &error, fileWritten,
                            earlier.empty())) {
        writing.Finish();
        Session::Fail(error + "; no frame of the sequence was kept" +
                      (replacing ? kEarlierKept : ""));
        return kExitFailed;
    }
    writing.Finish();
    // Reached only after a successful write. The returns above leave the folder unkept, as does a
    // run that wrote nothing.
    if (!written.empty()) folder.Keep();
    // A stopped run that kept nothing returns before the removal step, so the earlier files
    // survive it.
    if (written.empty() && CtrlCPressed()) {
        Session::Fail(std::string("sequence cancelled while writing: no frame was kept") +
                      (replacing ? kEarlierKept : ""));
        return kExitCancelled;
    }
    // Every new file is in place: the earlier ones not replaced by one go.
    std::vector<std::string> replaced;
    // earlier holds bare names and written holds paths, so the paths are cut down to names before
    // the two are compared.
    for (const std::string &path : written) replaced.push_back(PathText(PathOf(path).filename()));
    std::vector<std::string> stale;
    for (const std::string &name : earlier) {
        // A name that was written again now belongs to the new run and must not be deleted. If
        // frame-000 to frame-004 existed and the new run wrote the first three with the same
        // extension, only frame-003 and frame-004 are stale.
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) {
            stale.push_back(name);
        }
    }
    // A failure here still ends with kExitFailed although the capture is complete; the message
    // says so, to keep the user from taking the new files for lost.
    if (!RemoveSequenceFiles(earlierFolder, stale, &error)) {
        Session::Fail(error + "; the new files are in place");
        return kExitFailed;
    }
    if (!earlier.empty()) {
        Note("sequence: removed %zu file(s) of an earlier %s from %s", earlier.size(),
             o.stack.empty() ? "sequence" : "stopped run", earlierFolder.c_str());
    }
    // A Ctrl-C that came while the last file was written cancelled nothing
    // of a sequence of files; a stack is one file, like integrate's.
    if (CtrlCPressed() && (!o.stack.empty() || written.size() < o.frames)) {
        if (!o.stack.empty()) {
            Session::Fail("sequence cancelled while writing: Ctrl-C came while the stack " +
                          SequenceStackPath(o) + " was written; it was written whole");
        } else {
            Session::Fail("sequence cancelled while writing: " + WrittenRange(written) +
                          " written whole; the other " + std::to_string(o.frames - written.size()) +
                          " frame(s) were not written");
        }
        return kExitCancelled;
    }
    nlohmann::json files = nlohmann::json::array();
    // written is indexed by frame for a stack as well, so it needs an entry for every frame in
    // both cases.
    for (uint32_t k = 0; k < o.frames; ++k) {
        nlohmann::json file = {
            {"frame", board.noStamp != 0 ? nlohmann::json(nullptr)
                                         : nlohmann::json(simboard_read_stamp(buffers[k].get()))},
            {"seconds", JsonSeconds(metadata[k].secondsFromStart)}};
        if (o.stack.empty()) {
            file["path"] = written[k];
        } else {
            file["page"] = k;
        }
        files.push_back(file);
        if (board.noStamp != 0) {
            Note("sequence: %s", written[k].c_str());
        } else {
            Note("sequence: %s (frame %u)", written[k].c_str(),
                 simboard_read_stamp(buffers[k].get()));
        }
    }
    // Worked out from the options, not counted on the board: 10 frames with 2 skipped first and 1
    // between give 2 + 10 * 2 = 22. Doubles are used because the product can exceed 32 bits.
    const double acquired =
        static_cast<double>(o.skipFirst) +
        static_cast<double>(o.frames) * (static_cast<double>(o.skipBetween) + 1);
    // A board in virtual time makes each frame as soon as it is asked for:
    // the rate is the speed of the plug-in and acqhost, not a frame rate.
    const bool virtualTime = s.simulated() && s.OpenBoard().framesPerSecond == 0;
    // A duration of 0 gives a rate of 0 instead of a division by zero.
    const double acquiredRate = seconds > 0 ? acquired / seconds : 0.0;
    const double keptRate = seconds > 0 ? o.frames / seconds : 0.0;
    Note(
        "sequence: %u frames kept of %.0f acquired in %.3f s: %.1f frames per second acquired, "
        "%.1f kept%s",
        o.frames, acquired, seconds, acquiredRate, keptRate,
        virtualTime ? ", in virtual time (the board at fps 0 makes each frame when asked: the "
                      "plug-in's speed, not a frame rate)"
                    : "");
    if (o.json) {
        // Printed after all the work has succeeded, so a failed or cancelled run produces no
        // document. The depth is the corrected one where the capture changed it.
        PrintJson({{"command", "sequence"},
                   {"stack", o.stack.empty() ? nlohmann::json(nullptr)
                                             : nlohmann::json(SequenceStackPath(o))},
                   {"format", FormatName(choice.format)},
                   {"width", board.width},
                   {"height", board.height},
                   {"depth", board.depth},
                   {"framesKept", o.frames},
                   {"framesAcquired", static_cast<uint64_t>(acquired)},
                   {"seconds", JsonSeconds(seconds)},
                   {"virtualTime", virtualTime},
                   {"framesPerSecondAcquired", JsonRate(acquiredRate)},
                   {"framesPerSecondKept", JsonRate(keptRate)},
                   {"removedEarlier", earlier.size()},
                   {"files", files}});
    }
    s.Close();
    return kExitOk;
}

}  // namespace acqhost
