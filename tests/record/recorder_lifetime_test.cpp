// The recorder's lifetime and its limits: as the module's board library it
// records and forwards the close the module makes at its own unload, after
// the host returned with the board open; where a kept frame cannot be had
// in memory the call still answers the board's status, the frame keeps its
// hash and the recording says it is incomplete; a recording that cannot be
// written is not reported as written.

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "simulator/recording/frame_hash.h"
#include "simulator/recording/recording_format.h"
#include "tests/record/run_folder.h"
#include "tools/record/captfg_record.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace key = captfg_recording::key;

namespace fs = std::filesystem;
using record_test::Field;
using record_test::ProgramFolder;
using record_test::ReadText;
using record_test::RunNumber;
using record_test::RunProgram;
using record_test::ToolRun;

#if defined(_WIN32)
const char kLibrary[] = ".dll";
const char kProgram[] = ".exe";
const char kOtherBoard[] = "other_board.dll";
#else
const char kLibrary[] = ".so";
const char kProgram[] = "";
const char kOtherBoard[] = "other_board/other_board.so";
#endif

// Splits at each newline. A last line that lacks one gets "<no newline>" added, so it can't pass
// for a whole line: "a\nb" gives "a" and "b<no newline>", while "a\n" gives just "a" and an empty
// text gives no lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + "<no newline>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Changes this process's own environment, which RunProgram hands on to the program it starts. A
// null value removes the variable rather than setting it to an empty text.
void SetVariable(const char *name, const std::string *value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value != nullptr ? value->c_str() : nullptr);
#else
    if (value != nullptr) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Gives each test an empty folder of its own, named by the process and the test.
