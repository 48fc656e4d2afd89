// acqhost's command line: the board and trace flags every command
// takes, one subcommand per job, usage on a bad flag.

#include <stdint.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <any>
#include <new>

#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/cli/simulated_board_flags.h"
#include "tools/acqhost/cli/suggestions.h"
#include "tools/acqhost/commands/check/check.h"
#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/commands/control.h"
#include "tools/acqhost/commands/demo.h"
#include "tools/acqhost/commands/info.h"
#include "tools/acqhost/commands/integrate/integrate.h"
#include "tools/acqhost/commands/line.h"
#include "tools/acqhost/commands/list.h"
#include "tools/acqhost/commands/live.h"
#include "tools/acqhost/commands/select.h"
#include "tools/acqhost/commands/sequence/sequence.h"
#include "tools/acqhost/commands/snap.h"
#include "tools/acqhost/commands/version_info.h"
#include "tools/acqhost/commands/view/view_command.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/session/board_fields.h"
#include "tools/acqhost/session/board_library.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/trace/trace_stream.h"

using namespace acqhost;

namespace {

const char kUsage[] =
    "usage: acqhost [BOARD FLAGS] [--trace[=SOURCES]] [--quiet] [--fail FUNCTION[:NTH[:STATUS]]] "
    "[--record FILE [--record-frames] | --replay FILE] "
    "{info|list|snap|line|integrate|sequence|live|view|select|control|check|demo} [COMMAND FLAGS]";

// The commands, in the order --help lists them. To add one: write
// commands/NAME.cpp (a folder commands/NAME/ when it has parts of its own)
// with its header declaring NAMEOptions, AddNAMEFlags (the description and
// the flags, beside the run) and RunNAME, include the header here and add
// its row. A flag that describes or scripts the simulated board is marked
// with SimulatedBoardOnly where it is added.
const Command kCommands[] = {
    CommandOf<InfoOptions, AddInfoFlags, RunInfo>("info"),
    CommandOf<SnapOptions, AddSnapFlags, RunSnap>("snap"),
    CommandOf<LineOptions, AddLineFlags, RunLine>("line"),
    CommandOf<IntegrateOptions, AddIntegrateFlags, RunIntegrate>("integrate"),
    CommandOf<SequenceOptions, AddSequenceFlags, RunSequence>("sequence"),
    CommandOf<LiveOptions, AddLiveFlags, RunLive>("live"),
    CommandOf<SelectOptions, AddSelectFlags, RunSelect>("select"),
    CommandOf<DemoOptions, AddDemoFlags, RunDemo>("demo"),
    CommandOf<ListOptions, AddListFlags, RunList>("list"),
    CommandOf<ControlOptions, AddControlFlags, RunControl>("control"),
    CommandOf<CheckOptions, AddCheckFlags, RunCheck>("check"),
    CommandOf<ViewOptions, AddViewFlags, RunView>("view"),
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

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

    GlobalOptions global;
    app.add_option("--plugin", global.plugin,
                   "the plug-in module (default: the one beside acqhost, or in ../lib/captfgnt "
                   "where acqhost is installed)");
    SimulatedBoardOnly(
        app.add_option("--board", global.board.file,
                       "board-description file (JSON); flags given as well override its first "
                       "board")
            ->check(ExistingFile()));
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
    SimulatedBoardOnly(
        app.add_option("--fail", global.faults,
                       "make a library function fail: FUNCTION[:NTH[:STATUS]] (NTH from 1; 0 or "
                       "none: every call); --fail list names the functions")
            ->check(CheckFailableName));
    std::string select;
    SimulatedBoardOnly(
        app.add_option("--select", select,
                       "open the board FAMILY:NUMBER through the selection dialog (control code "
                       "21) right after the open, so the command runs on it; a board the board "
                       "file does not list is the first board under that family and number")
            ->check(BoardPick()));
    RecordReplayOptions recordReplay;
    app.add_option("--record", recordReplay.record,
                   "record every board call of the session into FILE (JSON lines)");
    app.add_flag("--record-frames", recordReplay.recordFrames,
                 "keep every frame in the recording besides its hash (zlib-compressed)");
    app.add_option("--replay", recordReplay.replay,
                   "answer the plug-in's board calls from a recording; exit 1 where it diverges")
        ->check(ExistingFile());
    // The simulated board's flags, listed under a heading of their own in
    // --help (the table of board fields in docs/acqhost.md is checked against it).
    const char kBoardGroup[] =
        "Simulated board (each flag sets the board field named in docs/acqhost.md)";
    uint32_t fieldValues[kBoardFieldCount] = {};
    CLI::Option *fieldOptions[kBoardFieldCount] = {};
    for (size_t i = 0; i < kBoardFieldCount; ++i) {
        const BoardField &f = kBoardFields[i];
        if (f.flag == nullptr) continue;
        fieldOptions[i] = app.add_option(f.flag, fieldValues[i], f.help)->group(kBoardGroup);
        fieldOptions[i]->check(WholeNumber(f.low, f.high));
        if (!f.anyBoardLibrary) SimulatedBoardOnly(fieldOptions[i]);
    }
    SimulatedBoardOnly(
        app.add_option("--pattern", global.board.pattern, NameList(kPatternNames, "or"))
            ->check(CLI::IsMember(Names(kPatternNames)))
            ->group(kBoardGroup));
    SimulatedBoardOnly(
        app.add_option("--trigger-input", global.board.externalTrigger,
                       "when external triggers come: " + NameList(kTriggerInputNames, "or"))
            ->check(CLI::IsMember(Names(kTriggerInputNames)))
            ->group(kBoardGroup));
    SimulatedBoardOnly(
        app.add_flag("--v96", global.board.v96, "the board is a V96")->group(kBoardGroup));
    SimulatedBoardOnly(app.add_flag("--no-stamp", global.board.noStamp,
                                    "frames carry no frame number in their bytes 0 to 3")
                           ->group(kBoardGroup));

    // Each command's options, kept for its run.
    std::any commandOptions[kCommandCount];
    CLI::App *commands[kCommandCount] = {};
    for (size_t i = 0; i < kCommandCount; ++i) {
        commands[i] = app.add_subcommand(kCommands[i].name);
        kCommands[i].addFlags(commands[i], &commandOptions[i]);
    }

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
        const std::string explained = ExplainRefusedCommandLine(app, argc, argv);
        fprintf(stderr, "acqhost: %s\n%s\nRun 'acqhost --help' for the commands and flags.\n",
                explained.empty() ? e.what() : explained.c_str(), kUsage);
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
    for (size_t i = 0; i < kBoardFieldCount; ++i) {
        if (fieldOptions[i] != nullptr && fieldOptions[i]->count() > 0) {
            global.board.numbers.emplace_back(kBoardFields[i].field, fieldValues[i]);
        }
    }
    global.select =
        !select.empty() && ParseBoardPick(select, &global.selectFamily, &global.selectNumber);
    const std::string badBoardFile = CheckBoardFile(global.board.file);
    if (!badBoardFile.empty()) {
        fprintf(stderr, "acqhost: %s\n", badBoardFile.c_str());
        return kExitUsage;
    }
    // The flags that describe or script the simulated board, refused on
    // another board library.
    const std::vector<std::string> simulatorFlags = GivenSimulatedBoardFlags();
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
        for (size_t i = 0; i < kCommandCount; ++i) {
            if (commands[i]->parsed()) {
                return FinishRecordReplay(kCommands[i].run(global, commandOptions[i]));
            }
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
