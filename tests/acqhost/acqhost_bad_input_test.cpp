// acqhost given input past its bounds: every run ends with a sentence on
// standard error and a fixed exit code, allocates no more than a run needs
// and leaves no file behind.

#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost_test {
namespace {

using acqhost::kExitFailed;
using acqhost::kExitOk;
using acqhost::kExitUsage;
using row_names::NamedRow;

// Nested(3) is "[[[]]]": two bytes per level, so 200000 levels make the 400 KB that the first row
// speaks of.
std::string Nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Boards(2) lists two boards of family 64 numbered 0 and 1. The numbers differ, so a row that
// exceeds the limit does so by the count, not by a repeated board.
std::string Boards(size_t count) {
    std::string text = "{\"boards\": [";
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + std::string("{\"family\": 64, \"number\": ") +
                std::to_string(i) + "}";
    }
    return text + "]}";
}

// A file of good fields, padded with blanks past 1 MiB.
std::string Padded() { return "{\"width\": 64" + std::string(size_t{1} << 21, ' ') + "}"; }

// Brackets inside strings do not nest.
std::string BracketsInAString() { return "{\"pattern\": \"" + std::string(100, '[') + "\"}"; }

// The empty answer tells the test to write no board.json at all.
std::string NoFile() { return ""; }

struct BadInputRow {
    const char *name;
    // A function instead of the text itself, so the large inputs are built when their row runs,
    // not when the table is set up. Lambdas without captures convert to it.
    std::string (*boardFile)();  // written as board.json unless it answers ""
    const char *arguments;
    int exitCode;
    const char *stream;  // "err" or "out": where the sentence is
    const char *sentence;
    bool usage = false;  // the usage line follows the sentence
};

// Caps the address space of the runs of acqhost, so that a run that
// allocates by what it was asked fails here instead of swapping: 1 GiB is
// several times what any of these runs needs. The sanitizers reserve far
// more address space than they use, so there the cap is left off.
class AddressSpaceCap {
  public:
    AddressSpaceCap() {
#if !defined(__SANITIZE_ADDRESS__)
        // If the limit cannot be read, capped_ stays false, so nothing is set here and nothing is
        // restored later.
        capped_ = getrlimit(RLIMIT_AS, &saved_) == 0;
        rlimit cap = saved_;
        // Lowers the soft limit alone. The hard limit has to stay as it is, because an ordinary
        // process could not raise it again.
        cap.rlim_cur = rlim_t{1} << 30;
        // The soft limit may not exceed the hard one, or setrlimit would fail: under a hard limit
        // of 512 MiB the cap becomes 512 MiB.
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < cap.rlim_cur) {
            cap.rlim_cur = saved_.rlim_max;
        }
        capped_ = capped_ && setrlimit(RLIMIT_AS, &cap) == 0;
#endif
    }
    ~AddressSpaceCap() {
        // Restores the limit only where it was changed; saved_ holds nothing usable when reading
        // it failed.
        if (capped_) setrlimit(RLIMIT_AS, &saved_);
    }
    // A copy would put the old limit back twice, the first time while the original still relies on
    // the cap.
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;

  private:
    rlimit saved_{};
    bool capped_ = false;
};

