// End-to-end runs of acqhost: the tool loads the built plug-in, drives the
// simulated board and writes PNG files, which are decoded back here.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tests/support/stand_ins.h"
#include "tools/acqhost/commands/command.h"

// Each test starts acqhost with a command line, then judges the run by its exit code, its standard
// output and error, the files left in the test's folder and the decoded samples. The pixel tests
// build a SimBoardDescription, pass it to the tool as flags and render the same frames in the test
// process, so the expected samples come from the description the tool was given. Failure tests
// inject faults with --fail or feed bad input, and check the message along with the absence of
// output. Table-driven suites keep one row per case and share a single test body.
extern char **environ;

namespace acqhost_test {
namespace {

// Fields not set here, such as the noise, keep the default board's values. The same description
// must feed both BoardFlags() and RenderFrame(), otherwise the tool and the expectation would
// describe different boards.
SimBoardDescription Board(uint32_t depth, uint32_t width = 64, uint32_t height = 48) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = depth;
    board.width = width;
    board.height = height;
    return board;
}

using row_names::NamedRow;

// --- snap ------------------------------------------------------------------

struct SnapCase {
    uint32_t depth;
    int bitDepth;    // of the PNG
    int colourType;  // PNG_COLOR_TYPE_GRAY 0, RGB 2
    // 0 means the PNG must carry no sBIT chunk, as for 8-bit samples and full 16-bit ones. Depths
    // 10 and 12 lie in 16-bit samples, so the file has to name the real precision.
    int significantBits;
};

class SnapDepth : public AcqhostTest, public ::testing::WithParamInterface<SnapCase> {};

// Checks the header first and the samples after it, because the expected values depend on how many
// significant bits the format declares.
TEST_P(SnapDepth, PngHoldsTheBoardsFrame) {
    const SnapCase c = GetParam();
    const SimBoardDescription board = Board(c.depth);
    const ToolRun run = Acqhost(BoardFlags(board) + " snap -o frame.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "snap: frame.png (64 x 48"));
    const Png png = ReadPng(Path("frame.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(64u, png.width);
    EXPECT_EQ(48u, png.height);
    EXPECT_EQ(c.bitDepth, png.bitDepth);
    EXPECT_EQ(c.colourType, png.colourType);
    EXPECT_EQ(c.significantBits, png.significantBits);
    // The first frame of a fresh board is frame 0, stamp included; samples
    // under sBIT are widened to 16 bits by bit replication.
    std::vector<uint32_t> expected = ExpectedSamples(board, RenderFrame(board, 0));
    // Without this guard a case with no sBIT would shift by 2 * 0 - 16, which wraps around as an
    // unsigned number and is no valid shift count.
    if (c.significantBits != 0) {
        const uint32_t bits = static_cast<uint32_t>(c.significantBits);
        // The top bits are repeated in the freed low bits, so that full scale stays full scale.
        // With 10 bits, 0x3FF becomes 0xFFC0 | 0x3F = 0xFFFF; with 12 bits, 0xABC becomes 0xABC0 |
        // 0xA = 0xABCA. The formula needs at least 8 significant bits, or the right shift would go
        // negative.
        for (uint32_t &s : expected) s = (s << (16 - bits) | s >> (2 * bits - 16)) & 0xFFFF;
    }
    // Has to stop the test on a mismatch, since the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(expected.size(), png.samples.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], png.samples[i]) << "sample " << i << " at depth " << c.depth;
    }
    EXPECT_EQ(std::vector<std::string>{"frame.png"}, Files()) << "no temporary file is left";
    // Compressed: smaller than its rows (a filter byte and the samples each).
    const uint64_t rows = uint64_t{png.height} * (1 + png.width * (c.colourType == 2 ? 3 : 1) *
                                                          static_cast<uint64_t>(c.bitDepth / 8));
    // The bound is the size of the filtered but uncompressed rows: 48 * (1 + 64) = 3120 bytes for
    // 8-bit grey, 48 * (1 + 128) = 6192 for 16-bit grey and 48 * (1 + 192) = 9264 for RGB. The
    // file's size includes its chunks and header, so compression has to win back those as well.
    EXPECT_LT(std::filesystem::file_size(Path("frame.png")), rows) << "at depth " << c.depth;
}

// Depths 24 and 32 expect the same 8-bit RGB file, because the fourth byte of a 32-bit pixel is
// not written. The lambda names the cases after the depth, as in Bits10, so each depth may appear
// once only: test names must be unique.
INSTANTIATE_TEST_SUITE_P(Depths, SnapDepth,
                         ::testing::Values(SnapCase{8, 8, 0, 0}, SnapCase{10, 16, 0, 10},
                                           SnapCase{12, 16, 0, 12}, SnapCase{16, 16, 0, 0},
                                           SnapCase{24, 8, 2, 0}, SnapCase{32, 8, 2, 0}),
                         [](const auto &p) { return "Bits" + std::to_string(p.param.depth); });

TEST_F(AcqhostTest, SnapInTheEightBitViewHoldsTheHighBytes) {
    const SimBoardDescription board = Board(16);
    const ToolRun run = Acqhost(BoardFlags(board) + " snap --eight-bit -o view.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const Png png = ReadPng(Path("view.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(8, png.bitDepth);
    const std::vector<uint32_t> words = ExpectedSamples(board, RenderFrame(board, 0));
    ASSERT_EQ(words.size(), png.samples.size());
    // The view keeps the upper half of each word: a stored 0xABCD has to come out as 0xAB.
    for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i] >> 8, png.samples[i]) << i;
}

// The image is half the board's size each way, so the margins are (64 - 32) / 2 = 16 pixels and
// (48 - 24) / 2 = 12 lines.
TEST_F(AcqhostTest, SnapIntoASmallerImageGetsTheCentre) {
    const SimBoardDescription board = Board(8);
    const ToolRun run = Acqhost(BoardFlags(board) + " snap --into 32x24 -o centre.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    const Png png = ReadPng(Path("centre.png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(32u, png.width);
    ASSERT_EQ(24u, png.height);
    const std::vector<uint8_t> frame = RenderFrame(board, 0);
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // At depth 8 a pixel is one byte, so the frame can be indexed directly with a row
            // length of 64. The image's pixel 0,0 is byte 12 * 64 + 16 = 784 of the frame, and its
            // last one, 31,23, is byte 35 * 64 + 47 = 2287.
            ASSERT_EQ(frame[(y + 12) * 64 + x + 16], png.samples[y * 32 + x]) << x << "," << y;
        }
    }
}

// Both the board's own error display and the tool's closing sentence must appear, and the output
// file must not exist even though its name was given.
TEST_F(AcqhostTest, SnapWhoseTriggerNeverComesWritesNothing) {
    const ToolRun run = Acqhost("--trigger-input never snap --external-trigger -o never.png");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "board error display"));
    EXPECT_TRUE(Contains(run.err, "nothing was written"));
    EXPECT_TRUE(Files().empty());
}

