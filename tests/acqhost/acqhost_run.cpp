// Running acqhost in a folder of its own, and reading its PNG files back.

#include "tests/acqhost/acqhost_run.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace acqhost_test {

namespace {

// Finds the acqhost program to test, runs it through the shell in a folder made for each test, and
// turns its output and images into values that tests can compare. Environment variables may
// replace the built program and put a runner in front of it; the program's name then decides
// whether its output is treated as that of a Windows build. SetUp must run before Acqhost, Files
// or WriteFile, because it creates the folder they work in. The PNG reader and the frame helpers
// produce flat lists of samples, so a saved image can be checked against a rendered frame.
std::string Environment(const char *name) {
    const char *value = getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string &word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

const std::string &AcqhostProgram() {
    // Settled on the first call and kept for the life of the process, so changing the variable
    // later has no effect.
    static const std::string program = [] {
        const std::string named = Environment("ACQHOST_UNDER_TEST");
        return named.empty() ? std::string(ACQHOST_PATH) : named;
    }();
    return program;
}

std::string AcqhostCommand() {
    const std::string runner = Environment("ACQHOST_RUNNER");
    // The runner is quoted as a single word, so it can name a program but cannot carry arguments
    // of its own.
    return (runner.empty() ? std::string() : Quoted(runner) + " ") + Quoted(AcqhostProgram());
}

// The same words as AcqhostCommand, but unquoted, for callers that start the program without a
// shell.
std::vector<std::string> AcqhostArgv() {
    const std::string runner = Environment("ACQHOST_RUNNER");
    std::vector<std::string> words;
    if (!runner.empty()) words.push_back(runner);
    words.push_back(AcqhostProgram());
    return words;
}

bool WindowsBuild() {
    const std::string &program = AcqhostProgram();
    // The length test comes first because size() - 4 would wrap on a shorter name. The match is
    // case-sensitive.
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::string ModuleFile(const std::string &stem) { return stem + (WindowsBuild() ? ".dll" : ".so"); }

std::string AcqhostFolder() {
    const std::string &program = AcqhostProgram();
    // Keeps the trailing slash. A name without a slash gives an empty folder, since npos + 1 is 0.
    return program.substr(0, program.find_last_of('/') + 1);
}

const std::string &OtherPlugin() {
    static const std::string plugin = [] {
        // A program named from outside needs a plug-in of its own kind, so the copy known at build
        // time is not used for it. An empty result means there is no such copy.
        if (getenv("ACQHOST_UNDER_TEST") != nullptr) {
            return Environment("ACQHOST_OTHER_PLUGIN_UNDER_TEST");
        }
#if defined(ACQHOST_OTHER_PLUGIN)
        return std::string(ACQHOST_OTHER_PLUGIN);
#else
        return std::string();
#endif
    }();
    return plugin;
}

// An empty string means the program can run; otherwise the text is the reason SetUp skips with.
// The answer is kept, so the file and the runner are checked once per process.
const std::string &WhyNotRunnable() {
    static const std::string why = [] {
        const std::string &program = AcqhostProgram();
        if (!fs::exists(program)) {
            return "no " + program + " to test (build it first: the Windows build with " +
                   "cmake --preset windows && cmake --build --preset windows)";
        }
        const std::string runner = Environment("ACQHOST_RUNNER");
        // The shell is asked only when a runner is set, so a native run starts no extra process
        // here.
        if (!runner.empty() && system("command -v wine >/dev/null 2>&1") != 0) {
            return "no wine on this machine to run " + program + " (scripts/install-deps)";
        }
        return std::string();
    }();
    return why;
}

// Lets one set of expectations serve both builds. The text is rewritten in place, which works
// because kept never passes at: no step writes more characters than it has read.
std::string AsNativeText(std::string text) {
    if (!WindowsBuild()) return text;
    // A JSON document writes a path's separator as an escaped pair (\\) and
    // keeps its other escapes (\", \n, \u...); plain text has none.
    const size_t first = text.find_first_not_of(" \t\r\n");
    // The first character that is not blank decides for the whole text, so plain output that
    // begins with a bracket is read as JSON.
    const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');
    size_t kept = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        if (text[at] != '\\') {
            text[kept++] = text[at];
        } else if (!json) {
            text[kept++] = '/';
        } else if (at + 1 < text.size() && text[at + 1] == '\\') {
            // The pair becomes one slash, C:\\a turning into C:/a, and the extra step keeps its
            // second half from being read as a new escape.
            text[kept++] = '/';
            ++at;
        } else {
            text[kept++] = text[at];
            // The character after the backslash is copied unseen, so an escaped quote stays
            // escaped.
            if (at + 1 < text.size()) text[kept++] = text[++at];
        }
    }
    text.resize(kept);
    return text;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    // Moves on by one character rather than by the length of the part, so overlapping matches
    // count: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Passes on these four fields only; a test that sets another field of the board has to add its
// flag itself.
std::string BoardFlags(const SimBoardDescription &board) {
    return "--depth " + std::to_string(board.depth) + " --width " + std::to_string(board.width) +
           " --height " + std::to_string(board.height) + " --noise " + std::to_string(board.noise);
}

Png ReadPng(const std::string &path) {
    Png result;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given to libpng, so a damaged file makes it jump back here, where the
    // reader and the file are released.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        result.ok = false;
        return result;
    }
    png_init_io(png, file);
    // The identity transform leaves samples as stored. The loop below reads one or two whole bytes
    // per sample, so it suits depths of 8 and 16 bits.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    png_color_8p bits = nullptr;
    // The sBIT chunk is optional, and only its grey entry is read.
    if (png_get_sBIT(png, info, &bits) != 0 && bits != nullptr) result.significantBits = bits->gray;
    const uint32_t channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (uint32_t y = 0; y < result.height; ++y) {
        for (uint32_t i = 0; i < result.width * channels; ++i) {
            // PNG stores 16-bit samples high byte first: 0x0F 0xFF gives 4095.
            result.samples.push_back(result.bitDepth == 16
                                         ? uint32_t{rows[y][2 * i]} << 8 | rows[y][2 * i + 1]
                                         : rows[y][i]);
        }
    }
    // The rows belong to libpng and go with this call, so the samples must be copied before it.
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    result.ok = true;
    return result;
}

std::vector<uint8_t> RenderFrame(const SimBoardDescription &board, uint32_t stamp) {
    // Starting with size_t makes the whole product use that width instead of the width of the
    // board's fields.
    std::vector<uint8_t> frame(size_t{board.width} * board.height *
                               simboard_bytes_per_pixel(board.depth));
    simboard_render_frame(&board, stamp, frame.data(), frame.size());
    return frame;
}

std::vector<uint32_t> ExpectedSamples(const SimBoardDescription &board,
                                      const std::vector<uint8_t> &frame) {
    const uint32_t b = simboard_bytes_per_pixel(board.depth);
    std::vector<uint32_t> samples;
    // Stops before an incomplete last pixel, so no read goes past the frame.
    for (size_t at = 0; at + b <= frame.size(); at += b) {
        if (b == 1) samples.push_back(frame[at]);
        // Frame bytes come low byte first, the reverse of PNG: 0xFF 0x0F gives 4095.
        if (b == 2) samples.push_back(uint32_t{frame[at]} | uint32_t{frame[at + 1]} << 8);
        if (b == 3) samples.insert(samples.end(), {frame[at], frame[at + 1], frame[at + 2]});
        // Four-byte pixels give three samples in reverse order without the last byte: 1 2 3 4
        // becomes 3 2 1. Three-byte pixels keep their order.
        if (b == 4) samples.insert(samples.end(), {frame[at + 2], frame[at + 1], frame[at]});
    }
    return samples;
}

std::string WithoutTraceTimes(const std::string &text) {
    std::istringstream in(text);
    std::string result, line;
    while (std::getline(in, line)) {
        if (line.rfind("trace ", 0) == 0) {
            // "trace", the wall clock, the virtual clock, then the rest.
            size_t at = 5;
            // Each pass skips the padding and then one field, so "trace  12.5   3 host X" becomes
            // "trace host X". On a line that is too short, at stops at the end and only "trace "
            // is left.
            for (int field = 0; field < 2; ++field) {
                at = line.find_first_not_of(' ', at);
                at = at == std::string::npos ? line.size() : line.find(' ', at);
                if (at == std::string::npos) at = line.size();
            }
            line = "trace " + (at < line.size() ? line.substr(at + 1) : std::string());
        }
        // The last line gets a line feed even if the text had none.
        result += line + "\n";
    }
    return result;
}

void AcqhostTest::SetUp() {
    // The skip returns before dir_ is set, and a derived SetUp still goes on afterwards, so it has
    // to ask IsSkipped() itself.
    if (!WhyNotRunnable().empty()) GTEST_SKIP() << WhyNotRunnable();
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes, which would otherwise make nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ =
        (fs::temp_directory_path() / ("acqhost-" + std::to_string(getpid()) + "-" + name)).string();
    // Clears what an earlier run under the same name left, so a file found later comes from this
    // test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void AcqhostTest::TearDown() {
    // A failed test keeps its folder for inspection; a skipped one has no folder to remove.
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
}

ToolRun AcqhostTest::Acqhost(const std::string &arguments) {
    // The arguments reach the shell as they are, so callers quote words with spaces themselves.
    // Standard input is empty, so a command that reads it meets the end of the file instead of
    // waiting.
    const std::string command = "cd '" + dir_ + "' && " + AcqhostCommand() + " " + arguments +
                                " >'" + dir_ + "/.out' 2>'" + dir_ + "/.err' </dev/null";
    ToolRun run;
    const int status = system(command.c_str());
    // -1 means the shell did not start or did not exit normally. A program killed by a signal
    // usually comes back through the shell as 128 plus the signal number, so an abort shows as
    // 134.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = AsNativeText(ReadText(dir_ + "/.out"));
    run.err = AsNativeText(ReadText(dir_ + "/.err"));
    // Removed so that Files() lists only what acqhost or the test wrote.
    fs::remove(dir_ + "/.out");
    fs::remove(dir_ + "/.err");
    return run;
}

bool AcqhostTest::Exists(const std::string &name) const { return fs::exists(Path(name)); }

std::vector<std::string> AcqhostTest::Files() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(dir_)) {
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir_).string());
    }
    // Directory iteration has no fixed order; sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

void AcqhostTest::WriteFile(const std::string &name, const std::string &text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next run reads it.
    std::ofstream(Path(name), std::ios::binary) << text;
}

}  // namespace acqhost_test