class BadInput : public AcqhostTest, public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(BadInput, EndsWithASentenceAndLeavesNoFile) {
    const BadInputRow &c = GetParam();
    const std::string file = c.boardFile();
    // The files expected to remain afterwards: the board file if the row writes one, otherwise
    // none.
    std::vector<std::string> inputs;
    if (!file.empty()) {
        WriteFile("board.json", file);
        inputs.push_back("board.json");
    }
    ToolRun run;
    {
        // The limit is set on the test process itself, and a child process inherits it. The block
        // ends right after the run, so the checks below work under the old limit again.
        const AddressSpaceCap cap;
        run = Acqhost(c.arguments);
    }
    EXPECT_EQ(c.exitCode, run.exitCode) << c.arguments << "\n" << run.err;
    const std::string &text = std::string(c.stream) == "out" ? run.out : run.err;
    EXPECT_TRUE(Contains(text, c.sentence)) << c.arguments;
    // Checked in both directions: a row that does not expect the usage line fails if one is
    // printed.
    EXPECT_EQ(c.usage, run.err.find("usage: acqhost") != std::string::npos) << c.arguments << "\n"
                                                                            << run.err;
    // Holds for successful rows too, so neither a partly written image nor any other output may
    // stay behind.
    EXPECT_EQ(inputs, Files()) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadInput,
    ::testing::Values(
        BadInputRow{"400 KB of nested lists", [] { return Nested(200000); },
                    "--board board.json info", kExitUsage, "err",
                    "board file board.json: objects and lists nest deeper than 16 levels"},
        BadInputRow{"17 levels of nesting", [] { return Nested(17); }, "--board board.json info",
                    kExitUsage, "err", "nest deeper than 16 levels"},
        BadInputRow{"brackets in a string are not nesting", &BracketsInAString,
                    "--board board.json info", kExitUsage, "err",
                    "field \"pattern\" must be \"gradient\", \"moving\" or \"constant\""},
        BadInputRow{"board file past 1 MiB", &Padded, "--board board.json info", kExitUsage, "err",
                    "board file board.json: larger than 1.0 MiB, the most a board file may hold"},
        BadInputRow{"65 boards", [] { return Boards(65); }, "--board board.json info", kExitUsage,
                    "err",
                    "line 1: field \"boards\" lists 65 boards; the simulated board library holds "
                    "at most 64"},
        BadInputRow{"64 boards and the one the dialog picks", [] { return Boards(64); },
                    "--board board.json select --pick-family 32 --pick-number 7", kExitFailed,
                    "err", "did not take board 65 of 65 (it holds at most 64 boards)"},
        BadInputRow{"sequence past the memory bound", &NoFile, "sequence --frames 20000",
                    kExitUsage, "err",
                    "sequence --frames 20000: 20000 frames of 300.0 KiB (5.7 GiB), the frame "
                    "(300.0 KiB), the simulated board's pattern (300.0 KiB) and the file's "
                    "encoder (1.0 MiB) need 5.7 GiB > 4.0 GiB, the most acqhost holds at once in "
                    "a 64-bit build; keep at most 13975 frames of this board"},
        BadInputRow{"sequence of large frames", &NoFile,
                    "--width 4096 --height 4096 --depth 16 sequence --frames 200", kExitUsage,
                    "err",
                    "sequence --frames 200: 200 frames of 32.0 MiB (6.2 GiB), the frame (32.0 "
                    "MiB), the simulated board's pattern (32.0 MiB) and the file's encoder (1.1 "
                    "MiB) need 6.3 GiB > 4.0 GiB, the most acqhost holds at once in a 64-bit "
                    "build; keep at most 125 frames of this board"},
        BadInputRow{"stack of large frames", &NoFile,
                    "--width 4096 --height 4096 --depth 16 sequence --frames 200 --stack s.tif",
                    kExitUsage, "err", "sequence --frames 200: 200 frames of 32.0 MiB (6.2 GiB)"},
        BadInputRow{"board whose frame alone is past the bound", &NoFile,
                    "--width 65535 --height 65535 --depth 32 snap -o huge.png", kExitUsage, "err",
                    "acqhost: a 65535 x 65535, 32-bit board: the board's frame needs 16.0 GiB > "
                    "4.0 GiB, the most acqhost holds at once in a 64-bit build; give a smaller "
                    "--width, --height or --depth (or --frame-bytes)\n"},
        BadInputRow{"board file's second board past the bound",
                    [] {
                        return std::string(
                            "{\"boards\": [{\"family\": 16, \"number\": 0}, {\"family\": 64, "
                            "\"number\": 0, \"width\": 65535, \"height\": 65535, \"depth\": "
                            "16}]}");
                    },
                    "--board board.json info", kExitUsage, "err",
                    "a 65535 x 65535, 16-bit board: the board's frame needs 8.0 GiB > 4.0 GiB"},
        BadInputRow{"reported frame size past the bound", &NoFile,
                    "--frame-bytes 4294967295 --width 65535 --height 65535 --depth 16 info",
                    kExitUsage, "err", "the board's frame needs 8.0 GiB > 4.0 GiB"},
        // Each below fits the bound alone, but not with what the command
        // holds besides; refused before the board is opened, so no frame is
        // allocated (the address space here is capped at 1 GiB).
        BadInputRow{"snap of a frame just under the bound", &NoFile,
                    "--frame-bytes 4294967295 snap -o big.png", kExitUsage, "err",
                    "snap: the frame (4.0 GiB), the simulated board's pattern (4.0 GiB), the "
                    "image (300.0 KiB) and the file's encoder (1.0 MiB) need 8.0 GiB > 4.0 GiB, "
                    "the most acqhost holds at once in a 64-bit build; give a smaller board or "
                    "image"},
        BadInputRow{"integration of a 4 GiB frame", &NoFile,
                    "--width 65535 --height 32768 --depth 16 integrate --frames 2", kExitUsage,
                    "err",
                    "integrate: the frame (4.0 GiB), the simulated board's pattern (4.0 GiB), the "
                    "sums (8.0 GiB), the mean (4.0 GiB) and the file's encoder"},
        BadInputRow{"live copies of a 2.4 GiB frame", &NoFile,
                    "--width 65535 --height 20000 --depth 16 live --seconds 1", kExitUsage, "err",
                    "live: the frame (2.4 GiB), the simulated board's pattern (2.4 GiB), the "
                    "image (2.4 GiB)"},
        BadInputRow{"line count past the width", &NoFile, "line --count 2147483647", kExitOk, "out",
                    "line 0, pixels 0 to 639"},
        BadInputRow{"line count past the end from a start", &NoFile,
                    "--width 100 line --start 90 --count 2147483647 --decimal", kExitOk, "out",
                    "line 0, pixels 90 to 99"},
        BadInputRow{"snap into a 12 GiB image", &NoFile, "snap --into 65535x65535 --depth 24",
                    kExitUsage, "err",
                    "snap --into 65535x65535: the frame (900.0 KiB), the simulated board's "
                    "pattern (900.0 KiB), the image (12.0 GiB) and the file's encoder (2.5 MiB) "
                    "need 12.0 GiB > 4.0 GiB"},
        BadInputRow{"integrate a 7-bit board", &NoFile, "--depth 7 integrate --frames 4",
                    kExitFailed, "err", "the board's depth of 7 bits cannot be integrated"},
        BadInputRow{"integrate too many frames", &NoFile, "integrate --frames 300", kExitFailed,
                    "err", "more frames than the integration takes (at most 256)"},
        BadInputRow{"fail an unknown function", &NoFile, "--fail FgFoo info", kExitUsage, "err",
                    "FgFoo is not a function that can be made to fail; these can: FgFindBoard",
                    true},
        BadInputRow{"fail a name in the wrong case", &NoFile, "--fail fginquire:2 info", kExitUsage,
                    "err", "(names are case-sensitive: FgInquire?)", true},
        BadInputRow{"fail list", &NoFile, "--fail list", kExitOk, "out",
                    "host image: HostCreateImage HostOpenAccess HostImageInfo\nwindows: "
                    "SetThreadPriority LocalAlloc _aligned_malloc"},
        BadInputRow{"snap to standard output", &NoFile, "snap -o -", kExitUsage, "err",
                    "--output: acqhost writes no image to standard output", true},
        BadInputRow{"integrate to standard output", &NoFile, "integrate --frames 2 --output -",
                    kExitUsage, "err", "acqhost writes no image to standard output", true}),
    NamedRow{});