// The number after the colon picks the call that fails, here the first FgSetTriggerMode. Together
// with --v96 the failure must show up as the trigger message box's text on standard error.
TEST_F(AcqhostTest, SnapOnAV96BoardShowsTheTriggerMessageBox) {
    const ToolRun run =
        Acqhost("--v96 --fail FgSetTriggerMode:1 snap --external-trigger -o v96.png");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "[Trigger Error] Trigger mode not supported by V96"));
    EXPECT_TRUE(Files().empty());
}

// The arguments hold the injected fault, the command and its output name; the sentence is the part
// of standard error that must tell the user which plug-in call refused and with what number.
struct HostRefusalRow {
    const char *name;
    const char *arguments;
    const char *sentence;
};

class HostRefusal : public AcqhostTest, public ::testing::WithParamInterface<HostRefusalRow> {};

TEST_P(HostRefusal, IsASentenceAndWritesNothing) {
    const HostRefusalRow &c = GetParam();
    // The size flags belong to the program and not to a command, so they can go in front of every
    // row's arguments. The small board keeps these runs short.
    const ToolRun run = Acqhost(std::string("--width 16 --height 8 ") + c.arguments);
    EXPECT_EQ(1, run.exitCode) << c.arguments;
    EXPECT_TRUE(Contains(run.err, c.sentence)) << c.arguments << ": " << run.err;
    EXPECT_TRUE(Files().empty()) << c.arguments;
}

// Refused creation is expected as -999 and refused access as -998, so a mix-up of the two would
// fail a row. The integrate row refuses the second image rather than the first: the first creation
// has to succeed for the error to come from AcqAdd instead of AcqGetImage.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostRefusal,
    ::testing::Values(HostRefusalRow{"snap, creation refused",
                                     "--fail HostCreateImage snap -o f.png",
                                     "AcqGetImage answered -999"},
                      HostRefusalRow{"snap, access refused", "--fail HostOpenAccess snap -o f.png",
                                     "AcqGetImage answered -998"},
                      HostRefusalRow{"integrate, output refused",
                                     "--fail HostCreateImage:2 integrate --frames 2 -o f.png",
                                     "AcqAdd answered -999"}),
    NamedRow{});

