/// \file
/// \brief acqhost's command line: the board and trace flags every command
/// takes, one subcommand per job, usage on a bad flag.

#include <stdint.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <new>

#include "integration/accumulator_set.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/check/check.h"
#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/commands/version_info.h"
#include "tools/acqhost/commands/view/view_command.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/session/board_library.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/trace/trace_stream.h"

using namespace acqhost;

namespace {

const char kUsage[] =
    "usage: acqhost [BOARD FLAGS] [--trace[=SOURCES]] [--quiet] [--fail FUNCTION[:NTH[:STATUS]]] "
    "[--record FILE [--record-frames] | --replay FILE] "
    "{info|list|snap|line|integrate|sequence|live|view|select|control|check|demo} [COMMAND FLAGS]";

// A numeric board flag: where CLI11 puts the value, and the board field.
struct NumberFlag {
    const char *flag;
    const char *field;
    const char *help;
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    uint32_t value = 0;
    CLI::Option *option = nullptr;
};

// The command line parsed and its command run.
int RunAcqhost(int argc, char **argv) {
#if defined(_WIN32)
    // File names and every other argument in UTF-8, from the UTF-16 command
    // line (the narrow argv holds only the ANSI code page).
    std::vector<std::string> utf8 = Utf8Arguments();
    std::vector<char *> utf8Pointers;
    for (std::string &argument : utf8) utf8Pointers.push_back(&argument[0]);
    utf8Pointers.push_back(nullptr);
    if (!utf8.empty()) {
        argc = static_cast<int>(utf8.size());
        argv = utf8Pointers.data();
    }
#endif
    CLI::App app{
        "acqhost: loads the CAPTFGNT plug-in as the imaging application does and drives "
        "a simulated board through its exports."};
    // One command, or --version alone (checked after the parse).
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.footer(std::string(kUsage) + "\nRun 'acqhost COMMAND --help' for a command's flags." +
               LimitsHelp());

    // The most frames AcqAdd integrates, for the help.
    const std::string kMostFrames = std::to_string(kIntegrationFrameLimit);
    GlobalOptions global;
    app.add_option("--plugin", global.plugin,
                   "the plug-in module (default: the one beside acqhost, or in ../lib/captfgnt "
                   "where acqhost is installed)");
    app.add_option("--board", global.board.file,
                   "board-description file (JSON); flags given as well override its first board")
        ->check(ExistingFile());
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet,
                 "no progress and no lines of what was written; results, warnings and errors "
                 "stay");
    std::string traceSources;
    app.add_flag("--trace{all}", traceSources,
                 "print every call of the plug-in's exports and into the board, host image and "
                 "Windows libraries as it happens, on standard error; --trace=SOURCES shows "
                 "some of board, host, windows and plugin (comma-separated). A line: 'trace WALL "
                 "VIRTUAL SOURCE CALL', WALL seconds since the start, VIRTUAL the simulated "
                 "board's clock in seconds (- on another board library); the calls an export "
                 "makes are indented under it; board statuses other than 0 in hex; a run of "
                 "calls of one function with one answer folded into 'FUNCTION x N, the last "
                 "CALL'")
        ->option_text("[=SOURCES]");
    bool version = false;
    app.add_flag("--version", version,
                 "print acqhost's version, the plug-in's path and the libraries it runs on");
    app.add_option("--fail", global.faults,
                   "make a library function fail: FUNCTION[:NTH[:STATUS]] (NTH from 1; 0 or "
                   "none: every call); --fail list names the functions")
        ->check(CheckFailableName);
    RecordReplayOptions recordReplay;
    app.add_option("--record", recordReplay.record,
                   "record every board call of the session into FILE (JSON lines)");
    app.add_flag("--record-frames", recordReplay.recordFrames,
                 "keep every frame in the recording besides its hash (zlib-compressed)");
    app.add_option("--replay", recordReplay.replay,
                   "answer the plug-in's board calls from a recording; exit 1 where it diverges")
        ->check(ExistingFile());
    NumberFlag numbers[] = {
        {"--family", "family",
         "the simulated board's family (it picks no board: AcqOpen searches families 16, 32 "
         "and 64, in that order)"},
        {"--number", "number",
         "the simulated board's number within its family (it picks no board: AcqOpen opens "
         "number 0; select --pick-number picks another)"},
        {"--depth", "depth",
         "the simulated board's pixel depth in bits (8, 10, 12, 14, 16, 24, 32)", 1, 32},
        {"--width", "width", "the simulated board's pixels per line", 1, 65535},
        {"--height", "height", "the simulated board's lines per frame", 1, 65535},
        {"--frame-bytes", "frameBytes",
         "the frame size the simulated board reports (0: width x height x bytes)"},
        {"--signals-per-frame", "signalsPerFrame",
         "the simulated board's frame signals per frame (1 or 2)", 1, 2},
        {"--trigger-mode", "triggerMode", "the simulated board's trigger mode (1, 2, 6, 11, ...)"},
        {"--pattern-value", "patternValue", "the sample of the constant pattern"},
        {"--noise", "noise", "noise amplitude added to every sample", 0, 65535},
        {"--fps", "fps",
         "the simulated board's frame rate (0: virtual time, frames at once); given after "
         "'live', --fps is the copy rate instead",
         0, 1000},
        {"--first-frame", "firstFrameNumber", "frame number of the simulated board's first frame"},
        {"--trigger-delay", "externalTriggerDelayMs", "ms until an external trigger arrives", 0,
         600000},
    };
    // The simulated board's flags, listed under a heading of their own in
    // --help (the README's table of board fields is checked against it).
    const char kBoardGroup[] =
        "Simulated board (each flag sets the board field named in the README)";
    for (NumberFlag &n : numbers) {
        n.option = app.add_option(n.flag, n.value, n.help)->group(kBoardGroup);
        n.option->check(WholeNumber(n.low, n.high));
    }
    app.add_option("--pattern", global.board.pattern, "gradient, moving or constant")
        ->check(CLI::IsMember({"gradient", "moving", "constant"}))
        ->group(kBoardGroup);
    app.add_option("--trigger-input", global.board.externalTrigger,
                   "when external triggers come: at-once, after-delay or never")
        ->check(CLI::IsMember({"at-once", "after-delay", "never"}))
        ->group(kBoardGroup);
    app.add_flag("--v96", global.board.v96, "the board is a V96")->group(kBoardGroup);
    app.add_flag("--no-stamp", global.board.noStamp,
                 "frames carry no frame number in their bytes 0 to 3")
        ->group(kBoardGroup);

