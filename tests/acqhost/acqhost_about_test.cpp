// acqhost --version, info --json and the trace stream (filter, nesting,
// times, hex statuses, folded runs).

#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost_test {
namespace {

using row_names::NamedRow;

// --- --version and info --json ---------------------------------------------

TEST_F(AcqhostTest, VersionNamesThePluginAndTheLibrariesInTheProcess) {
    const ToolRun run = Acqhost("--version");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "acqhost 1.0 (native build)\n"));
    const std::string folder = AcqhostFolder();
    EXPECT_TRUE(Contains(run.out, "plug-in:            " + folder + "CAPTFGNT.so\n"));
    EXPECT_TRUE(
        Contains(run.out, "board library:      " + folder + "simboard.so (the simulated board)\n"));
    EXPECT_TRUE(Contains(run.out, "host image library: " + folder + "simhost.so\n"));
    EXPECT_TRUE(Contains(run.out, "Windows services:   " + folder + "simwin.so\n"));
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(AcqhostTest, VersionSaysWhenThePluginDoesNotLoad) {
    const ToolRun run = Acqhost("--plugin ./nowhere.so --version");
    // The run counts as failed, yet the version text is still expected on standard output, with
    // the plug-in's line saying what went wrong and the reason on standard error.
    EXPECT_EQ(acqhost::kExitFailed, run.exitCode);
    EXPECT_TRUE(Contains(run.out, "acqhost 1.0"));
    EXPECT_TRUE(Contains(run.out, "plug-in:            ./nowhere.so (does not load)"));
    EXPECT_TRUE(Contains(run.err, "cannot load the plug-in ./nowhere.so"));
}

TEST_F(AcqhostTest, InfoJsonHoldsWhatInfoPrints) {
    const ToolRun run = Acqhost("--depth 32 --width 320 --height 200 --family 64 info --json");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const nlohmann::json d = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(d.is_discarded()) << run.out;
    EXPECT_EQ(320, d.value("width", 0)) << run.out;
    EXPECT_EQ(200, d.value("height", 0)) << run.out;
    EXPECT_EQ(24, d.value("depth", 0)) << "the depth as the host is told it: " << run.out;
    EXPECT_EQ(true, d.value("packed32", false)) << run.out;
    EXPECT_EQ("Vantrel", d.value("vendor", "")) << run.out;
    EXPECT_EQ(7, d.value("vendorLength", 0)) << run.out;
    EXPECT_EQ(0, d.value("code2", -1)) << run.out;
    EXPECT_EQ(true, d.value("simulated", false)) << run.out;
    EXPECT_EQ(false, d.value("externalTrigger", true)) << run.out;
    EXPECT_EQ(false, d.value("eightBitView", true)) << run.out;
    ASSERT_TRUE(d["board"].is_object()) << run.out;
    EXPECT_EQ(64, d["board"].value("family", 0)) << run.out;
    EXPECT_EQ(32, d["board"].value("depth", 0)) << run.out;
    EXPECT_TRUE(Contains(d.value("plugin", ""), ModuleFile("CAPTFGNT")));
    EXPECT_TRUE(Contains(d.value("boardLibrary", ""), ModuleFile("simboard")));
    EXPECT_EQ("acqhost 1.0", d.value("tool", ""));
}

TEST_F(AcqhostTest, InfoJsonOfABoardThatDoesNotOpenIsASentence) {
    const ToolRun run = Acqhost("--family 99 info --json");
    EXPECT_EQ(acqhost::kExitFailed, run.exitCode);
    // Standard output stays empty even with --json, so a program reading it is not handed an error
    // sentence where it expects a document.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(Contains(run.err, "AcqOpen failed (1)"));
}

// --- --trace -----------------------------------------------------------------

struct TraceRow {
    const char *name;
    const char *arguments;
    int exitCode;
    const char *holds;  // in the trace without its time columns
    const char *lacks;  // "" : nothing asked
};

// Carries no state of its own; it joins the acqhost fixture to the rows, so each row becomes a
// separate test with a fresh fixture.
class Trace : public AcqhostTest, public ::testing::WithParamInterface<TraceRow> {};