// --- integrate ---------------------------------------------------------------

class IntegrateDepth : public AcqhostTest, public ::testing::WithParamInterface<uint32_t> {};

// Recomputes the mean from frames rendered in this process and requires an exact match, so the
// board's noise must be reproducible from the description and the frame's stamp.
TEST_P(IntegrateDepth, NoisyBoardGivesTheMean) {
    SimBoardDescription board = Board(GetParam(), 40, 30);
    board.noise = GetParam() == 8 ? 30 : 500;
    // Must equal the number in the --frames flag below, since the sums are divided by it.
    const int frames = 6;
    const ToolRun run = Acqhost(BoardFlags(board) + " integrate --frames 6 -o mean.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Standard error is captured and is no terminal here, so progress is expected as whole lines
    // that can be searched.
    EXPECT_TRUE(Contains(run.err, "integrate: 100% dividing the sums"))
        << "plain progress lines off a terminal";
    const Png png = ReadPng(Path("mean.png"));
    ASSERT_TRUE(png.ok);
    // The snaps are frames 0 to 5; the mean is rounded down.
    std::vector<uint64_t> sums;
    for (int stamp = 0; stamp < frames; ++stamp) {
        const std::vector<uint32_t> s =
            ExpectedSamples(board, RenderFrame(board, static_cast<uint32_t>(stamp)));
        // The first pass creates the sums as zeros; later passes find the size unchanged and leave
        // the running totals alone.
        sums.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) sums[i] += s[i];
    }
    ASSERT_EQ(sums.size(), png.samples.size());
    size_t differsFromFrame0 = 0;
    std::vector<uint32_t> first = ExpectedSamples(board, RenderFrame(board, 0));
    // A 12-bit mean is widened to 16 bits under sBIT, by bit replication.
    const auto stored = [&](uint64_t sample) {
        const uint32_t s = static_cast<uint32_t>(sample);
        // Applied after the division, because the mean is taken on the 12-bit values and only the
        // result is widened. A 12-bit mean of 0x123 is stored as 0x1230 | 0x1 = 0x1231; the
        // samples of the 8-bit and 24-bit boards pass unchanged.
        return GetParam() == 12 ? (s << 4 | s >> 8) & 0xFFFF : s;
    };
    // Brings frame 0 into the file's form, so that the count below compares like with like.
    // Unwidened 12-bit values would differ almost everywhere and make that check meaningless.
    for (uint32_t &s : first) s = stored(s);
    for (size_t i = 0; i < sums.size(); ++i) {
        // The integer division drops the remainder: six samples that add up to 605 give 100, not
        // 101.
        ASSERT_EQ(stored(sums[i] / frames), png.samples[i]) << "sample " << i;
        differsFromFrame0 += png.samples[i] != first[i] ? 1 : 0;
    }
    // If the noise flag had no effect, the frames would be nearly equal and the comparison above
    // would hold for a plain copy of one frame too. More than half the samples must differ, so
    // over 600 of the 1200 at depth 8.
    EXPECT_GT(differsFromFrame0, sums.size() / 2) << "the noise must be averaged, not copied";
}

INSTANTIATE_TEST_SUITE_P(Depths, IntegrateDepth, ::testing::Values(8u, 12u, 24u),
                         [](const auto &p) { return "Bits" + std::to_string(p.param); });

TEST_F(AcqhostTest, CancelledIntegrationLeavesNoFile) {
    const ToolRun run = Acqhost("--noise 10 integrate --frames 8 --cancel-after 3 -o mean.png");
    // 130 is the shell convention for a program ended by Ctrl-C, 128 plus SIGINT's number 2. The
    // tool returns it for --cancel-after as well, although no signal is sent here.
    EXPECT_EQ(130, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "cancelled after 3 of 8 frames; nothing written"));
    EXPECT_TRUE(Files().empty());
}

