// Command lines of every command run end to end, in tables: each row the
// arguments, the exit code and a text the output or the errors must hold;
// the rows of FilesRun also the files made before the run and the files
// that must and must not be there after it. Natively and against the
// Windows build's acqhost.exe under Wine alike (tests/acqhost_run.h); where
// the Windows build says a thing in words of its own, the row gives them.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"

namespace acqhost_test {
namespace {

using row_names::NamedRow;

// Space-separated words of a row's field ("" for none).
std::vector<std::string> Words(const char *text) {
    // A null pointer must be caught here, since building a std::string from one is undefined
    // behaviour.
    std::istringstream in(text == nullptr ? "" : text);
    std::vector<std::string> words;
    // Extraction skips any run of white space, so "" gives an empty list and a double space gives
    // no empty word. It also means that a file name in a row cannot contain a space.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Takes the text by value and edits that copy, so the caller's string stays as it was. The
// searched text must not be empty: it would match at every position and the loop would not end.
std::string Replaced(std::string text, const std::string &what, const std::string &with) {
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. With "a" turned into "aa", "ba" becomes "baa" and the
    // loop stops.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The text a row expects of the program under test.
const char *Expected(const char *text, const char *windowsText) {
    // A null windowsText means that both builds say the same, so a row gives the second text only
    // where the words differ.
    return WindowsBuild() && windowsText != nullptr ? windowsText : text;
}

// --- check, list, control, info, --version and the trace ----------------------

struct CommandRow {
    // NamedRow takes the test's name from the row, so names have to be unique within one table.
    const char *name;
    const char *arguments;  // @OTHER@: the plug-in linked against the other board library
    // In these tables 0 is success, 1 a run or check that failed, 2 a refused command line or
    // board file, and 3 a check whose call did not return in time.
    int exitCode;
    const char *text;  // held by the output, the errors or the trace without its times
    // The default lets a row stop after its text; it must stay null and not "", because Expected
    // takes any other pointer as the text to look for.
    const char *windowsText = nullptr;  // the Windows build's words, where they differ
};

// AcqhostTest is already a test fixture, so only the parameter's interface is added to it;
// TestWithParam would bring in testing::Test twice.
class CommandRun : public AcqhostTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(CommandRun, ExitsAndSaysWhatItMust) {
    const CommandRow &c = GetParam();
    // A copy, because the placeholder is filled in at run time while the row itself is constant.
    std::string arguments = c.arguments;
    // The other plug-in is asked for only when a row names it, so the remaining rows run in a
    // build that has no such copy.
    if (arguments.find("@OTHER@") != std::string::npos) {
        // An assertion and not a skip: a build without the second plug-in fails these rows loudly
        // instead of leaving them untested.
        ASSERT_FALSE(OtherPlugin().empty())
            << "the build has no copy of the plug-in on the other board library";
        // The quotes are there so that a path with a space in it stays one argument.
        arguments = Replaced(arguments, "@OTHER@", "'" + OtherPlugin() + "'");
    }
    const ToolRun run = Acqhost(arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << arguments << "\n" << run.out << run.err;
    // The errors go in twice. As printed they keep the times, which trace_virtual needs for its
    // "1.500"; without them, texts over two lines such as trace_nested can match. The newline
    // keeps the last line of the first copy from running into the first line of the second.
    const std::string seen = run.out + run.err + "\n" + WithoutTraceTimes(run.err);
    // The row does not say which stream holds its text, so a message that moves from the output to
    // the errors still passes here.
    EXPECT_TRUE(Contains(seen, Expected(c.text, c.windowsText))) << arguments;
}

// In trace_filter the host line follows the plug-in line directly because board lines are filtered
// out. In trace_folded 480 equal calls become one line, and the last index is 479 since lines
// count from 0. In trace_virtual the delay of 1500 shows up as 1.500 in the trace. In
// other_sequence 3 kept frames with one skipped for each make 6 acquired. The space that starts "
// 0 failed (" in other_check keeps "10 failed (" from matching.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandRun,
    ::testing::Values(
        CommandRow{"check_bits8", "--width 64 --height 48 --depth 8 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits10", "--width 64 --height 48 --depth 10 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits12", "--width 64 --height 48 --depth 12 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits14", "--width 64 --height 48 --depth 14 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits16", "--width 64 --height 48 --depth 16 --noise 300 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits24", "--width 64 --height 48 --depth 24 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_bits32", "--width 64 --height 48 --depth 32 --noise 40 check", 0,
                   "check: 9 passed, 0 warned, 0 failed"},
        CommandRow{"check_external", "--width 64 --height 48 --trigger-mode 11 check --external", 0,
                   "check: 10 passed, 0 warned, 0 failed"},
        CommandRow{"check_open_failure", "--width 64 --height 48 --fail FgOpenBoard check", 1,
                   "FAIL open-close      round 1: AcqOpen failed (1)"},
        CommandRow{"check_failed_inquiry", "--width 64 --height 48 --fail FgInquire:1 check", 1,
                   "FAIL open-close      round 1: AcqOpen failed (6)"},
        CommandRow{"check_direct_inquiry", "--width 64 --height 48 --fail FgInquire:16 check", 1,
                   "FAIL inquiries       asked directly, FgInquire(65537)"},
        CommandRow{
            "check_trigger_never",
            "--width 64 --height 48 --trigger-mode 11 --trigger-input never check --external", 1,
            "FAIL snap-external   the snap under the external trigger showed an error"},
        CommandRow{"check_stuck",
                   "--width 64 --height 48 --fps 5 --trigger-mode 11 --trigger-input after-delay "
                   "--trigger-delay 600000 check --external --timeout 1",
                   3, "FAIL snap-external   AcqSnap did not return within 1.000 s"},
        CommandRow{"check_frame_bytes", "--width 64 --height 48 --frame-bytes 1000 check", 1,
                   "FAIL inquiries       the board reports 1000 bytes a frame, but width x height "
                   "x bytes per pixel is 64 x 48 x 1 = 3072"},
        CommandRow{"check_static", "--width 64 --height 48 --no-stamp --pattern constant check", 1,
                   "FAIL frames-change   three consecutive frames are the same byte for byte"},
        CommandRow{"check_json", "--width 64 --height 48 check --json", 0, "\"failed\": 0"},
        CommandRow{"list", "--family 32 --depth 12 list", 0,
                   "family 32, number 0: 12 bits, 640 x 480 (the one AcqOpen opens)"},
        CommandRow{"control", "--width 320 control width", 0,
                   "control 0 (width): 320 (pixels per line)"},
        CommandRow{"control_bad", "control plaid", 2, "control plaid: give a code from 0 to 32767"},
        CommandRow{"trace", "--trace control width", 0, "trace plugin  AcqControl = 640"},
        CommandRow{"trace_nested", "--trace snap -o s.png", 0,
                   "trace plugin  AcqSnap()\ntrace board     FgGetTriggerMode(256,*,*,*,*)=0"},
        CommandRow{"trace_filter", "--trace=plugin,host snap -o s.png", 0,
                   "trace plugin  AcqGetImage(-1)\ntrace host      HostCreateImage(640,480,"},
        CommandRow{"trace_hex", "--trace=board --fail FgInquire:2:0x10000006 info", 1,
                   "trace board   FgInquire(256,65543,*)=0x10000006"},
        CommandRow{"trace_folded", "--trace=host --width 8 --height 482 snap --into 8x480 -o s.png",
                   0, "trace host    HostLinePointer x 480, the last HostLinePointer(1,479)=*"},
        CommandRow{"trace_virtual",
                   "--trace=board --trigger-mode 11 --trigger-input after-delay --trigger-delay "
                   "1500 snap --external-trigger -o s.png",
                   0, "   1.500 board   FgWaitAcquisitionDone(256,0)=0"},
        CommandRow{"info_json", "--depth 32 info --json", 0, "\"packed32\": true"},
        CommandRow{"version", "--version", 0, "acqhost 1.0 (native build)",
                   "acqhost 1.0 (32-bit Windows build)"},
        CommandRow{"version_board", "--version", 0, "simboard.so (the simulated board)",
                   "simboard.dll (the simulated board)"},
        CommandRow{"version_host", "--version", 0, "host image library: "},
        CommandRow{"version_windows", "--version", 0, "simwin.so", "kernel32.dll"},
        CommandRow{"fail_list_host", "--fail list", 0,
                   "host image: HostCreateImage HostOpenAccess HostImageInfo"},
        CommandRow{"control_meaning", "control eight-bit --query", 0,
                   "control 13 (eight-bit): 0 (off: lines and frames at full depth)"},
        CommandRow{"other_info", "--plugin @OTHER@ info", 0, "(not the simulated board)"},
        CommandRow{"other_list", "--plugin @OTHER@ list", 0,
                   "the board the plug-in opens: 8 bits (as reported), 320 x 240"},
        CommandRow{"other_snap", "--plugin @OTHER@ snap -o s.png", 0,
                   "snap: s.png (320 x 240, 8-bit grey)"},
        CommandRow{"other_line", "--plugin @OTHER@ line --line 1 --count 4 --decimal", 0,
                   "5 6 7 8"},
        CommandRow{"other_integrate", "--plugin @OTHER@ integrate --frames 4 -o i.png", 0,
                   "integrate: 4 frames divided by 4"},
        CommandRow{"other_sequence", "--plugin @OTHER@ sequence --frames 3 --skip-between 1", 0,
                   "sequence: 3 frames kept of 6 acquired"},
        CommandRow{"other_live", "--plugin @OTHER@ live --seconds 0.3 --fps 10 -o l.png", 0,
                   "live: l.png rewritten"},
        CommandRow{"other_select", "--plugin @OTHER@ select", 0,
                   "select: the board picked in the library's dialog is open: 160 x 120, 24 bits"},
        CommandRow{"other_control", "--plugin @OTHER@ control width", 0,
                   "control 0 (width): 320 (pixels per line)"},
        CommandRow{"other_check", "--plugin @OTHER@ check", 0, " 0 failed ("},
        CommandRow{"other_trace", "--plugin @OTHER@ --trace snap -o t.png", 0,
                   "trace plugin  AcqGetImage(-1)"},
        CommandRow{"other_trace_host", "--plugin @OTHER@ --trace snap -o t.png", 0,
                   "trace host      HostCreateImage(320,240,"},
        CommandRow{"other_board_flag", "--plugin @OTHER@ --depth 12 info", 2,
                   "--depth scripts only the simulated board"},
        CommandRow{"other_fault", "--plugin @OTHER@ --fail FgOpenBoard check", 2,
                   "--fail scripts only the simulated board"}),
    NamedRow{});

// --- the long commands: their files, earlier runs, --quiet and bounds ---------

struct FilesRow {
    const char *name;
    // A name may contain folders, which are made along with it; "" leaves the test's folder as it
    // is.
    const char *before;  // files made before the run (space-separated)
    const char *arguments;
    int exitCode;
    // Null is a demand of its own, complete silence on both streams, and is what the rows with -q
    // or --quiet use unless a warning is expected.
    const char *text;                   // held by the output or the errors; nullptr: both empty
    const char *present;                // files that must be there after the run
    // A folder can be named here too: stack_outside lists "out" to show that a refused command
    // line does not even create its output folder.
    const char *absent;                 // files that must not
    // The fields are filled by position, so a row that needs windowsOnly but no separate words
    // passes nullptr here, as prefix_drive does.
    const char *windowsText = nullptr;  // the Windows build's words, where they differ
    // Why the row holds only for the Windows build ("": for both).
    const char *windowsOnly = "";
};

class FilesRun : public AcqhostTest, public ::testing::WithParamInterface<FilesRow> {};

TEST_P(FilesRun, LeavesTheFilesItMust) {
    const FilesRow &c = GetParam();
    // Looks at the first character of the reason, so windowsOnly must be "" and not null in rows
    // meant for both builds.
    if (*c.windowsOnly != '\0' && !WindowsBuild()) {
        // What only the Windows build refuses is no refusal natively: the
        // same run succeeds.
        const ToolRun run = Acqhost(c.arguments);
        // Natively such a row expects only success: its exit code, text and file lists describe
        // the refusal and are not compared. The reason is printed with a failure, to tell why the
        // native run was expected to succeed.
        EXPECT_EQ(0, run.exitCode) << c.windowsOnly << ": " << run.out << run.err;
        return;
    }
    // The files must be in place before the run, since many rows test how the command treats what
    // an earlier run left behind.
    for (const std::string &name : Words(c.before)) {
        // Keeps everything up to the last slash: "seq/frame-000.png" gives "seq/". Without a slash
        // find_last_of returns npos, npos + 1 wraps to 0, and the folder is empty.
        const std::string folder = name.substr(0, name.find_last_of('/') + 1);
        // Makes every missing level and accepts folders that exist, so several files may share
        // one. For "seq/frame-001.png/inside" it makes a folder that bears a frame's name, which
        // is the obstacle that row needs.
        if (!folder.empty()) std::filesystem::create_directories(Path(folder));
        WriteFile(name, "an earlier run's bytes");
    }
    const ToolRun run = Acqhost(c.arguments);
    // Expected, not asserted, so that the text and the files are still compared after a wrong exit
    // code and one failure shows the whole picture.
    EXPECT_EQ(c.exitCode, run.exitCode) << c.arguments << "\n" << run.out << run.err;
    if (c.text == nullptr) {
        // Comparing with "" instead of asking for emptiness makes a failure print what was said.
        EXPECT_EQ("", run.out + run.err) << c.arguments;
    } else {
        EXPECT_TRUE(Contains(run.out + run.err, Expected(c.text, c.windowsText))) << c.arguments;
    }
    // Only existence is tested. Where a file is there both before and after, as seq/frame-000.png
    // in seq_overwrite, it is the expected message that tells a removal and rewrite from a file
    // left alone.
    for (const std::string &name : Words(c.present)) {
        EXPECT_TRUE(Exists(name)) << c.arguments << ": " << name << " is missing";
    }
    // Covers both leftovers that had to go and files that a refused run must not have begun to
    // write.
    for (const std::string &name : Words(c.absent)) {
        EXPECT_FALSE(Exists(name)) << c.arguments << ": " << name << " must not be there";
    }
}

// Number width follows the frame count: 999 frames end at frame-998 with three digits, 1000 use
// four although the last is only 0999. In seq_overwrite three of five files go; notes.txt and the
// two-digit frame-12.png are not taken for frames. A raw frame is two files, .raw and .raw.json,
// and both are counted. In integrate_saturated 4 x 200 / 2 = 400 exceeds 255, so all 16 x 8 = 128
// pixels saturate, and the warning appears despite -q. The utf8 rows need this source kept in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rows, FilesRun,
    ::testing::Values(
        FilesRow{"seq_names_999", "",
                 "--width 4 --height 1 -q sequence --frames 999 --output-dir s", 0, nullptr,
                 "s/frame-000.png s/frame-998.png", "s/frame-0000.png s/frame-999.png"},
        FilesRow{"seq_names_1000", "",
                 "--width 4 --height 1 -q sequence --frames 1000 --output-dir s", 0, nullptr,
                 "s/frame-0000.png s/frame-0999.png", "s/frame-000.png"},
        FilesRow{"seq_kept_lines", "",
                 "--width 8 --height 4 sequence --frames 3 --skip-first 2 --skip-between 1 "
                 "--output-dir seq",
                 0, "sequence: kept 1 of 3: frame 3 at", "seq/frame-002.png", ""},
        FilesRow{"seq_refused", "seq/frame-000.png seq/notes.txt",
                 "--width 8 --height 4 sequence --frames 2 --output-dir seq", 1,
                 "the folder seq holds 1 file(s) of an earlier sequence (frame-000.png)",
                 "seq/frame-000.png seq/notes.txt", "seq/frame-001.png"},
        FilesRow{"seq_overwrite",
                 "seq/frame-000.png seq/frame-0005.png seq/frame-003.png.part77 seq/notes.txt "
                 "seq/frame-12.png",
                 "--width 8 --height 4 sequence --frames 2 --output-dir seq --overwrite", 0,
                 "removed 3 file(s) of an earlier sequence from seq",
                 "seq/frame-000.png seq/frame-001.png seq/notes.txt seq/frame-12.png",
                 "seq/frame-0005.png seq/frame-003.png.part77"},
        FilesRow{"seq_names_1000_tiff", "",
                 "--width 4 --height 1 -q sequence --frames 1000 --output-dir s --format tiff", 0,
                 nullptr, "s/frame-0000.tif s/frame-0999.tif", "s/frame-000.tif"},
        FilesRow{"seq_refused_other_formats",
                 "seq/frame-000.tif seq/frame-001.raw seq/frame-001.raw.json",
                 "--width 8 --height 4 sequence --frames 2 --output-dir seq --format raw", 1,
                 "holds 3 file(s) of an earlier sequence (frame-000.tif ... frame-001.raw.json)",
                 "seq/frame-000.tif seq/frame-001.raw.json", "seq/frame-000.raw"},
        FilesRow{
            "seq_overwrite_raw", "seq/frame-000.tif seq/frame-0001.raw seq/frame-0001.raw.json",
            "--width 8 --height 4 sequence --frames 2 --output-dir seq --format raw --overwrite", 0,
            "removed 3 file(s) of an earlier sequence from seq",
            "seq/frame-000.raw seq/frame-001.raw.json", "seq/frame-000.tif seq/frame-0001.raw"},
        FilesRow{"stack_refused", "s.tif", "--width 8 --height 4 sequence --frames 2 --stack s.tif",
                 1, "s.tif exists already", "s.tif", ""},
        FilesRow{"integrate_tenths", "", "--width 16 --height 8 integrate --frames 40 -o i.png", 0,
                 "integrate:  90% frame 37 of 40", "i.png", ""},
        FilesRow{"integrate_saturated", "",
                 "--width 16 --height 8 --no-stamp --pattern constant --pattern-value 200 -q "
                 "integrate --frames 4 --divisor 2 -o i.png",
                 0, "acqhost: warning: 128 of 128 pixels (100.0 %) are saturated at 255", "i.png",
                 ""},
        FilesRow{"quiet_snap", "", "-q --width 16 --height 8 snap -o s.png", 0, nullptr, "s.png",
                 ""},
        FilesRow{"quiet_integrate", "",
                 "--width 16 --height 8 integrate --frames 8 -o i.png --quiet", 0, nullptr, "i.png",
                 ""},
        FilesRow{"quiet_live", "", "--width 16 --height 8 -q live --seconds 0.3", 0, nullptr,
                 "live.png", ""},
        FilesRow{"range_frames", "", "integrate --frames -3", 2,
                 "--frames: must be a whole number from 1 to 2147483647 (it is -3)", "", ""},
        FilesRow{"range_seconds", "", "live --seconds -1", 2,
                 "--seconds: must be a number 0 or more (it is -1)", "", "live.png"},
        FilesRow{"range_depth", "", "--depth 40 info", 2,
                 "--depth: must be a whole number from 1 to 32 (it is 40)", "", ""},
        FilesRow{"range_integrate_none", "", "integrate --frames 0", 2,
                 "--frames: must be a whole number from 1 to 2147483647 (it is 0)", "",
                 "integrated.png"},
        FilesRow{"range_live_rate", "", "live --fps 1e-308", 2,
                 "--fps: must be a number from 0.01 to 1000 per second (it is 1e-308)", "",
                 "live.png"},
        FilesRow{"range_line", "", "line --line 480", 2,
                 "lies outside the 640 x 480 frame (lines 0 to 479, pixels 0 to 639)", "", ""},
        FilesRow{"prefix_outside", "keep/frame-000.png",
                 "--width 8 --height 4 sequence --frames 2 --output-dir out --prefix ../keep/frame",
                 2, "and without .. (it is ../keep/frame)", "keep/frame-000.png",
                 "keep/frame-001.png out/frame-000.png"},
        FilesRow{"prefix_drive", "", "--width 8 --height 4 sequence --frames 2 --prefix c:frame", 2,
                 "--prefix: must be the start of a file name, without /, \\ or : and without .. "
                 "(it is c:frame)",
                 "", "frame-000.png", nullptr,
                 "a drive letter names a drive on Windows alone; elsewhere c:frame is a file name"},
        FilesRow{"stack_outside", "",
                 "--width 8 --height 4 sequence --frames 2 --output-dir out --stack ../s.tif", 2,
                 "--stack: must name a file inside --output-dir", "", "s.tif out"},
        FilesRow{"stack_missing_folder", "",
                 "--width 8 --height 4 sequence --frames 3 --stack sub/rel.tif", 1,
                 "the folder ./sub does not exist", "", "sub"},
        FilesRow{"stack_leftover", "s.tif.part77",
                 "--width 8 --height 4 sequence --frames 2 --stack s.tif", 1,
                 "holds 1 unfinished file(s) of a stopped run (s.tif.part77)", "s.tif.part77",
                 "s.tif"},
        FilesRow{"stack_leftover_overwrite", "s.tif.part77",
                 "--width 8 --height 4 sequence --frames 2 --stack s.tif --overwrite", 0,
                 "removed 1 file(s) of an earlier stopped run", "s.tif", "s.tif.part77"},
        FilesRow{"seq_empty_overwrite", "seq/frame-000.png seq/frame-001.png",
                 "--width 8 --height 4 sequence --frames 0 --output-dir seq --overwrite", 0,
                 "the 2 file(s) of the earlier sequence in seq are as they were",
                 "seq/frame-000.png seq/frame-001.png", ""},
        FilesRow{"seq_into_a_folder_named_as_a_frame", "seq/frame-001.png/inside",
                 "--width 8 --height 4 --trace=plugin sequence --frames 3 --output-dir seq", 1,
                 "frame-001.png: it is a folder", "seq/frame-001.png/inside", "seq/frame-000.png"},
        FilesRow{"utf8_snap_cjk", "", "--width 16 --height 8 snap -o 画.png", 0,
                 "snap: 画.png (16 x 8, 8-bit grey)", "画.png", ""},
        FilesRow{"utf8_snap_accented_tiff", "", "--width 16 --height 8 snap -o café.tif", 0,
                 "snap: café.tif", "café.tif", ""},
        FilesRow{"utf8_snap_raw", "", "--width 16 --height 8 snap -o 画.raw", 0, "snap: 画.raw",
                 "画.raw 画.raw.json", ""},
        FilesRow{"utf8_integrate", "", "--width 16 --height 8 integrate --frames 2 -o moyenné.png",
                 0, "moyenné.png", "moyenné.png", ""},
        FilesRow{"utf8_live", "", "--width 16 --height 8 -q live --seconds 0.2 -o 生.png", 0,
                 nullptr, "生.png", ""},
        FilesRow{"utf8_output_dir", "",
                 "--width 8 --height 4 sequence --frames 2 --output-dir 画像 --prefix é", 0,
                 "é-001.png (frame 1)", "画像/é-000.png 画像/é-001.png", ""},
        FilesRow{"utf8_output_dir_earlier", "画像/frame-000.png",
                 "--width 8 --height 4 sequence --frames 2 --output-dir 画像", 1,
                 "the folder 画像 holds 1 file(s) of an earlier sequence (frame-000.png)",
                 "画像/frame-000.png", "画像/frame-001.png"},
        FilesRow{"utf8_stack", "",
                 "--width 8 --height 4 sequence --frames 2 --output-dir séq --stack 画.tif", 0,
                 "画.tif page 1 (frame 1)", "séq/画.tif", ""},
        FilesRow{"utf8_record", "", "--record 記録.jsonl --width 16 --height 8 snap -o s.png", 0,
                 "record: 記録.jsonl", "記録.jsonl s.png", ""},
        FilesRow{"utf8_board_file", "板.json", "--board 板.json info", 2,
                 "board file 板.json: parse error at line 1", "板.json", ""}),
    NamedRow{});

}  // namespace
}  // namespace acqhost_test
