// Where acqhost writes and what it keeps: a new run's files replace an
// earlier run's only once all of them are whole (a full file system, an
// empty capture and stopped runs leave the earlier ones as they were),
// names stay inside their folder, and a folder that cannot take the files
// is refused before the capture with the system's reason.

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/acqhost/acqhost_run.h"
#include "tests/support/row_names.h"
#include "tools/acqhost/commands/command.h"

namespace acqhost_test {
namespace {

namespace fs = std::filesystem;
using acqhost::kExitFailed;
using acqhost::kExitOk;
using acqhost::kExitUsage;
using row_names::NamedRow;

// Every regular file under folder (its path below folder) with its bytes.
std::map<std::string, std::string> Contents(const std::string &folder) {
    std::map<std::string, std::string> files;
    std::error_code listed;
    for (const auto &entry : fs::recursive_directory_iterator(folder, listed)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path().string());
        }
    }
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string> &files) {
    std::vector<std::string> names;
    for (const auto &file : files) names.push_back(file.first);
    return names;
}

class FilesTest : public AcqhostTest {
  protected:
    // Runs a shell script in the test's folder, with $ACQHOST the tool;
    // its exit code.
    int Shell(const std::string &script) const {
        const std::string command = "cd '" + dir_ + "' && ACQHOST='" + AcqhostProgram() +
                                    "' sh -c '" + script + "' </dev/null >'" + dir_ +
                                    "/.shell' 2>&1";
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string ShellOutput() const { return ReadText(Path(".shell")); }
};

// --- a full file system --------------------------------------------------------

// The run of a full disk: on a 1 MiB tmpfs, a sequence of three frames,
// then five noisy ones over it with --overwrite, which fill the file system
// at the fourth. A tmpfs is mounted in a mount namespace of its own, where
// it vanishes with the script, so the script copies what it holds out.
TEST_F(FilesTest, AFullFileSystemLeavesTheEarlierSequenceAsItWas) {
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    fs::create_directories(Path("fs"));
    if (Shell(unshare + " sh -c \"mount -t tmpfs -o size=1m tmpfs fs\"") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << unshare << "): " << ShellOutput();
    }
    const int rc = Shell(
        unshare +
        " sh -c \""
        "mount -t tmpfs -o size=1m tmpfs fs || exit 90; cd fs; "
        "\\$ACQHOST sequence --frames 3 --output-dir seq >../out1 2>../err1; echo \\$? >../rc1; "
        "cp -r seq ../before; "
        "\\$ACQHOST --width 640 --height 480 --noise 200 sequence --frames 5 --output-dir seq "
        "--overwrite >../out2 2>../err2; echo \\$? >../rc2; "
        "cp -r seq ../after\"");
    ASSERT_EQ(0, rc) << ShellOutput();
    ASSERT_EQ("0\n", ReadText(Path("rc1"))) << ReadText(Path("err1"));
    const std::string err = ReadText(Path("err2"));
    EXPECT_EQ(std::to_string(kExitFailed) + "\n", ReadText(Path("rc2"))) << err;
    EXPECT_TRUE(Contains(err, "No space left on device"));
    EXPECT_TRUE(Contains(err,
                         "no frame of the sequence was kept and the earlier files are as "
                         "they were"));
    // The sentence names the file, not its temporary.
    EXPECT_FALSE(Contains(err, ".part")) << err;
    EXPECT_FALSE(Contains(ReadText(Path("out2")), "removed")) << ReadText(Path("out2"));
    const auto before = Contents(Path("before"));
    const auto after = Contents(Path("after"));
    EXPECT_EQ((std::vector<std::string>{"frame-000.png", "frame-001.png", "frame-002.png"}),
              Names(before));
    EXPECT_EQ(Names(before), Names(after));
    EXPECT_TRUE(before == after) << "the earlier frames changed";
}

// --- an empty capture and an earlier stack's leftovers ----------------------------

TEST_F(FilesTest, AnEmptySequenceLeavesTheEarlierOneAsItWas) {
    ASSERT_EQ(kExitOk,
              Acqhost("--width 16 --height 8 -q sequence --frames 3 --output-dir seq").exitCode);
    const auto before = Contents(Path("seq"));
    const ToolRun run =
        Acqhost("--width 16 --height 8 sequence --frames 0 --output-dir seq --overwrite");
    EXPECT_EQ(kExitOk, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out,
                         "no frame kept; the 3 file(s) of the earlier sequence in seq "
                         "are as they were"));
    EXPECT_FALSE(Contains(run.out, "removed")) << run.out;
    EXPECT_TRUE(before == Contents(Path("seq"))) << "the earlier frames changed";
}