// Starts the program without a shell so that the process id belongs to what AcqhostArgv() names
// and the signal goes there, not to a shell in between. The 200 frames take about 4 seconds at 50
// a second, which leaves time to interrupt after the first 10 %.
TEST_F(AcqhostTest, CtrlCCancelsTheIntegrationThroughTheCallback) {
    // A paced board: 50 frames a second, so the integration lasts seconds.
    const std::string err = Path("progress.txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes to a file rather than a pipe, so the test can reread it while the
    // program runs, and nothing blocks if it is not read.
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A spawned process inherits the test's working directory, not the test's own folder as with
    // Acqhost(), so the output needs its path in front.
    const std::string output = Path("mean.png");
    std::vector<std::string> words = AcqhostArgv();
    for (const char *word :
         {"--fps", "50", "--width", "64", "--height", "48", "integrate", "--frames", "200", "-o"}) {
        words.push_back(word);
    }
    words.push_back(output);
    std::vector<char *> argv;
    // These pointers lead into the strings of words, so every word must be added before this loop
    // and words must stay untouched until the spawn: a later push_back could move the strings.
    for (std::string &word : words) argv.push_back(&word[0]);
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value itself, so 0 means started. Unlike posix_spawnp, this
    // call does not search PATH, so the first word has to be a path.
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&files);
    std::string progress;
    // Waits for 20 of the 200 frames, so the signal arrives in the middle of the integration and
    // not during start-up. The two spaces match a percentage padded to three places. The wait
    // gives up after 500 * 20 ms = 10 seconds, and the signal is sent then too, so the process
    // does not outlive the test.
    for (int i = 0; i < 500 && progress.find("integrate:  10%") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress = ReadText(err);
    }
    kill(pid, SIGINT);
    int status = 0;
    // Collects the child, which also guarantees that its messages are complete before they are
    // read again below.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // The exit status has a meaning only for a process that ended by itself. One killed by SIGINT
    // would fail here, while a shell would have reported 130 for it and hidden the difference.
    ASSERT_TRUE(WIFEXITED(status)) << "acqhost must end through the callback, not the signal";
    EXPECT_EQ(130, WEXITSTATUS(status));
    EXPECT_TRUE(Contains(ReadText(err), "integration cancelled after"));
    EXPECT_FALSE(Exists("mean.png"));
}

// The refusal comes from the plug-in, and the tool must pass on its number instead of writing a
// mean of fewer frames.
TEST_F(AcqhostTest, TooManyFramesIsExplained) {
    const ToolRun run = Acqhost("--width 16 --height 8 integrate --frames 257 -o mean.png");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "AcqAdd answered -6"));
    EXPECT_TRUE(Files().empty());
}

// --- sequence ----------------------------------------------------------------

TEST_F(AcqhostTest, SequenceWritesTheFramesTheStampsSay) {
    const SimBoardDescription board = Board(8, 32, 16);
    const ToolRun run =
        Acqhost(BoardFlags(board) +
                " sequence --frames 3 --skip-first 2 --skip-between 1 --output-dir seq");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(
        (std::vector<std::string>{"seq/frame-000.png", "seq/frame-001.png", "seq/frame-002.png"}),
        Files());
    // Frames 1 to 3 dropped, 4 kept, 5 dropped, 6 kept, 7 dropped, 8 kept:
    // stamps count from 0.
    const uint32_t stamps[] = {3, 5, 7};
    // The stamp of kept frame k is 2 + 1 + k * 2: the two skipped first, one skipped between, and
    // then every second frame. The file's number counts kept frames, while the stamp in the
    // messages counts the board's.
    for (int k = 0; k < 3; ++k) {
        const std::string name = "seq/frame-00" + std::to_string(k) + ".png";
        const Png png = ReadPng(Path(name));
        ASSERT_TRUE(png.ok) << name;
        EXPECT_EQ(ExpectedSamples(board, RenderFrame(board, stamps[k])), png.samples) << name;
        EXPECT_TRUE(Contains(run.out, name + " (frame " + std::to_string(stamps[k]) + ")"));
        // Seen as it came: frames 4, 6 and 8 of the capture, after 3, 1 and
        // 1 dropped ones.
        EXPECT_TRUE(Contains(run.err, "sequence: kept " + std::to_string(k + 1) + " of 3: frame " +
                                          std::to_string(stamps[k]) + " at "));
    }
    // Compared in the order the lines were printed, which the searches above do not check, since
    // they would accept the lines in any order.
    const uint32_t dropped[] = {3, 1, 1};
    std::istringstream lines(run.err);
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 is a test for the start of the line; other messages on standard
        // error are passed over.
        if (line.rfind("sequence: kept ", 0) != 0) continue;
        // Stops before a fourth matching line could index past the end of dropped.
        ASSERT_LT(seen, 3) << run.err;
        // The comma in front of the number makes it match whole: a line with 13 dropped would not
        // pass for 3.
        EXPECT_TRUE(Contains(line, ", " + std::to_string(dropped[seen]) + " dropped before it"));
        seen += 1;
    }
    // Needed because the loop would pass without a single check if no such line were printed.
    EXPECT_EQ(3, seen) << run.err;
    // The last kept stamp is 7 and stamps start at 0, so 8 frames were acquired.
    EXPECT_TRUE(Contains(run.out, "3 frames kept of 8 acquired"));
    EXPECT_TRUE(Contains(run.out, "frames per second"));
}

