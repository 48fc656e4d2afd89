/// \file
/// \brief acqhost's commands: each opens the board through the plug-in,
/// calls the exports a host would, writes what it got and closes again.

#include "tools/acqhost/commands/command.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/integrate/saturation.h"
#include "tools/acqhost/commands/sequence/capture_watch.h"
#include "tools/acqhost/commands/sequence/sequence_files.h"
#include "tools/acqhost/commands/sequence/sequence_names.h"
#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/progress.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/files/output_checks.h"
#include "tools/acqhost/session/plugin_loader.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/reported_board.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/trace/export_trace.h"
#include "tools/acqhost/trace/trace_stream.h"
#include "transfer/capture_layout.h"

namespace acqhost {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of the tool against the plug-in: the stand-ins set up, the
// module loaded, and what the user has been shown counted.
class Session {
  public:
    explicit Session(const GlobalOptions &global) : global_(global) {}
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() {
        if (open_) plugin_.AcqClose();
        plugin_.Unload();
        EndTrace();
        for (int32_t id : images_) simhost_delete_image(id);
    }

    // Installs the boards, loads the plug-in, injects the faults.
    bool Start(const std::vector<SimBoardDescription> *extraBoards = nullptr) {
        std::string error;
        if (!StartPluginSession(global_, extraBoards, &boards_, &plugin_, &path_, &error)) {
            return Fail(error);
        }
        return true;
    }

    // AcqOpen; false (said why) unless it succeeded.
    bool Open() {
        const int32_t result = plugin_.AcqOpen();
        if (result != kOpenSucceeded) return Fail(OpenResultSentence(result));
        open_ = true;
        return true;
    }

    void Close() {
        if (open_) plugin_.AcqClose();
        open_ = false;
    }
    // What the plug-in did to the connection itself (control code 21).
    void SetOpen(bool open) { open_ = open; }

    Plugin &plugin() { return plugin_; }
    const GlobalOptions &global() const { return global_; }
    const std::string &path() const { return path_; }
    const std::vector<SimBoardDescription> &boards() const { return boards_; }

    // The installed board the plug-in opens, as the simulated board answers:
    // the one picked in the selection dialog, or the one AcqOpen's search
    // finds; -1 when there is none.
    int OpenBoardIndex() const {
        if (!simulated()) return -1;
        return chosen_ ? simboard_find_board(chosenFamily_, chosenNumber_)
                       : simboard_searched_board();
    }
    SimBoardDescription OpenBoard() {
        if (!simulated()) return ReportedBoard();
        SimBoardDescription d;
        simboard_default_description(&d);
        const int index = OpenBoardIndex();
        if (index >= 0) simboard_description(index, &d);
        return d;
    }
    void Choose(uint32_t family, uint32_t number) {
        chosen_ = true;
        chosenFamily_ = family;
        chosenNumber_ = number;
    }

    // On another board library: what the exports tell of the open board
    // (the depth as reported, family and number unknown, no stamps read).
    SimBoardDescription ReportedBoard() {
        SimBoardDescription d{};
        d.width = static_cast<uint32_t>(plugin_.AcqControl(kControlWidth, 0, nullptr));
        d.height = static_cast<uint32_t>(plugin_.AcqControl(kControlHeight, 0, nullptr));
        d.depth = static_cast<uint32_t>(plugin_.AcqControl(kControlDepth, 0, nullptr));
        d.noStamp = 1;
        return d;
    }
    bool simulated() const { return global_.simulatedBoard; }

    // Everything the user has been shown so far: error displays and boxes.
    // Another board library's error display is its own and not counted.
    size_t Shown() const {
        return (simulated() ? simboard_errors_shown() : 0) + MessageBoxesShown();
    }
    // After an acquisition step: false (said so) when it showed a failure.
    bool CheckQuiet(size_t before, const char *step) {
        if (Shown() == before) return true;
        return Fail(std::string(step) +
                    " failed: the board reported an error (shown above), so the frame cannot be "
                    "trusted and nothing was written");
    }

    // The host owns every image an export returns; the session deletes them.
    void Own(int32_t id) { images_.push_back(id); }

    static bool Fail(const std::string &sentence) {
        if (ReplayDiverged()) return false;
        fprintf(stderr, "acqhost: %s\n", sentence.c_str());
        return false;
    }