TEST_F(FilesTest, ANewSequenceRemovesOnlyTheEarlierFilesItDoesNotReplace) {
    ASSERT_EQ(kExitOk,
              Acqhost("--width 16 --height 8 -q sequence --frames 5 --output-dir seq").exitCode);
    const ToolRun run = Acqhost(
        "--width 16 --height 8 --first-frame 100 sequence --frames 2 --output-dir seq "
        "--overwrite");
    ASSERT_EQ(kExitOk, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "removed 5 file(s) of an earlier sequence from seq"));
    EXPECT_EQ((std::vector<std::string>{"frame-000.png", "frame-001.png"}),
              Names(Contents(Path("seq"))));
    EXPECT_TRUE(Contains(run.out, "seq/frame-000.png (frame 100)")) << run.out;
}

TEST_F(FilesTest, AStackLeftoverIsRefusedAndClearedWithOverwrite) {
    WriteFile("s.tif.part4242", "a stopped run's bytes");
    const ToolRun refused = Acqhost("--width 16 --height 8 sequence --frames 2 --stack s.tif");
    EXPECT_EQ(kExitFailed, refused.exitCode);
    EXPECT_TRUE(Contains(refused.err,
                         "holds 1 unfinished file(s) of a stopped run "
                         "(s.tif.part4242); give --overwrite"));
    EXPECT_EQ(std::vector<std::string>{"s.tif.part4242"}, Files());
    const ToolRun replaced =
        Acqhost("--width 16 --height 8 sequence --frames 2 --stack s.tif --overwrite");
    EXPECT_EQ(kExitOk, replaced.exitCode) << replaced.err;
    EXPECT_TRUE(Contains(replaced.out, "removed 1 file(s) of an earlier stopped run from ."));
    EXPECT_EQ(std::vector<std::string>{"s.tif"}, Files());
    // Another stack's leftover is no concern of this one.
    WriteFile("t.tif.part7", "x");
    EXPECT_EQ(kExitOk,
              Acqhost("--width 16 --height 8 -q sequence --frames 2 --stack s2.tif").exitCode);
    EXPECT_TRUE(Exists("t.tif.part7"));
}

// --- names that leave their folder -----------------------------------------------

struct OutsideRow {
    const char *name;
    const char *arguments;
    const char *sentence;
};

class OutsideTheFolder : public FilesTest, public ::testing::WithParamInterface<OutsideRow> {};