// The second wait fails after one frame may have arrived. No file may exist then, so frames must
// not be written out as they come in.
TEST_F(AcqhostTest, FailedSequenceWritesNothing) {
    const ToolRun run = Acqhost(
        "--width 32 --height 16 --fail FgWaitSignal:2 sequence --frames 3 "
        "--output-dir seq");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "AcqGetSequence failed (1)"));
    EXPECT_TRUE(Files().empty());
}

TEST_F(AcqhostTest, SequenceThatCannotBeWrittenWholeLeavesNoFrame) {
    // A folder where the third file should go: refused before the capture.
    std::filesystem::create_directories(Path("seq/frame-002.png"));
    // The obstacle is in the middle of the four names, so files 000 and 001 could be written
    // before it is met. Tracing the plug-in's calls lets the test see that AcqGetSequence was not
    // reached.
    const ToolRun run =
        Acqhost("--width 32 --height 16 --trace=plugin sequence --frames 4 --output-dir seq");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err,
                         "cannot write seq/frame-002.png: it is a folder; nothing was "
                         "captured"));
    EXPECT_FALSE(Contains(run.err, "AcqGetSequence")) << run.err;
    // The folder made above still stands; Files() counts files only.
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(Contains(run.out, "seq/frame-000.png"));
}

// --- line, live, select, demo ---------------------------------------------

TEST_F(AcqhostTest, LinePrintsTheSamples) {
    // Asks for 8 pixels from 60 on a line of 64, so the count is cut to the 4 that exist. The
    // stamp is switched off because it would overwrite part of the constant pattern. The 12-bit
    // value 0xabc prints as a four-digit word, 0abc.
    const ToolRun hex = Acqhost(
        "--depth 12 --pattern constant --pattern-value 0xabc --no-stamp "
        "line --line 3 --start 60 --count 8 --width 64");
    ASSERT_EQ(0, hex.exitCode) << hex.err;
    EXPECT_TRUE(Contains(hex.out, "line 3, pixels 60 to 63, 16-bit words:\n0abc 0abc 0abc 0abc\n"));
    const ToolRun decimal = Acqhost(
        "--pattern constant --pattern-value 7 --no-stamp line --decimal "
        "--count 3");
    ASSERT_EQ(0, decimal.exitCode) << decimal.err;
    EXPECT_TRUE(Contains(decimal.out, "7 7 7\n"));
}

TEST_F(AcqhostTest, LineOutsideTheFrameIsBadInput) {
    for (const char *arguments :
         {"--height 10 line --line 10", "line --line 480", "--width 100 line --start 100"}) {
        const ToolRun run = Acqhost(arguments);
        EXPECT_EQ(acqhost::kExitUsage, run.exitCode) << arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "lies outside the ")) << arguments;
    }
    const ToolRun run = Acqhost("--height 10 line --line 10");
    EXPECT_TRUE(Contains(run.err, "outside the 640 x 10 frame (lines 0 to 9, pixels 0 to 639)"));
    // Refused before the snap: no snap is traced.
    const ToolRun traced = Acqhost("--trace=plugin line --line 480");
    EXPECT_FALSE(Contains(traced.err, "AcqSnap")) << traced.err;
}

