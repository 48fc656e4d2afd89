// Record and replay through acqhost, as a user runs it: each command
// recorded over the simulated board and replayed with the same output, an
// edited recording replaying the failure it was given, a plug-in that asks
// in another order stopped at the right call, refused recordings named by
// line, and every recording kept in tests/recordings replayed.

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "simulator/board/simboard_control.h"
#include "tests/record/run_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using record_test::ProgramFolder;
using record_test::ReadText;
using record_test::RunNumber;
using record_test::RunProgram;
using record_test::ToolRun;

namespace fs = std::filesystem;

#if defined(_WIN32)
const char kAcqhost[] = "acqhost.exe";
const char kSwappedPlugin[] = "swapped\\CAPTFGNT.dll";
#else
const char kAcqhost[] = "acqhost";
const char kSwappedPlugin[] = "swapped/CAPTFGNT.so";
#endif

// A PNG file of acqhost's without its text chunks: they carry the time and
// the tool's view of the board, which differ between a run and its replay;
// everything else must be the same byte for byte.
std::string PngWithoutText(const fs::path &path) {
    const std::string png = ReadText(path);
    if (png.size() < 8) return png;
    std::string kept = png.substr(0, 8);
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t{static_cast<uint8_t>(png[at])} << 24 |
                                uint32_t{static_cast<uint8_t>(png[at + 1])} << 16 |
                                uint32_t{static_cast<uint8_t>(png[at + 2])} << 8 |
                                uint32_t{static_cast<uint8_t>(png[at + 3])};
        const size_t chunk = size_t{length} + 12;
        if (at + chunk > png.size()) return png;
        if (png.compare(at + 4, 4, "tEXt") != 0) kept += png.substr(at, chunk);
        at += chunk;
    }
    return at == png.size() ? kept : png;
}

void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Join(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// Runs acqhost with the arguments (words without spaces) in `folder`.
ToolRun Acqhost(const fs::path &folder, const std::vector<std::string> &arguments) {
    return RunProgram(ProgramFolder() / kAcqhost, folder, arguments);
}

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Standard output without the lines that name the recording, which differ
// between the run that records and the run that replays.
std::string WithoutRecordLines(const std::string &out) {
    std::vector<std::string> kept;
    for (const std::string &line : Lines(out)) {
        // The plug-in line names the module, which a replay may load from
        // elsewhere, and the board library line names the recording there.
        if (line.rfind("record: ", 0) == 0 || line.rfind("replay: ", 0) == 0 ||
            line.rfind("plug-in: ", 0) == 0 || line.rfind("board library: ", 0) == 0) {
            continue;
        }
        kept.push_back(line);
    }
    return Join(kept);
}

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class RecordReplay : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : name) {
            if (c == '/') c = '-';
        }
        dir_ = fs::temp_directory_path() / ("captfg-record-" + RunNumber() + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "recorded");
        fs::create_directories(dir_ / "replayed");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // Records `command` with `flags` into recorded/, the recording as
    // session.jsonl in the test's folder.
    ToolRun Record(const std::string &flags, const std::string &command) {
        return Acqhost(dir_ / "recorded",
                       Concat(Words("--record ../session.jsonl " + flags), Words(command)));
    }
    ToolRun Replay(const std::string &flags, const std::string &command,
                   const std::string &recording = "../session.jsonl") {
        return Acqhost(dir_ / "replayed",
                       Concat(Words("--replay " + recording + " " + flags), Words(command)));
    }
    fs::path Recording() const { return dir_ / "session.jsonl"; }

    // The replayed run wrote the recorded run's files (but for their text
    // chunks, which carry each run's time), and with sameOutput printed what
    // it printed.
    void ExpectSameResults(const ToolRun &recorded, const ToolRun &replayed,
                           const std::string &files, bool sameOutput) {
        for (const std::string &file : Words(files)) {
            const std::string a = PngWithoutText(dir_ / "recorded" / file);
            const std::string b = PngWithoutText(dir_ / "replayed" / file);
            EXPECT_FALSE(a.empty()) << file << " was not written when recording";
            EXPECT_TRUE(a == b) << file << " differs between the recorded and the replayed run ("
                                << a.size() << " and " << b.size() << " bytes)";
        }
        if (sameOutput) {
            EXPECT_EQ(WithoutRecordLines(recorded.out), WithoutRecordLines(replayed.out));
        }
    }

    fs::path dir_;
};