TEST_P(Trace, ShowsWhatItMust) {
    const TraceRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    ASSERT_EQ(c.exitCode, run.exitCode) << c.arguments << "\n" << run.err;
    // The times differ from run to run, so they are taken out before comparing. A row may then
    // name several whole lines at once, which must follow one another without a gap.
    const std::string calls = WithoutTraceTimes(run.err);
    EXPECT_TRUE(Contains(calls, c.holds)) << c.arguments;
    // An empty string is found in any text, so a row that asks nothing here has to skip the check
    // or it would fail.
    if (*c.lacks != 0) {
        EXPECT_FALSE(Contains(calls, c.lacks)) << c.arguments;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Trace,
    ::testing::Values(
        // The board calls a snap makes, nested under it, in their order.
        TraceRow{"snap nests its board calls", "--trace snap -o s.png", 0,
                 "trace plugin  AcqSnap()\n"
                 "trace board     FgGetTriggerMode(256,*,*,*,*)=0\n"
                 "trace board     FgConnectExternalTrigger(256,1,20)=0\n"
                 "trace board     FgAcquisitionCommand(256,2,2,0,0)=0\n"
                 "trace board     FgWaitAcquisitionDone(256,0)=0\n"
                 "trace plugin  AcqSnap done\n"
                 "trace plugin  AcqGetImage(-1)\n",
                 ""},
        TraceRow{"board alone", "--trace=board snap -o s.png", 0,
                 "trace board   FgWaitAcquisitionDone(256,0)=0\n", "trace plugin"},
        TraceRow{"board alone shows no host call", "--trace=board snap -o s.png", 0,
                 "trace board   FgFindBoard(16,0,*)=0\n", "trace host"},
        TraceRow{"plugin and host", "--trace=plugin,host snap -o s.png", 0,
                 "trace plugin  AcqGetImage(-1)\ntrace host      HostCreateImage(640,480,",
                 "trace board"},
        TraceRow{"windows alone", "--trace=windows info", 0,
                 "trace windows _aligned_malloc(307200,1024)=*\n", "trace board"},
        // The simulated board's "bad argument" status, as its error display
        // writes it; 0 stays 0.
        TraceRow{"status in hex", "--trace=board --fail FgInquire:2:0x10000006 info", 1,
                 "trace board   FgInquire(256,65540,*)=0\n"
                 "trace board   FgInquire(256,65543,*)=0x10000006\n"
                 "board error display: status 0x10000006 on board 256\n"
                 "trace board   FgShowError(256)=0\n",
                 ""},
        // A centred copy into a smaller image asks for every line of it.
        TraceRow{"line pointers folded",
                 "--trace=host --width 8 --height 482 snap --into 8x480 -o s.png", 0,
                 "trace host    HostLinePointer(1,0)=*\n"
                 "trace host    HostLinePointer x 480, the last HostLinePointer(1,479)=*\n"
                 "trace host    HostCloseAccess(1)=0\n",
                 "HostLinePointer(1,2)=*"},
        // Successive inquiries ask other codes: each keeps its line.
        TraceRow{"different calls stay apart", "--trace=board info", 0,
                 "FgInquire(256,65540,*)=0\ntrace board   FgInquire(256,65543,*)=0\n", " x "},
        TraceRow{"control code named", "--trace=plugin control eight-bit --query", 0,
                 "trace plugin  AcqControl(0x800d (eight-bit, query), 0, 0)\n"
                 "trace plugin  AcqControl = 0\n",
                 ""}),
    NamedRow{});

// Every trace line: a wall clock that never goes back, the virtual clock of
// the simulated board, which a trigger delay of 1.5 s moves on by 1.5 s.
TEST_F(AcqhostTest, TraceLinesCarryWallAndVirtualTime) {
    // The delay is given in milliseconds, while the trace shows seconds: 1500 here is the 1.5
    // checked at the end.
    const ToolRun run = Acqhost(
        "--trace --trigger-mode 11 --trigger-input after-delay --trigger-delay 1500 snap "
        "--external-trigger -o s.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::istringstream in(run.err);
    std::string line;
    double lastWall = 0;
    // A value no clock shows, so the last check fails if no line for the wait turns up.
    double virtualAtDone = -1;
    int lines = 0;
    // The column heading also begins with "trace ", so it is read off first; the loop would
    // otherwise try to parse its words as times.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ("trace       wall  virtual source  call", line);
    while (std::getline(in, line)) {
        // Standard error may hold other output, such as the board's error display, which has no
        // time columns.
        if (line.rfind("trace ", 0) != 0) continue;
        // Drops the six characters of "trace ", which leaves the two clocks and the source as
        // blank-separated fields.
        std::istringstream fields(line.substr(6));
        double wall = -1, clock = -1;
        std::string source;
        fields >> wall >> clock >> source;
        ASSERT_FALSE(fields.fail()) << line;
        // Equal times are allowed, because two quick calls can show the same printed wall time.
        EXPECT_GE(wall, lastWall) << line;
        lastWall = wall;
        lines += 1;
        if (line.find("FgWaitAcquisitionDone") != std::string::npos) virtualAtDone = clock;
        // Starting the acquisition takes no virtual time. The delay is expected to pass in the
        // wait, so the start still reads 0 and the wait reads 1.5.
        if (line.find("FgAcquisitionCommand") != std::string::npos) {
            EXPECT_EQ(0, clock) << line;
        }
    }
    // Guards the checks inside the loop, which would pass unnoticed if hardly a line were
    // recognised as a trace line.
    EXPECT_GT(lines, 20);
    EXPECT_DOUBLE_EQ(1.5, virtualAtDone) << run.err;
}

TEST_F(AcqhostTest, TraceOfAnUnknownSourceIsRefused) {
    // One letter more than the real source "board", so a match on the beginning of the name would
    // let it through.
    const ToolRun run = Acqhost("--trace=boards info");
    EXPECT_EQ(acqhost::kExitUsage, run.exitCode);
    EXPECT_TRUE(Contains(run.err,
                         "\"boards\" is not a source; give all or some of board, host, "
                         "windows and plugin"));
    EXPECT_TRUE(Contains(run.err, "usage: acqhost"));
    // Nothing on standard output shows that the info command did not run after the refusal.
    EXPECT_TRUE(run.out.empty()) << run.out;
}

}  // namespace
}  // namespace acqhost_test