// About 0.3 * 20 = 6 copies go to one name, so exactly one file may remain, with neither numbered
// copies nor temporary ones. Decoding it shows that the last rewrite was finished.
TEST_F(AcqhostTest, LiveRewritesOnePngInPlace) {
    const ToolRun run = Acqhost(
        "--width 32 --height 16 --pattern moving live --seconds 0.3 --fps 20 "
        "-o live.png");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "copies per second"));
    EXPECT_EQ(std::vector<std::string>{"live.png"}, Files());
    const Png png = ReadPng(Path("live.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(32u, png.width);
}

// What live says of the board's frames: a 100 fps board copied 10 times a
// second makes about 100 frames a second, about 90 % of them skipped (wide
// bounds: on a loaded machine copies come later, which only skips more); in
// virtual time each copy moves the board on by one frame.
TEST_F(AcqhostTest, LiveCountsTheBoardsFramesAndThoseSkipped) {
    // The groups are, in order, the copies made, the seconds, the last frame's number, the frames
    // skipped and the frames the board made. The rate of copies is matched but not captured.
    const std::regex summary(
        R"(rewritten (\d+) times in ([\d.]+) s: [\d.]+ copies per second; last frame (\d+), )"
        R"((\d+) of the board's (\d+) frames skipped)");
    // The two --fps flags differ by position: before the command it is the board's rate, after it
    // the rate of copying.
    const ToolRun paced =
        Acqhost("--fps 100 --width 32 --height 16 live --seconds 1.5 --fps 10 -o live.png");
    ASSERT_EQ(0, paced.exitCode) << paced.err;
    std::smatch found;
    // found keeps iterators into the searched string and no copy of it, so the run has to stay a
    // named variable while the groups are read.
    ASSERT_TRUE(std::regex_search(paced.out, found, summary)) << paced.out;
    const double seconds = std::stod(found[2]);
    const uint32_t last = uint32_t(std::stoul(found[3]));
    const uint32_t skipped = uint32_t(std::stoul(found[4]));
    const uint32_t made = uint32_t(std::stoul(found[5]));
    // At 100 frames a second, 1.5 seconds make about 150 frames; the bounds accept 90 to 210.
    EXPECT_GE(made / seconds, 60) << paced.out;
    EXPECT_LE(made / seconds, 140) << paced.out;
    // For 150 frames the limit is 105 skipped, against about 135 expected from 15 copies.
    EXPECT_GT(skipped, made * 7 / 10) << paced.out;
    EXPECT_EQ(made - 1, last) << "frames 0 to " << last << ", skipped ones included";

    // Without the board's --fps there is no pacing, so the counts follow from the copies alone and
    // can be compared exactly: 5 copies would mean last frame 4, none skipped and 5 made.
    const ToolRun virtualTime = Acqhost("--width 32 --height 16 live --seconds 0.5 --fps 10");
    ASSERT_EQ(0, virtualTime.exitCode) << virtualTime.err;
    ASSERT_TRUE(std::regex_search(virtualTime.out, found, summary)) << virtualTime.out;
    const uint32_t copies = uint32_t(std::stoul(found[1]));
    EXPECT_EQ(copies - 1, std::stoul(found[3])) << virtualTime.out;
    EXPECT_EQ("0", found[4].str()) << virtualTime.out;
    EXPECT_EQ(copies, std::stoul(found[5])) << virtualTime.out;
}

// Three endings of the dialog: a board picked and opened, a cancel, which counts as success with
// exit code 0, and a picked board that does not open, which ends with 1 and both the message box
// and the tool's own sentence.
TEST_F(AcqhostTest, SelectOpensThePickedBoard) {
    const ToolRun picked = Acqhost("--depth 12 select --pick-family 64 --pick-number 2");
    EXPECT_EQ(0, picked.exitCode) << picked.err;
    EXPECT_TRUE(Contains(picked.out, "family 64, number 2 is open: 640 x 480, 12 bits"));

    const ToolRun cancelled = Acqhost("select --cancel");
    EXPECT_EQ(0, cancelled.exitCode) << cancelled.err;
    EXPECT_TRUE(Contains(cancelled.out, "cancelled"));

    const ToolRun missing = Acqhost("select --pick-family 32 --missing");
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_TRUE(Contains(missing.err, "[Error] Error opening the board"));
    EXPECT_TRUE(Contains(missing.err, "could not be opened"));
}

TEST_F(AcqhostTest, DemoWritesASnapAndAnIntegration) {
    const ToolRun run = Acqhost("--width 64 --height 48 demo --output-dir out --frames 4");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "out/snap.png"));
    EXPECT_TRUE(Contains(run.out, "out/integrated.png"));
    EXPECT_TRUE(ReadPng(Path("out/snap.png")).ok);
    EXPECT_TRUE(ReadPng(Path("out/integrated.png")).ok);
}

// --- info, trace, errors ---------------------------------------------------