// --- every command, recorded and replayed ------------------------------------

struct CommandCase {
    const char *name;
    const char *flags;    // board flags, the same for both runs
    const char *command;  // the command and its flags
    const char *files;    // PNG files compared byte for byte but for their text (space-separated)
    bool sameOutput;      // standard output compared too (it holds no timings)
    const char *replayFlags;  // board flags of the replay ("": the recording run's)
    // Every frame the replay draws hashes as recorded. Not so where a wait
    // completes no frame before the first one (two signals per frame): the
    // recorder hashed the capture buffer as the allocator left it.
    bool framesAsRecorded = true;
};

class RecordedCommand : public RecordReplay, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RecordedCommand, ReplaysWithTheSameOutput) {
    const CommandCase c = GetParam();
    const ToolRun recorded = Record(c.flags, c.command);
    ASSERT_EQ(0, recorded.exitCode) << recorded.err;
    ASSERT_NE(std::string::npos, recorded.out.find("record: ../session.jsonl")) << recorded.out;
    const std::string replayFlags = *c.replayFlags != 0 ? c.replayFlags : c.flags;
    const ToolRun replayed = Replay(replayFlags, c.command);
    EXPECT_EQ(0, replayed.exitCode) << replayed.err;
    EXPECT_EQ(std::string::npos, replayed.err.find("diverged")) << replayed.err;
    EXPECT_NE(std::string::npos, replayed.out.find("calls as recorded")) << replayed.out;
    if (c.framesAsRecorded) {
        EXPECT_EQ(std::string::npos, replayed.err.find("differ from the recorded")) << replayed.err;
    }
    ExpectSameResults(recorded, replayed, c.files, c.sameOutput);
}

const CommandCase kCommands[] = {
    {.name = "info",
     .flags = "--depth 12 --width 64 --height 48",
     .command = "info",
     .files = "",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "snap",
     .flags = "--width 64 --height 48 --noise 9",
     .command = "snap -o snap.png",
     .files = "snap.png",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "snap24",
     .flags = "--depth 24 --width 40 --height 30",
     .command = "snap -o snap.png",
     .files = "snap.png",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "snapExternal",
     .flags = "--width 64 --height 48",
     .command = "snap --external-trigger --eight-bit -o snap.png",
     .files = "snap.png",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "line",
     .flags = "--depth 16 --width 64 --height 48 --pattern moving",
     .command = "line --line 5 --count 20",
     .files = "",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "integrate",
     .flags = "--width 64 --height 48 --noise 20",
     .command = "integrate --frames 4 -o sum.png",
     .files = "sum.png",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "sequence",
     .flags = "--width 32 --height 24 --pattern moving",
     .command = "sequence --frames 3 --skip-first 1 --skip-between 1 --output-dir seq",
     .files = "seq/frame-000.png seq/frame-001.png seq/frame-002.png",
     .sameOutput = false,
     .replayFlags = ""},
    {.name = "sequenceTriggered",
     .flags = "--width 32 --height 24 --signals-per-frame 2",
     .command = "sequence --frames 2 --trigger 1 --output-dir seq",
     .files = "seq/frame-000.png seq/frame-001.png",
     .sameOutput = false,
     .replayFlags = "",
     .framesAsRecorded = false},
    {.name = "live",
     .flags = "--width 64 --height 48",
     .command = "live --seconds 0 -o live.png",
     .files = "",
     .sameOutput = false,
     .replayFlags = ""},
    {.name = "select",
     .flags = "--width 64 --height 48",
     .command = "select --pick-family 32 --pick-number 1",
     .files = "",
     .sameOutput = true,
     .replayFlags = ""},
    {.name = "selectCancelled",
     .flags = "--width 64 --height 48",
     .command = "select --cancel",
     .files = "",
     .sameOutput = true,
     .replayFlags = ""},
    // A frame of many hash blocks, which the recorder hashes on several
    // threads and the replay on one.
    {.name = "snapLarge",
     .flags = "--width 4096 --height 2048",
     .command = "snap",
     .files = "",
     .sameOutput = true,
     .replayFlags = ""},
    // Large frames of a sequence (told apart by their stamps), each hashed
    // while the capture goes on, every one as delivered.
    {.name = "sequenceLarge",
     .flags = "--width 4096 --height 2048",
     .command = "sequence --frames 2",
     .files = "",
     .sameOutput = false,
     .replayFlags = ""},
    // Frames kept in the recording: the replay delivers them whatever its
    // own board would draw.
    {.name = "snapFramesKept",
     .flags = "--width 64 --height 48 --noise 30 --record-frames",
     .command = "snap -o snap.png",
     .files = "snap.png",
     .sameOutput = false,
     .replayFlags = "--width 64 --height 48 --pattern constant --pattern-value 3"},
    {.name = "sequenceFramesKept",
     .flags = "--width 32 --height 24 --noise 5 --record-frames",
     .command = "sequence --frames 2 --output-dir seq",
     .files = "seq/frame-000.png seq/frame-001.png",
     .sameOutput = false,
     .replayFlags = "--width 32 --height 24 --pattern constant"},
};