    auto *info = app.add_subcommand("info", "open the board and print what the plug-in reports");
    bool infoJson = false;
    info->add_flag("--json", infoJson, "one JSON document");

    SnapOptions snap;
    auto *snapCommand =
        app.add_subcommand("snap", "snap one frame and write it (PNG, TIFF or raw)");
    snapCommand->add_option("-o,--output", snap.output, OutputHelp("file to write", "snap"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(snapCommand, &snap.file);
    snapCommand->add_flag("--external-trigger", snap.externalTrigger,
                          "wait for the board's external trigger (control code 12)");
    snapCommand->add_flag("--eight-bit", snap.eightBit, "8-bit view (control code 13)");
    snapCommand->add_option("--into", snap.into,
                            "copy into an existing WIDTHxHEIGHT image (centred when smaller)");

    LineOptions line;
    auto *lineCommand = app.add_subcommand("line", "snap, then print a run of one line");
    lineCommand->add_option("--line", line.line, "line number")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    lineCommand->add_option("--start", line.start, "first pixel")
        ->check(WholeNumber(0, INT32_MAX))
        ->capture_default_str();
    lineCommand->add_option("--count", line.count, "number of pixels (clipped to the line)")
        ->check(WholeNumber(1, INT32_MAX))
        ->capture_default_str();
    lineCommand->add_flag("--decimal", line.decimal, "decimal instead of hex");
    lineCommand->add_flag("--eight-bit", line.eightBit, "8-bit view (control code 13)");

    IntegrateOptions integrate;
    auto *integrateCommand = app.add_subcommand(
        "integrate",
        "snap and integrate up to " + kMostFrames +
            " frames into one file (PNG, TIFF or raw), with a progress bar "
            "(a line every 10 % off a terminal); Ctrl-C cancels: nothing is written, or "
            "the file being written is finished whole");
    integrateCommand
        ->add_option("-o,--output", integrate.output, OutputHelp("file to write", "integrated"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(integrateCommand, &integrate.file);
    integrateCommand
        ->add_option(
            "--frames", integrate.frames,
            "frames to add; the plug-in integrates at most " + kMostFrames + " and refuses more")
        ->check(WholeNumber(1, INT32_MAX))
        ->capture_default_str();
    integrateCommand
        ->add_option("--divisor", integrate.divisor,
                     "every sum is divided by it (default: --frames, the mean); below --frames "
                     "sums can pass the largest value, and acqhost warns with the count of "
                     "pixels saturated there")
        ->check(WholeNumber(1, INT32_MAX));
    integrateCommand
        ->add_option("--cancel-after", integrate.cancelAfter,
                     "cancel after that many frames, as Ctrl-C does")
        ->check(WholeNumber(1, INT32_MAX));
    integrateCommand->add_flag("--eight-bit", integrate.eightBit, "8-bit view (control code 13)");

    SequenceOptions sequence;
    auto *sequenceCommand =
        app.add_subcommand("sequence",
                           "capture a sequence into numbered files or one TIFF stack, a line per "
                           "kept frame (a status line on a terminal); Ctrl-C leaves nothing, or "
                           "the whole files written until then, and says which");
    sequenceCommand->add_option("--output-dir", sequence.outputDir, "folder for the files")
        ->capture_default_str();
    sequenceCommand
        ->add_option("--prefix", sequence.prefix,
                     "file names PREFIX-NNN.png (.tif, .raw), numbered from 0 with as many "
                     "digits as the frame count has, at least 3 (frame-000.png for up to 999 "
                     "frames, frame-0000.png for 1000 to 9999); a name's start, no folder")
        ->check(FileNamePrefix())
        ->capture_default_str();
    sequenceCommand
        ->add_option("--stack", sequence.stack,
                     "one multi-page TIFF instead (in --output-dir), a page per frame")
        ->check(RefuseStandardOutput)
        ->check(InsideFolder());
    AddFormatFlags(sequenceCommand, &sequence.file);
    sequenceCommand->add_option("--frames", sequence.frames, "frames to keep")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    sequenceCommand->add_option("--skip-first", sequence.skipFirst, "frames dropped at the start")
        ->check(WholeNumber(0, UINT32_MAX));
    sequenceCommand
        ->add_option("--skip-between", sequence.skipBetween,
                     "frames dropped before every kept frame")
        ->check(WholeNumber(0, UINT32_MAX));
    sequenceCommand
        ->add_option("--trigger", sequence.trigger,
                     "0: none; 1: external trigger; 2 or more: external trigger, the board's "
                     "mode 2 not switched")
        ->check(WholeNumber(0, UINT32_MAX));
    sequenceCommand->add_flag("--overwrite", sequence.overwrite,
                              "a folder holding files of an earlier sequence (PREFIX-NNN.png, "
                              ".tif, .raw and the like), or an existing --stack file or its "
                              "leftover FILE.partNNN, is refused; with this they are removed "
                              "once every new file is in place, and nothing else in the "
                              "folder (a failed or empty capture leaves them as they were)");

    LiveOptions live;
    auto *liveCommand = app.add_subcommand(
        "live",
        "live acquisition, the frame copied into one image and its file rewritten, with a status "
        "line (frames, frames per second, copies); without --seconds until Ctrl-C");
    liveCommand
        ->add_option("-o,--output", live.output, OutputHelp("file rewritten in place", "live"))
        ->check(RefuseStandardOutput);
    AddFormatFlags(liveCommand, &live.file);
    liveCommand
        ->add_option("--seconds", live.seconds,
                     "how long; without it, until Ctrl-C, which then ends the run normally "
                     "(exit 0); a Ctrl-C before the seconds are up is a cancel (exit 130)")
        ->check(Number(0, -1));
    // Given after "live", --fps is the copy rate; before it, the board's.
    liveCommand
        ->add_option("--fps", live.fps,
                     "copies per second (here, after 'live'; before the command --fps is the "
                     "simulated board's frame rate)")
        ->check(Rate(1000))
        ->capture_default_str();

    SelectOptions select;
    auto *selectCommand = app.add_subcommand(
        "select", "the board-selection dialog (control code 21), answered by these flags");
    selectCommand->add_option("--pick-family", select.family, "family the dialog picks")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    selectCommand->add_option("--pick-number", select.number, "number the dialog picks")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    selectCommand->add_flag("--cancel", select.cancel, "the dialog is cancelled");
    selectCommand->add_flag("--missing", select.missing, "the picked board is not installed");

    DemoOptions demo;
    auto *demoCommand = app.add_subcommand(
        "demo", "the main job: a snap and an integration of a noisy board written as PNG files");
    demoCommand->add_option("--output-dir", demo.outputDir, "folder for the files")
        ->capture_default_str();
    demoCommand
        ->add_option("--frames", demo.frames, "frames to integrate (at most " + kMostFrames + ")")
        ->check(WholeNumber(1, kIntegrationFrameLimit))
        ->capture_default_str();

    FieldCommands field;
    AddFieldCommands(app, &field);
    ViewCommand view;
    AddViewCommand(app, &view);

    if (AsksForFaultList(argc, argv)) {
        printf("functions --fail can make fail:\n%s", FailableFunctions().c_str());
        return kExitOk;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp &) {
        fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError &e) {
        // A subcommand's own --help arrives here too.
        if (e.get_exit_code() == 0) return app.exit(e);
        fprintf(stderr, "acqhost: %s\n%s\nRun 'acqhost --help' for the commands and flags.\n",
                e.what(), kUsage);
        return kExitUsage;
    }
    SetQuiet(quiet);
    std::string badTrace;
    if (app.count("--trace") > 0 && !ParseTraceSources(traceSources, &global.trace, &badTrace)) {
        fprintf(stderr, "acqhost: %s\n%s\n", badTrace.c_str(), kUsage);
        return kExitUsage;
    }
    if (version) return RunVersion(global);
    if (app.get_subcommands().empty()) {
        fprintf(stderr,
                "acqhost: A subcommand is required\n%s\nRun 'acqhost --help' for the commands "
                "and flags.\n",
                kUsage);
        return kExitUsage;
    }
    // Flags that describe or script the simulated board, refused on another
    // board library.
    std::vector<std::string> simulatorFlags;
    for (NumberFlag &n : numbers) {
        if (n.option->count() > 0) global.board.numbers.emplace_back(n.field, n.value);
    }
    const std::string badBoardFile = CheckBoardFile(global.board.file);
    if (!badBoardFile.empty()) {
        fprintf(stderr, "acqhost: %s\n", badBoardFile.c_str());
        return kExitUsage;
    }
    // Recording and replay work over any board library; the other global
    // flags describe or steer the simulated board.
    for (const CLI::Option *option : app.get_options()) {
        const std::string name = option->get_name();
        if (option->count() > 0 && name != "--plugin" && name != "--trace" && name != "--help" &&
            name != "--quiet" && name != "--version" && name != "--record" &&
            name != "--record-frames" && name != "--replay") {
            simulatorFlags.push_back(name);
        }
    }
    for (const char *name : {"--pick-family", "--pick-number", "--cancel", "--missing"}) {
        if (selectCommand->count(name) > 0) simulatorFlags.push_back(name);
    }
    if (const int refused = ChooseBoardLibrary(&global, simulatorFlags); refused != kExitOk) {
        return refused;
    }
    if (global.simulatedBoard) {
        const std::string tooLarge = CheckBoardMemory(global.board);
        if (!tooLarge.empty()) {
            fprintf(stderr, "acqhost: %s\n", tooLarge.c_str());
            return kExitUsage;
        }
    }
    global.recordFrames = recordReplay.recordFrames && !recordReplay.record.empty();
    // A replay answers every board call from the recording, whatever the
    // plug-in links; it takes the way the recorded session took.
    if (!recordReplay.replay.empty()) {
        global.simulatedBoard = RecordedOverSimulatedBoard(recordReplay.replay);
        if (!global.simulatedBoard) global.boardLibrary = "the recording " + recordReplay.replay;
    }

    std::string refused;
    if (!BeginRecordReplay(recordReplay, &refused)) {
        fprintf(stderr, "acqhost: %s\n", refused.c_str());
        return kExitFailed;
    }
    try {
        if (info->parsed()) {
            return FinishRecordReplay(infoJson ? RunInfoJson(global) : RunInfo(global));
        }
        if (snapCommand->parsed()) return FinishRecordReplay(RunSnap(global, snap));
        if (lineCommand->parsed()) return FinishRecordReplay(RunLine(global, line));
        if (integrateCommand->parsed()) return FinishRecordReplay(RunIntegrate(global, integrate));
        if (sequenceCommand->parsed()) return FinishRecordReplay(RunSequence(global, sequence));
        if (liveCommand->parsed()) return FinishRecordReplay(RunLive(global, live));
        if (view.command->parsed()) return FinishRecordReplay(RunView(global, view.options));
        if (selectCommand->parsed()) return FinishRecordReplay(RunSelect(global, select));
        if (demoCommand->parsed()) return FinishRecordReplay(RunDemo(global, demo));
        if (const int result = RunFieldCommand(global, field); result >= 0) {
            return FinishRecordReplay(result);
        }
    } catch (const std::bad_alloc &) {
        // Past every bound checked, the system itself had less to give.
        fprintf(stderr, "acqhost: %s\n",
                OutOfMemorySentence("running " + app.get_subcommands()[0]->get_name()).c_str());
        return FinishRecordReplay(kExitFailed);
    } catch (const std::exception &e) {
        fprintf(stderr, "acqhost: %s\n", e.what());
        return FinishRecordReplay(kExitFailed);
    }
    fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return RunAcqhost(argc, argv);
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "acqhost: %s\n",
                OutOfMemorySentence("reading the command line, the board file or the recording")
                    .c_str());
        return kExitFailed;
    }
}
