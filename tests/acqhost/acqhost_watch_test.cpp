// acqhost's long commands as one watches and stops them: the names and the
// earlier run's files of a sequence, progress off a terminal and on one,
// Ctrl-C at every stage, --quiet, the saturation warning and the sentences
// of numbers out of range.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/console/progress.h"

// Runs the acqhost program as a separate process and judges it by exit code, output text and the
// files left in the test's folder. Short runs go through the fixture's Acqhost(), which hands back
// a finished run. Tests that must act while the program works use Running, whose order is
// construct, WaitFor a progress line, Interrupt, Wait, and then look at the files. The terminal
// test forks its own child on a pseudo-terminal, and IntegrationWeight calls the progress
// arithmetic directly. Most cases are table rows whose expected sentences are compared with the
// program's text, so changing a message in the program means changing the row too.
extern char **environ;

namespace acqhost_test {
namespace {

using acqhost::kExitCancelled;
using acqhost::kExitFailed;
using acqhost::kExitOk;
using acqhost::kExitUsage;
using row_names::NamedRow;

// Splits at runs of white space, so an empty text gives an empty list and no word is ever empty.
// The rows use it for lists of file names, which therefore cannot contain blanks, and the help
// test uses it to undo line wrapping.
std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The pages of a TIFF libtiff reads to its end; 0 when it reads none.
int TiffPages(const std::string &path) {
    // libtiff's handlers are global to the process and print to standard error by default. With
    // both off, a file that is no TIFF shows up as a count of 0 and not as noise in the test log.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return 0;
    int pages = 0;
    // TIFFOpen in read mode has already read the first directory, so that page is counted before
    // the first TIFFReadDirectory. That call returns 1 for each further page and 0 at the end or
    // on an error, so a chain of pages broken after the second one gives 2, which a caller
    // expecting 100 sees as a mismatch.
    do {
        pages += 1;
    } while (TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    return pages;
}

// --- names of a sequence's files ---------------------------------------------

struct NamingRow {
    const char *name;
    const char *arguments;
    uint32_t frames;
    const char *first;
    const char *last;
    uint32_t filesPerFrame = 1;  // a raw frame has its sidecar
};

// The fixture supplies the folder and the program runner, and WithParamInterface adds the row.
// This is googletest's way to parameterize a fixture that already derives from Test.
class SequenceNaming : public AcqhostTest, public ::testing::WithParamInterface<NamingRow> {};

// The width of the number comes from the frame count and not from the highest index: 999 frames
// end in frame-998 and 1000 frames end in frame-0999, with every name of that run four digits
// wide. Because the listing is sorted and the width is constant within a run, its first and last
// entries are the first and last frame.
TEST_P(SequenceNaming, DigitsFollowTheFrameCount) {
    const NamingRow &c = GetParam();
    // Four pixels: the frame stamp and nothing else, so a thousand frames
    // are quickly written.
    const ToolRun run = Acqhost(std::string("--width 4 --height 1 -q sequence --output-dir s ") +
                                c.arguments + " --frames " + std::to_string(c.frames));
    ASSERT_EQ(kExitOk, run.exitCode) << run.err;
    const std::vector<std::string> files = Files();
    // An assertion and not an expectation, because front() and back() below need a list that is
    // not empty. For the raw row it asks for 1000 * 2 = 2000 files, and the last of them is the
    // sidecar, since frame-0999.raw sorts before frame-0999.raw.json.
    ASSERT_EQ(c.frames * c.filesPerFrame, files.size()) << c.arguments;
    EXPECT_EQ(std::string("s/") + c.first, files.front());
    EXPECT_EQ(std::string("s/") + c.last, files.back());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SequenceNaming,
    ::testing::Values(NamingRow{"one frame", "", 1, "frame-000.png", "frame-000.png"},
                      NamingRow{"ten frames", "", 10, "frame-000.png", "frame-009.png"},
                      NamingRow{"999 frames", "", 999, "frame-000.png", "frame-998.png"},
                      NamingRow{"1000 frames", "", 1000, "frame-0000.png", "frame-0999.png"},
                      NamingRow{"own prefix", "--prefix run", 12, "run-000.png", "run-011.png"},
                      NamingRow{"1000 TIFF frames", "--format tiff", 1000, "frame-0000.tif",
                                "frame-0999.tif"},
                      NamingRow{"1000 raw frames and their sidecars", "--format raw", 1000,
                                "frame-0000.raw", "frame-0999.raw.json", 2}),
    NamedRow{});

// --- files of an earlier run ---------------------------------------------------

struct EarlierRow {
    const char *name;
    const char *present;  // files there before, space-separated (folders end in /)
    const char *flags;
    int exitCode;
    const char *sentence;  // on standard error or output
    const char *after;     // files there after, sorted, space-separated
};

class EarlierRun : public AcqhostTest, public ::testing::WithParamInterface<EarlierRow> {};

// Lays out the files a row names, runs a sequence of two frames into the same folder and compares
// the complete listing afterwards. Comparing everything catches both a foreign file deleted by
// mistake and an earlier file left behind.
TEST_P(EarlierRun, IsRefusedOrClearedOfItsFilesAlone) {
    const EarlierRow &c = GetParam();
    for (const std::string &name : Words(c.present)) {
        // A trailing slash asks for a folder. The row with frame-007.png/ uses it to show that a
        // folder named like a frame is not counted among the files removed. Words() yields no
        // empty names, so back() has a character to look at.
        if (name.back() == '/') {
            std::filesystem::create_directories(Path("seq/" + name));
        } else {
            std::filesystem::create_directories(Path("seq"));
            // The content is deliberately no PNG. The check at the end of the test can then tell a
            // newly written frame from a file that was merely left in place under the same name.
            WriteFile("seq/" + name, "an earlier run's bytes");
        }
    }
    const ToolRun run = Acqhost(
        std::string("--width 8 --height 4 sequence --frames 2 --output-dir seq ") + c.flags);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // The two streams are joined because a refusal is an error while a removal notice or a file
    // line may be ordinary output. The row does not say which stream carries its sentence.
    EXPECT_TRUE(Contains(run.out + run.err, c.sentence));
    std::vector<std::string> expected;
    for (const std::string &name : Words(c.after)) expected.push_back("seq/" + name);
    EXPECT_EQ(expected, Files());
    // Refused runs and stack runs are left out because their frame-000.png, where there is one,
    // still holds the placeholder text and would not decode. For the others, a readable PNG proves
    // that the frame was really rewritten.
    if (run.exitCode == kExitOk && !Contains(c.flags, "--stack")) {
        const std::string first =
            Contains(c.flags, "--prefix run") ? "run-000.png" : "frame-000.png";
        EXPECT_TRUE(ReadPng(Path("seq/" + first)).ok) << "the new frames replace the old";
    }
}

// In the --overwrite row with other files, four names count as the earlier run: frame-000.png,
// frame-005.png, frame-0999.png and the temporary frame-003.png.part4242. A name with two digits,
// another prefix, a .txt or a .bak ending does not match and stays. The new run then adds
// frame-000.png and frame-001.png, which is why frame-000.png is again in the final list.
INSTANTIATE_TEST_SUITE_P(
    Rows, EarlierRun,
    ::testing::Values(
        EarlierRow{"refused without --overwrite", "frame-000.png frame-001.png frame-002.png", "",
                   kExitFailed,
                   "the folder seq holds 3 file(s) of an earlier sequence (frame-000.png ... "
                   "frame-002.png); "
                   "give --overwrite",
                   "frame-000.png frame-001.png frame-002.png"},
        EarlierRow{"a longer run with four digits is refused too", "frame-1234.png", "",
                   kExitFailed, "holds 1 file(s) of an earlier sequence (frame-1234.png)",
                   "frame-1234.png"},
        EarlierRow{"cleared with --overwrite, other files kept",
                   "frame-000.png frame-005.png frame-0999.png frame-003.png.part4242 notes.txt "
                   "frame-12.png frame-000.png.bak frame-000.txt other-000.png frame-007.png/",
                   "--overwrite", kExitOk,
                   "sequence: removed 4 file(s) of an earlier sequence from seq",
                   "frame-000.png frame-000.png.bak frame-000.txt frame-001.png frame-12.png "
                   "notes.txt other-000.png"},
        EarlierRow{"only other files: not an earlier run", "notes.txt run-000.png", "", kExitOk,
                   "seq/frame-001.png", "frame-000.png frame-001.png notes.txt run-000.png"},
        EarlierRow{"another prefix is another run", "frame-000.png", "--prefix run", kExitOk,
                   "seq/run-001.png", "frame-000.png run-000.png run-001.png"},
        EarlierRow{"TIFF and raw files are an earlier run too",
                   "frame-000.tif frame-001.raw frame-001.raw.json", "", kExitFailed,
                   "holds 3 file(s) of an earlier sequence (frame-000.tif ... frame-001.raw.json)",
                   "frame-000.tif frame-001.raw frame-001.raw.json"},
        EarlierRow{"cleared of every format with --overwrite",
                   "frame-000.tif frame-0001.tiff frame-002.raw frame-002.raw.json "
                   "frame-003.tif.part77",
                   "--overwrite", kExitOk,
                   "sequence: removed 5 file(s) of an earlier sequence from seq",
                   "frame-000.png frame-001.png"},
        EarlierRow{"OME-TIFF files are an earlier run too",
                   "frame-000.ome.tif frame-001.ome.tiff.part3", "", kExitFailed,
                   "holds 2 file(s) of an earlier sequence (frame-000.ome.tif ... "
                   "frame-001.ome.tiff.part3)",
                   "frame-000.ome.tif frame-001.ome.tiff.part3"},
        EarlierRow{"a stack beside them writes no frame files", "frame-000.png", "--stack s.tif",
                   kExitOk, "seq/s.tif page 1", "frame-000.png s.tif"}),
    NamedRow{});

// A stack is one file: one that exists is refused like an earlier run's
// files, and with --overwrite replaced once the new one is whole.
TEST_F(AcqhostTest, AnExistingStackIsRefusedUnlessOverwritten) {
    std::filesystem::create_directories(Path("seq"));
    WriteFile("seq/s.tif", "an earlier stack");
    // One command is run three times on the same folder: refused, failing in the capture, then
    // succeeding. The order matters, since the first two steps each check that the earlier stack
    // is untouched and so leave it there for the next step to meet.
    const std::string command =
        "--width 8 --height 4 sequence --frames 3 --output-dir seq --stack s.tif";
    const ToolRun refused = Acqhost(command);
    EXPECT_EQ(kExitFailed, refused.exitCode) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "the stack seq/s.tif exists already; give --overwrite"));
    EXPECT_EQ("an earlier stack", ReadText(Path("seq/s.tif")));
    const ToolRun failed = Acqhost("--fail FgWaitSignal:2 " + command + " --overwrite");
    EXPECT_EQ(kExitFailed, failed.exitCode) << failed.err;
    EXPECT_EQ("an earlier stack", ReadText(Path("seq/s.tif"))) << "a failed capture keeps it";
    const ToolRun replaced = Acqhost(command + " --overwrite");
    EXPECT_EQ(kExitOk, replaced.exitCode) << replaced.err;
    // Three pages for three frames show that the text file was replaced by a real TIFF. The
    // listing after it shows that no temporary file was left beside the stack.
    EXPECT_EQ(3, TiffPages(Path("seq/s.tif")));
    EXPECT_EQ(std::vector<std::string>{"seq/s.tif"}, Files());
}

// With --overwrite the earlier files may go only once the capture has succeeded. Names and bytes
// are both checked: clearing the folder too early would empty the list, and writing too early
// would change the text "old".
TEST_F(AcqhostTest, FailedCaptureLeavesTheEarlierRunAsItWas) {
    std::filesystem::create_directories(Path("seq"));
    WriteFile("seq/frame-000.png", "old");
    const ToolRun run = Acqhost(
        "--width 8 --height 4 --fail FgWaitSignal:2 sequence --frames 2 --output-dir seq "
        "--overwrite");
    EXPECT_EQ(kExitFailed, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{"seq/frame-000.png"}, Files());
    EXPECT_EQ("old", ReadText(Path("seq/frame-000.png")));
}

// --- Ctrl-C ----------------------------------------------------------------------

// acqhost started in the test's folder, its output going to a file and its
// errors (where progress goes) read through a pipe, so that a line is seen
// the moment it is written.
class Running {
  public:
    // Spawns the program at once. When the pipe or the spawn fails, started() stays false, so a
    // test has to check it before it waits or sends a signal.
    Running(const std::string &dir, const std::vector<std::string> &arguments)
        : out_(dir + "/.out") {
        words_ = AcqhostArgv();
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        // The pointers go into the strings of words_, so they are taken only after the last
        // insert, because a growing vector would move the strings. posix_spawn wants a list of
        // writable char pointers that ends in a null pointer.
        std::vector<char *> argv;
        for (std::string &word : words_) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        int pipe[2];
        // Close-on-exec keeps the two original pipe descriptors out of the program. The copy that
        // adddup2 makes on descriptor 2 does not carry the flag, so standard error alone stays
        // connected to the pipe.
        if (pipe2(pipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // File actions run in the order they were added. The output file is opened before the
        // change of folder, so its path is resolved from the test's own working folder, while the
        // program then finds its relative paths, such as seq, in dir.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, pipe[1], 2);
        posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
        // posix_spawn returns 0 or an error number and does not set errno. It does not search
        // PATH, so the first word has to be a path to the program, one that still holds after the
        // change of folder.
        started_ = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        // The parent must give up its write end. While it is open, read() never reports the end of
        // the errors, and Wait() would go on looping after the program had ended.
        close(pipe[1]);
        errors_ = pipe[0];
    }
    // A test that stops at a failed assertion leaves through here with the program still running,
    // so it is killed and reaped before its output file is removed. After Wait() the process is
    // already reaped and its number may belong to another one, hence the check of ended_.
    ~Running() {
        if (started_ && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) close(errors_);
        std::filesystem::remove(out_);
    }
    // A copy would own the same process and the same descriptor, and both destructors would then
    // kill and close them.
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    bool started() const { return started_; }
    // Reads the errors until they or the output hold text (false if the
    // errors end first); at most a minute, so that a run that never shows it
    // fails.
    bool WaitFor(const std::string &text) {
        // The steady clock does not jump when the system time is set, so the limit of a minute
        // holds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool open = true;
        // The search covers everything read so far and not just the newest piece, so a line that
        // arrives in two reads is still found. Standard output is read again from its file on each
        // turn, since nothing signals that the file has grown.
        while (err_.find(text) == std::string::npos && out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !open) return false;
            // A pause of 5 ms without errors also makes ReadSome return false, but then the end
            // flag is unset and the loop goes on. Once the end is reached, open turns false and
            // the loop condition is tested one last time, so text in the final bytes or in the
            // output file still counts.
            open = ReadSome(5) || !ended_by_eof_;
        }
        return true;
    }
    // The signal goes to the one process, unlike Ctrl-C typed at a terminal, which reaches the
    // whole foreground process group. It must not be sent after Wait(), when the process number is
    // no longer this program's.
    void Interrupt(int signal = SIGINT) { kill(pid_, signal); }
    // Reads the errors to their end and waits for the process: the exit
    // code, or -1 when a signal ended it.
    int Wait() {
        while (!ended_by_eof_) ReadSome(60000);
        // Reaping comes after the pipe is read to its end. In the other order a program with more
        // errors than the pipe can hold would block in its write, and waitpid would not return.
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one. A program that lets
        // SIGTERM or SIGHUP end it gives -1 here and fails the test, while one that handles the
        // signal and exits gives its own code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return ReadText(out_); }
    const std::string &err() const { return err_; }

  private:
    // False at the end of the errors (ended_by_eof_ then set) or after ms
    // without any.
    bool ReadSome(int ms) {
        pollfd ready{errors_, POLLIN, 0};
        // Covers a time-out (0) and a failed poll (-1) alike, and neither sets the end flag. When
        // the writer has closed the pipe, poll returns at once and the read below finds the end.
        if (poll(&ready, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(errors_, buffer, sizeof buffer);
        // A read error is treated like the end of the errors. Without that, Wait(), which loops
        // until the flag is set, could spin on a descriptor that keeps failing.
        if (n <= 0) {
            ended_by_eof_ = true;
            return false;
        }
        err_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    std::string out_;
    std::vector<std::string> words_;
    std::string err_;
    // Stays -1 when the pipe could not be made, which tells the destructor that there is nothing
    // to close.
    int errors_ = -1;
    pid_t pid_ = 0;
    bool started_ = false;
    // Set by Wait() once the process is reaped. This is separate from ended_by_eof_, which says
    // only that the error stream has closed, something that may happen before the process is gone.
    bool ended_ = false;
    bool ended_by_eof_ = false;
};

struct CtrlCRow {
    const char *name;
    std::vector<std::string> arguments;
    // May appear on either stream, because WaitFor looks at both. It has to be text that the
    // program shows while work is still left, otherwise the signal comes too late to cancel
    // anything.
    const char *waitFor;  // the progress line after which Ctrl-C comes
    int exitCode;
    const char *sentence;
    // What the folder may hold afterwards, leaving out .out. kLivePng and kWholeOutput ask for
    // exactly one known file, while kWholeFramesOnly allows a varying number of frames and checks
    // that number against the program's own sentence.
    enum Files { kNone, kLivePng, kWholeFramesOnly, kWholeOutput } files;
    const char *extension = ".png";  // of a sequence's files
    // Rows are filled in by position, so a row that sets its signal has to spell out the extension
    // too, even where it is the default or no file is expected.
    int signal = SIGINT;             // what comes: Ctrl-C, or a kill or hang-up alike
};

// Whether a file acqhost wrote is whole: PNG and TIFF read to their end, a
// raw frame of a 128 x 128 16-bit board its bytes and a sidecar.
bool Whole(const std::string &path) {
    // Decides by the last extension only, so frame-0000.raw.json is judged as .json. A name with a
    // different ending, such as a .part file, falls through to the last line and counts as not
    // whole.
    const std::filesystem::path p(path);
    if (p.extension() == ".png") return ReadPng(path).ok;
    // Meant for the frames of a sequence, which hold one page each. A stack with more pages would
    // be called not whole here, which is why the stack tests compare page counts themselves.
    if (p.extension() == ".tif") return TiffPages(path) == 1;
    if (p.extension() == ".raw") {
        // That is 32768 bytes. The size holds only for the 128 x 128 rows with --depth 16, so a
        // raw row with another board needs this line changed as well.
        return std::filesystem::file_size(p) == 128u * 128u * 2u &&
               std::filesystem::exists(path + ".json");
    }
    return p.extension() == ".json" && Contains(ReadText(path), "\"bytesPerPixel\"");
}

class CtrlC : public AcqhostTest, public ::testing::WithParamInterface<CtrlCRow> {};

// Waits for the row's progress line, sends its signal and lets the program end by itself before
// looking at anything. If the line never comes, the assertion leaves the test and the destructor
// of run ends the program.
TEST_P(CtrlC, EndsTheRunWithASentenceAndOnlyWholeFiles) {
    const CtrlCRow &c = GetParam();
    Running run(dir_, c.arguments);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor(c.waitFor)) << "no \"" << c.waitFor << "\" while running:\n"
                                        << run.out() << run.err();
    run.Interrupt(c.signal);
    const int exitCode = run.Wait();
    const std::string text = run.out() + run.err();
    EXPECT_EQ(c.exitCode, exitCode) << text;
    EXPECT_TRUE(Contains(text, c.sentence));
    std::vector<std::string> files;
    for (const std::string &f : Files()) {
        // The redirected standard output lives in the same folder and is deleted only with run, so
        // it is still listed here.
        if (f != ".out") files.push_back(f);
    }
    for (const std::string &f : files) {
        // Whole() would reject such a file as well, but this line names the real trouble: a
        // temporary that the cancel did not remove.
        EXPECT_EQ(std::string::npos, f.find(".part")) << "a temporary file is left: " << f;
        EXPECT_TRUE(Whole(Path(f))) << f << " is not whole";
    }
    switch (c.files) {
        case CtrlCRow::kNone: EXPECT_TRUE(files.empty()) << files.size() << " files"; break;
        case CtrlCRow::kLivePng: EXPECT_EQ(std::vector<std::string>{"live.png"}, files); break;
        case CtrlCRow::kWholeOutput: EXPECT_EQ(std::vector<std::string>{"big.png"}, files); break;
        // The number of files depends on when the signal struck, so the expected sentence is built
        // from what is found. With 137 frames left it reads "frames 0 to 136 (seq/frame-0000.png
        // to seq/frame-0136.png) written whole; the other 863 frame(s) were not written".
        case CtrlCRow::kWholeFramesOnly: {
            // The sentence says how many: frames 0 to N - 1 (a raw frame
            // is two files).
            std::vector<std::string> frames;
            for (const std::string &f : files) {
                // Drops the sidecars so that a raw frame counts once. Otherwise 137 raw frames
                // would be taken for 274 and the sentence would not match.
                if (std::filesystem::path(f).extension() != ".json") frames.push_back(f);
            }
            ASSERT_FALSE(frames.empty());
            // Also keeps the subtraction from 1000 below meaningful. The 1000 and the four-digit
            // first name are fixed here, so rows of this kind have to ask for 1000 frames.
            ASSERT_LT(frames.size(), 1000u) << "the cancel came after the last file";
            const std::string first = std::string("seq/frame-0000") + c.extension;
            const std::string written = frames.size() == 1
                                            ? "frame 0 (" + first + ")"
                                            : "frames 0 to " + std::to_string(frames.size() - 1) +
                                                  " (" + first + " to " + frames.back() + ")";
            EXPECT_TRUE(Contains(text, written + " written whole; the other " +
                                           std::to_string(1000 - frames.size()) +
                                           " frame(s) were not written"));
            break;
        }
    }
}

// Paced boards (--fps before the command) make the runs last seconds, and a
// thousand files take a while to write, so Ctrl-C comes while they work.
INSTANTIATE_TEST_SUITE_P(
    Rows, CtrlC,
    ::testing::Values(
        CtrlCRow{"live without seconds ends normally",
                 {"--width", "32", "--height", "16", "--fps", "50", "live", "--fps", "20"},
                 "live: copying into live.png until Ctrl-C",
                 kExitOk,
                 "live: live.png rewritten",
                 CtrlCRow::kLivePng},
        CtrlCRow{"live cut short is a cancel",
                 {"--width", "32", "--height", "16", "live", "--seconds", "60"},
                 "live: copying into live.png",
                 kExitCancelled,
                 "live acquisition cancelled before its 60 s were up; live.png holds "
                 "the last copy, whole",
                 CtrlCRow::kLivePng},
        CtrlCRow{"integration",
                 {"--fps", "50", "--width", "32", "--height", "16", "integrate", "--frames", "200",
                  "-o", "mean.png"},
                 "integrate:  10%",
                 kExitCancelled,
                 "integration cancelled after",
                 CtrlCRow::kNone},
        CtrlCRow{"integration while its file is written",
                 {"--width", "2048", "--height", "2048", "--depth", "16", "--noise", "4000",
                  "integrate", "--frames", "1", "-o", "big.png"},
                 "integrate: 1 frames divided by 1",
                 kExitCancelled,
                 "integrate cancelled: Ctrl-C came while big.png was written; it "
                 "was written whole",
                 CtrlCRow::kWholeOutput},
        CtrlCRow{"sequence during the capture",
                 {"--fps", "50", "--width", "32", "--height", "16", "sequence", "--frames", "100",
                  "--output-dir", "seq"},
                 "sequence: kept 1 of 100",
                 kExitCancelled,
                 "sequence cancelled during the capture; nothing was written",
                 CtrlCRow::kNone},
        CtrlCRow{"sequence while its files are written",
                 {"--width", "128", "--height", "128", "--depth", "16", "--noise", "4000",
                  "sequence", "--frames", "1000", "--output-dir", "seq"},
                 "sequence:  10% written (100 of 1000 files)",
                 kExitCancelled,
                 "sequence cancelled while writing: ",
                 CtrlCRow::kWholeFramesOnly},
        CtrlCRow{"TIFF sequence while its files are written",
                 {"--width", "128", "--height", "128", "--depth", "16", "--noise", "4000",
                  "sequence", "--frames", "1000", "--output-dir", "seq", "--format", "tiff"},
                 "sequence:  10% written (100 of 1000 files)",
                 kExitCancelled,
                 "sequence cancelled while writing: ",
                 CtrlCRow::kWholeFramesOnly,
                 ".tif"},
        CtrlCRow{"raw sequence while its files are written",
                 {"--width", "128", "--height", "128", "--depth", "16", "--noise", "4000",
                  "sequence", "--frames", "1000", "--output-dir", "seq", "--format", "raw"},
                 "sequence:  10% written (100 of 1000 files)",
                 kExitCancelled,
                 "sequence cancelled while writing: ",
                 CtrlCRow::kWholeFramesOnly,
                 ".raw"},
        CtrlCRow{"SIGTERM while a sequence's files are written",
                 {"--width", "128", "--height", "128", "--depth", "16", "--noise", "4000",
                  "sequence", "--frames", "1000", "--output-dir", "seq"},
                 "sequence:  10% written (100 of 1000 files)",
                 kExitCancelled,
                 "sequence cancelled while writing: ",
                 CtrlCRow::kWholeFramesOnly,
                 ".png",
                 SIGTERM},
        CtrlCRow{"SIGHUP during a sequence's capture",
                 {"--fps", "50", "--width", "32", "--height", "16", "sequence", "--frames", "100",
                  "--output-dir", "seq"},
                 "sequence: kept 1 of 100",
                 kExitCancelled,
                 "sequence cancelled during the capture; nothing was written",
                 CtrlCRow::kNone,
                 ".png",
                 SIGHUP},
        CtrlCRow{"SIGTERM during an integration",
                 {"--fps", "50", "--width", "32", "--height", "16", "integrate", "--frames", "200",
                  "-o", "mean.png"},
                 "integrate:  10%",
                 kExitCancelled,
                 "integration cancelled after",
                 CtrlCRow::kNone,
                 ".png",
                 SIGTERM}),
    NamedRow{});

// A run that replaces an earlier sequence (--overwrite) keeps all of its
// frames or none: whatever stops it while it writes (Ctrl-C, a kill, a
// hang-up), the earlier files stay as they were, byte for byte, and no
// temporary is left.
TEST_F(AcqhostTest, StoppedWhileReplacingLeavesTheEarlierFilesAsTheyWere) {
    // Every signal gets a fresh start: the folder is emptied first, and run goes out of scope at
    // the end of the turn, which removes its .out before the next one.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::filesystem::remove_all(Path("seq"));
        // The earlier run has 3 small frames with three-digit names, while the run that replaces
        // it writes 1000 frames with four digits. A new file that stayed behind would therefore
        // show up under its own name and could not hide under an old one.
        ASSERT_EQ(
            0, Acqhost("--width 32 --height 16 -q sequence --frames 3 --output-dir seq").exitCode);
        std::vector<std::string> before;
        for (const char *name : {"seq/frame-000.png", "seq/frame-001.png", "seq/frame-002.png"}) {
            before.push_back(ReadText(Path(name)));
        }
        Running run(dir_, {"--width", "128", "--height", "128", "--depth", "16", "--noise", "4000",
                           "sequence", "--frames", "1000", "--output-dir", "seq", "--overwrite"});
        ASSERT_TRUE(run.started());
        // At this point 100 files have already been written, so the cancel has real work to undo.
        // A signal during the capture would not test that.
        ASSERT_TRUE(run.WaitFor("sequence:  10% written (100 of 1000 files)"))
            << run.out() << run.err();
        run.Interrupt(signal);
        const int exitCode = run.Wait();
        const std::string text = run.out() + run.err();
        EXPECT_EQ(kExitCancelled, exitCode) << "signal " << signal << ": " << text;
        EXPECT_TRUE(Contains(text,
                             "sequence cancelled while writing: no frame was kept and the earlier "
                             "files are as they were"))
            << "signal " << signal;
        std::vector<std::string> files;
        for (const std::string &f : Files()) {
            if (f != ".out") files.push_back(f);
        }
        // The extra parentheses keep the commas of the braced list from being taken as separate
        // macro arguments.
        EXPECT_EQ((std::vector<std::string>{"seq/frame-000.png", "seq/frame-001.png",
                                            "seq/frame-002.png"}),
                  files)
            << "signal " << signal;
        // The name is made of two zeros and one digit, which fits the three frames numbered 0 to
        // 2. With more than ten earlier frames it would no longer give the right names.
        for (size_t k = 0; k < before.size(); ++k) {
            EXPECT_EQ(before[k], ReadText(Path("seq/frame-00" + std::to_string(k) + ".png")))
                << "signal " << signal << ": frame " << k << " changed";
        }
    }
}

// A stack is one file: Ctrl-C as the capture ends leaves nothing (it came
// before the stack was begun) or the whole stack (it came while it was
// written), and never a part of one.
TEST_F(AcqhostTest, CtrlCLeavesAStackWholeOrNothing) {
    // No --output-dir is given, so the stack goes into the working folder. The program's sentence
    // therefore calls it ./s.tif while the listing shows s.tif.
    Running run(dir_, {"--width", "256", "--height", "256", "--depth", "16", "--noise", "4000",
                       "sequence", "--frames", "100", "--stack", "s.tif"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("sequence: kept 100 of 100")) << run.out() << run.err();
    run.Interrupt();
    const int exitCode = run.Wait();
    const std::string text = run.out() + run.err();
    std::vector<std::string> files;
    for (const std::string &f : Files()) {
        if (f != ".out") files.push_back(f);
    }
    // The signal is sent after the last kept frame and races with the writing of the stack, so
    // three endings are right: finished, cancelled before the stack, and cancelled during it. The
    // branch follows what the run left behind, and each ending is then held to its own exit code,
    // files and sentence.
    if (exitCode == kExitOk) {
        // Ctrl-C came after the stack and its lines were done.
        EXPECT_EQ(std::vector<std::string>{"s.tif"}, files) << text;
        EXPECT_EQ(100, TiffPages(Path("s.tif")));
    } else if (files.empty()) {
        EXPECT_EQ(kExitCancelled, exitCode) << text;
        EXPECT_TRUE(Contains(text, "sequence cancelled during the capture; nothing was written"));
    } else {
        EXPECT_EQ(kExitCancelled, exitCode) << text;
        EXPECT_EQ(std::vector<std::string>{"s.tif"}, files) << text;
        // A cancelled run may leave a stack only if it has all 100 pages, one for each frame, so a
        // file cut off in the middle fails here.
        EXPECT_EQ(100, TiffPages(Path("s.tif")));
        EXPECT_TRUE(Contains(text,
                             "Ctrl-C came while the stack ./s.tif was written; it was "
                             "written whole"));
    }
}

// --- progress ------------------------------------------------------------------

TEST_F(AcqhostTest, IntegrationOffATerminalPrintsALineEveryTenPercent) {
    const ToolRun run = Acqhost("--width 16 --height 8 integrate --frames 40 -o mean.png");
    ASSERT_EQ(kExitOk, run.exitCode) << run.err;
    std::istringstream lines(run.err);
    std::vector<int> percents;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 looks for the text at the start of the line only. Any other line
        // on standard error fails the test at this point, before stoi could throw on it.
        ASSERT_EQ(0u, line.rfind("integrate: ", 0)) << "only progress lines: " << line;
        // The prefix is 11 characters long. stoi skips the blank that pads a two-digit number and
        // stops at the percent sign, so "integrate:  90% frame 37 of 40" gives 90.
        percents.push_back(std::stoi(line.substr(11)));
        // Lines that report the division name no frame and need no rate or time left, so those two
        // are asked for on frame lines alone.
        if (line.find("frame ") != std::string::npos) {
            EXPECT_TRUE(Contains(line, " frames/s, ")) << "the rate";
            EXPECT_TRUE(Contains(line, " s left")) << "the time left";
        }
    }
    // The exact list shows that each ten is told once and in order. A repeated or a skipped step
    // would change it.
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), percents) << run.err;
    // The division weighs as much as one frame, so 40 frames make 41 shares. Frame 36 stands at
    // 36/41 = 87.8 % and frame 37 at 37/41 = 90.2 %, which makes 37 the first frame to pass 90 %.
    EXPECT_TRUE(Contains(run.err, "integrate:  90% frame 37 of 40"))
        << "the frames carry the bar, the division one frame's share";
}

TEST_F(AcqhostTest, KeptFramesAreToldBesideTheTrace) {
    const ToolRun run = Acqhost("--trace --width 8 --height 4 sequence --frames 2 --output-dir s");
    ASSERT_EQ(kExitOk, run.exitCode) << run.err;
    // The board calls nest under the export that made them.
    const std::string err = WithoutTraceTimes(run.err);
    // The blanks in the expected texts are part of the check. A board call's name starts two
    // columns further right than an export's, and that is how the nesting is seen.
    EXPECT_TRUE(Contains(err, "trace plugin  AcqGetSequence("));
    EXPECT_TRUE(Contains(err, "trace board     FgWaitSignal("));
    EXPECT_TRUE(Contains(err, "sequence: kept 2 of 2: frame 1 at "));
    EXPECT_TRUE(Contains(err, "trace board     FgFreeSignal(")) << "the trace goes on after";
    EXPECT_TRUE(Contains(err, "trace plugin  AcqGetSequence = 0")) << "the export closes";
    EXPECT_TRUE(Contains(err, "trace board     FgCloseBoard(")) << "the trace goes on after";
}

struct FractionRow {
    const char *name;
    int32_t frames;
    int32_t height;
    // One running count for both phases: the number of frames taken while dividing is false, then
    // frames plus the index of the line just divided, counted from 0.
    int32_t position;
    bool dividing;
    double fraction;
};

// Needs no folder and no program run, so it derives from googletest's own class and not from
// AcqhostTest.
class IntegrationWeight : public ::testing::TestWithParam<FractionRow> {};

// As the rows show it, the whole is frames + 1 shares. While frames come in, the fraction is
// position / (frames + 1). While lines are divided, the last share fills by (position - frames +
// 1) / height.
TEST_P(IntegrationWeight, FramesDominate) {
    const FractionRow &c = GetParam();
    EXPECT_DOUBLE_EQ(c.fraction,
                     acqhost::IntegrationFraction(c.frames, c.height, c.position, c.dividing));
}

// For the third row the line index is 239, so 240 of 480 lines are done and the fraction is (16 +
// 0.5) / 17. The last line, index 479, makes it exactly 1. With no frames the division is the
// whole bar, and one of 4 lines gives 0.25.
INSTANTIATE_TEST_SUITE_P(
    Rows, IntegrationWeight,
    ::testing::Values(FractionRow{"first of 16 frames", 16, 480, 1, false, 1.0 / 17},
                      FractionRow{"all 16 frames", 16, 480, 16, false, 16.0 / 17},
                      FractionRow{"half the lines divided", 16, 480, 16 + 239, true, 16.5 / 17},
                      FractionRow{"last line divided", 16, 480, 16 + 479, true, 1.0},
                      FractionRow{"no frames, first line", 0, 4, 0, true, 0.25}),
    NamedRow{});

// A terminal on standard error: one status line, redrawn.
TEST_F(AcqhostTest, OnATerminalProgressIsOneStatusLine) {
    int terminal = -1;
    const std::string out = Path("out.txt");
    // forkpty puts the child's standard input, output and errors on a new pseudo-terminal and
    // gives the parent the other side. A pipe would not do, since the program would then choose
    // its line-by-line progress.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Moves standard output away to a file, so the terminal receives the status line alone and
        // the counts below are not disturbed by the list of written files.
        dup2(file, 1);
        // _exit and not exit: the child is a copy of the test process, and exit would run its exit
        // handlers and flush its buffered output a second time. The code 127 reaches the parent's
        // check of the exit status.
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execl(AcqhostProgram().c_str(), AcqhostProgram().c_str(), "--width", "8", "--height", "4",
              "sequence", "--frames", "3", "--output-dir", "seq", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[512];
    // Read until it fails, for on Linux the parent's side reports an error rather than 0 once the
    // child has closed the terminal. Draining comes before waitpid so that the child cannot block
    // on a full terminal buffer.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) screen.append(buffer, n);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    close(terminal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kExitOk, WEXITSTATUS(status)) << screen;
    EXPECT_TRUE(Contains(screen, "\rsequence: 3 of 3 kept, frame 2 at "));
    // Both kinds of redraw start with the same prefix, so those that tell of written files are
    // taken off. If 6 redraws were seen and 3 of them were about writing, 3 would remain, one for
    // each kept frame.
    EXPECT_EQ(3u, Count(screen, "\rsequence: ") - Count(screen, "% written ("))
        << "redrawn once per kept frame";
    EXPECT_TRUE(Contains(screen, "\rsequence: 100% written (3 of 3 files)"));
    EXPECT_FALSE(Contains(screen, "sequence: kept 1 of 3")) << "no line per frame";
    EXPECT_TRUE(Contains(ReadText(out), "seq/frame-002.png (frame 2)"));
}

// --- quiet, saturation ---------------------------------------------------------

struct QuietRow {
    const char *name;
    const char *arguments;
    const char *stays;  // what standard output still holds ("" none)
};

class Quiet : public AcqhostTest, public ::testing::WithParamInterface<QuietRow> {};

// The rows give the flag before the command or after it, short or long, and all must behave alike.
// Standard error has to be completely empty, while standard output keeps only what the command was
// asked to report.
TEST_P(Quiet, LeavesOutProgressAndNotes) {
    const QuietRow &c = GetParam();
    const ToolRun run = Acqhost(std::string("--width 16 --height 8 ") + c.arguments);
    ASSERT_EQ(kExitOk, run.exitCode) << c.arguments << "\n" << run.err;
    EXPECT_EQ("", run.err) << c.arguments;
    // The empty case needs its own comparison, because an empty text is contained in every output
    // and Contains would then prove nothing.
    if (std::string(c.stays).empty()) {
        EXPECT_EQ("", run.out) << c.arguments;
    } else {
        EXPECT_TRUE(Contains(run.out, c.stays)) << c.arguments;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Quiet,
    ::testing::Values(QuietRow{"snap", "-q snap -o s.png", ""},
                      QuietRow{"integrate", "integrate --frames 20 -o i.png --quiet", ""},
                      QuietRow{"sequence", "--quiet sequence --frames 3 --output-dir seq", ""},
                      QuietRow{"raw snap", "-q snap --format raw", ""},
                      QuietRow{"TIFF stack", "-q sequence --frames 3 --stack s.tif", ""},
                      QuietRow{"TIFF integration", "-q integrate --frames 2 -o i.tif", ""},
                      QuietRow{"live", "-q live --seconds 0.2 -o l.png", ""},
                      QuietRow{"demo", "-q demo --frames 2 --output-dir out", ""},
                      QuietRow{"info keeps its report", "-q info", "width:            16 pixels"},
                      QuietRow{"line keeps its samples", "-q line --count 4 --decimal",
                               "line 0, pixels 0 to 3"}),
    NamedRow{});

struct SaturationRow {
    const char *name;
    const char *board;
    const char *integrate;
    const char *warning;  // "" for none
};

class Saturation : public AcqhostTest, public ::testing::WithParamInterface<SaturationRow> {};

// A constant pattern without the stamp gives all 16 * 8 = 128 pixels the same value, so either
// none or all of them saturate and the counts in the sentences are exact. The command runs with
// -q, which shows that a warning is not silenced along with progress.
TEST_P(Saturation, IsCountedInAWarning) {
    const SaturationRow &c = GetParam();
    const ToolRun run =
        Acqhost(std::string("--width 16 --height 8 --no-stamp --pattern constant ") + c.board +
                " -q integrate -o i.png " + c.integrate);
    ASSERT_EQ(kExitOk, run.exitCode) << run.err;
    if (std::string(c.warning).empty()) {
        // Looks for the one word and does not demand an empty stream, so the row stays about
        // saturation alone.
        EXPECT_FALSE(Contains(run.err, "saturated")) << run.err;
    } else {
        EXPECT_TRUE(Contains(run.err, std::string("acqhost: warning: ") + c.warning));
    }
}

// The sums explain the rows. 4 * 200 / 2 = 400 passes 255, and 2 * 600 = 1200 passes 1023, while
// the mean of 4 frames of 200 is 200 and fits. The mean of frames at 4095 is 4095, the top of 12
// bits itself, and gives no warning because dividing did not push it there.
INSTANTIATE_TEST_SUITE_P(
    Rows, Saturation,
    ::testing::Values(
        SaturationRow{"the mean stays in range", "--pattern-value 200", "--frames 4", ""},
        SaturationRow{"8-bit sums divided by less", "--pattern-value 200", "--frames 4 --divisor 2",
                      "128 of 128 pixels (100.0 %) are saturated at 255 (the largest 8-bit "
                      "value): the sums of 4 frames divided by 2 pass it there; a larger "
                      "--divisor keeps them in range"},
        SaturationRow{"10-bit sums", "--depth 10 --pattern-value 600", "--frames 2 --divisor 1",
                      "128 of 128 pixels (100.0 %) are saturated at 1023 (the largest 10-bit "
                      "value)"},
        SaturationRow{"the mean of frames at the top: the frames, not the integration",
                      "--depth 12 --pattern-value 4095", "--frames 3", ""},
        SaturationRow{"the 8-bit view of a 16-bit board", "--depth 16 --pattern-value 65535",
                      "--frames 2 --divisor 1 --eight-bit",
                      "128 of 128 pixels (100.0 %) are saturated at 255 (the largest 8-bit "
                      "value)"}),
    NamedRow{});

// --- bounds in sentences, help -------------------------------------------------

struct RangeRow {
    const char *name;
    const char *arguments;
    const char *sentence;
};

class RangeSentence : public AcqhostTest, public ::testing::WithParamInterface<RangeRow> {};

// A value out of range is a usage error: its own exit code, the sentence with bounds and given
// value, the usage text, and no file written, so the check comes before the command does any work.
TEST_P(RangeSentence, NamesTheRealBounds) {
    const RangeRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    EXPECT_EQ(kExitUsage, run.exitCode) << c.arguments;
    EXPECT_TRUE(Contains(run.err, c.sentence)) << c.arguments;
    EXPECT_TRUE(Contains(run.err, "usage: acqhost")) << c.arguments;
    // These two texts are pieces of the largest double, 1.79769e+308. They would appear if an open
    // upper bound were printed as a number, where the sentence should say "0 or more".
    EXPECT_FALSE(Contains(run.err, "e+308")) << c.arguments;
    EXPECT_FALSE(Contains(run.err, "179769")) << c.arguments;
    EXPECT_TRUE(Files().empty()) << c.arguments;
}

// The option --fps appears with two ranges: whole numbers from 0 to 1000 for the board before the
// command, and 0.01 to 1000 for the copy rate after live. Negative values for unsigned options are
// refused and shown as typed, not wrapped round to 4294967295. Text that is no finite number, such
// as inf or sixteen, is quoted in the sentence.
INSTANTIATE_TEST_SUITE_P(
    Rows, RangeSentence,
    ::testing::Values(
        RangeRow{"integrate frames", "integrate --frames -3",
                 "--frames: must be a whole number from 1 to 2147483647 (it is -3)"},
        RangeRow{"divisor", "integrate --divisor 0",
                 "--divisor: must be a whole number from 1 to 2147483647 (it is 0)"},
        RangeRow{"line count", "line --count 0", "--count: must be a whole number from 1 to"},
        RangeRow{"negative line", "line --line -1",
                 "--line: must be a whole number from 0 to 4294967295 (it is -1)"},
        RangeRow{"sequence frames", "sequence --frames -1",
                 "--frames: must be a whole number from 0 to 4294967295 (it is -1)"},
        RangeRow{"live seconds", "live --seconds -1",
                 "--seconds: must be a number 0 or more (it is -1)"},
        RangeRow{"live copy rate", "live --fps 0",
                 "--fps: must be a number from 0.01 to 1000 per second (it is 0)"},
        RangeRow{"live copy rate below the floor", "live --fps 1e-308",
                 "--fps: must be a number from 0.01 to 1000 per second (it is 1e-308)"},
        RangeRow{"live copy rate not finite", "live --fps inf",
                 "--fps: must be a number from 0.01 to 1000 per second (it is \"inf\")"},
        RangeRow{"view rate below the floor", "view --rate 0.001",
                 "--rate: must be 0 (as fast as it can) or a number from 0.01 to 1000 per second "
                 "(it is 0.001)"},
        RangeRow{"integrate no frames", "integrate --frames 0",
                 "--frames: must be a whole number from 1 to 2147483647 (it is 0)"},
        RangeRow{"demo no frames", "demo --frames 0",
                 "--frames: must be a whole number from 1 to 256 (it is 0)"},
        RangeRow{"board frame rate", "--fps 2000 info",
                 "--fps: must be a whole number from 0 to 1000 (it is 2000)"},
        RangeRow{"depth", "--depth 40 info",
                 "--depth: must be a whole number from 1 to 32 (it is 40)"},
        RangeRow{"family not a number", "--family sixteen info",
                 "--family: must be a whole number from 0 to 4294967295 (it is \"sixteen\")"},
        RangeRow{"demo frames", "demo --frames 300",
                 "--frames: must be a whole number from 1 to 256 (it is 300)"},
        RangeRow{"control value", "control width 99999999999",
                 "value: must be a whole number from -2147483648 to 2147483647 (it is "
                 "99999999999)"},
        RangeRow{"check time-out", "check --timeout 0",
                 "--timeout: must be a number from 0.1 to 3600 (it is 0)"}),
    NamedRow{});

struct HelpRow {
    const char *name;
    const char *arguments;
    const char *says;
};

class Help : public AcqhostTest, public ::testing::WithParamInterface<HelpRow> {};

// Asking for help is a success and prints to standard output, unlike the usage text after a wrong
// value, which goes to standard error with kExitUsage.
TEST_P(Help, Says) {
    const HelpRow &c = GetParam();
    const ToolRun run = Acqhost(c.arguments);
    EXPECT_EQ(kExitOk, run.exitCode) << c.arguments;
    // CLI11 wraps the help; compare with the line breaks and indents gone.
    std::string flat;
    // Joins the words with single blanks, so the text in a row must also have single blanks,
    // wherever the help happens to break its lines. The first word gets no blank before it.
    for (const std::string &word : Words(run.out)) flat += (flat.empty() ? "" : " ") + word;
    EXPECT_TRUE(Contains(flat, c.says)) << c.arguments;
}

// The two meanings of --fps are checked from both sides: the help of live points to the board's
// option, and the general help points back to the copy rate.
INSTANTIATE_TEST_SUITE_P(
    Rows, Help,
    ::testing::Values(
        HelpRow{"integration limit", "integrate --help", "the plug-in integrates at most 256"},
        HelpRow{"live copy rate", "live --help",
                "copies per second (here, after 'live'; before the command --fps is the "
                "simulated board's frame rate)"},
        HelpRow{"live until Ctrl-C", "live --help", "without it, until Ctrl-C"},
        HelpRow{"board frame rate", "--help", "given after 'live', --fps is the copy rate"},
        HelpRow{"board number picks nothing", "--help",
                "the simulated board's number within its family (it picks no board"},
        HelpRow{"quiet", "--help", "-q,--quiet"},
        HelpRow{"naming rule", "sequence --help", "frame-0000.png for 1000 to 9999"},
        HelpRow{"overwrite", "sequence --help", "--overwrite"}),
    NamedRow{});

}  // namespace
}  // namespace acqhost_test