  private:
    const GlobalOptions &global_;
    Plugin plugin_;
    std::string path_;
    std::vector<SimBoardDescription> boards_;
    std::vector<int32_t> images_;
    bool open_ = false;
    bool chosen_ = false;
    uint32_t chosenFamily_ = 0;
    uint32_t chosenNumber_ = 0;
};

int32_t Control(Session &s, uint32_t command, int32_t value = 0, void *data = nullptr) {
    return s.plugin().AcqControl(command, value, data);
}

// The open board's frame: its bytes as the simulated board keeps it, or as
// the plug-in sizes its capture buffer on another board library.
FrameMemory OpenFrame(const Session &s, const SimBoardDescription &board) {
    FrameMemory frame;
    frame.bytes = s.simulated()
                      ? FrameBytes(board.width, board.height, board.depth, board.frameBytes)
                      : FrameBufferBytes(board.width, board.height, board.depth);
    frame.boardPattern = s.simulated();
    frame.recorded = s.global().recordFrames;
    return frame;
}

// What a command would hold at once on a board: empty when it stays within
// the bound, or the sentence that refuses it (limits.h).
using MemoryRefusal = std::function<std::string(const SimBoardDescription &board)>;

// Starts the session and opens the board, the command's memory checked
// first: on the simulated board before the open (which allocates the
// frame), on another board library after it (only the open tells its
// sizes). kExitUsage when refused (said why), kExitFailed when the session
// did not start or open.
int OpenWithin(Session &s, const MemoryRefusal &refusal) {
    if (!s.Start()) return kExitFailed;
    const auto refused = [&] {
        const std::string sentence = refusal(s.OpenBoard());
        if (!sentence.empty()) Session::Fail(sentence);
        return !sentence.empty();
    };
    if (s.simulated() && refused()) return kExitUsage;
    if (!s.Open()) return kExitFailed;
    if (!s.simulated() && refused()) return kExitUsage;
    return kExitOk;
}

// Bytes per row of a new host image of the board in the view asked for.
uint64_t ImageRowBytes(uint32_t width, uint32_t depth) {
    return uint64_t{width} * simhost_bytes_per_pixel(HostTypeForDepth(static_cast<int32_t>(depth)));
}

bool ParseSize(const std::string &text, int32_t *width, int32_t *height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 65535 ||
        h > 65535) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// Where a command writes, in which format.
struct OutputFile {
    std::string path;
    FileChoice choice;
};

// The output of a command, checked before anything is captured: exit 2
// (said why) for a bad name or format, 1 for a file that cannot be written
// there (raw: nor its sidecar).
int ChooseCommandOutput(const FormatFlags &flags, const std::string &given, const char *stem,
                        OutputFile *out) {
    std::string error;
    if (!ChooseOutput(flags, given, stem, &out->path, &out->choice, &error)) {
        Session::Fail(error);
        return kExitUsage;
    }
    if (!CheckOutputFile(out->path, &error) ||
        (out->choice.format == FileFormat::kRaw && !CheckOutputFile(out->path + ".json", &error))) {
        Session::Fail(error);
        return kExitFailed;
    }
    return kExitOk;
}

// "16-bit grey, 12-bit samples scaled", "8-bit RGB, tiff": what the file
// holds (PNG unless said).
std::string Describe(const ImageBytes &image, const FileChoice &choice) {
    std::string text = image.bytesPerPixel == 1            ? "8-bit grey"
                       : image.bytesPerPixel == 2          ? "16-bit grey"
                       : image.bytesPerPixel == 3          ? "8-bit RGB"
                       : choice.format == FileFormat::kPng ? "8-bit RGB"
                                                           : "8-bit RGB and the fourth byte";
    if (image.bytesPerPixel == 2 && image.sampleBits < 16) {
        text += ", " + std::to_string(image.sampleBits) + "-bit samples";
        if (choice.format == FileFormat::kPng && !choice.rawSamples) text += " scaled";
    }
    if (choice.format != FileFormat::kPng) text += std::string(", ") + FormatName(choice.format);
    return text;
}

// What a command's files record of the command and its switches; the
// frame's own number and time are added by the command, the board's
// fields by AddBoard.
FileMetadata CommandMetadata(const char *command, bool eightBit, bool externalTrigger) {
    FileMetadata m;
    m.command = command;
    m.externalTrigger = externalTrigger;
    m.eightBitView = eightBit;
    return m;
}

// The board as described or reported, its trigger mode as it is now (known
// on the simulated board alone).
void AddBoard(FileMetadata *m, const SimBoardDescription &board, bool simulated) {
    m->boardWidth = board.width;
    m->boardHeight = board.height;
    m->boardDepth = board.depth;
    m->triggerMode = simulated ? int64_t{board.triggerMode} : -1;
}

// Writes the image an export handed out; says what went where. The board
// is asked once, after the acquisition (a snap may have switched its
// trigger mode). Ctrl-C waits until the file is whole (or, should it fail,
// gone): then the command stops and says so.
int WriteImage(Session &s, int32_t id, const OutputFile &out, FileMetadata metadata,
               const char *what) {
    const CtrlCScope whileWriting;
    std::string error;
    ImageBytes image;
    const SimBoardDescription board = s.OpenBoard();
    AddBoard(&metadata, board, s.simulated());
    if (!ImageFromHostImage(id, board.depth, &image, &error) ||
        !WriteImageFile(out.path, out.choice, image, metadata, &error)) {
        Session::Fail(error);
        return kExitFailed;
    }
    Note("%s: %s (%u x %u, %s)", what, out.path.c_str(), image.width, image.height,
         Describe(image, out.choice).c_str());
    if (CtrlCPressed()) {
        Session::Fail(std::string(what) + " cancelled: Ctrl-C came while " + out.path +
                      " was written; it was written whole");
        return kExitCancelled;
    }
    return kExitOk;
}

// The snap and its copy into a host image, shared by snap and demo.
int SnapInto(Session &s, const SnapOptions &o, const OutputFile &out) {
    Plugin &p = s.plugin();
    int32_t into = kNewImage;
    if (!o.into.empty()) {
        int32_t width = 0, height = 0;
        ParseSize(o.into, &width, &height);  // checked before the session opened
        const int32_t depth = o.eightBit ? 8 : Control(s, kControlDepth);
        into = simhost_create_image(width, height, HostTypeForDepth(depth));
        if (into < 0) {
            Session::Fail("the host image library did not create a " + o.into + " image");
            return kExitFailed;
        }
        s.Own(into);
    }
    const size_t shown = s.Shown();
    const Clock::time_point start = Clock::now();
    p.AcqSnap();
    FileMetadata metadata = CommandMetadata("snap", o.eightBit, o.externalTrigger);
    metadata.time = std::chrono::system_clock::now();
    metadata.secondsFromStart = SecondsSince(start);
    if (!s.CheckQuiet(shown, "the snap")) return kExitFailed;
    const size_t beforeCopy = s.Shown();
    const int32_t id = p.AcqGetImage(into);
    if (id < 0) {
        Session::Fail(ImageResultSentence(id));
        return kExitFailed;
    }
    if (id != into) s.Own(id);
    if (!s.CheckQuiet(beforeCopy, "the frame copy")) return kExitFailed;
    const int index = s.OpenBoardIndex();
    if (index >= 0) {
        metadata.hasFrameNumber = s.OpenBoard().noStamp == 0;
        metadata.frameNumber = simboard_last_stamp(index);
        Note("snap: frame %u of the board", simboard_last_stamp(index));
    } else {
        Note("snap: one frame of the board");
    }
    return WriteImage(s, id, out, metadata, "snap");
}

// Switches the view and trigger the way the host's menu would.
void ApplySwitches(Session &s, bool eightBit, bool externalTrigger) {
    if (eightBit) Control(s, kControlEightBitView, 1);
    if (externalTrigger) Control(s, kControlExternalTrigger, 1);
}

// Tells how many pixels of the integrated image stand at the output maximum
// of their depth, where quotients were cut off. Only a divisor below the
// frame count can cut any: the mean reaches the maximum only where every
// frame was there already, which the integration did not cause.
void WarnOfSaturation(int32_t id, uint32_t depth, const IntegrateOptions &o, int32_t divisor) {
    if (divisor >= o.frames) return;
    const Saturation saturated = SaturatedPixels(id, depth);
    if (saturated.pixels == 0) return;
    char share[32];
    snprintf(share, sizeof share, "%.1f %%",
             100.0 * static_cast<double>(saturated.pixels) / static_cast<double>(saturated.total));
    std::string sentence = std::to_string(saturated.pixels) + " of " +
                           std::to_string(saturated.total) + " pixels (" + share +
                           ") are saturated at " + std::to_string(saturated.maximum) +
                           " (the largest " + std::to_string(saturated.bits) + "-bit value)";
    Warn(sentence + ": the sums of " + std::to_string(o.frames) + " frames divided by " +
         std::to_string(divisor) + " pass it there; a larger --divisor keeps them in range");
}

int IntegrateInto(Session &s, const IntegrateOptions &o, const OutputFile &out) {
    const int32_t divisor = o.divisor > 0 ? o.divisor : (o.frames > 0 ? o.frames : 1);
    const CtrlCScope cancellable;
    if (CtrlCPressed()) {
        Session::Fail("integration cancelled before its first frame; nothing written");
        return kExitCancelled;
    }
    ProgressHook hook{&ProgressCallback, 0};
    BeginProgress(o.frames, o.cancelAfter);
    const size_t shown = s.Shown();
    const Clock::time_point start = Clock::now();
    const int32_t id = s.plugin().AcqAdd(o.frames, divisor, &hook);
    FileMetadata metadata = CommandMetadata("integrate", o.eightBit, false);
    metadata.integratedFrames = static_cast<uint32_t>(o.frames);
    metadata.divisor = static_cast<uint32_t>(divisor);
    metadata.time = std::chrono::system_clock::now();
    metadata.secondsFromStart = SecondsSince(start);
    if (id >= 0) s.Own(id);
    if (ProgressCancelled() || (id >= 0 && CtrlCPressed())) {
        Session::Fail("integration cancelled after " + std::to_string(ProgressFramesDone()) +
                      " of " + std::to_string(o.frames) + " frames; nothing written");
        return kExitCancelled;
    }
    if (id < 0) {
        // The plug-in answers the same for a count and a depth it cannot
        // integrate; the depth is asked only now, so a run that succeeds
        // makes no extra call.
        Session::Fail(
            id == kResultTooManyFrames
                ? CannotIntegrateSentence(o.frames, o.eightBit ? 8 : Control(s, kControlDepth))
                : IntegrationResultSentence(id));
        return kExitFailed;
    }
    if (!s.CheckQuiet(shown, "the integration")) return kExitFailed;
    Note("integrate: %d frames divided by %d", static_cast<int>(o.frames),
         static_cast<int>(divisor));
    WarnOfSaturation(id, o.eightBit ? 8 : s.OpenBoard().depth, o, divisor);
    return WriteImage(s, id, out, metadata, "integrate");
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

bool StartPluginSession(const GlobalOptions &global,
                        const std::vector<SimBoardDescription> *extraBoards,
                        std::vector<SimBoardDescription> *boards, Plugin *plugin, std::string *path,
                        std::string *error) {
    std::vector<Fault> faults;
    for (const std::string &text : global.faults) {
        Fault fault;
        if (!ParseFault(text, &fault, error)) return false;
        faults.push_back(fault);
    }
    if (global.simulatedBoard) {
        if (!BuildBoards(global.board, boards, error)) return false;
        if (extraBoards != nullptr)
            boards->insert(boards->end(), extraBoards->begin(), extraBoards->end());
        if (!InstallBoards(*boards, error)) return false;
        simboard_set_error_echo(1);
    } else {
        // Another board library: only the host stand-in is ours.
        simtrace_reset();
        simhost_reset();
    }
    EchoMessageBoxes();
    if (global.trace != 0) BeginTrace(global.trace, global.simulatedBoard);
    *path = global.plugin.empty() ? DefaultPluginPath() : global.plugin;
    if (!plugin->Load(*path, error)) return false;
    if (!AttachRecordReplay(plugin->handle, error)) return false;
    if (global.trace != 0) TraceExports(plugin);
    InjectFaults(faults);
    return true;
}

int RunInfo(const GlobalOptions &global) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    const int32_t width = Control(s, kControlWidth);
    const int32_t height = Control(s, kControlHeight);
    const int32_t depth = Control(s, kControlDepth);
    char vendor[64] = {};
    const int32_t vendorLength = Control(s, kControlVendor, 0, vendor);
    const int32_t yesNo = Control(s, kControlYesNo);
    const int32_t trigger = Control(s, kControlQueryFlag | kControlExternalTrigger);
    const int32_t view = Control(s, kControlQueryFlag | kControlEightBitView);
    const SimBoardDescription board = s.OpenBoard();
    if (ReplayDiverged()) return kExitFailed;
    printf("plug-in:          %s\n", s.path().c_str());
    printf("board library:    %s (%s)\n",
           global.boardLibrary.empty() ? "unknown" : global.boardLibrary.c_str(),
           global.simulatedBoard ? "the simulated board" : "not the simulated board");
    if (global.simulatedBoard) {
        printf("board:            family %u, number %u (simulated)\n", board.family, board.number);
    } else {
        printf("board:            the one the plug-in opened (family and number unknown)\n");
    }
    printf("width:            %d pixels\n", static_cast<int>(width));
    printf("height:           %d lines\n", static_cast<int>(height));
    printf("depth:            %d bits (as reported)\n", static_cast<int>(depth));
    printf("vendor:           %s (%d characters)\n", vendor, static_cast<int>(vendorLength));
    printf("code 2:           %d (%s %u)\n", static_cast<int>(yesNo),
           yesNo == 0 ? "the board answers 1 to inquiry" : "any other answer to",
           static_cast<unsigned>(kFgInquireYesNo));
    if (global.simulatedBoard) {
        printf("packed32:         %s\n",
               board.depth == 32 ? "yes (4-byte pixels passed on as 3)" : "no");
    } else {
        printf("packed32:         %s\n",
               depth == 24 ? "unknown (the exports tell 3- and 4-byte pixels alike)" : "no");
    }
    printf("external trigger: %s\n", trigger != 0 ? "on" : "off");
    printf("8-bit view:       %s\n", view != 0 ? "on" : "off");
    s.Close();
    return kExitOk;
}

int RunSnap(const GlobalOptions &global, const SnapOptions &options) {
    OutputFile out;
    if (const int bad = ChooseCommandOutput(options.file, options.output, "snap", &out)) return bad;
    Session s(global);
    const int opened = OpenWithin(s, [&](const SimBoardDescription &board) {
        int32_t width = static_cast<int32_t>(board.width);
        int32_t height = static_cast<int32_t>(board.height);
        if (!options.into.empty() && !ParseSize(options.into, &width, &height)) {
            return "--into " + options.into + ": give the image size as WIDTHxHEIGHT, e.g. 320x240";
        }
        return ImageCommandRefusal(
            options.into.empty() ? "snap" : "snap --into " + options.into, OpenFrame(s, board),
            ImageRowBytes(static_cast<uint32_t>(width), options.eightBit ? 8 : board.depth),
            static_cast<uint32_t>(height));
    });
    if (opened != kExitOk) return opened;
    ApplySwitches(s, options.eightBit, options.externalTrigger);
    const int result = SnapInto(s, options, out);
    s.Close();
    return result;
}

int RunLine(const GlobalOptions &global, const LineOptions &o) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    Plugin &p = s.plugin();
    ApplySwitches(s, o.eightBit, false);
    // The frame's size is known once the board is open: a run outside it is
    // bad input, refused before the snap.
    const int32_t width = Control(s, kControlWidth);
    const int32_t height = Control(s, kControlHeight);
    if (o.line >= static_cast<uint32_t>(height) || o.start >= width || o.count <= 0) {
        Session::Fail("line " + std::to_string(o.line) + " from pixel " + std::to_string(o.start) +
                      " lies outside the " + std::to_string(width) + " x " +
                      std::to_string(height) + " frame (lines 0 to " + std::to_string(height - 1) +
                      ", pixels 0 to " + std::to_string(width - 1) +
                      "); AcqGetLine would write nothing");
        return kExitUsage;
    }
    const size_t shown = s.Shown();
    p.AcqSnap();
    if (!s.CheckQuiet(shown, "the snap")) return kExitFailed;
    const int32_t depth = o.eightBit ? 8 : Control(s, kControlDepth);
    const int bytes = depth == 8 ? 1 : depth <= 16 ? 2 : 3;
    const int32_t count = std::min(o.count, width - o.start);
    // AcqGetLine writes no more than the line holds from start on.
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * static_cast<size_t>(bytes), 0);
    p.AcqGetLine(o.start, o.line, count, buffer.data());
    if (ReplayDiverged()) return kExitFailed;
    printf("line %u, pixels %d to %d, %s:\n", o.line, static_cast<int>(o.start),
           static_cast<int>(o.start + count - 1),
           bytes == 1   ? "1 byte each"
           : bytes == 2 ? "16-bit words"
                        : "3 bytes each (byte 0 first)");
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *px = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(bytes);
        std::string value;
        if (bytes == 3) {
            value = o.decimal ? std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                                    std::to_string(px[2])
                              : Hex(px[0], 2) + Hex(px[1], 2) + Hex(px[2], 2);
        } else {
            const uint32_t v = bytes == 1 ? px[0] : static_cast<uint32_t>(px[0] | px[1] << 8);
            value = o.decimal ? std::to_string(v) : Hex(v, bytes * 2);
        }
        text += value;
        text += (i + 1) % 16 == 0 || i + 1 == count ? "\n" : " ";
    }
    fputs(text.c_str(), stdout);
    s.Close();
    return kExitOk;
}