// Refused before anything is opened (exit 2); keep/frame-000.png, what a
// prefix with .. would have replaced, stays as it was.
TEST_P(OutsideTheFolder, IsRefusedAndWritesNothing) {
    const OutsideRow &c = GetParam();
    fs::create_directories(Path("keep"));
    WriteFile("keep/frame-000.png", "kept");
    const ToolRun run = Acqhost(std::string("--width 16 --height 8 ") + c.arguments);
    EXPECT_EQ(kExitUsage, run.exitCode) << c.arguments << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, c.sentence)) << c.arguments;
    EXPECT_EQ(std::vector<std::string>{"keep/frame-000.png"}, Files()) << c.arguments;
    EXPECT_EQ("kept", ReadText(Path("keep/frame-000.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutsideTheFolder,
    ::testing::Values(
        OutsideRow{"prefix_up", "sequence --frames 2 --output-dir out --prefix ../keep/frame",
                   "--prefix: must be the start of a file name, without / or \\ and without .. "
                   "(it is ../keep/frame); give the folder as --output-dir"},
        OutsideRow{"prefix_root", "sequence --frames 2 --prefix /", "(it is /)"},
        OutsideRow{"prefix_backslash", "sequence --frames 2 --prefix 'a\\b'", "(it is a\\b)"},
        OutsideRow{"prefix_dots", "sequence --frames 2 --prefix ..", "(it is ..)"},
        OutsideRow{"prefix_folder", "sequence --frames 2 --prefix keep/frame",
                   "(it is keep/frame)"},
        OutsideRow{"stack_up", "sequence --frames 2 --output-dir out --stack ../s.tif",
                   "--stack: must name a file inside --output-dir, without a root, a drive or a "
                   ".. part (it is ../s.tif)"},
        OutsideRow{"stack_absolute", "sequence --frames 2 --stack /tmp/s.tif",
                   "(it is /tmp/s.tif)"},
        OutsideRow{"stack_inner_up", "sequence --frames 2 --stack keep/../../s.tif",
                   "(it is keep/../../s.tif)"}),
    NamedRow{});

TEST_F(FilesTest, APrefixThatIsAFileNameStaysInItsFolder) {
    const ToolRun run =
        Acqhost("--width 16 --height 8 -q sequence --frames 2 --output-dir out --prefix a.b-c");
    EXPECT_EQ(kExitOk, run.exitCode) << run.err;
    EXPECT_EQ((std::vector<std::string>{"out/a.b-c-000.png", "out/a.b-c-001.png"}), Files());
}

// --- folders checked before the capture ------------------------------------------

struct FolderRow {
    const char *name;
    const char *arguments;  // run in a folder holding ro/ (read-only) and file
    const char *sentence;
};

class FolderCheck : public FilesTest, public ::testing::WithParamInterface<FolderRow> {};

// As root permissions do not bind, so there the run is made as nobody
// (setpriv); the folder's files are what they were, and nothing was
// captured (no export of the capture is traced).
TEST_P(FolderCheck, RefusesBeforeTheCaptureWithTheRealCause) {
    const FolderRow &c = GetParam();
    fs::create_directories(Path("ro"));
    WriteFile("file", "a file");
    chmod(Path("ro").c_str(), 0555);
    std::string as;
    if (geteuid() == 0) {
        if (system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0) {
            GTEST_SKIP() << "running as root and cannot run as nobody (setpriv)";
        }
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The test's own folder takes nobody's files; ro/ does not.
        chmod(dir_.c_str(), 0777);
    }
    const int rc = Shell(as + "\"$ACQHOST\" --width 16 --height 8 --trace=plugin " + c.arguments);
    chmod(Path("ro").c_str(), 0755);
    const std::string text = ShellOutput();
    EXPECT_EQ(kExitFailed, rc) << c.arguments << "\n" << text;
    EXPECT_TRUE(Contains(text, c.sentence)) << c.arguments;
    EXPECT_TRUE(Contains(text, "nothing was captured")) << c.arguments;
    EXPECT_FALSE(Contains(text, "No such file")) << text;
    EXPECT_FALSE(Contains(text, ".part")) << text;
    for (const char *capture : {"AcqSnap", "AcqGetSequence", "AcqAdd", "AcqStart"}) {
        EXPECT_FALSE(Contains(text, capture)) << c.arguments << "\n" << text;
    }
    EXPECT_EQ((std::vector<std::string>{".shell", "file"}), Files()) << c.arguments;
    EXPECT_FALSE(Exists("sub")) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FolderCheck,
    ::testing::Values(
        FolderRow{"sequence_into_read_only", "sequence --frames 3 --output-dir ro",
                  "the folder ro takes no new files: Permission denied"},
        FolderRow{"sequence_below_read_only", "sequence --frames 3 --output-dir ro/seq",
                  "cannot make the folder ro/seq: Permission denied"},
        FolderRow{"sequence_below_a_file", "sequence --frames 3 --output-dir file/seq",
                  "cannot make the folder file/seq: file is a file"},
        FolderRow{"stack_into_read_only", "sequence --frames 3 --output-dir ro --stack s.tif",
                  "the folder ro takes no new files: Permission denied"},
        FolderRow{"stack_in_a_missing_folder", "sequence --frames 3 --stack sub/rel.tif",
                  "cannot write ./sub/rel.tif: the folder ./sub does not exist"},
        FolderRow{"snap_into_read_only", "snap -o ro/s.png",
                  "cannot write ro/s.png: the folder ro takes no new files: Permission denied"},
        FolderRow{"raw_snap_into_read_only", "snap -o ro/s.raw",
                  "the folder ro takes no new files: Permission denied"},
        FolderRow{"integrate_into_read_only", "integrate --frames 2 -o ro/i.tif",
                  "cannot write ro/i.tif: the folder ro takes no new files"},
        FolderRow{"live_into_read_only", "live --seconds 0.2 -o ro/l.png",
                  "cannot write ro/l.png: the folder ro takes no new files"},
        FolderRow{"snap_onto_a_folder", "snap --format png -o ro",
                  "cannot write ro: it is a folder"},
        FolderRow{"snap_below_a_file", "snap -o file/s.png",
                  "cannot write file/s.png: file is no folder"}),
    NamedRow{});

// A folder made for a run that then wrote nothing is removed again.
TEST_F(FilesTest, AFailedSequenceLeavesNoFolderItMade) {
    const ToolRun run = Acqhost(
        "--width 16 --height 8 --fail FgWaitSignal:2 sequence --frames 3 --output-dir new/seq");
    EXPECT_EQ(kExitFailed, run.exitCode) << run.err;
    EXPECT_FALSE(Exists("new")) << "the folders made for the run stayed";
    // One that was there stays.
    fs::create_directories(Path("old"));
    Acqhost("--width 16 --height 8 --fail FgWaitSignal:2 sequence --frames 3 --output-dir old/seq");
    EXPECT_TRUE(Exists("old"));
    EXPECT_FALSE(Exists("old/seq"));
}

}  // namespace
}  // namespace acqhost_test