INSTANTIATE_TEST_SUITE_P(Commands, RecordedCommand, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase> &row) {
                             return std::string(row.param.name);
                         });

// --- every command over the other board library -----------------------------

// Each command recorded through the copy of the plug-in linked against the
// other board library, frames kept, and replayed on the simulated board
// with no board flags: the geometry comes from the recorded answers and the
// frames from the recording.
struct OtherBoardCase {
    const char *name;
    const char *command;  // the command and its flags
    const char *files;    // PNG files compared byte for byte but for their text (space-separated)
    bool sameOutput;      // standard output compared too (it holds no timings)
};

class OtherBoardCommand : public RecordReplay,
                          public ::testing::WithParamInterface<OtherBoardCase> {};

TEST_P(OtherBoardCommand, ReplaysOnTheSimulatedBoardWithTheSameOutput) {
    const OtherBoardCase c = GetParam();
#if defined(_WIN32)
    const std::string plugin = (ProgramFolder() / "other_board" / "CAPTFGNT.dll").string();
#else
    const std::string plugin = (ProgramFolder() / "other_board" / "CAPTFGNT.so").string();
#endif
    const ToolRun recorded = Record("--plugin " + plugin + " --record-frames", c.command);
    ASSERT_EQ(0, recorded.exitCode) << recorded.err;
    EXPECT_NE(std::string::npos, ReadText(Recording()).find("other_board."))
        << "the recording does not name the other board library as the one forwarded to";
    const ToolRun replayed = Replay("", c.command);
    EXPECT_EQ(0, replayed.exitCode) << replayed.err;
    EXPECT_EQ(std::string::npos, replayed.err.find("diverged")) << replayed.err;
    EXPECT_EQ(std::string::npos, replayed.err.find("differ from the recorded")) << replayed.err;
    EXPECT_NE(std::string::npos, replayed.out.find("calls as recorded")) << replayed.out;
    ExpectSameResults(recorded, replayed, c.files, c.sameOutput);
}

const OtherBoardCase kOtherBoardCommands[] = {
    {"info", "info", "", true},
    {"snap", "snap -o snap.png", "snap.png", true},
    {"snapExternal", "snap --external-trigger --eight-bit -o snap.png", "snap.png", true},
    {"line", "line --line 5 --count 20", "", true},
    {"integrate", "integrate --frames 4 -o sum.png", "sum.png", true},
    {"sequence", "sequence --frames 3 --skip-first 1 --skip-between 1 --output-dir seq",
     "seq/frame-000.png seq/frame-001.png seq/frame-002.png", false},
    {"live", "live --seconds 0 -o live.png", "", false},
    // The other board's own dialog picks its colour board; the dialog's
    // scripting flags are the simulated board's.
    {"select", "select", "", true},
};