int RunIntegrate(const GlobalOptions &global, const IntegrateOptions &options) {
    OutputFile out;
    if (const int bad = ChooseCommandOutput(options.file, options.output, "integrated", &out)) {
        return bad;
    }
    Session s(global);
    const int opened = OpenWithin(s, [&](const SimBoardDescription &board) {
        return IntegrationRefusal(OpenFrame(s, board), board.width, board.height,
                                  options.eightBit ? 8 : board.depth);
    });
    if (opened != kExitOk) return opened;
    ApplySwitches(s, options.eightBit, false);
    const int result = IntegrateInto(s, options, out);
    s.Close();
    return result;
}

namespace {

// "frames 0 to 11 (seq/frame-000.png to seq/frame-011.png)".
std::string WrittenRange(const std::vector<std::string> &written) {
    if (written.size() == 1) return "frame 0 (" + written.front() + ")";
    return "frames 0 to " + std::to_string(written.size() - 1) + " (" + written.front() + " to " +
           written.back() + ")";
}

}  // namespace

int RunSequence(const GlobalOptions &global, const SequenceOptions &o) {
    FileChoice choice;
    std::string refused;
    if (!ChooseSequenceFormat(o, &choice, &refused)) {
        Session::Fail(refused);
        return kExitUsage;
    }
    // Files of an earlier run are refused before anything is opened, and
    // cleared only once every new file is in place. A stack is one file: an
    // existing one is replaced whole once the new one is written, and the
    // temporaries a killed run left beside it are cleared then.
    std::vector<std::string> earlier;
    std::string earlierFolder = o.outputDir;
    if (o.stack.empty()) {
        earlier = EarlierSequenceFiles(o.outputDir, o.prefix);
        if (!earlier.empty() && !o.overwrite) {
            Session::Fail("the folder " + o.outputDir + " holds " + std::to_string(earlier.size()) +
                          " file(s) of an earlier sequence (" + earlier.front() +
                          (earlier.size() > 1 ? " ... " + earlier.back() : std::string()) +
                          "); give --overwrite to remove them first, or another --output-dir or "
                          "--prefix");
            return kExitFailed;
        }
    } else {
        std::error_code asked;
        const std::string stack = SequenceStackPath(o);
        // A folder of that name is no earlier stack: the check below refuses it.
        if (std::filesystem::exists(PathOf(stack), asked) &&
            !std::filesystem::is_directory(PathOf(stack), asked) && !o.overwrite) {
            Session::Fail("the stack " + stack +
                          " exists already; give --overwrite to replace it, or another --stack "
                          "or --output-dir");
            return kExitFailed;
        }
        earlierFolder = PathText(PathOf(stack).parent_path());
        if (earlierFolder.empty()) earlierFolder = ".";
        earlier = LeftoversOf(earlierFolder, PathText(PathOf(stack).filename()));
        if (!earlier.empty() && !o.overwrite) {
            Session::Fail("the folder " + earlierFolder + " holds " +
                          std::to_string(earlier.size()) +
                          " unfinished file(s) of a stopped run (" + earlier.front() +
                          (earlier.size() > 1 ? " ... " + earlier.back() : std::string()) +
                          "); give --overwrite to remove them once the new stack is written, or "
                          "another --stack or --output-dir");
            return kExitFailed;
        }
    }
    std::string cannotWrite;
    OutputFolder folder;
    if (!PrepareSequenceOutput(o, choice, &folder, &cannotWrite)) {
        Session::Fail(cannotWrite);
        return kExitFailed;
    }
    const CtrlCScope cancellable;
    Session s(global);
    const int opened = OpenWithin(s, [&](const SimBoardDescription &b) {
        return SequenceRefusal(o.frames, OpenFrame(s, b),
                               uint64_t{b.width} * CaptureBytesPerPixel(b.depth));
    });
    if (opened != kExitOk) return opened;
    SimBoardDescription board = s.OpenBoard();
    const size_t pixels = size_t{board.width} * board.height;
    const size_t frameBytes = static_cast<size_t>(OpenFrame(s, board).bytes);
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<void *> addresses;
    for (uint32_t k = 0; k < o.frames && !CtrlCPressed(); ++k) {
        buffers.emplace_back(new uint8_t[frameBytes]());
        if (!s.simulated()) memset(buffers.back().get(), kUnwrittenByte, frameBytes);
        addresses.push_back(buffers.back().get());
    }
    if (CtrlCPressed()) {
        Session::Fail("sequence cancelled before the capture; nothing was written");
        return kExitCancelled;
    }
    const size_t shown = s.Shown();
    const auto wallStart = std::chrono::system_clock::now();
    const Clock::time_point start = Clock::now();
    StatusLine status;
    int32_t result = 0;
    {
        const int index = s.OpenBoardIndex();
        std::unique_ptr<CaptureWatch> watch;
        if (index >= 0) {
            watch = std::make_unique<CaptureWatch>(index, o.frames, o.skipFirst, o.skipBetween,
                                                   board.noStamp == 0, &status);
        }
        result = s.plugin().AcqGetSequence(addresses.data(), o.frames, o.skipFirst, o.skipBetween,
                                           o.trigger);
    }
    status.Finish();
    const double seconds = SecondsSince(start);
    const bool replacing = !earlier.empty() || (!o.stack.empty() && o.overwrite);
    if (CtrlCPressed()) {
        Session::Fail("sequence cancelled during the capture; nothing was written" +
                      std::string(replacing ? " and the earlier files are as they were" : ""));
        return kExitCancelled;
    }
    if (result != kSequenceCaptured) {
        Session::Fail(SequenceResultSentence(result) + "; nothing was written");
        return kExitFailed;
    }
    if (!s.CheckQuiet(shown, "the sequence")) return kExitFailed;
    if (!s.simulated() && o.frames > 0) {
        board.depth = StoredDepth(board.depth, buffers[0].get(), pixels);
    }
    std::string error;
    if (o.frames == 0 && !earlier.empty()) {
        // Nothing new to put in their place: the earlier files stay.
        Note(
            "sequence: no frame kept; the %zu file(s) of the earlier sequence in %s are as "
            "they were",
            earlier.size(), o.outputDir.c_str());
        earlier.clear();
    }
    FileMetadata boardMetadata = CommandMetadata("sequence", false, o.trigger != 0);
    AddBoard(&boardMetadata, s.simulated() ? s.OpenBoard() : board, s.simulated());
    std::vector<ImageBytes> frames;
    for (uint32_t k = 0; k < o.frames; ++k) {
        frames.push_back(ImageFromFrame(buffers[k].get(), board.width, board.height, board.depth));
    }
    const std::vector<FileMetadata> metadata =
        SequenceMetadata(boardMetadata, frames, board.noStamp == 0, o, wallStart, seconds);
    // A status line per file on a terminal, a line every 10 % otherwise; a
    // Ctrl-C stops the writing after the file being written.
    StatusLine writing;
    int writtenTenth = 0;
    const auto fileWritten = [&](size_t done) {
        const int tenth = static_cast<int>(uint64_t{done} * 10 / o.frames);
        char text[160];
        snprintf(text, sizeof text, "sequence: %3d%% written (%zu of %u %s)", tenth * 10, done,
                 o.frames, o.stack.empty() ? "files" : "pages");
        writing.Redraw(text);
        if (tenth > writtenTenth) writing.Line(text);
        writtenTenth = tenth;
        return !CtrlCPressed();
    };
    // A run that replaces an earlier one keeps all of its frames or none.
    const char *const kEarlierKept = " and the earlier files are as they were";
    std::vector<std::string> written;
    if (!WriteSequenceFiles(o, choice, frames, metadata, &written, &error, fileWritten,
                            earlier.empty())) {
        writing.Finish();
        Session::Fail(error + "; no frame of the sequence was kept" +
                      (replacing ? kEarlierKept : ""));
        return kExitFailed;
    }
    writing.Finish();
    if (!written.empty()) folder.Keep();
    if (written.empty() && CtrlCPressed()) {
        Session::Fail(std::string("sequence cancelled while writing: no frame was kept") +
                      (replacing ? kEarlierKept : ""));
        return kExitCancelled;
    }
    // Every new file is in place: the earlier ones not replaced by one go.
    std::vector<std::string> replaced;
    for (const std::string &path : written) replaced.push_back(PathText(PathOf(path).filename()));
    std::vector<std::string> stale;
    for (const std::string &name : earlier) {
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) {
            stale.push_back(name);
        }
    }
    if (!RemoveSequenceFiles(earlierFolder, stale, &error)) {
        Session::Fail(error + "; the new files are in place");
        return kExitFailed;
    }
    if (!earlier.empty()) {
        Note("sequence: removed %zu file(s) of an earlier %s from %s", earlier.size(),
             o.stack.empty() ? "sequence" : "stopped run", earlierFolder.c_str());
    }
    // A Ctrl-C that came while the last file was written cancelled nothing
    // of a sequence of files; a stack is one file, like integrate's.
    if (CtrlCPressed() && (!o.stack.empty() || written.size() < o.frames)) {
        if (!o.stack.empty()) {
            Session::Fail("sequence cancelled while writing: Ctrl-C came while the stack " +
                          SequenceStackPath(o) + " was written; it was written whole");
        } else {
            Session::Fail("sequence cancelled while writing: " + WrittenRange(written) +
                          " written whole; the other " + std::to_string(o.frames - written.size()) +
                          " frame(s) were not written");
        }
        return kExitCancelled;
    }
    for (uint32_t k = 0; k < o.frames; ++k) {
        if (board.noStamp != 0) {
            Note("sequence: %s", written[k].c_str());
        } else {
            Note("sequence: %s (frame %u)", written[k].c_str(),
                 simboard_read_stamp(buffers[k].get()));
        }
    }
    const double acquired =
        static_cast<double>(o.skipFirst) +
        static_cast<double>(o.frames) * (static_cast<double>(o.skipBetween) + 1);
    Note(
        "sequence: %u frames kept of %.0f acquired in %.3f s: %.1f frames per second acquired, "
        "%.1f kept",
        o.frames, acquired, seconds, seconds > 0 ? acquired / seconds : 0.0,
        seconds > 0 ? o.frames / seconds : 0.0);
    s.Close();
    return kExitOk;
}
int RunLive(const GlobalOptions &global, const LiveOptions &o) {
    const CtrlCScope cancellable;
    OutputFile out;
    if (const int bad = ChooseCommandOutput(o.file, o.output, "live", &out)) return bad;
    Session s(global);
    const int opened = OpenWithin(s, [&](const SimBoardDescription &b) {
        return ImageCommandRefusal("live", OpenFrame(s, b), ImageRowBytes(b.width, b.depth),
                                   b.height);
    });
    if (opened != kExitOk) return opened;
    Plugin &p = s.plugin();
    const int32_t width = Control(s, kControlWidth);
    const int32_t height = Control(s, kControlHeight);
    const int32_t image =
        simhost_create_image(width, height, HostTypeForDepth(Control(s, kControlDepth)));
    if (image < 0) {
        Session::Fail("the host image library did not create the live image");
        return kExitFailed;
    }
    s.Own(image);
    const bool untilCtrlC = o.seconds < 0;
    const int index = s.OpenBoardIndex();
    const uint32_t framesBefore = index >= 0 ? simboard_frames_completed(index) : 0;
    const size_t shown = s.Shown();
    StatusLine status;
    FileMetadata metadata = CommandMetadata("live", false, false);
    p.AcqStart();
    const auto period = std::chrono::duration<double>(1.0 / (o.fps > 0 ? o.fps : 10));
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    double shownAt = -1;
    uint32_t copies = 0;
    // The board's frames so far, and those a copy found new: the others the
    // board made and wrote over between two copies (skipped).
    uint32_t framesSeen = 0;
    uint32_t framesAtLastCopy = framesBefore;
    auto boardFrames = [&] { return simboard_frames_completed(index) - framesBefore; };
    int result = kExitOk;
    // "live: 2.0 s, 50 frames (25.0 frames/s), 20 copies (10.0 copies/s), 30 skipped".
    auto describe = [&](double seconds) {
        char text[200];
        std::string frames = "frames not counted";
        std::string skipped;
        if (index >= 0) {
            const uint32_t made = boardFrames();
            snprintf(text, sizeof text, "%u frames (%.1f frames/s)", made,
                     seconds > 0 ? made / seconds : 0.0);
            frames = text;
            skipped = ", " + std::to_string(made - framesSeen) + " skipped";
        }
        snprintf(text, sizeof text, "live: %.1f s, %s, %u copies (%.1f copies/s)%s", seconds,
                 frames.c_str(), copies, seconds > 0 ? copies / seconds : 0.0, skipped.c_str());
        return std::string(text);
    };
    while ((untilCtrlC || SecondsSince(start) < o.seconds) && !CtrlCPressed()) {
        const int32_t id = p.AcqGetImage(image);
        if (id < 0) {
            Session::Fail(ImageResultSentence(id));
            result = kExitFailed;
            break;
        }
        metadata.time = std::chrono::system_clock::now();
        metadata.secondsFromStart = SecondsSince(start);
        metadata.hasFrameNumber = index >= 0 && s.OpenBoard().noStamp == 0;
        metadata.frameNumber = index >= 0 ? simboard_last_stamp(index) : 0;
        std::string error;
        ImageBytes bytes;
        const SimBoardDescription board = s.OpenBoard();
        AddBoard(&metadata, board, s.simulated());
        if (!ImageFromHostImage(image, board.depth, &bytes, &error) ||
            !WriteImageFile(out.path, out.choice, bytes, metadata, &error)) {
            Session::Fail(error);
            result = kExitFailed;
            break;
        }
        copies += 1;
        if (index >= 0 && simboard_frames_completed(index) != framesAtLastCopy) {
            framesAtLastCopy = simboard_frames_completed(index);
            framesSeen += 1;
        }
        // On a terminal the line is redrawn ten times a second; otherwise a
        // line after the first copy and then every second.
        const double seconds = SecondsSince(start);
        if (shownAt < 0) {
            shownAt = seconds;
            status.Line("live: copying into " + out.path +
                        (untilCtrlC ? " until Ctrl-C" : std::string()));
        } else if (seconds - shownAt >= (status.terminal() ? 0.1 : 1.0)) {
            shownAt = seconds;
            status.Redraw(describe(seconds));
            status.Line(describe(seconds));
        }
        next += std::chrono::duration_cast<Clock::duration>(period);
        while (Clock::now() < next && !CtrlCPressed()) {
            std::this_thread::sleep_until(
                std::min(next, Clock::now() + std::chrono::milliseconds(50)));
        }
    }
    p.AcqFreeze();
    status.Finish();
    const double seconds = SecondsSince(start);
    if (result == kExitOk && !s.CheckQuiet(shown, "live acquisition")) result = kExitFailed;
    if (result == kExitOk) {
        std::string last;
        if (index >= 0) {
            last = "; last frame " + std::to_string(simboard_last_stamp(index)) + ", " +
                   std::to_string(boardFrames() - framesSeen) + " of the board's " +
                   std::to_string(boardFrames()) + " frames skipped";
        }
        Note("live: %s rewritten %u times in %.2f s: %.1f copies per second%s", out.path.c_str(),
             copies, seconds, seconds > 0 ? copies / seconds : 0.0, last.c_str());
        if (CtrlCPressed() && !untilCtrlC) {
            char asked[32];
            snprintf(asked, sizeof asked, "%g", o.seconds);
            Session::Fail(std::string("live acquisition cancelled before its ") + asked +
                          " s were up; " + out.path + " holds the last copy, whole");
            result = kExitCancelled;
        }
    }
    s.Close();
    return result;
}

