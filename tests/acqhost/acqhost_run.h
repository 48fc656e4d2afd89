// Runs the built acqhost as a user would and reads back what it wrote.
//
// The program under test is the native build's acqhost, or the one that
// ACQHOST_UNDER_TEST names (the Windows build's acqhost.exe), run through
// ACQHOST_RUNNER when that is set (tools/wine-run). ACQHOST_OTHER_PLUGIN_UNDER_TEST
// names the plug-in linked against the other board library of that build.
// A run of the Windows build has its output read as the native build
// writes it (AsNativeText), and Contains() compares the same way.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "simulator/board/simboard_control.h"

namespace acqhost_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A PNG file as decoded by libpng: samples row after row (16-bit samples
// as their values), and the header's format.
struct Png {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int significantBits = 0;  // 0 when the file has no sBIT
    std::vector<uint32_t> samples;
};
Png ReadPng(const std::string &path);

// What acqhost should have written from a frame of the board: the samples
// of a new image made from it (1 or 2 bytes per pixel as stored; RGB from
// bytes 0, 1, 2, or from 2, 1, 0 of a four-byte pixel).
std::vector<uint32_t> ExpectedSamples(const SimBoardDescription &board,
                                      const std::vector<uint8_t> &frame);
std::vector<uint8_t> RenderFrame(const SimBoardDescription &board, uint32_t stamp);

// The program under test and the shell words that start it (the runner's
// and the program's paths, quoted).
const std::string &AcqhostProgram();
std::string AcqhostCommand();
// The same as the words of an argument vector, for a program started
// without a shell (the runner first, when there is one).
std::vector<std::string> AcqhostArgv();
// Whether the program under test is the Windows build (acqhost.exe, run
// under Wine).
bool WindowsBuild();
// The file name of a module of the build under test ("simboard" is
// simboard.so natively, simboard.dll in the Windows build).
std::string ModuleFile(const std::string &stem);
// The folder the program lies in, with its separator at the end.
std::string AcqhostFolder();
// The plug-in linked against the other board library beside the program
// under test; "" when the build has none.
const std::string &OtherPlugin();
// Why the program under test cannot run here (no Windows build, no Wine);
// "" when it can.
const std::string &WhyNotRunnable();
// Text as the native build writes it: CRLF as LF, and from the Windows
// build its paths' separators as / (every \ as /).
std::string AsNativeText(std::string text);

// A fresh folder per test, the tool run inside it. Skipped, with the
// reason, where the program under test cannot run.
class AcqhostTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Runs acqhost with the arguments (shell words) in the test's folder.
    ToolRun Acqhost(const std::string &arguments);
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    bool Exists(const std::string &name) const;
    // Files in the folder, sorted.
    std::vector<std::string> Files() const;
    void WriteFile(const std::string &name, const std::string &text) const;

    std::string dir_;
};

// The whole file as bytes; "" when it cannot be read.
std::string ReadText(const std::string &path);

// How often part stands in text (overlapping places counted).
size_t Count(const std::string &text, const std::string &part);

// The acqhost flags that describe the board's depth, size and noise.
std::string BoardFlags(const SimBoardDescription &board);

// --trace's lines without their two time columns ("trace   0.000412    0.000
// board     FgInquire(...)=0" as "trace board     FgInquire(...)=0"), so that
// the calls and their nesting can be compared; other lines as they are.
std::string WithoutTraceTimes(const std::string &text);

// Whether text holds part; the failure message shows both.
inline ::testing::AssertionResult Contains(const std::string &text, const std::string &part) {
    if (text.find(part) != std::string::npos ||
        AsNativeText(text).find(AsNativeText(part)) != std::string::npos) {
        return ::testing::AssertionSuccess() << "\"" << text << "\" holds \"" << part << "\"";
    }
    return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

}  // namespace acqhost_test