INSTANTIATE_TEST_SUITE_P(OtherBoard, OtherBoardCommand, ::testing::ValuesIn(kOtherBoardCommands),
                         [](const ::testing::TestParamInfo<OtherBoardCase> &row) {
                             return std::string(row.param.name);
                         });

// --- an edited recording -----------------------------------------------------

// The snap's wait edited to time out, with the error display the plug-in
// then asks for and without the frame copy it then never makes: the replay
// shows the failure, and acqhost fails the snap.
TEST_F(RecordReplay, EditedFailureReplaysAsTheFailure) {
    const std::string flags = "--width 64 --height 48";
    ASSERT_EQ(0, Record(flags, "snap -o snap.png").exitCode);
    std::vector<std::string> lines = Lines(ReadText(Recording()));
    std::vector<std::string> edited;
    bool done = false;
    bool skipping = false;  // the frame copy's calls, which a failed snap never makes
    int calls = 0;
    for (const std::string &line : lines) {
        if (line.find("\"kind\":\"end\"") != std::string::npos) {
            edited.push_back("{\"kind\":\"end\",\"calls\":" + std::to_string(calls) + "}");
            continue;
        }
        if (skipping && line.find("\"fn\":\"FgCleanUpAcquisition\"") == std::string::npos) continue;
        skipping = false;
        if (done || line.find("\"fn\":\"FgWaitAcquisitionDone\"") == std::string::npos) {
            if (line.find("\"kind\":\"call\"") != std::string::npos) calls += 1;
            edited.push_back(line);
            continue;
        }
        edited.push_back(
            "{\"kind\":\"call\",\"fn\":\"FgWaitAcquisitionDone\",\"args\":{\"board\":" +
            std::to_string(0x100) + ",\"a2\":0},\"status\":" + std::to_string(kSimStatusTimeout) +
            "}");
        edited.push_back("{\"kind\":\"call\",\"fn\":\"FgShowError\",\"args\":{\"board\":" +
                         std::to_string(0x100) + "},\"status\":0}");
        calls += 2;
        done = true;
        skipping = true;
    }
    ASSERT_TRUE(done) << "the snap's recording holds no FgWaitAcquisitionDone";
    WriteText(Recording(), Join(edited));
    const ToolRun replayed = Replay(flags, "snap -o snap.png");
    EXPECT_EQ(1, replayed.exitCode) << replayed.out;
    EXPECT_NE(std::string::npos,
              replayed.err.find("board error display: status " + Hex(kSimStatusTimeout)))
        << replayed.err;
    EXPECT_NE(std::string::npos, replayed.err.find("the snap failed")) << replayed.err;
    EXPECT_EQ(std::string::npos, replayed.err.find("diverged")) << replayed.err;
    EXPECT_FALSE(fs::exists(dir_ / "replayed" / "snap.png"));
}

// --- a plug-in that departs from its recording -----------------------------

// The test copy asks for the height before the width at open: calls 1 to 5
// (find, open, table mode, depth, frame size) follow the recording, call 6
// is the first that differs.
TEST_F(RecordReplay, SwappedInquiriesDivergeAtTheirCall) {
    const std::string flags = "--width 64 --height 48";
    ASSERT_EQ(0, Record(flags, "info").exitCode);
    const std::string swapped = (ProgramFolder() / kSwappedPlugin).string();
    const ToolRun replayed = Replay(flags + " --plugin " + swapped, "info");
    EXPECT_EQ(1, replayed.exitCode) << replayed.out;
    const std::string expected =
        "call 6 (recording line 7) diverges: recorded FgInquire(board=" + std::to_string(0x100) +
        ", code=" + std::to_string(kFgInquireWidth) +
        "), made FgInquire(board=" + std::to_string(0x100) +
        ", code=" + std::to_string(kFgInquireHeight) + ")";
    EXPECT_NE(std::string::npos, replayed.err.find(expected)) << replayed.err;
    // From there on every call fails; the divergence is all acqhost says:
    // no failed open it caused, and no result.
    EXPECT_EQ(0u, replayed.err.find("acqhost: the replay diverged")) << replayed.err;
    EXPECT_EQ(1u, Lines(replayed.err).size()) << replayed.err;
    EXPECT_EQ("", replayed.out);
}