namespace {

// On another board library its own dialog answers; code 21's 1 means the
// picked board is open, 0 a cancel or a board that did not open (closing
// then is harmless either way).
int SelectThroughTheLibrary(const GlobalOptions &global) {
    Session s(global);
    if (!s.Start()) return kExitFailed;
    if (!s.Open()) fprintf(stderr, "acqhost: no board open before the dialog; selecting anyway\n");
    const int32_t result = Control(s, kControlSelectBoard);
    if (ReplayDiverged()) return kExitFailed;
    if (result != 1) {
        printf("select: code 21 answered %d: the dialog was cancelled or its board did not open\n",
               static_cast<int>(result));
        return kExitOk;
    }
    s.SetOpen(true);
    const int32_t width = Control(s, kControlWidth);
    const int32_t height = Control(s, kControlHeight);
    const int32_t depth = Control(s, kControlDepth);
    if (ReplayDiverged()) return kExitFailed;
    printf("select: the board picked in the library's dialog is open: %d x %d, %d bits\n",
           static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth));
    s.Close();
    return kExitOk;
}

}  // namespace

int RunSelect(const GlobalOptions &global, const SelectOptions &o) {
    if (!global.simulatedBoard) return SelectThroughTheLibrary(global);
    Session s(global);
    std::vector<SimBoardDescription> extra;
    std::vector<SimBoardDescription> planned;
    std::string error;
    if (!BuildBoards(global.board, &planned, &error)) {
        Session::Fail(error);
        return kExitFailed;
    }
    bool installed = false;
    for (const SimBoardDescription &d : planned) {
        installed = installed || (d.family == o.family && d.number == o.number);
    }
    if (!installed && !o.missing) {
        SimBoardDescription picked = planned.front();
        picked.family = o.family;
        picked.number = o.number;
        extra.push_back(picked);
    }
    if (!s.Start(&extra)) return kExitFailed;
    simboard_script_dialog(o.cancel ? kFgDialogCancelled : kSimDialogAccepted, o.family, o.number);
    if (!s.Open()) fprintf(stderr, "acqhost: no board open before the dialog; selecting anyway\n");
    const int32_t result = Control(s, kControlSelectBoard);
    if (ReplayDiverged()) return kExitFailed;
    if (o.cancel) {
        printf(
            "select: the dialog was cancelled (code 21 answered %d); the board stays as it was\n",
            static_cast<int>(result));
        return kExitOk;
    }
    if (result != 1) {
        s.SetOpen(false);
        Session::Fail("the board picked in the dialog (family " + std::to_string(o.family) +
                      ", number " + std::to_string(o.number) +
                      ") could not be opened (code 21 answered " + std::to_string(result) +
                      "); no board is open now");
        return kExitFailed;
    }
    s.SetOpen(true);
    s.Choose(o.family, o.number);
    const int32_t width = Control(s, kControlWidth);
    const int32_t height = Control(s, kControlHeight);
    const int32_t depth = Control(s, kControlDepth);
    if (ReplayDiverged()) return kExitFailed;
    printf("select: family %u, number %u is open: %d x %d, %d bits\n", o.family, o.number,
           static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth));
    s.Close();
    return kExitOk;
}

