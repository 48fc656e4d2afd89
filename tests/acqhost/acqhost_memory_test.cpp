// acqhost.exe under Wine, where the 32-bit build holds at most 1 GiB at
// once: a board, a snap or a sequence past it is refused with the sentence
// of the bound and exit code 2 before anything is allocated, never an
// abort. Built for Windows only, beside acqhost.exe; the 64-bit bound is
// tested natively (acqhost_bad_input_test.cpp).

#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Starts the real acqhost.exe as a child process and checks how it refuses commands that need too
// much memory. The fixture finds the program beside the test, gives it a temporary folder, and
// returns each run's exit code and both output streams as a ToolRun. Every row of the table goes
// through the same test, which looks for its sentence on standard error and for signs of a crash.
// The sentences contain sizes worked out from the row's flags, so flags and text must change
// together.
struct ToolRun {
    // Stays at this value when the process cannot be started, so a failed start never looks like
    // exit code 2.
    DWORD exitCode = 0xFFFFFFFFu;
    std::string out;
    std::string err;
};

std::string Folder(const std::string &path) { return path.substr(0, path.find_last_of("\\/")); }

// Reads in binary, so line ends arrive as the child wrote them; a file that cannot be opened reads
// as an empty string.
std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

HANDLE OutputFile(const std::string &path) {
    // TRUE makes the handle inheritable; without it the child could not write to the file it is
    // given as standard output or error.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class AcqhostMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char program[MAX_PATH];
        ASSERT_NE(0u, GetModuleFileNameA(nullptr, program, MAX_PATH));
        acqhost_ = Folder(program) + "\\acqhost.exe";
        char temp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
        // GetTempPathA ends its path with a backslash, so the name follows directly. The process
        // id keeps test programs that run at the same time apart, while the tests of one process
        // use the same folder in turn.
        dir_ = std::string(temp) + "acqhost-memory-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        // RemoveDirectoryA removes only an empty folder, so a row that leaves a file under a new
        // name needs that name in this list. Deleting a name that does not exist merely fails.
        for (const char *name : {"out.txt", "err.txt", "huge.png", "r.jsonl", "s.tif"}) {
            DeleteFileA((dir_ + "\\" + name).c_str());
        }
        RemoveDirectoryA(dir_.c_str());
    }

    // Runs acqhost with the arguments in the test's folder.
    ToolRun Acqhost(const std::string &arguments) {
        ToolRun run;
        HANDLE out = OutputFile(dir_ + "\\out.txt");
        HANDLE err = OutputFile(dir_ + "\\err.txt");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        // The program is quoted because its folder may contain spaces. The string is a local copy
        // because CreateProcessA takes a writable command line.
        std::string command = "\"" + acqhost_ + "\" " + arguments;
        // Handle inheritance is on for the two output files, and the child starts in dir_, so
        // relative names such as huge.png land there.
        if (CreateProcessA(acqhost_.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                           dir_.c_str(), &startup, &process) != 0) {
            // The exit code is final only after the process ends; asked earlier, Windows would
            // report it as still active.
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &run.exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // These are closed whether or not the process started. The files are not shared for
        // writing or deletion, so an open handle would block the next run's output file and the
        // cleanup in TearDown.
        CloseHandle(out);
        CloseHandle(err);
        run.out = ReadText(dir_ + "\\out.txt");
        run.err = ReadText(dir_ + "\\err.txt");
        return run;
    }

    std::string acqhost_;
    std::string dir_;
};

