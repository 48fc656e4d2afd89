// acqhost's commands as a user meets them: --select opening a board through
// the selection dialog, control's list and its note on what a change
// lasts, the JSON documents (parsed back, every number short), the
// suggestions for a misspelt command or flag, info in words, and the rates
// of a board in virtual time said so.

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tools/acqhost/cli/suggestions.h"

namespace acqhost_test {
namespace {

using row_names::NamedRow;

// Two boards of different shapes, the second one picked by --select 64:2.
const char kTwoBoards[] =
    "{\"boards\": [{\"family\": 32, \"number\": 0, \"width\": 64, \"height\": 48},"
    " {\"family\": 64, \"number\": 2, \"width\": 80, \"height\": 20, \"depth\": 16}]}";

// The numbers of a JSON text whose digits run past what they need: more
// than ten significant digits (a binary fraction's tail such as
// 5.9518099999999995e-05, or 0.30000000000000004).
std::vector<std::string> LongNumbers(const std::string &text) {
    // Works in two passes: the loop over the text copies it with the string contents blanked, then
    // a regular expression picks the numbers out of the copy and counts their significant digits.
    // Tokens come back as written, in the order they stand in the text.
    std::vector<std::string> found;
    // Outside strings: a string's text is no number.
    std::string outside;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Inside a string a backslash takes the character after it along, so an escaped quote does
        // not end the string. Without this, inString would be the wrong way round for the rest of
        // the text. Neither character is copied.
        if (inString && text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '"') inString = !inString;
        // The toggle comes first, so an opening quote is copied as a blank and a closing one as
        // itself. Either way something that is no digit stands between the numbers on both sides
        // of a string, and they cannot run together.
        outside += inString ? ' ' : text[i];
    }
    // The exponent belongs to the match, otherwise the 05 of 5.3e-05 would turn up as a number of
    // its own. The iterator below keeps references to both outside and number, so neither may be a
    // temporary.
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(outside.begin(), outside.end(), number);
         it != std::sregex_iterator(); ++it) {
        const std::string token = it->str();
        // Exponent digits say nothing about precision and are cut off. With no exponent
        // find_first_of gives npos, and substr then takes the whole token.
        const std::string mantissa = token.substr(0, token.find_first_of("eE"));
        size_t digits = 0;
        bool leading = true;
        for (char c : mantissa) {
            if (c < '0' || c > '9') continue;
            // Zeros ahead of the first other digit only place the decimal point: 0.000105 counts
            // as three digits (1, 0, 5). Once leading is false, zeros count too, so
            // 0.30000000000000004 comes to 17.
            if (leading && c == '0') continue;
            leading = false;
            ++digits;
        }
        // Ten is the limit that still passes because the largest unsigned 32-bit value,
        // 4294967295, has exactly ten digits.
        if (digits > 10) found.push_back(token);
    }
    return found;
}

// The document on standard output, whole; its long numbers said.
nlohmann::json Document(const ToolRun &run) {
    // The last argument turns exceptions off: text that is not JSON, or has anything but white
    // space after the document, gives a discarded value, which the next line reports along with
    // the output.
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    // EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and so cannot
    // stand in a function that returns one. After a failure here the caller still gets the
    // discarded value.
    EXPECT_FALSE(document.is_discarded()) << "standard output is one JSON document:\n" << run.out;
    const std::vector<std::string> longNumbers = LongNumbers(run.out);
    // Since the check sits here, each test that reads its output through Document also checks that
    // the numbers are short.
    EXPECT_TRUE(longNumbers.empty())
        << "numbers with long tails: " << longNumbers.size()
        << (longNumbers.empty() ? "" : ", the first " + longNumbers.front()) << "\n"
        << run.out;
    return document;
}

// Pins LongNumbers itself, on which Document relies. The passing cases sit at its edges: leading
// zeros, a number of exactly ten digits, and a string whose 14 digits must not count.
TEST(JsonNumbers, LongTailsAreFoundAndShortNumbersPass) {
    EXPECT_EQ(std::vector<std::string>{"5.9518099999999995e-05"},
              LongNumbers("{\"seconds\": 5.9518099999999995e-05}"));
    EXPECT_EQ(std::vector<std::string>{"0.30000000000000004"},
              LongNumbers("[0.30000000000000004, 1]"));
    EXPECT_TRUE(LongNumbers("{\"a\": 5.3e-05, \"b\": 0.000105, \"c\": 18982.896, \"d\": 4294967295,"
                            " \"e\": \"1.2345678901234\"}")
                    .empty());
}