class RecorderLifetime : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name of a parameterised test holds a slash, so this path can be two folders deep;
        // create_directories below makes both levels.
        dir_ = fs::temp_directory_path() / ("captfg-recorder-" + RunNumber() + "-" + info->name());
        // A failed test leaves its folder behind and process numbers come round again, so old
        // files may lie here. They go before the test reads anything.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // After a failure the folder stays, so that the recording can be looked at.
        if (!HasFailure()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

// The module linked against the recorder, over the probe over the other
// board library: the host opens the board and returns from main. The
// module's unload closes the board; that close reaches the board library
// and is recorded before the end line, like every call the board received.
TEST_F(RecorderLifetime, TheCloseAtUnloadReachesTheBoardAndTheRecording) {
    const std::string probe = (ProgramFolder() / (std::string("probe_board") + kLibrary)).string();
    const std::string board = (ProgramFolder() / kOtherBoard).string();
    const std::string recording = (dir_ / "session.jsonl").string();
    const std::string received = (dir_ / "received.txt").string();
    // The variables build the chain of libraries: the recorder forwards to the probe, and the
    // probe forwards to the other board. The recorder and the probe each write a file of their
    // own, and the test compares the two.
    SetVariable("CAPTFG_RECORD_LIBRARY", &probe);
    SetVariable("CAPTFG_RECORD_FILE", &recording);
    SetVariable("CAPTFG_PROBE_LIBRARY", &board);
    SetVariable("CAPTFG_PROBE_FILE", &received);
    const fs::path module = ProgramFolder() / "recorded" / (std::string("CAPTFGNT") + kLibrary);
    const ToolRun run = RunProgram(ProgramFolder() / (std::string("record_unload_host") + kProgram),
                                   dir_, {module.string()});
    // Cleared before the first ASSERT, since a failing ASSERT leaves the test at once and later
    // tests in this process would inherit the variables.
    for (const char *name : {"CAPTFG_RECORD_LIBRARY", "CAPTFG_RECORD_FILE", "CAPTFG_PROBE_LIBRARY",
                             "CAPTFG_PROBE_FILE"}) {
        SetVariable(name, nullptr);
    }
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    // rfind from position 0 can match only at the very start, so this asks whether the output
    // begins with "AcqOpen 0". The host prints that before it returns from main, so before the
    // close at unload.
    ASSERT_EQ(0u, run.out.rfind("AcqOpen 0", 0)) << run.out << run.err;

    const std::vector<std::string> calls = Lines(ReadText(received));
    // Must stop the test when the list is too short, because back() below needs at least one
    // entry.
    ASSERT_GE(calls.size(), 3u) << ReadText(received);
    EXPECT_EQ("FgCloseBoard", calls.back()) << "the board library never got the close at unload";
    const std::vector<std::string> lines = Lines(ReadText(recording));
    // With three calls received the recording has five lines: lines[0] is the header, lines[1] to
    // lines[3] are the calls and lines[4] is the end line.
    ASSERT_EQ(calls.size() + 2, lines.size())
        << "a header, a line for every call the board received and an end line:\n"
        << ReadText(recording);
    for (size_t k = 0; k < calls.size(); ++k) {
        // Steps over the header. For k = 0 this is the second line of the recording, and it
        // carries call number 1.
        const std::string &line = lines[k + 1];
        EXPECT_EQ(calls[k], Field(line, key::kFunction))
            << "recording line " << k + 2 << ": " << line;
        EXPECT_EQ(std::to_string(k + 1), Field(line, key::kCallNumber)) << line;
        EXPECT_NE(std::to_string(kRecordStatusNoFunction), Field(line, key::kStatus))
            << "a call after the recording's end was not forwarded: " << line;
    }
    const std::string &end = lines.back();
    EXPECT_EQ(captfg_recording::line_kind::kEnd, Field(end, key::kKind)) << end;
    EXPECT_EQ(std::to_string(calls.size()), Field(end, key::kCalls)) << end;
    EXPECT_EQ("true", Field(end, key::kComplete)) << end;
}

// --- out of memory -----------------------------------------------------------

typedef int (*StartFn)(const char *, const char *, int, CaptfgRecordResolve, void *, char *,
                       size_t);
// The recorder is loaded at run time, so its functions are reached through these pointer types.
// The casts below check nothing: parameters, result and calling convention must agree with the
// recorder's declarations.
typedef int (*FinishFn)(void);
typedef FgStatus(CAPTFG_CALL *SetupFn)(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *WaitDoneFn)(FgBoard, uint32_t);
typedef FgStatus(CAPTFG_CALL *CleanUpFn)(FgBoard, uint32_t);

// The board functions below ignore this number; the test only passes the same one to each call.
constexpr FgBoard kBoard = 3;
constexpr FgStatus kCleanUpStatus = 0x1234;  // the board's answer, passed through

// The board made here: set-up accepted, each wait completes a frame of
// bytes that do not compress, the clean-up answers kCleanUpStatus.
FgStatus CAPTFG_CALL TestSetup(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t) {
    return kFgStatusOk;
}
// Leaves the buffer untouched, so the frame delivered is the one the test filled in beforehand,
// and the test can work out the expected hash from its own copy of the bytes after the recording
// is finished.
FgStatus CAPTFG_CALL TestWaitDone(FgBoard, uint32_t) { return kFgStatusOk; }
FgStatus CAPTFG_CALL TestCleanUp(FgBoard, uint32_t) { return kCleanUpStatus; }

// Handed to the recorder's start, which takes the board's functions from it by name. Names this
// board does not have give null.
void *Resolve(const char *name, void *) {
    if (strcmp(name, "FgSetupAcquisition") == 0) return reinterpret_cast<void *>(&TestSetup);
    if (strcmp(name, "FgWaitAcquisitionDone") == 0) return reinterpret_cast<void *>(&TestWaitDone);
    if (strcmp(name, "FgCleanUpAcquisition") == 0) return reinterpret_cast<void *>(&TestCleanUp);
    return nullptr;
}

// RTLD_LOCAL keeps the exported names of the recorder modules apart, since the cases load two
// modules that export the same functions. The result is null when the module can't be loaded.
void *LoadRecorder(const std::string &name) {
    const fs::path path = ProgramFolder() / (name + kLibrary);
#if defined(_WIN32)
    return LoadLibraryA(path.string().c_str());
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

// Gives null for a name the module does not export; the test checks all five pointers together
// before it uses one.
void *Function(void *module, const char *name) {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

// One row of the test: which recorder module to load, how large a frame to give it and whether the
// frame's bytes are expected in the recording.
struct MemoryCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *recorder;  // the module, without its extension
    uint32_t frameBytes;
    bool kept;  // the frame's bytes are in the recording
};

class RecorderMemory : public RecorderLifetime, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(RecorderMemory, AFrameThatCannotBeKeptKeepsItsHashAndTheRecordingSaysSo) {
    const MemoryCase &c = GetParam();
    void *module = LoadRecorder(c.recorder);
    ASSERT_NE(nullptr, module) << c.recorder;
    auto start = reinterpret_cast<StartFn>(Function(module, "captfg_record_start"));
    auto finish = reinterpret_cast<FinishFn>(Function(module, "captfg_record_finish"));
    auto setup = reinterpret_cast<SetupFn>(Function(module, "FgSetupAcquisition"));
    auto waitDone = reinterpret_cast<WaitDoneFn>(Function(module, "FgWaitAcquisitionDone"));
    auto cleanUp = reinterpret_cast<CleanUpFn>(Function(module, "FgCleanUpAcquisition"));
    ASSERT_TRUE(start && finish && setup && waitDone && cleanUp);

    std::vector<uint8_t> frame(c.frameBytes);
    // The fixed start value gives the same frame in every run.
    uint32_t x = 12345;
    for (uint8_t &b : frame) {
        // The product wraps at 32 bits, as unsigned arithmetic is defined to do. The top byte is
        // taken because the low bits of such a generator repeat after few steps. The first step
        // gives x = 3554416254, so the first byte is 211.
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    const std::string file = (dir_ / "memory.jsonl").string();
    // Starts out as zeros, so the failure message prints as an empty text if start leaves no
    // reason in it.
    char why[256] = {};
    ASSERT_EQ(1, start(file.c_str(), "test board", 1, &Resolve, nullptr, why, sizeof why)) << why;
    // The set-up is the one call here that names the buffer and its size. The wait passes only the
    // board and a number, so the set-up has to come first for the recorder to know which bytes
    // make the frame.
    EXPECT_EQ(kFgStatusOk, setup(kBoard, frame.data(), c.frameBytes, 0, kFgSetupFormat, 0, 0xFF, 0,
                                 kFgSetupBanks, kFgSetupLoop, 0));
    EXPECT_EQ(kFgStatusOk, waitDone(kBoard, 0));
    // A status other than kFgStatusOk shows that the board's own answer comes back, also in the
    // row where the frame before it could not be kept.
    EXPECT_EQ(kCleanUpStatus, cleanUp(kBoard, 0));
    // The file is read only after this call, which ends the recording. A result of 0 still leaves
    // a file with its end line, as the checks below expect.
    EXPECT_EQ(c.kept ? 1 : 0, finish()) << "finish says whether the recording is whole";

    const std::vector<std::string> lines = Lines(ReadText(file));
    ASSERT_EQ(5u, lines.size()) << "a header, three calls and an end line";
    // lines[0] is the header and lines[1] the set-up, so the wait is lines[2], the clean-up
    // lines[3] and the end line lines[4].
    const std::string &wait = lines[2];
    EXPECT_EQ("FgWaitAcquisitionDone", Field(wait, key::kFunction)) << wait.substr(0, 300);
    char hash[24];
    // Sixteen digits with leading zeros, the form the recording uses; a hash without the zeros
    // would not compare equal.
    snprintf(
        hash, sizeof hash, "%016llx",
        static_cast<unsigned long long>(captfg_recording::FrameHash(frame.data(), frame.size())));
    EXPECT_EQ(hash, Field(wait, key::kHash)) << wait.substr(0, 300);
    // Field gives an empty text for a key the line lacks, so a non-empty value means the bytes are
    // there. The messages are cut at 300 characters because a kept frame can make the line very
    // long.
    EXPECT_EQ(c.kept, !Field(wait, key::kZlib).empty()) << wait.substr(0, 300);
    // The status is recorded in decimal: 0x1234 appears as 4660.
    EXPECT_EQ(std::to_string(kCleanUpStatus), Field(lines[3], key::kStatus)) << lines[3];
    const std::string &end = lines[4];
    EXPECT_EQ("3", Field(end, key::kCalls)) << end;
    EXPECT_EQ(c.kept ? "true" : "false", Field(end, key::kComplete)) << end;
    if (!c.kept) {
        // The set-up is call 1, so the wait that delivered the frame is call 2.
        EXPECT_NE(std::string::npos,
                  Field(end, key::kReason).find("kept as its hash alone (call 2)"))
            << end;
    }
}

// The frames are 2097152 and 65536 bytes. The middle row shows that the small-memory module does
// keep a frame that fits, so the last row's loss comes from the frame's size.
INSTANTIATE_TEST_SUITE_P(
    Recorder, RecorderMemory,
    ::testing::Values(
        MemoryCase{"LargeFrameWithMemory", "captfg_record", 2u << 20, true},
        MemoryCase{"SmallFrameWithLittleMemory", "captfg_record_small_memory", 64u << 10, true},
        MemoryCase{"LargeFrameWithLittleMemory", "captfg_record_small_memory", 2u << 20, false}),
    [](const ::testing::TestParamInfo<MemoryCase> &row) { return std::string(row.param.name); });

#if !defined(_WIN32)
// A recording killed while calls go on ends at a whole line: each line
// reached the file whole as its call returned.
TEST_F(RecorderLifetime, AKilledRecordingEndsAtAWholeLine) {
    const std::string recording = (dir_ / "killed.jsonl").string();
    const std::string program = (ProgramFolder() / "acqhost").string();
    std::vector<std::string> words{
        program, "--record", recording,   "--width", "64", "--height",
        "48",    "live",     "--seconds", "60",      "-o", (dir_ / "live.png").string()};
    std::vector<char *> argv;
    // The pointers lead into the strings in words, which must stay unchanged until the program is
    // started.
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // Killed once the recording has grown past a stdio buffer's worth of
    // lines, at whatever point of a line it then is.
    const auto grown = [&] {
        // With an error code file_size does not throw while the file does not exist yet; that
        // counts as not grown.
        std::error_code error;
        const auto bytes = fs::file_size(recording, error);
        return !error && bytes >= 10000;
    };
    // Looks every 50 ms, at most 1200 times, which is about a minute.
    for (int wait = 0; wait < 1200 && !grown(); ++wait) usleep(50 * 1000);
    usleep(7 * 1000);
    // SIGKILL can't be caught, so the program has no chance to write out buffered lines or an end
    // line.
    kill(pid, SIGKILL);
    int status = 0;
    // Once this returns the program is gone and the file can no longer change under the read
    // below.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const std::string text = ReadText(recording);
    // Also keeps the message below valid: its size() - 200 would wrap round on a shorter text.
    ASSERT_GE(text.size(), 10000u) << "the recording did not grow";
    EXPECT_EQ('\n', text.back()) << "cut inside a line: ..." << text.substr(text.size() - 200);
    for (const std::string &line : Lines(text)) {
        // The size is tested first because front() and back() need a line that is not empty. A cut
        // last line fails here too, as it ends in "<no newline>".
        ASSERT_TRUE(line.size() >= 2 && line.front() == '{' && line.back() == '}') << line;
    }
}

// A recording whose lines cannot be written is not named as written.
TEST_F(RecorderLifetime, ARecordingThatCannotBeWrittenIsNotReportedAsWritten) {
    // /dev/full can be opened for writing but fails each write for lack of space, so the trouble
    // shows only once lines are written.
    const ToolRun run = RunProgram(ProgramFolder() / "acqhost", dir_,
                                   {"--record", "/dev/full", "snap", "-o", "snap.png"});
    // RunProgram leaves -1 when the program did not start or did not exit normally, so 1 is the
    // program's own answer.
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("record: ")) << run.out;
    EXPECT_NE(std::string::npos, run.err.find("could not be written whole")) << run.err;
}
#endif

}  // namespace