TEST_F(AcqhostTest, InfoReportsWhatThePluginAnswers) {
    // Depth 10 is chosen because the two sides differ there: the host is told 12 bits while the
    // board stores 10, and the report must give both.
    const ToolRun run = Acqhost("--depth 10 --width 320 --height 200 info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "width:            320 pixels"));
    EXPECT_TRUE(Contains(run.out, "height:           200 lines"));
    EXPECT_TRUE(Contains(run.out,
                         "depth:            12 bits a pixel, as the plug-in tells the host (the "
                         "board stores 10)"));
    EXPECT_TRUE(Contains(run.out, "vendor:           Vantrel"));
    EXPECT_TRUE(Contains(run.out, "yes-no inquiry:   yes: the board answers 1"));
    EXPECT_TRUE(Contains(run.out, "4-byte pixels:    no: pixels are passed on as the board"));

    // The other depth whose report differs from the board's: 32 stored bits are told to the host
    // as 24, since the fourth byte holds no colour.
    const ToolRun packed = Acqhost("--depth 32 info");
    EXPECT_TRUE(Contains(packed.out, "depth:            24 bits"));
    EXPECT_TRUE(Contains(packed.out, "4-byte pixels:    yes: the board stores 4 bytes"));
}

TEST_F(AcqhostTest, TracePrintsEveryCallAsItHappens) {
    const ToolRun run = Acqhost("--trace info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    // The times change from run to run and are removed first. Both lines are searched as one
    // string, so the open must follow the search directly, with no other call between them.
    EXPECT_TRUE(Contains(WithoutTraceTimes(run.err),
                         "trace board     FgFindBoard(16,0,*)=0\n"
                         "trace board     FgOpenBoard(*,*,1)=0\n"));
    EXPECT_TRUE(Contains(run.err, "FgCloseBoard(256)=0"));
    // Guards the default: without the flag, standard error must hold no trace line.
    EXPECT_FALSE(Contains(Acqhost("info").err, "trace"));
}

struct OpenFailureRow {
    const char *name;
    const char *flags;
    const char *sentence;
};

class OpenFailure : public AcqhostTest, public ::testing::WithParamInterface<OpenFailureRow> {};

TEST_P(OpenFailure, IsASentenceAndPrintsNoInfo) {
    const OpenFailureRow &c = GetParam();
    const ToolRun run = Acqhost(std::string(c.flags) + " info");
    EXPECT_EQ(1, run.exitCode) << c.flags;
    EXPECT_TRUE(Contains(run.err, c.sentence)) << c.flags << ": " << run.err;
    // Standard output must stay empty, so that a script reading it does not take a half-finished
    // report for an answer.
    EXPECT_TRUE(run.out.empty()) << c.flags << ": " << run.out;
}

// Raw values on purpose, as a user types them: family 99 is none the search
// looks for; 0x10000006 is the simulated board's bad-argument status, given
// to the second inquiry.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpenFailure,
    ::testing::Values(
        OpenFailureRow{"no board found", "--family 99",
                       "AcqOpen failed (1): no board of family 16, 32 or 64 was found"},
        OpenFailureRow{"inquiry failed", "--fail FgInquire:2:0x10000006", "AcqOpen failed (6)"},
        OpenFailureRow{"capture buffer refused", "--fail _aligned_malloc:1", "AcqOpen failed (4)"},
        OpenFailureRow{"no plug-in", "--plugin ./nowhere.so", "cannot load the plug-in"}),
    NamedRow{});

// Uses the same fault as the "inquiry failed" row, but looks for the board's status as given,
// where that row looks for the plug-in's own number 6.
TEST_F(AcqhostTest, FailedInquiryShowsTheBoardsErrorDisplay) {
    EXPECT_TRUE(Contains(Acqhost("--fail FgInquire:2:0x10000006 info").err,
                         "board error display: status 0x10000006"));
}

struct BadFlagRow {
    const char *name;
    const char *arguments;
    const char *complaint;
};

class BadFlag : public AcqhostTest, public ::testing::WithParamInterface<BadFlagRow> {};

// A command line that cannot be parsed ends with 2, apart from the 1 of a run that failed, and
// names the offending word together with the usage line.
TEST_P(BadFlag, GetsTheUsageLine) {
    const BadFlagRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    EXPECT_EQ(2, run.exitCode) << c.arguments;
    EXPECT_TRUE(Contains(run.err, c.complaint)) << c.arguments << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, "usage: acqhost")) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadFlag,
    ::testing::Values(BadFlagRow{"misspelt flag", "snap --depht 12", "--depht"},
                      BadFlagRow{"no command", "", "A subcommand is required"},
                      BadFlagRow{"unknown pattern", "--pattern plaid info", "plaid"},
                      BadFlagRow{"divisor 0", "integrate --divisor 0", "--divisor"},
                      BadFlagRow{"depth not a number", "--depth twelve info", "--depth"}),
    NamedRow{});