// --- --select ---------------------------------------------------------------

TEST_F(AcqhostTest, SelectOpensThePickedBoardThroughTheDialog) {
    // The boards differ in width, height, family and number, so the values read back tell which of
    // the two was opened.
    WriteFile("two.json", kTwoBoards);
    const ToolRun info = Acqhost("--board two.json --select 64:2 info --json");
    ASSERT_EQ(0, info.exitCode) << info.err;
    const nlohmann::json d = Document(info);
    // The fallback given to value() differs from the number expected, so a missing key fails the
    // test instead of passing by chance. The same holds for the fallbacks in the tests below.
    EXPECT_EQ(80, d.value("width", 0)) << info.out;
    EXPECT_EQ(20, d.value("height", 0)) << info.out;
    EXPECT_EQ(64, d["board"].value("family", 0)) << info.out;
    EXPECT_EQ(2, d["board"].value("number", 0)) << info.out;

    // Without it the board AcqOpen finds.
    const ToolRun plain = Acqhost("--board two.json info --json");
    ASSERT_EQ(0, plain.exitCode) << plain.err;
    EXPECT_EQ(64, Document(plain).value("width", 0)) << plain.out;

    // The open, then code 21, then the command.
    const ToolRun snap = Acqhost("--board two.json --select 64:2 --trace=plugin snap -o s.png");
    ASSERT_EQ(0, snap.exitCode) << snap.err;
    // The trace arrives on standard error. Its calls are compared by their position in the text:
    // the open must stand before the dialog call, and that before the snap.
    const std::string calls = WithoutTraceTimes(snap.err);
    const size_t open = calls.find("AcqOpen = 0");
    const size_t dialog = calls.find("AcqControl(0x15 (select-board), 0, 0)");
    const size_t snapped = calls.find("AcqSnap()");
    // Must be an ASSERT: both comparisons below use dialog as a position, which means nothing when
    // the call was not found.
    ASSERT_NE(std::string::npos, dialog) << calls;
    EXPECT_LT(open, dialog) << calls;
    EXPECT_LT(dialog, snapped) << calls;
    const Png png = ReadPng(Path("s.png"));
    ASSERT_TRUE(png.ok);
    // The saved picture confirms the choice without the trace: 80 pixels at 16 bits is the second
    // board of the file, where the first is 64 wide.
    EXPECT_EQ(80u, png.width);
    EXPECT_EQ(16, png.bitDepth);
}

// With no board file there is a single simulated board. --select changes its family and number and
// leaves the rest, so --width 72 still shows in the output.
TEST_F(AcqhostTest, SelectOfABoardNotInTheFileIsTheFirstBoardRenumbered) {
    const ToolRun run = Acqhost("--width 72 --select 32:5 info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "board:            family 32, number 5 (simulated)"));
    EXPECT_TRUE(Contains(run.out, "width:            72 pixels"));
    const ToolRun list = Acqhost("--select 32:5 list");
    EXPECT_TRUE(
        Contains(list.out, "family 32, number 5: 8 bits, 640 x 480 (the one --select opens)"));
}

// One refused command line: the arguments, the exit code, and a piece of the sentence expected on
// standard error.
struct SelectRefusalRow {
    const char *name;
    const char *arguments;
    int exitCode;
    const char *complaint;
};

// WithParamInterface adds the rows to a fixture that is already a googletest fixture.
// TestWithParam would bring in a second testing::Test base.
class SelectRefused : public AcqhostTest, public ::testing::WithParamInterface<SelectRefusalRow> {};

TEST_P(SelectRefused, SaysWhy) {
    const SelectRefusalRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.complaint));
    // A refusal leaves standard output empty, so whoever reads the output there never takes a
    // complaint for a result.
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// The rows with exit code 2 are wrong command lines. The last one is well formed and exits with 1,
// because --fail makes opening the picked board fail while the tool runs.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectRefused,
    ::testing::Values(
        SelectRefusalRow{"no number", "--select 32 info", 2, "must be FAMILY:NUMBER"},
        SelectRefusalRow{"not a number", "--select 32:x info", 2, "(it is \"32:x\")"},
        SelectRefusalRow{"negative", "--select -1:0 info", 2, "must be FAMILY:NUMBER"},
        SelectRefusalRow{"with select", "--select 32:1 select --pick-family 32", 2,
                         "--select and select both pick a board"},
        SelectRefusalRow{"with check", "--select 32:1 check", 2, "leave --select out"},
        SelectRefusalRow{"board does not open", "--select 64:2 --fail FgOpenBoard:2 info", 1,
                         "(family 64, number 2) could not be opened (code 21 answered 0)"}),
    NamedRow{});