// Frames kept in the recording count the recorder's copy: a snap that fits
// without it is refused with it, before the board is opened.
TEST_F(AcqhostTest, RecordedFramesCountTowardsTheBound) {
    ToolRun run;
    {
        const AddressSpaceCap cap;
        run = Acqhost(
            "--record r.jsonl --record-frames --width 32768 --height 16384 --depth 16 snap -o "
            "big.png");
    }
    EXPECT_EQ(kExitUsage, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "snap: the frame (1.0 GiB), the simulated board's pattern (1.0 GiB), "
                         "the recorder's copy of a frame (1.3 GiB), the image (1.0 GiB)"));
    EXPECT_FALSE(Exists("big.png"));
}

// An allocation within the bound that the system refuses (here a cap on
// the address space of 1 GiB, below the sequence's 1.9 GiB) ends with a
// sentence naming the command, not a bare std::bad_alloc.
TEST_F(AcqhostTest, MemoryTheSystemRefusesEndsWithASentence) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than a cap leaves";
#else
    ToolRun run;
    {
        const AddressSpaceCap cap;
        run = Acqhost("--width 4096 --height 4096 --depth 16 sequence --frames 60");
    }
    EXPECT_EQ(kExitFailed, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "acqhost: out of memory while running sequence: the system refused an "
                         "allocation within acqhost's bound of 4.0 GiB (less memory is free, or "
                         "the process is limited to less)\n"));
    EXPECT_EQ(std::string::npos, run.err.find("std::bad_alloc")) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, Files());
#endif
}

}  // namespace
}  // namespace acqhost_test