// Replayed on another board than the one recorded, with hashes only: the
// frame the replay's board draws is not the recorded one, so the replay
// cannot deliver it and diverges at its call; the snap writes nothing.
TEST_F(RecordReplay, FramesOfAnotherBoardDivergeAtTheirCall) {
    ASSERT_EQ(0, Record("--width 64 --height 48", "snap -o snap.png").exitCode);
    const ToolRun replayed = Replay("--width 64 --height 48 --noise 3", "snap -o snap.png");
    EXPECT_EQ(1, replayed.exitCode) << replayed.err;
    EXPECT_NE(std::string::npos,
              replayed.err.find("call 13 (recording line 14): frame 0 (stamp 0) cannot be "
                                "delivered: the recording keeps only its hash"))
        << replayed.err;
    EXPECT_EQ(1u, Lines(replayed.err).size()) << replayed.err;
    EXPECT_FALSE(fs::exists(dir_ / "replayed" / "snap.png"));
}

// --- continuous acquisition ------------------------------------------------

// (The copies come 0.5 s apart: a replay makes as many as the recorded run
// unless a copy is held up by that long on a loaded machine.)
// A live copy reads frames the board delivers inside the plug-in's
// inquiries: recorded with its frames, the replay delivers each at its
// call, on a board that would draw nothing of the kind, and the file the
// replay writes holds the recorded run's last frame (every byte but the
// text chunks' time).
TEST_F(RecordReplay, LiveFramesKeptReplayAtTheirCalls) {
    const ToolRun recorded =
        Record("--width 64 --height 48 --pattern moving --noise 7 --record-frames",
               "live --seconds 1.5 --fps 2 -o live.png");
    ASSERT_EQ(0, recorded.exitCode) << recorded.err;
    const std::string recording = ReadText(Recording());
    size_t inquiryFrames = 0;
    for (const std::string &line : Lines(recording)) {
        if (line.find("\"fn\":\"FgInquire\"") != std::string::npos &&
            line.find("\"zlib\":") != std::string::npos) {
            inquiryFrames += 1;
        }
    }
    EXPECT_GE(inquiryFrames, 1u) << "no inquiry carries a frame:\n" << recording;
    const ToolRun replayed = Replay("--width 64 --height 48 --pattern constant --pattern-value 3",
                                    "live --seconds 1.5 --fps 2 -o live.png");
    EXPECT_EQ(0, replayed.exitCode) << replayed.err;
    EXPECT_NE(std::string::npos, replayed.out.find("calls as recorded")) << replayed.out;
    ExpectSameResults(recorded, replayed, "live.png", false);
}

// Recorded with hashes alone and replayed on another board, the live
// frames cannot be delivered: the replay names the first one's call and
// fails, and the copy it could not fill is not written.
TEST_F(RecordReplay, LiveFramesOfHashesAloneAreNamedAndFail) {
    ASSERT_EQ(0, Record("--width 64 --height 48 --pattern moving",
                        "live --seconds 1.5 --fps 2 -o live.png")
                     .exitCode);
    const ToolRun replayed = Replay("--width 64 --height 48 --pattern constant",
                                    "live --seconds 1.5 --fps 2 -o live.png");
    EXPECT_EQ(1, replayed.exitCode) << replayed.err;
    EXPECT_NE(std::string::npos, replayed.err.find(": frame 0 (stamp 0) cannot be delivered"))
        << replayed.err;
    EXPECT_EQ(0u, replayed.err.find("acqhost: the replay diverged")) << replayed.err;
    EXPECT_EQ(std::string::npos, replayed.out.find("live:")) << replayed.out;
    EXPECT_FALSE(fs::exists(dir_ / "replayed" / "live.png"));
}

