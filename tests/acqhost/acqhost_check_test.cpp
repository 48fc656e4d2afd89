// acqhost check, list and control on the simulated board: the check passes
// on every depth, and each fault class the board can be given ends in its
// FAIL line; list and control name what they print.

#include <nlohmann/json.hpp>

#include "tests/acqhost/acqhost_run.h"

namespace acqhost_test {
namespace {

// The trailing space matters: each row's arguments are appended directly, and without it "48" and
// "--depth" would run into one word. The size is also part of an expected text, 64 x 48 x 1 = 3072
// in the FrameSizeDisagrees row, so change both together.
const char kSmallBoard[] = "--width 64 --height 48 ";

struct PassingBoard {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only characters GoogleTest accepts there.
    const char *name;
    const char *arguments;  // board flags, then the command
    // Looked for as a part of the output, so a row may stop at "check: 9 passed"; the searches for
    // FAIL and WARN then cover the other two counts.
    const char *summary;
};

// The parameter comes in through WithParamInterface, not TestWithParam, because AcqhostTest
// already brings in testing::Test and a second copy of that base would be ambiguous.
class CheckPasses : public AcqhostTest, public ::testing::WithParamInterface<PassingBoard> {};

TEST_P(CheckPasses, EveryStepPasses) {
    const PassingBoard c = GetParam();
    const ToolRun run = Acqhost(std::string(kSmallBoard) + c.arguments);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, c.summary));
    // Upper case on purpose: the summary itself holds "0 warned, 0 failed" on a good run, and
    // those words must not trip these two searches.
    EXPECT_FALSE(Contains(run.out, "FAIL"));
    EXPECT_FALSE(Contains(run.out, "WARN"));
    // A passing check has to be silent on the error stream too, so a stray diagnostic fails the
    // row even with exit code 0.
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// The rows without --external expect nine steps and the two with it expect ten, so a step added to
// the plain check changes every summary here. The lambda turns the row's name into the test's
// suffix, as in Boards/CheckPasses.EveryStepPasses/Bits8.
INSTANTIATE_TEST_SUITE_P(
    Boards, CheckPasses,
    ::testing::Values(
        PassingBoard{"Bits8", "--depth 8 check", "check: 9 passed, 0 warned, 0 failed"},
        PassingBoard{"Bits10", "--depth 10 check", "check: 9 passed"},
        PassingBoard{"Bits12", "--depth 12 check", "check: 9 passed"},
        PassingBoard{"Bits14", "--depth 14 check", "check: 9 passed"},
        PassingBoard{"Bits16", "--depth 16 check", "check: 9 passed"},
        PassingBoard{"Bits24", "--depth 24 check", "check: 9 passed"},
        PassingBoard{"Bits32", "--depth 32 check", "check: 9 passed"},
        PassingBoard{"Noisy16", "--depth 16 --noise 300 check", "check: 9 passed"},
        PassingBoard{"Noisy32", "--depth 32 --noise 40 check", "check: 9 passed"},
        PassingBoard{"Moving", "--pattern moving check", "check: 9 passed"},
        PassingBoard{"SoftwareTrigger", "--trigger-mode 2 check --external",
                     "check: 10 passed, 0 warned, 0 failed"},
        PassingBoard{"ExternalTrigger", "--trigger-mode 11 check --external", "check: 10 passed"}),
    [](const auto &p) { return std::string(p.param.name); });

struct FaultClass {
    const char *name;
    const char *arguments;
    // The step name is padded to 16 columns before the reason, so the run of spaces is part of the
    // match: "inquiries" takes seven, "frames-change" three.
    const char *failLine;
    // 1 when the check ran and a step failed, 3 when a call did not return in time and the check
    // gave up on it.
    int exitCode;
};

class CheckFails : public AcqhostTest, public ::testing::WithParamInterface<FaultClass> {};

TEST_P(CheckFails, TheFaultGivesItsFailLine) {
    const FaultClass c = GetParam();
    const ToolRun run = Acqhost(std::string(kSmallBoard) + c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    // Only the row's own FAIL line is looked for; further steps that fail because of the same
    // fault do not matter.
    EXPECT_TRUE(Contains(run.out, c.failLine));
    EXPECT_TRUE(Contains(run.out, "check: ")) << "the summary comes last, even when stuck";
}

// The number after a function's name picks which call fails: FgOpenBoard:2 lets round 1 pass and
// fails round 2. FgInquire 1, 13 and 16 land in the open, in the controls and in the direct
// question, so adding or reordering inquiries before those points means recounting the numbers.
// StuckWait needs a trigger delay far beyond its 0.5 s timeout, or the snap would return and the
// row would see no exit code 3.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckFails,
    ::testing::Values(
        FaultClass{"OpenFailure", "--fail FgOpenBoard check",
                   "FAIL open-close      round 1: AcqOpen failed (1)", 1},
        FaultClass{"SecondOpenFailure", "--fail FgOpenBoard:2 check",
                   "FAIL open-close      round 2: AcqOpen failed (1)", 1},
        FaultClass{"FailedInquiryInTheOpen", "--fail FgInquire:1 check",
                   "FAIL open-close      round 1: AcqOpen failed (6)", 1},
        FaultClass{"FailedInquiryThroughTheControls", "--fail FgInquire:13 check",
                   "FAIL inquiries       the width, height or depth inquiry", 1},
        FaultClass{"FailedInquiryAskedDirectly", "--fail FgInquire:16 check",
                   "FAIL inquiries       asked directly, FgInquire(65537) answered status "
                   "0x10000006",
                   1},
        FaultClass{"TriggerNeverComes", "--trigger-mode 11 --trigger-input never check --external",
                   "FAIL snap-external   the snap under the external trigger showed an error", 1},
        FaultClass{"StuckWait",
                   "--fps 5 --trigger-mode 11 --trigger-input after-delay --trigger-delay 600000 "
                   "check --external --timeout 0.5",
                   "FAIL snap-external   AcqSnap did not return within 0.500 s", 3},
        FaultClass{"FrameSizeDisagrees", "--frame-bytes 1000 check",
                   "FAIL inquiries       the board reports 1000 bytes a frame, but width x height "
                   "x bytes per pixel is 64 x 48 x 1 = 3072",
                   1},
        FaultClass{"FramesNeverChange", "--no-stamp --pattern constant check",
                   "FAIL frames-change   three consecutive frames are the same byte for byte", 1},
        FaultClass{"ErrorShown", "--fail FgGetTriggerMode:3 check",
                   "FAIL error-display   1 error displays or message boxes appeared", 1}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(AcqhostTest, CheckWritesOneJsonDocument) {
    const ToolRun run = Acqhost(std::string(kSmallBoard) + "--frame-bytes 1000 check --json");
    EXPECT_EQ(1, run.exitCode) << run.err;
    // With exceptions turned off, bad text gives a discarded value that the next line can report
    // along with the output. The whole output is parsed, so any text after the document fails as
    // well.
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    // The fallback -1 is no possible count, so a missing key cannot pass for a result.
    EXPECT_EQ(1, document.value("failed", -1)) << run.out;
    EXPECT_TRUE(document.value("simulated", false));
    ASSERT_TRUE(document["steps"].is_array());
    // Without this flag a document lacking the inquiries step would pass, since the loop's
    // expectations would never run.
    bool found = false;
    for (const auto &step : document["steps"]) {
        if (step.value("step", "") != "inquiries") continue;
        found = true;
        EXPECT_EQ("FAIL", step.value("verdict", "")) << step.dump();
        EXPECT_TRUE(Contains(step.value("reason", ""), "1000 bytes a frame"));
    }
    EXPECT_TRUE(found) << run.out;
}

// --- list and control --------------------------------------------------------

TEST_F(AcqhostTest, ListNamesEveryInstalledBoard) {
    // Each board leaves out fields so that the defaults show: the first gets number 0 and height
    // 480, the second width 640.
    WriteFile("two.json",
              "{\"boards\": [{\"family\": 64, \"depth\": 12, \"width\": 100}, "
              "{\"family\": 32, \"number\": 1, \"depth\": 24, \"height\": 50}]}");
    const ToolRun run = Acqhost("--board two.json list");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Compared whole, so the order of the boards, the mark on the first one and the absence of
    // further lines are all pinned.
    EXPECT_EQ(
        "family 64, number 0: 12 bits, 100 x 480 (the one AcqOpen opens)\n"
        "family 32, number 1: 24 bits, 640 x 50\n",
        run.out);

    const ToolRun json = Acqhost("--board two.json list --json");
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json.out;
    ASSERT_EQ(2u, document["boards"].size()) << json.out;
    // The second board is asked because its depth 24 and number 1 differ from the fallback 0; the
    // first board's number 0 would look the same as a missing key.
    EXPECT_EQ(24, document["boards"][1].value("depth", 0));
    EXPECT_EQ(1, document["boards"][1].value("number", 0));
    EXPECT_TRUE(document["boards"][0].value("opened", false));
}

struct ControlCase {
    const char *name;
    const char *arguments;
    // Also decides which stream is searched for the printed text.
    int exitCode;
    const char *printed;
};

class ControlCommand : public AcqhostTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCommand, PrintsTheAnswerWithItsMeaning) {
    const ControlCase c = GetParam();
    // 320 differs from the 640 a board has when no width is given, so the Width row proves that
    // the flag reached the answer.
    const ToolRun run = Acqhost(std::string("--depth 10 --width 320 ") + c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // Answers go to the output and refusals to the errors. "control 99" exits 0 and is looked for
    // in the output, "control plaid" exits 2 and is looked for in the errors.
    EXPECT_TRUE(Contains(c.exitCode == 0 ? run.out : run.err, c.printed));
}

// Each row is a run of its own, so EightBitQueried expects "off" although the row before it
// switched the mode on. An expected text ending in a newline pins the rest of its line; one
// without leaves it open.
INSTANTIATE_TEST_SUITE_P(
    Codes, ControlCommand,
    ::testing::Values(
        ControlCase{"Width", "control width", 0, "control 0 (width): 320 (pixels per line)\n"},
        ControlCase{"DepthByNumber", "control 14", 0, "control 14 (depth): 12 (bits per sample"},
        ControlCase{"Vendor", "control vendor", 0, "vendor: Vantrel\n"},
        ControlCase{"EightBitSwitched", "control eight-bit 1", 0,
                    "control 13 (eight-bit): 0 (switched on; it was off before)\n"},
        ControlCase{"EightBitQueried", "control eight-bit --query", 0,
                    "control 13 (eight-bit): 0 (off: lines and frames at full depth)\n"},
        ControlCase{"ExternalTriggerSwitched", "control external-trigger 1", 0,
                    "control 12 (external-trigger): 0 (switched on; snaps wait for the external "
                    "trigger)\n"},
        ControlCase{"ExternalTriggerQueried", "control external-trigger --query", 0,
                    "control 12 (external-trigger): 0 (off: snaps do not wait for the external "
                    "trigger)\n"},
        ControlCase{"YesNo", "control yes-no", 0,
                    "control 2 (yes-no): 0 (the board answers 1 to its yes-no inquiry)\n"},
        ControlCase{"SizeRecord", "control size-record", 0, "word 0: 256\nword 1: 256\n"},
        ControlCase{"SetupRecord", "control setup-record", 0, "word 12: 1\nword 21: 1\n"},
        ControlCase{"Unknown", "control 99", 0, "control 99: -1 (a code without a meaning)"},
        ControlCase{"BadName", "control plaid", 2, "control plaid: give a code from 0 to 32767"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(AcqhostTest, TraceShowsTheExportsAroundTheirLibraryCalls) {
    const ToolRun run = Acqhost("--trace control width");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // The times vary, and they stand at each line; only with them removed can a text that spans
    // several lines be matched.
    const std::string calls = WithoutTraceTimes(run.err);
    // One text over two lines proves that the board call follows its export directly; the two
    // extra spaces before "board" show that it was made inside it.
    EXPECT_TRUE(Contains(calls,
                         "trace plugin  AcqOpen()\n"
                         "trace board     FgFindBoard(16,0,*)=0\n"));
    // The call, the inquiry it makes and its result must stand next to each other; 640 is the
    // width without a --width flag.
    EXPECT_TRUE(Contains(calls,
                         "trace plugin  AcqControl(0x0 (width), 0, 0)\n"
                         "trace board     FgInquire(256,65537,*)=0\n"
                         "trace plugin  AcqControl = 640\n"));
}

TEST_F(AcqhostTest, InfoNamesTheSimulatedBoardLibrary) {
    const ToolRun run = Acqhost("info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // ModuleFile gives the library's file name for the build under test, which ends in .so
    // natively and in .dll for Windows.
    EXPECT_TRUE(Contains(run.out, ModuleFile("simboard") + " (the simulated board)\n"));
}

}  // namespace
}  // namespace acqhost_test