namespace acqhost_test {
namespace {

// --- acqhost's guide: its board table against the parser -------------------

// The board table of acqhost's guide: the flags of its first column and the
// fields of its second, each written in backquotes.
void ReadmeBoardTable(std::set<std::string> *flags, std::set<std::string> *fields) {
    std::ifstream in(ACQHOST_GUIDE);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("| flag | board-file field |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|')) cells.push_back(cell);
        if (cells.size() < 2 || cells[0].find("---") != std::string::npos) continue;
        for (int column = 0; column < 2; ++column) {
            size_t at = 0;
            while ((at = cells[column].find('`', at)) != std::string::npos) {
                const size_t end = cells[column].find('`', at + 1);
                if (end == std::string::npos) break;
                const std::string quoted = cells[column].substr(at + 1, end - at - 1);
                (column == 0 ? flags : fields)->insert(quoted.substr(0, quoted.find(' ')));
                at = end + 1;
            }
        }
    }
}

// A set is sorted, so two equal sets give equal text whatever order their names were read in, and
// a failed comparison prints both lists in full.
std::string Joined(const std::set<std::string> &names) {
    std::string text;
    for (const std::string &n : names) text += n + " ";
    return text;
}

TEST_F(AcqhostTest, ReadmeNamesEveryBoardFlagAndFieldAsTheParserDoes) {
    std::set<std::string> readmeFlags, readmeFields;
    ReadmeBoardTable(&readmeFlags, &readmeFields);
    ASSERT_FALSE(readmeFlags.empty()) << "no board table in " << ACQHOST_GUIDE;

    // The flags: those --help lists under the simulated board's heading.
    const ToolRun help = Acqhost("--help");
    ASSERT_EQ(0, help.exitCode) << help.err;
    std::set<std::string> flags;
    std::istringstream text(help.out);
    std::string line;
    bool inGroup = false;
    while (std::getline(text, line)) {
        if (line.rfind("Simulated board", 0) == 0) {
            inGroup = true;
        } else if (inGroup && line.empty()) {
            break;
        } else if (inGroup && line.rfind("  --", 0) == 0) {
            flags.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    EXPECT_EQ(Joined(flags), Joined(readmeFlags)) << "--help's board flags, then the guide's";

    // The fields: those the board-file reader names when it refuses one.
    WriteFile("board.json", "{\"noSuchField\": 1}");
    const ToolRun refused = Acqhost("--board board.json info");
    const std::string list = "the fields are ";
    const size_t at = refused.err.find(list);
    ASSERT_NE(std::string::npos, at) << refused.err;
    std::set<std::string> fields;
    std::stringstream names(refused.err.substr(at + list.size()));
    std::string name;
    while (std::getline(names, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(" \n") + 1);
        if (!name.empty()) fields.insert(name);
    }
    EXPECT_EQ(Joined(fields), Joined(readmeFields))
        << "the board-file reader's fields, then the guide's";
}

}  // namespace
}  // namespace acqhost_test