// The flag itself parses, so this ends with 1 and not with the 2 of a bad command line; only the
// text between the colons is at fault, and the message must quote it.
TEST_F(AcqhostTest, BadFaultCallNumberIsNamed) {
    const ToolRun fault = Acqhost("--fail FgInquire:x info");
    EXPECT_EQ(1, fault.exitCode);
    EXPECT_TRUE(Contains(fault.err, "the call number \"x\" is not a number"));
}

TEST_F(AcqhostTest, BoardFileDescribesTheBoard) {
    WriteFile("board.json", "{\n  \"depth\": 12,\n  \"width\": 100,\n  \"height\": 50\n}\n");
    // The height stands in both places with different values, 50 in the file and 60 as a flag, so
    // the report shows which one won; the width and depth come from the file alone.
    const ToolRun run = Acqhost("--board board.json --height 60 info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "width:            100 pixels"));
    EXPECT_TRUE(Contains(run.out, "height:           60 lines")) << "flags override the file";
    EXPECT_TRUE(Contains(run.out, "depth:            12 bits"));

    // Fields left out of an entry take the defaults, so the second board must open as number 0
    // with 640 x 480. Its depth of 16 proves that the entry of family 32 was used and not the
    // first one.
    WriteFile("two.json", "{\"boards\": [{\"family\": 16}, {\"family\": 32, \"depth\": 16}]}");
    const ToolRun two = Acqhost("--board two.json select --pick-family 32");
    EXPECT_EQ(0, two.exitCode) << two.err;
    EXPECT_TRUE(Contains(two.out, "family 32, number 0 is open: 640 x 480, 16 bits"));
}

// acqhost names the board the plug-in's search opened: with no board 16/0
// installed, the board of family 32, though a board of family 64 and one of
// family 16 (number 1) were installed before it.
TEST_F(AcqhostTest, InfoNamesTheBoardTheSearchOpened) {
    // Every board has its own width, so the 300 in the report identifies the opened board
    // independently of the family printed beside it.
    WriteFile("search.json",
              "{\"boards\": [{\"family\": 64, \"width\": 100}, {\"family\": 16, \"number\": 1, "
              "\"width\": 200}, {\"family\": 32, \"width\": 300}]}");
    const ToolRun run = Acqhost("--board search.json info");
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "board:            family 32, number 0 (simulated)"));
    EXPECT_TRUE(Contains(run.out, "width:            300 pixels"));
}

struct BadBoardFileRow {
    const char *name;
    const char *text;
    const char *complaint;
};

class BadBoardFile : public AcqhostTest, public ::testing::WithParamInterface<BadBoardFileRow> {};

TEST_P(BadBoardFile, NamesTheFieldAndTheLine) {
    const BadBoardFileRow &c = GetParam();
    // The text is written exactly as the row holds it, because its line breaks decide which line
    // number the complaint must name.
    WriteFile("bad.json", c.text);
    const ToolRun run = Acqhost("--board bad.json info");
    EXPECT_EQ(acqhost::kExitUsage, run.exitCode) << c.text;
    EXPECT_TRUE(Contains(run.err, "board file bad.json")) << c.text;
    EXPECT_TRUE(Contains(run.err, c.complaint)) << c.text << ": " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadBoardFile,
    ::testing::Values(
        BadBoardFileRow{
            "depth not a number", "{\n  \"width\": 64,\n  \"depth\": \"twelve\"\n}\n",
            "line 3: field \"depth\" must be a whole number from 1 to 32 (it is \"twelve\")"},
        BadBoardFileRow{"unknown field", "{\n  \"width\": 64,\n\n  \"dept\": 12\n}\n",
                        "line 4: field \"dept\" is not a board field"},
        BadBoardFileRow{"unknown pattern of a second board",
                        "{\"boards\": [\n  {\"depth\": 8},\n  {\"pattern\": \"plaid\"}\n]}\n",
                        "line 3: field \"boards[1].pattern\" must be \"gradient\", \"moving\" or "
                        "\"constant\""},
        BadBoardFileRow{"missing comma", "{\n  \"width\": 64\n  \"depth\": 12\n}\n",
                        "parse error at line 3"},
        BadBoardFileRow{"width out of range", "{\"width\": 70000}",
                        "line 1: field \"width\" must be a whole number from 1 to 65535"},
        BadBoardFileRow{"v96 not a truth value", "{\"v96\": 1}",
                        "field \"v96\" must be true or false"}),
    NamedRow{});

}  // namespace
}  // namespace acqhost_test
