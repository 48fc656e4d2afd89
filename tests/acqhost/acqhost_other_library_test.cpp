// acqhost on another board library than the simulated board: the copy of
// the plug-in linked against tests/other_board. Every command runs through
// the plug-in's exports alone; the flags that script the simulated board
// are refused.

#include <nlohmann/json.hpp>

#include "tests/acqhost/acqhost_run.h"

namespace acqhost_test {
namespace {

// The runs on the copy beside the program under test (OtherPlugin());
// skipped, with the reason, where that build has none.
class OnTheOtherLibrary : public AcqhostTest {
  protected:
    void SetUp() override {
        AcqhostTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_FALSE(OtherPlugin().empty())
            << "the build has no copy of the plug-in on the other board library";
    }
    static std::string Other() { return "--plugin '" + OtherPlugin() + "' "; }
};

struct OtherRun {
    const char *name;
    const char *arguments;  // after --plugin
    int exitCode;
    const char *out;   // standard output holds it ("" : nothing asked)
    const char *err;   // standard error holds it ("" : nothing asked)
    const char *file;  // a file the run leaves ("" : none asked)
};

class OtherLibrary : public OnTheOtherLibrary, public ::testing::WithParamInterface<OtherRun> {};

TEST_P(OtherLibrary, CommandGivesWhatItMust) {
    const OtherRun c = GetParam();
    WriteFile("board.json", "{\"depth\": 12}");
    const ToolRun run = Acqhost(Other() + c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, c.out));
    EXPECT_TRUE(Contains(WithoutTraceTimes(run.err), c.err));
    if (*c.file != 0) {
        EXPECT_TRUE(Exists(c.file)) << c.file;
    }
    if (c.exitCode == 0) {
        EXPECT_FALSE(Contains(run.err, "acqhost:")) << "no complaint on a run that succeeds";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OtherLibrary,
    ::testing::Values(
        OtherRun{"Info", "info", 0, "(not the simulated board)\nboard:            the one", "", ""},
        OtherRun{"InfoGeometry", "info", 0, "width:            320 pixels\nheight:           240",
                 "", ""},
        OtherRun{"Version", "--version", 0, "other_board.so (not the simulated board)\n", "", ""},
        OtherRun{"InfoJson", "info --json", 0, "\"simulated\": false", "", ""},
        OtherRun{"InfoJsonBoardUnknown", "info --json", 0, "\"board\": null", "", ""},
        OtherRun{"List", "list", 0, "the board the plug-in opens: 8 bits (as reported), 320 x 240",
                 "", ""},
        OtherRun{"ListJson", "list --json", 0, "\"simulated\": false", "", ""},
        OtherRun{"Snap", "snap -o s.png", 0, "snap: s.png (320 x 240, 8-bit grey)", "", "s.png"},
        // Line 1 of frame 1: (x + 2 + 3) & 0xFF.
        OtherRun{"Line", "line --line 1 --count 4 --decimal", 0,
                 "line 1, pixels 0 to 3, 1 byte each:\n5 6 7 8\n", "", ""},
        OtherRun{"Integrate", "integrate --frames 4 -o i.png", 0,
                 "integrate: 4 frames divided by 4", "", "i.png"},
        OtherRun{"Sequence", "sequence --frames 3 --skip-between 1 --output-dir seq", 0,
                 "sequence: 3 frames kept of 6 acquired", "", "seq/frame-002.png"},
        OtherRun{"Live", "live --seconds 0.3 --fps 10 -o l.png", 0, "live: l.png rewritten", "",
                 "l.png"},
        OtherRun{"Select", "select", 0,
                 "select: the board picked in the library's dialog is open: 160 x 120, 24 bits", "",
                 ""},
        OtherRun{"ControlWidth", "control width", 0, "control 0 (width): 320 (pixels per line)", "",
                 ""},
        OtherRun{"ControlDepth", "control depth", 0, "control 14 (depth): 8", "", ""},
        OtherRun{"Demo", "demo --output-dir out --frames 4", 0, "demo: one snapped frame", "",
                 "out/integrated.png"},
        OtherRun{"Check", "check", 0, " 0 failed (", "", ""},
        OtherRun{"TraceShowsExportsAndHostCalls", "--trace snap -o t.png", 0, "",
                 "trace plugin  AcqGetImage(-1)\ntrace host      HostCreateImage(320,240,",
                 "t.png"},
        OtherRun{"TraceShowsTheControlAnswer", "--trace control height", 0, "",
                 "trace plugin  AcqControl = 240\n", ""},
        OtherRun{"BoardFlagRefused", "--depth 12 info", 2, "",
                 "acqhost: --depth scripts only the simulated board, but the plug-in uses the "
                 "board library ",
                 ""},
        OtherRun{"BoardFileRefused", "--board board.json snap", 2, "",
                 "--board scripts only the simulated board", ""},
        OtherRun{"FaultRefused", "--fail FgOpenBoard check", 2, "",
                 "--fail scripts only the simulated board", ""},
        OtherRun{"SeveralRefused", "--no-stamp --pattern constant list", 2, "",
                 "--pattern and --no-stamp script only the simulated board", ""},
        OtherRun{"DialogScriptRefused", "select --cancel", 2, "",
                 "--cancel scripts only the simulated board", ""}),
    [](const auto &p) { return std::string(p.param.name); });

// The check's steps on a board that stamps and moves every frame: all pass
// but the error display, which only the board library itself could show.
TEST_F(OnTheOtherLibrary, CheckPassesEveryStepItCanSee) {
    const ToolRun run = Acqhost(Other() + "check --json");
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    EXPECT_FALSE(document.value("simulated", true));
    EXPECT_TRUE(Contains(document.value("boardLibrary", ""), "other_board"));
    for (const auto &step : document["steps"]) {
        const std::string name = step.value("step", "");
        EXPECT_EQ(name == "error-display" ? "WARN" : "PASS", step.value("verdict", ""))
            << step.dump();
    }
    EXPECT_EQ(9u, document["steps"].size()) << run.out;
}

}  // namespace
}  // namespace acqhost_test