TEST_F(AcqhostTest, SelectIsRefusedOnAnotherBoardLibrary) {
    ASSERT_FALSE(OtherPlugin().empty()) << "the build has no plug-in on another board library";
    const ToolRun run = Acqhost("--plugin '" + OtherPlugin() + "' --select 32:1 info");
    EXPECT_EQ(2, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "--select scripts only the simulated board"));
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// --- control ----------------------------------------------------------------

TEST_F(AcqhostTest, ControlWithoutACodeListsEveryCodeAndItsValue) {
    // A width and a depth other than the usual ones show that the list reads the board's values.
    // The blank after a value in the expected lines keeps 96 from also matching 960.
    const ToolRun text = Acqhost("--width 96 --depth 12 control");
    ASSERT_EQ(0, text.exitCode) << text.err;
    for (const char *line :
         {"   0  width             96 ", "   1  height            480 ",
          "  14  depth             12 ", "   5  vendor            7 ", "  12  external-trigger  0 ",
          "  13  eight-bit         0 ", "  21  select-board      -        not sent",
          "  25  setup-record      0 ", "word 12: 1, word 21: 1", "  68  size-record       0 "}) {
        EXPECT_TRUE(Contains(text.out, line));
    }

    const ToolRun json = Acqhost("--width 96 --depth 12 control --json");
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json d = Document(json);
    // The count is checked before the rows go into the map, where two rows of one name would fall
    // together unseen.
    ASSERT_EQ(11u, d["codes"].size()) << json.out;
    // Keyed by name so that the checks do not hang on the order of the codes.
    std::map<std::string, nlohmann::json> byName;
    for (const nlohmann::json &row : d["codes"]) byName[row.value("name", "")] = row;
    EXPECT_EQ(96, byName["width"].value("value", -1));
    EXPECT_EQ(12, byName["depth"].value("value", -1));
    EXPECT_EQ("Vantrel", byName["vendor"].value("vendor", ""));
    EXPECT_TRUE(byName["select-board"]["value"].is_null()) << "the dialog is not sent";
    EXPECT_EQ(256, byName["size-record"]["words"][3].value("value", 0)) << json.out;
}

struct ControlChangeRow {
    const char *name;
    const char *arguments;
    // Expected both as the sentence in the text output and as the field of the same name in the
    // JSON.
    bool lastsForThisRun;
};

class ControlChange : public AcqhostTest, public ::testing::WithParamInterface<ControlChangeRow> {};

// Runs the same control arguments twice, once for text and once for JSON, so the two forms cannot
// drift apart on whether the note applies.
TEST_P(ControlChange, SaysWhetherItLastsForThisRun) {
    const ControlChangeRow &c = GetParam();
    const ToolRun run = Acqhost(std::string("control ") + c.arguments);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(c.lastsForThisRun, Contains(run.out, "the change lasts for this run only"))
        << run.out;
    const ToolRun json = Acqhost(std::string("control --json ") + c.arguments);
    ASSERT_EQ(0, json.exitCode) << json.err;
    // The fallback is the opposite of what the row expects, so a missing field fails for true and
    // false rows alike. A fixed false would let the three query rows pass without the field.
    EXPECT_EQ(c.lastsForThisRun, Document(json).value("lastsForThisRun", !c.lastsForThisRun))
        << json.out;
}

// The note goes with giving a value: the two rows that set something expect it, the three that
// only read do not. Setting external-trigger to 0 counts too, although the list above already
// shows 0 for it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ControlChange,
    ::testing::Values(ControlChangeRow{"eight-bit on", "eight-bit 1", true},
                      ControlChangeRow{"trigger off", "external-trigger 0", true},
                      ControlChangeRow{"trigger queried", "external-trigger --query", false},
                      ControlChangeRow{"width", "width", false},
                      ControlChangeRow{"size record", "68", false}),
    NamedRow{});

// --- --json -----------------------------------------------------------------