int RunDemo(const GlobalOptions &global, const DemoOptions &o) {
    std::error_code made;
    std::filesystem::create_directories(PathOf(o.outputDir), made);
    if (made) {
        Session::Fail("cannot create " + o.outputDir + ": " + made.message());
        return kExitFailed;
    }
    GlobalOptions demo = global;
    // Unless told otherwise, a noisy board: the integration then shows what
    // it is for.
    bool noiseGiven = false;
    for (const auto &field : demo.board.numbers) noiseGiven = noiseGiven || field.first == "noise";
    if (!noiseGiven && demo.board.file.empty() && demo.simulatedBoard) {
        demo.board.numbers.emplace_back("noise", 40);
    }
    SnapOptions snap;
    snap.output = PathText(PathOf(o.outputDir) / "snap.png");
    IntegrateOptions integrate;
    integrate.output = PathText(PathOf(o.outputDir) / "integrated.png");
    integrate.frames = o.frames;
    int result = RunSnap(demo, snap);
    if (result == kExitOk) result = RunIntegrate(demo, integrate);
    if (result == kExitOk) {
        Note("demo: one snapped frame in %s, the mean of %d frames in %s", snap.output.c_str(),
             static_cast<int>(o.frames), integrate.output.c_str());
    }
    return result;
}

}  // namespace acqhost
