// acqhost.exe under Wine on a board too large for a 32-bit process: the run
// ends with a sentence and exit code 1, never an abort. Built for Windows
// only, beside acqhost.exe; natively the same board would make its 4 GiB
// image, so this file holds nothing there.

#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ToolRun {
    DWORD exitCode = 0xFFFFFFFFu;
    std::string out;
    std::string err;
};

std::string Folder(const std::string &path) { return path.substr(0, path.find_last_of("\\/")); }

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

HANDLE OutputFile(const std::string &path) {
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
        dir_ = std::string(temp) + "acqhost-memory-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const char *name : {"out.txt", "err.txt", "huge.png"}) {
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
        std::string command = "\"" + acqhost_ + "\" " + arguments;
        if (CreateProcessA(acqhost_.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                           dir_.c_str(), &startup, &process) != 0) {
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &run.exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(out);
        CloseHandle(err);
        run.out = ReadText(dir_ + "\\out.txt");
        run.err = ReadText(dir_ + "\\err.txt");
        return run;
    }

    std::string acqhost_;
    std::string dir_;
};

// A 65535 x 65535 board that reports a 4096-byte frame: the capture buffer
// is allocated, the snap taken, and then the new host image would take
// 4 GiB. The host image library cannot allocate it and answers -1, the copy
// -999, and acqhost says so.
TEST_F(AcqhostMemoryTest, HugeBoardsImageEndsWithASentenceAndExitCodeOne) {
    const ToolRun run = Acqhost("--width 65535 --height 65535 --frame-bytes 4096 snap -o huge.png");
    EXPECT_EQ(1u, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find("acqhost: AcqGetImage answered -999: "))
        << "stderr: " << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("terminate called")) << "stderr: " << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir_ + "\\huge.png").c_str()))
        << "a failed snap writes no file";
}

}  // namespace

#endif