// A recording of the older version holds no frame read during continuous
// acquisition: its replay cannot say what a live copy read and fails at
// the first inquiry there.
TEST_F(RecordReplay, OlderRecordingOfLiveFramesFails) {
    ASSERT_EQ(0,
              Record("--width 64 --height 48", "live --seconds 1.5 --fps 2 -o live.png").exitCode);
    std::vector<std::string> lines = Lines(ReadText(Recording()));
    const size_t version = lines[0].find("\"version\":3");
    ASSERT_NE(std::string::npos, version) << lines[0];
    lines[0].replace(version, 11, "\"version\":2");
    std::vector<std::string> kept;
    for (std::string line : lines) {
        const size_t frame = line.find(",\"frame\":{");
        if (frame != std::string::npos && line.find("FgInquire") != std::string::npos) {
            line.erase(frame, line.find('}', frame) + 1 - frame);
        }
        kept.push_back(line);
    }
    WriteText(Recording(), Join(kept));
    const ToolRun replayed =
        Replay("--width 64 --height 48", "live --seconds 1.5 --fps 2 -o live.png");
    EXPECT_EQ(1, replayed.exitCode) << replayed.err;
    EXPECT_NE(std::string::npos,
              replayed.err.find("an inquiry during continuous acquisition, where the board may "
                                "deliver frames; this recording (version 2) keeps none of them"))
        << replayed.err;
}

// --- what a diverged replay prints ----------------------------------------

// After a divergence acqhost prints the divergence first and nothing of
// the command: no JSON document, no failure the divergence caused.
struct DivergedCase {
    const char *name;
    const char *recordFlags;
    const char *recorded;    // the command recorded
    const char *replayed;    // the command replayed from its recording
    const char *divergence;  // what the divergence says
};

class DivergedReplay : public RecordReplay, public ::testing::WithParamInterface<DivergedCase> {};

TEST_P(DivergedReplay, PrintsTheDivergenceAlone) {
    const DivergedCase c = GetParam();
    ASSERT_EQ(0, Record(c.recordFlags, c.recorded).exitCode);
    const ToolRun replayed = Replay(c.recordFlags, c.replayed);
    EXPECT_EQ(1, replayed.exitCode) << replayed.out << replayed.err;
    EXPECT_EQ("", replayed.out);
    EXPECT_EQ(0u, replayed.err.find("acqhost: the replay diverged from ../session.jsonl: "))
        << replayed.err;
    EXPECT_NE(std::string::npos, replayed.err.find(c.divergence)) << replayed.err;
    EXPECT_EQ(1u, Lines(replayed.err).size()) << replayed.err;
}

const DivergedCase kDiverged[] = {
    {"infoJsonOfASnap", "--width 64 --height 48", "snap -o snap.png", "info --json",
     "call 10 (recording line 11) diverges: recorded FgGetTriggerMode(board=256), made FgInquire"},
    {"longerSequence", "--width 32 --height 24", "sequence --frames 3 --output-dir seq",
     "sequence --frames 4 --output-dir seq",
     "call 21 (recording line 22) diverges: recorded FgConnectExternalTrigger"},
    {"lineOfAnInfo", "--width 32 --height 24", "info", "line --line 3",
     "call 12 (recording line 13) diverges: recorded FgInquire(board=256, code=65540), made "
     "FgGetTriggerMode(board=256)"},
};

INSTANTIATE_TEST_SUITE_P(Commands, DivergedReplay, ::testing::ValuesIn(kDiverged),
                         [](const ::testing::TestParamInfo<DivergedCase> &row) {
                             return std::string(row.param.name);
                         });

// A session that stops before its recording does is reported too.
TEST_F(RecordReplay, SessionEndingEarlyIsReported) {
    const std::string flags = "--width 64 --height 48";
    ASSERT_EQ(0, Record(flags, "snap -o snap.png").exitCode);
    const ToolRun replayed = Replay(flags, "info");
    EXPECT_EQ(1, replayed.exitCode) << replayed.out;
    // info's own calls follow the snap's up to its first control after the
    // open; its close then departs.
    EXPECT_NE(std::string::npos, replayed.err.find("diverged")) << replayed.err;
}