struct BoundRow {
    const char *name;
    const char *arguments;
    // A part of standard error, not the whole of it; some rows give only the stretch that matters
    // to them.
    const char *sentence;
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AcqhostBound : public AcqhostMemoryTest, public ::testing::WithParamInterface<BoundRow> {};

TEST_P(AcqhostBound, IsRefusedWithItsSentenceAndExitCodeTwo) {
    const ToolRun run = Acqhost(GetParam().arguments);
    EXPECT_EQ(2u, run.exitCode) << GetParam().arguments << "\n" << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find(GetParam().sentence))
        << GetParam().arguments << "\nstderr: " << run.err;
    // An uncaught allocation failure usually leaves these words on standard error, so they tell an
    // abort from a refusal.
    EXPECT_EQ(std::string::npos, run.err.find("bad_alloc")) << "stderr: " << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("terminate called")) << "stderr: " << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir_ + "\\huge.png").c_str()))
        << "a refused snap writes no file";
}

// Sizes are width x height x bytes per pixel: 4096 x 4096 x 2 is 32 MiB. In Sequence, frame,
// pattern and encoder take 65.1 of 1024 MiB, which leaves room for 29 frames. Stack asks for 30:
// 960 MiB plus the same 64 MiB is already the whole bound before the encoder. In Integrate the
// sums take four bytes per pixel, twice the 228.9 MiB of a 16-bit frame.
INSTANTIATE_TEST_SUITE_P(
    Rows, AcqhostBound,
    ::testing::Values(
        // The frame alone: 4 GiB of 8-bit pixels, whatever size the board
        // reports.
        BoundRow{"BoardsFrame", "--width 65535 --height 65535 --frame-bytes 4096 snap -o huge.png",
                 "acqhost: a 65535 x 65535, 8-bit board: the board's frame needs 4.0 GiB > 1.0 "
                 "GiB, the most acqhost holds at once in a 32-bit build; give a smaller --width, "
                 "--height or --depth (or --frame-bytes)"},
        BoundRow{"Sequence", "--width 4096 --height 4096 --depth 16 sequence --frames 100",
                 "acqhost: sequence --frames 100: 100 frames of 32.0 MiB (3.1 GiB), the frame "
                 "(32.0 MiB), the simulated board's pattern (32.0 MiB) and the file's encoder "
                 "(1.1 MiB) need 3.2 GiB > 1.0 GiB, the most acqhost holds at once in a 32-bit "
                 "build; keep at most 29 frames of this board"},
        BoundRow{"Stack",
                 "--width 4096 --height 4096 --depth 16 sequence --frames 30 --stack s.tif",
                 "acqhost: sequence --frames 30: 30 frames of 32.0 MiB (960.0 MiB)"},
        // Each part fits alone; together they do not.
        BoundRow{"Snap", "--width 16384 --height 16384 --depth 16 snap -o huge.png",
                 "acqhost: snap: the frame (512.0 MiB), the simulated board's pattern (512.0 "
                 "MiB), the image (512.0 MiB) and the file's encoder (1.2 MiB) need 1.5 GiB > "
                 "1.0 GiB, the most acqhost holds at once in a 32-bit build"},
        BoundRow{"Into", "snap --into 40000x30000 -o huge.png",
                 "acqhost: snap --into 40000x30000: the frame (300.0 KiB), the simulated "
                 "board's pattern (300.0 KiB), the image (1.1 GiB)"},
        BoundRow{"IntoOfAColourBoard", "--depth 24 snap --into 20000x20000 -o huge.png",
                 "the image (1.1 GiB) and the file's encoder (1.5 MiB) need 1.1 GiB > 1.0 GiB"},
        BoundRow{"RecordedFrames",
                 "--record r.jsonl --record-frames --width 8192 --height 16384 --depth 16 snap -o "
                 "huge.png",
                 "the frame (256.0 MiB), the simulated board's pattern (256.0 MiB), the "
                 "recorder's copy of a frame (341.4 MiB), the image (256.0 MiB)"},
        BoundRow{"Integrate", "--width 12000 --height 10000 --depth 16 integrate --frames 2",
                 "acqhost: integrate: the frame (228.9 MiB), the simulated board's pattern "
                 "(228.9 MiB), the sums (457.8 MiB), the mean (228.9 MiB)"}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace

#endif