TEST_F(AcqhostTest, SnapJsonTellsTheFileAndTheFrame) {
    // With --json the usual lines must leave standard output, or Document could not parse it as
    // one document; the test looks for them on standard error.
    const ToolRun run = Acqhost("--depth 12 --width 40 --height 30 snap --json -o s.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const nlohmann::json d = Document(run);
    EXPECT_EQ("snap", d.value("command", ""));
    EXPECT_EQ("s.png", d["file"].value("path", ""));
    EXPECT_EQ("png", d["file"].value("format", ""));
    EXPECT_EQ(40, d["file"].value("width", 0));
    EXPECT_EQ(30, d["file"].value("height", 0));
    EXPECT_EQ("16-bit grey, 12-bit samples scaled", d["file"].value("holds", ""));
    EXPECT_EQ(12, d["board"].value("depth", 0));
    // Frame numbers start at 0 here, so the fallback is -1; with 0 a missing number would go
    // unnoticed.
    EXPECT_EQ(0, d["frame"].value("number", -1));
    EXPECT_GE(d["frame"].value("seconds", -1.0), 0.0);
    EXPECT_TRUE(Contains(run.err, "snap: s.png (40 x 30")) << "the lines go to standard error";
    EXPECT_TRUE(Exists("s.png"));

    // Without a stamp the frame number is unknown and must be null, not 0, which would read as the
    // first frame.
    const ToolRun unstamped = Acqhost("--no-stamp snap --json -o u.png");
    ASSERT_EQ(0, unstamped.exitCode) << unstamped.err;
    EXPECT_TRUE(Document(unstamped)["frame"]["number"].is_null()) << unstamped.out;
}

TEST_F(AcqhostTest, LineJsonHoldsTheValuesRead) {
    // The same line is read twice with the same board settings, once as JSON and once as decimal
    // text, and the two are compared; no pixel values are written into the test.
    const ToolRun run = Acqhost(
        "--width 32 --height 8 --pattern gradient line --line 1 --start 2 "
        "--count 4 --json");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const nlohmann::json d = Document(run);
    const ToolRun text = Acqhost(
        "--width 32 --height 8 --pattern gradient line --line 1 --start 2 "
        "--count 4 --decimal");
    ASSERT_EQ(0, text.exitCode) << text.err;
    std::string values;
    for (const nlohmann::json &v : d["values"]) values += std::to_string(v.get<int>()) + " ";
    // Swaps the last blank for a line end, so the match also requires that the printed line stops
    // after the last JSON value.
    EXPECT_TRUE(Contains(text.out, values.substr(0, values.size() - 1) + "\n"))
        << "the JSON holds what the lines print: " << values;
    EXPECT_EQ(1, d.value("line", -1));
    EXPECT_EQ(2, d.value("start", -1));
    EXPECT_EQ(4, d.value("count", -1));
    EXPECT_EQ(1, d.value("pixelBytes", 0));

    // At 24 bits a pixel is an array of its own, so values still has one entry per pixel: two here
    // for --count 2, not six.
    const ToolRun colour = Acqhost("--depth 24 --width 8 --height 2 line --count 2 --json");
    ASSERT_EQ(0, colour.exitCode) << colour.err;
    const nlohmann::json c = Document(colour);
    ASSERT_EQ(2u, c["values"].size()) << colour.out;
    EXPECT_EQ(3u, c["values"][0].size()) << "a colour pixel as its three bytes";
}

TEST_F(AcqhostTest, SequenceJsonListsEveryFileWithItsFrame) {
    const ToolRun run = Acqhost(
        "--width 32 --height 8 sequence --frames 3 --skip-between 1 --output-dir seq "
        "--json");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const nlohmann::json d = Document(run);
    EXPECT_EQ(3, d.value("framesKept", 0));
    // One frame is skipped for each frame kept, so three kept frames take 3 x (1 + 1) = 6 acquired
    // ones.
    EXPECT_EQ(6, d.value("framesAcquired", 0));
    EXPECT_TRUE(d.value("virtualTime", false)) << "a board at fps 0";
    ASSERT_EQ(3u, d["files"].size()) << run.out;
    // Starts below zero so that a first frame at 0 seconds passes. Later times may be equal to the
    // one before but not smaller.
    double before = -1;
    for (size_t k = 0; k < 3; ++k) {
        const nlohmann::json &f = d["files"][k];
        EXPECT_EQ("seq/frame-00" + std::to_string(k) + ".png", f.value("path", "")) << run.out;
        // The skipped frame comes ahead of the kept one, so the files hold frames 1, 3 and 5, not
        // 0, 2 and 4.
        EXPECT_EQ(static_cast<int>(2 * k + 1), f.value("frame", -1)) << run.out;
        EXPECT_GE(f.value("seconds", -1.0), before) << run.out;
        before = f.value("seconds", -1.0);
        EXPECT_TRUE(Exists(f.value("path", ""))) << f.value("path", "");
    }

    const ToolRun stack = Acqhost(
        "--width 32 --height 8 --fps 200 sequence --frames 2 "
        "--output-dir st --stack all.tif --json");
    ASSERT_EQ(0, stack.exitCode) << stack.err;
    const nlohmann::json s = Document(stack);
    EXPECT_EQ("st/all.tif", s.value("stack", ""));
    EXPECT_FALSE(s.value("virtualTime", true)) << "a board at 200 frames a second";
    ASSERT_EQ(2u, s["files"].size()) << stack.out;
    // Pages count from 0, so the second entry of the stack is page 1.
    EXPECT_EQ(1, s["files"][1].value("page", -1));
}

TEST_F(AcqhostTest, InfoJsonNumbersAreShort) {
    // The check the test is named for happens in Document, which fails on any long number in the
    // output.
    const ToolRun run = Acqhost("--depth 32 --width 320 info --json");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const nlohmann::json d = Document(run);
    // Code 2 is 0 when the board answers the yes-no inquiry with 1, and 1 for another answer, as
    // the verbose test further down shows. The fallback -1 keeps a missing code apart from a yes.
    EXPECT_EQ(0, d.value("code2", -1)) << "the codes kept in the JSON";
    EXPECT_TRUE(d.value("packed32", false));
}

// --- suggestions ------------------------------------------------------------

TEST(EditDistance, CountsInsertionsRemovalsReplacementsAndSwaps) {
    // Two neighbours swapped count as one edit; with insertions, removals and replacements alone
    // snpa to snap would cost two.
    EXPECT_EQ(0u, acqhost::EditDistance("snap", "snap"));
    EXPECT_EQ(1u, acqhost::EditDistance("snpa", "snap")) << "two neighbours swapped";
    EXPECT_EQ(1u, acqhost::EditDistance("--ouput", "--output"));
    EXPECT_EQ(1u, acqhost::EditDistance("sequnce", "sequence"));
    EXPECT_EQ(1u, acqhost::EditDistance("lien", "line"));
    EXPECT_EQ(4u, acqhost::EditDistance("", "snap"));
    // The words share no letter, so four replacements and one removal are needed: the length of
    // the longer word, the most a distance can reach.
    EXPECT_EQ(5u, acqhost::EditDistance("xyzzy", "snap"));
    // NearestName gives an empty string when no name is close enough. One edit in four letters is
    // accepted, while sn, which lacks two letters of snap, is not.
    EXPECT_EQ("snap", acqhost::NearestName("snpa", {"info", "snap", "line"}));
    EXPECT_EQ("", acqhost::NearestName("xyzzy", {"info", "snap", "line"}));
    EXPECT_EQ("", acqhost::NearestName("sn", {"snap"})) << "two edits in a short word is too far";
}

struct SuggestionRow {
    const char *name;
    const char *arguments;
    const char *said;  // "": no suggestion expected, only CLI11's own words
};

// Each row is a command line that must fail; the rows differ in whether a hint is expected with
// the error.
class Suggestion : public AcqhostTest, public ::testing::WithParamInterface<SuggestionRow> {};

// Exit code 2 and the usage line are expected in both cases, so a hint never replaces them.
TEST_P(Suggestion, NearMissesGetTheNameFarOnesDoNot) {
    const SuggestionRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    EXPECT_EQ(2, run.exitCode) << c.arguments;
    EXPECT_TRUE(Contains(run.err, "usage: acqhost"));
    if (*c.said != 0) {
        EXPECT_TRUE(Contains(run.err, std::string("acqhost: ") + c.said));
    } else {
        // A far miss must get no hint of either wording, the one for a misspelling or the one for
        // a misplaced flag.
        EXPECT_FALSE(Contains(run.err, "did you mean"));
        EXPECT_FALSE(Contains(run.err, "belongs"));
        EXPECT_TRUE(Contains(run.err, "not expected"));
    }
}

// Besides misspellings, the rows cover real flags in the wrong place. If a command that takes the
// flag follows, the hint names that command; with no command it lists those that take it; after a
// command without that flag it says which others do.
INSTANTIATE_TEST_SUITE_P(
    Rows, Suggestion,
    ::testing::Values(
        SuggestionRow{"command swapped", "snpa", "snpa is not a command; did you mean snap?"},
        SuggestionRow{"command missing a letter", "sequnce --frames 2",
                      "sequnce is not a command; did you mean sequence?"},
        SuggestionRow{"command far off", "xyzzy", ""},
        SuggestionRow{"flag missing a letter", "snap --ouput s.png",
                      "unknown flag --ouput for snap; did you mean --output?"},
        SuggestionRow{"global flag misspelt", "--widht 30 info",
                      "unknown flag --widht; did you mean --width?"},
        SuggestionRow{"flag far off", "snap --qqqqqq", ""},
        SuggestionRow{"flag before its command", "--depth 12 --eight-bit snap",
                      "--eight-bit belongs after the command: snap --eight-bit"},
        SuggestionRow{"flag before no command", "--eight-bit",
                      "--eight-bit is a flag of snap, line, integrate and view: give it after "
                      "the command, e.g. snap --eight-bit"},
        SuggestionRow{"another command's flag", "snap --frames 3",
                      "--frames is not a flag of snap; integrate, sequence, demo and view take "
                      "it"}),
    NamedRow{});

// --- info in words ----------------------------------------------------------

TEST_F(AcqhostTest, InfoSaysInWordsAndVerboseAddsTheCodes) {
    const ToolRun plain = Acqhost("--depth 32 info");
    ASSERT_EQ(0, plain.exitCode) << plain.err;
    EXPECT_TRUE(Contains(plain.out, "yes-no inquiry:   yes: the board answers 1"));
    EXPECT_TRUE(Contains(plain.out,
                         "4-byte pixels:    yes: the board stores 4 bytes a pixel and "
                         "the plug-in passes on 3"));
    EXPECT_TRUE(Contains(plain.out, "(the board stores 32)"));
    // The plain output gives the meaning in words and must not show the code number or the field
    // name; those are left to --verbose.
    EXPECT_FALSE(Contains(plain.out, "code 2")) << plain.out;
    EXPECT_FALSE(Contains(plain.out, "packed32")) << plain.out;

    // Any answer but 1 means no, so 3 does as the example. The depth of 32 comes from the file
    // this time and not from an option.
    WriteFile("no.json", "{\"depth\": 32, \"yesNoAnswer\": 3}");
    const ToolRun verbose = Acqhost("--board no.json info --verbose");
    ASSERT_EQ(0, verbose.exitCode) << verbose.err;
    EXPECT_TRUE(Contains(verbose.out, "yes-no inquiry:   no: the board answers other than 1"));
    EXPECT_TRUE(Contains(verbose.out, "the control codes behind these lines"));
    EXPECT_TRUE(Contains(verbose.out,
                         "   2  yes-no            1 (board inquiry 65541 answered "
                         "other than 1)"));
    // The line end pins the value to exactly 24: the board stores 32 bits, but the depth reported
    // is that of the three bytes passed on.
    EXPECT_TRUE(Contains(verbose.out, "  14  depth             24\n"));
    EXPECT_TRUE(Contains(verbose.out, "  packed32: yes (the board stores 32 bits a pixel)"));
}

// --- virtual time -----------------------------------------------------------

struct ClockRow {
    const char *name;
    const char *arguments;
    // Whether the output must contain the words; rows with false check that they are absent.
    bool saysVirtualTime;
};

// Small frames are set for all rows in the test body, so a row holds just the command and its
// rate.
class RatesClock : public AcqhostTest, public ::testing::WithParamInterface<ClockRow> {};

TEST_P(RatesClock, VirtualTimeIsSaid) {
    const ClockRow &c = GetParam();
    const ToolRun run = Acqhost(std::string("--width 32 --height 8 ") + c.arguments);
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Both streams are joined, so the test does not depend on which of them carries the note.
    EXPECT_EQ(c.saysVirtualTime, Contains(run.out + run.err, "in virtual time"))
        << run.out << run.err;
}

// --fps before the command sets the board's rate, while --fps after live is that command's own.
// Live at 5 is still in virtual time when the board has no rate, so the board's rate alone
// decides.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatesClock,
    ::testing::Values(
        ClockRow{"sequence at fps 0", "sequence --frames 2 --output-dir a", true},
        ClockRow{"sequence at fps 100", "--fps 100 sequence --frames 2 --output-dir b", false},
        ClockRow{"live at fps 0", "live --seconds 1.3 --fps 5 -o l.png", true},
        ClockRow{"live at fps 100", "--fps 100 live --seconds 1.3 --fps 5 -o l.png", false}),
    NamedRow{});

}  // namespace
}  // namespace acqhost_test