// A session that makes the recording's calls up to some point and then
// ends: the replay names the first call never made and counts the rest.
TEST_F(RecordReplay, CallsNeverMadeAreNamedAndCounted) {
    const std::string flags = "--width 64 --height 48";
    ASSERT_EQ(0, Record(flags, "info").exitCode);
    std::vector<std::string> lines = Lines(ReadText(Recording()));
    ASSERT_GE(lines.size(), 4u);
    // Two calls the session never makes, after its last (the board's close).
    const std::string extra =
        "{\"kind\":\"call\",\"fn\":\"FgInquire\",\"args\":{\"board\":256,\"code\":" +
        std::to_string(kFgInquireWidth) + "},\"status\":0,\"out\":{\"value\":64}}";
    const size_t calls = lines.size() - 2;
    lines.insert(lines.end() - 1, {extra, extra});
    lines.back() = "{\"kind\":\"end\",\"calls\":" + std::to_string(calls + 2) + "}";
    WriteText(Recording(), Join(lines));
    const ToolRun replayed = Replay(flags, "info");
    EXPECT_EQ(1, replayed.exitCode) << replayed.out;
    const std::string expected = "call " + std::to_string(calls + 1) + " (recording line " +
                                 std::to_string(calls + 2) +
                                 ") was never made: the session ended before FgInquire(board=256, "
                                 "code=" +
                                 std::to_string(kFgInquireWidth) + ") and 1 more recorded calls";
    EXPECT_NE(std::string::npos, replayed.err.find(expected)) << replayed.err;
}

#if defined(_WIN32)
// --- the recorder as the module's board library -----------------------------

// A copy of the module linked against captfg_record.dll, which forwards to
// the board DLL that CAPTFG_RECORD_LIBRARY names (here the other board
// library: acqhost sees the recorder as a board library of its own, so it
// drives it through the exports alone): the recording it writes, frames
// kept, replays through the plug-in itself with the same frame.
TEST_F(RecordReplay, RecorderAsTheBoardLibraryRecordsTheSession) {
    const std::string board = (ProgramFolder() / "other_board.dll").string();
    const std::string file = (dir_ / "session.jsonl").string();
    SetEnvironmentVariableA("CAPTFG_RECORD_LIBRARY", board.c_str());
    SetEnvironmentVariableA("CAPTFG_RECORD_FILE", file.c_str());
    SetEnvironmentVariableA("CAPTFG_RECORD_FRAMES", "1");
    const std::string recorded = (ProgramFolder() / "recorded" / "CAPTFGNT.dll").string();
    const ToolRun run = Acqhost(dir_ / "recorded",
                                Concat(Words("--plugin " + recorded), Words("snap -o snap.png")));
    SetEnvironmentVariableA("CAPTFG_RECORD_LIBRARY", nullptr);
    SetEnvironmentVariableA("CAPTFG_RECORD_FILE", nullptr);
    SetEnvironmentVariableA("CAPTFG_RECORD_FRAMES", nullptr);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::vector<std::string> lines = Lines(ReadText(Recording()));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.front().find("other_board.dll")) << lines.front();
    const ToolRun replayed = Replay("", "snap -o snap.png");
    EXPECT_EQ(0, replayed.exitCode) << replayed.err;
    EXPECT_TRUE(PngWithoutText(dir_ / "recorded" / "snap.png") ==
                PngWithoutText(dir_ / "replayed" / "snap.png"));
}
#endif

// --- refused recordings ------------------------------------------------------

struct RefusedCase {
    const char *name;
    std::function<std::string(const std::vector<std::string> &)> edit;
    const char *refusal;  // what the refusal says after "refused: "
};

class RefusedRecording : public RecordReplay, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRecording, IsRefusedWithItsLine) {
    const RefusedCase c = GetParam();
    const std::string flags = "--width 64 --height 48";
    ASSERT_EQ(0, Record(flags, "snap -o snap.png").exitCode);
    const std::vector<std::string> lines = Lines(ReadText(Recording()));
    ASSERT_EQ(20u, lines.size()) << "a snap's recording: header, 18 calls, end";
    WriteText(Recording(), c.edit(lines));
    const ToolRun replayed = Replay(flags, "snap -o snap.png");
    EXPECT_EQ(1, replayed.exitCode) << replayed.out;
    EXPECT_NE(std::string::npos, replayed.err.find(std::string("refused: ") + c.refusal))
        << replayed.err;
    EXPECT_FALSE(fs::exists(dir_ / "replayed" / "snap.png"));
}

const RefusedCase kRefused[] = {
    {"cutMidLine",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> head(l.begin(), l.begin() + 9);
         return Join(head) + l[9].substr(0, l[9].size() / 2);
     },
     "line 10: not a complete JSON line"},
    {"endLineMissing",
     [](const std::vector<std::string> &l) {
         return Join(std::vector<std::string>(l.begin(), l.end() - 1));
     },
     "line 20: the recording ends before its end line"},
    {"garbageLine",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e[4] = "{\"kind\":\"call\", this is not JSON";
         return Join(e);
     },
     "line 5: not a JSON object"},
    {"argumentNotAWord",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         const size_t at = e[3].find("\"a2\":1");
         if (at != std::string::npos) e[3].replace(at, 6, "\"a2\":-1");
         return Join(e);
     },
     "line 4: argument \"a2\" is not a 32-bit word"},
    {"notARecording",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e[0] = "{\"kind\":\"header\",\"format\":\"something-else\",\"version\":1}";
         return Join(e);
     },
     "line 1: the first line is not the header"},
    {"callsMissing",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e.erase(e.begin() + 8);
         return Join(e);
     },
     "line 19: the end line counts 18 calls, the recording holds 17"},
    {"deepCallLine",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e[4] = std::string(100000, '[') + std::string(100000, ']');
         return Join(e);
     },
     "line 5: the line nests deeper than 4 levels"},
    {"deepEndLine",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e.back() = "{\"kind\":\"end\",\"calls\":" + std::string(100000, '[') +
                    std::string(100000, ']') + "}";
         return Join(e);
     },
     "line 20: the line nests deeper than 4 levels"},
    {"endLineCountsAnObject",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e.back() = "{\"kind\":\"end\",\"calls\":{\"a\":[1,2]}}";
         return Join(e);
     },
     "line 20: the end line counts an object calls, the recording holds 18"},
    {"frameLargerThanItsBuffer",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         const size_t at = e[13].find("\"bytes\":3072");
         if (at != std::string::npos) e[13].replace(at, 12, "\"bytes\":4294967295");
         return Join(e);
     },
     "line 14: the frame declares 4294967295 bytes, the capture buffer set up at line 10 holds "
     "3072"},
    {"frameWithoutSetUp",
     [](const std::vector<std::string> &l) {
         std::vector<std::string> e = l;
         e.erase(e.begin() + 9);  // the set-up
         return Join(e);
     },
     "line 13: a frame on board 256, which has no acquisition set up before it"},
};

INSTANTIATE_TEST_SUITE_P(Recordings, RefusedRecording, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase> &row) {
                             return std::string(row.param.name);
                         });

// --- the recordings kept in tests/recordings -------------------------------

// Each NAME.jsonl is replayed with the acqhost flags and command of
// NAME.args (one line); it must replay with no divergence.
TEST(KeptRecordings, ReplayAsRecorded) {
    const fs::path folder = ProgramFolder() / "recordings";
    int replayed = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".jsonl") continue;
        fs::path args = entry.path();
        args.replace_extension(".args");
        const std::vector<std::string> words = Words(ReadText(args));
        ASSERT_FALSE(words.empty()) << args.string() << " is missing or empty";
        const fs::path work = fs::temp_directory_path() /
                              ("captfg-kept-" + RunNumber() + "-" + entry.path().stem().string());
        fs::remove_all(work);
        fs::create_directories(work);
        const ToolRun run =
            Acqhost(work, Concat({"--replay", fs::absolute(entry.path()).string()}, words));
        EXPECT_EQ(0, run.exitCode) << entry.path().string() << ": " << run.err;
        EXPECT_NE(std::string::npos, run.out.find("calls as recorded"))
            << entry.path().string() << ": " << run.out << run.err;
        fs::remove_all(work);
        replayed += 1;
    }
    EXPECT_GE(replayed, 1) << "no recording in " << folder.string();
}

}  // namespace
