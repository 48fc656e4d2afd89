// acqhost's bounds on memory and the names --fail takes.

#include "tools/acqhost/cli/limits.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "integration/accumulator_set.h"
#include "platform/frame_grabber_library.h"
#include "tools/acqhost/session/board_file.h"
#include "tools/acqhost/session/board_setup.h"
#include "transfer/capture_layout.h"

namespace acqhost {
namespace {

// Every board function asks the fault seam whether it is to fail, but for
// FgIsV96, which answers no status.
bool BoardFunctionFails(const char *name) { return strcmp(name, "FgIsV96") != 0; }
const char *const kHostFunctions[] = {"HostCreateImage", "HostOpenAccess", "HostImageInfo"};
// The Windows stand-in is built only natively; under Windows the plug-in
// calls the system itself, and nothing there can be made to fail.
#if !defined(_WIN32)
const char *const kWindowsFunctions[] = {"SetThreadPriority", "LocalAlloc", "_aligned_malloc"};
#endif

// Visits the board's functions, then the host's, then the Windows ones where they are built.
// FailableFunctions goes through the same groups by itself to head each one, so a new group
// belongs in both.
template <typename F>
void ForEachFailable(F f) {
    for (const char *name : kFgFunctionNames) {
        if (BoardFunctionFails(name)) f(name);
    }
    for (const char *name : kHostFunctions) f(name);
#if !defined(_WIN32)
    for (const char *name : kWindowsFunctions) f(name);
#endif
}

// The unsigned char parameter matters: tolower is undefined for a negative char, which a non-ASCII
// byte may be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Joined(const char *const *names, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + std::string(names[i]);
    return text;
}

}  // namespace

// Most numbers come from the constants and follow them, but the GiB figures in brackets and the
// exit codes are plain text and have to be changed by hand.
std::string LimitsHelp() {
    return "\n\nExit codes: 0 done; 1 the board, the plug-in or the file system failed; 2 a bad "
           "command line (with the usage line) or board file; 130 cancelled.\nLimits: a board "
           "file holds at most " +
           ByteText(kMaxBoardFileBytes) + ", nests at most " +
           std::to_string(kMaxBoardFileNesting) + " levels and lists at most " +
           std::to_string(kSimMaxBoards) +
           " boards; the frames, images and file encoders a command holds at once (a "
           "snap's frame and image, a sequence's frames, an --into image) take at most " +
           ByteText(kMemoryBound) +
           " (4.0 GiB in a 64-bit build, 1.0 GiB in a 32-bit one), checked before the board is "
           "opened or the frame taken; line --count is clipped to "
           "the line; integrate adds at most " +
           std::to_string(kIntegrationFrameLimit) + " frames.";
}

std::string ByteText(uint64_t bytes) {
    char text[48];
    const double b = static_cast<double>(bytes);
    if (bytes >= (uint64_t{1} << 30)) {
        snprintf(text, sizeof text, "%.1f GiB", b / static_cast<double>(uint64_t{1} << 30));
    } else if (bytes >= (uint64_t{1} << 20)) {
        snprintf(text, sizeof text, "%.1f MiB", b / static_cast<double>(uint64_t{1} << 20));
    } else if (bytes >= (uint64_t{1} << 10)) {
        snprintf(text, sizeof text, "%.1f KiB", b / 1024.0);
    } else {
        snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

// Stops at UINT64_MAX where a plain product would wrap to a small number and slip under the memory
// bound. The test for a zero a keeps the division defined.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Parts are named in the refusal in the order they are added. Returning the object lets calls be
// chained.
MemoryNeed &MemoryNeed::Add(const std::string &part, uint64_t bytes) {
    parts_.emplace_back(part, bytes);
    total_ = SaturatingSum(total_, bytes);
    return *this;
}

// Empty when the total fits, the bound itself included. Otherwise the sentence lists the parts,
// the total and the bound, and ends with the caller's advice.
std::string MemoryNeed::Refusal(const std::string &what, const std::string &advice) const {
    if (total_ <= kMemoryBound) return "";
    std::string parts;
    for (size_t i = 0; i < parts_.size(); ++i) {
        // Gives "x and y" for two parts and "x, y and z" for three.
        if (i > 0) parts += i + 1 == parts_.size() ? " and " : ", ";
        parts += parts_[i].first + " (" + ByteText(parts_[i].second) + ")";
    }
    // A total at UINT64_MAX has been cut off by the saturating sums, so it is given as a lower
    // limit.
    const std::string need =
        total_ == UINT64_MAX ? "more than " + ByteText(UINT64_MAX) : ByteText(total_);
    // A single part equals the total, so its size is left out here and said once.
    if (parts_.size() == 1) parts = parts_[0].first;
    return what + ": " + parts + (parts_.size() > 1 ? " need " : " needs ") + need + " > " +
           ByteText(kMemoryBound) + ", the most acqhost holds at once in a " +
           std::to_string(sizeof(void *) * 8) + "-bit build; " + advice;
}

// Takes the larger of the reported size and the one worked out from the dimensions; a reported 0
// leaves the latter. At 2 bytes per pixel 1920 x 1080 comes to 4147200 bytes.
uint64_t FrameBytes(uint64_t width, uint64_t height, uint32_t depth, uint64_t reportedBytes) {
    const uint64_t pixels = SaturatingProduct(width, height);
    return std::max(reportedBytes, SaturatingProduct(pixels, CaptureBytesPerPixel(depth)));
}

// Eight rows and 1 MiB: a row of 4096 bytes gives 32768 + 1048576 = 1081344.
uint64_t EncoderBytes(uint64_t rowBytes) {
    // Two rows of the image as the file stores them and libpng's rows
    // (the row, the previous one, the filtered one), and zlib's deflate
    // state and window (about 256 KiB) or libtiff's strip buffer.
    return SaturatingSum(SaturatingProduct(rowBytes, 8), uint64_t{1} << 20);
}

uint64_t RecordedFrameBytes(uint64_t frameBytes) {
    // zlib's compressBound, then 4 characters for every 3 bytes.
    const uint64_t packed = SaturatingSum(
        frameBytes, (frameBytes >> 12) + (frameBytes >> 14) + (frameBytes >> 25) + 13);
    // The + 1 covers a last group of fewer than three bytes and overstates by 4 when there is
    // none. A frame of 4096 bytes packs into at most 4096 + 1 + 13 = 4110, which gives 1371 * 4 =
    // 5484 characters.
    return SaturatingProduct(packed / 3 + 1, 4);
}

namespace {

// The frame, the simulated board's pattern and the recorder's copy.
MemoryNeed &AddFrame(MemoryNeed &need, const FrameMemory &frame) {
    // The pattern and the recorder's copy count only when the flags in frame say they exist. The
    // caller's object is returned, so its own parts can be chained on.
    need.Add("the frame", frame.bytes);
    if (frame.boardPattern) need.Add("the simulated board's pattern", frame.bytes);
    if (frame.recorded) need.Add("the recorder's copy of a frame", RecordedFrameBytes(frame.bytes));
    return need;
}

}  // namespace

// Frame and image are held at the same time, so both count. The row size is that of the image and
// not of the frame, and the encoder's share depends on it as well.
std::string ImageCommandRefusal(const std::string &command, const FrameMemory &frame,
                                uint64_t imageRowBytes, uint64_t imageHeight) {
    MemoryNeed need;
    AddFrame(need, frame)
        .Add("the image", SaturatingProduct(imageRowBytes, imageHeight))
        .Add("the file's encoder", EncoderBytes(imageRowBytes));
    return need.Refusal(command, "give a smaller board or image");
}

std::string IntegrationRefusal(const FrameMemory &frame, uint64_t width, uint64_t height,
                               uint32_t depth) {
    // 16-bit sums of bytes (three of a colour pixel), 32-bit sums of words;
    // the mean in the host image type of the depth.
    const uint64_t pixels = SaturatingProduct(width, height);
    // A 12-bit board of 1000 x 1000 needs 4000000 bytes for the sums and, by the next line,
    // 2000000 for the mean.
    const uint64_t sumBytes = depth == 8 ? 2 : depth >= 24 ? 6 : 4;
    const uint64_t outputBytes = depth == 8 ? 1 : depth >= 24 ? 3 : 2;
    MemoryNeed need;
    AddFrame(need, frame)
        .Add("the sums", SaturatingProduct(pixels, sumBytes))
        .Add("the mean", SaturatingProduct(pixels, outputBytes))
        .Add("the file's encoder", EncoderBytes(SaturatingProduct(width, outputBytes)));
    return need.Refusal("integrate", "give a smaller board");
}

// One more frame is counted on top of those kept. besides holds what is needed whatever the number
// of frames and serves to work out the advice, so a part added to need must be added there too.
std::string SequenceRefusal(uint64_t frames, const FrameMemory &frame, uint64_t rowBytes) {
    MemoryNeed besides;
    AddFrame(besides, frame).Add("the file's encoder", EncoderBytes(rowBytes));
    MemoryNeed need;
    need.Add(std::to_string(frames) + " frames of " + ByteText(frame.bytes),
             SaturatingProduct(frames, frame.bytes));
    AddFrame(need, frame).Add("the file's encoder", EncoderBytes(rowBytes));
    // Compared before subtracting, since the unsigned difference would wrap when the fixed parts
    // alone exceed the bound; the advice is then 0 frames.
    const uint64_t room = besides.bytes() < kMemoryBound ? kMemoryBound - besides.bytes() : 0;
    // With a bound of 4 GiB, frames of 1 MiB and rows of 1024 bytes the fixed parts take 2105344
    // bytes, and 4093 whole frames fit into the rest. A frame of 0 bytes would divide by zero.
    const uint64_t most = frame.bytes == 0 ? 0 : room / frame.bytes;
    return need.Refusal("sequence --frames " + std::to_string(frames),
                        "keep at most " + std::to_string(most) + " frames of this board");
}

// *error is written either way and is empty when the image fits, so an earlier message in it is
// lost.
bool ImageFitsMemory(const std::string &size, uint64_t width, uint64_t height,
                     uint64_t bytesPerPixel, std::string *error) {
    MemoryNeed need;
    need.Add("the image", SaturatingProduct(SaturatingProduct(width, height), bytesPerPixel));
    *error = need.Refusal("--into " + size,
                          std::to_string(bytesPerPixel) + " bytes per pixel; give a smaller size");
    return error->empty();
}

std::string OutOfMemorySentence(const std::string &doing) {
    return "out of memory while " + doing +
           ": the system refused an allocation within acqhost's bound of " +
           ByteText(kMemoryBound) + " (less memory is free, or the process is limited to less)";
}

std::string CheckBoardMemory(const BoardFlags &flags) {
    std::vector<SimBoardDescription> boards;
    std::string error;
    if (!BuildBoards(flags, &boards, &error)) return "";  // said when the command starts
    // Each board is measured against the bound by itself, not added to the others, and the first
    // that is too large is reported.
    for (const SimBoardDescription &b : boards) {
        MemoryNeed need;
        need.Add("the board's frame", FrameBytes(b.width, b.height, b.depth, b.frameBytes));
        const std::string refusal =
            need.Refusal("a " + std::to_string(b.width) + " x " + std::to_string(b.height) + ", " +
                             std::to_string(b.depth) + "-bit board",
                         "give a smaller --width, --height or --depth (or --frame-bytes)");
        if (!refusal.empty()) return refusal;
    }
    return "";
}

std::string FailableFunctions() {
    std::string board;
    for (const char *name : kFgFunctionNames) {
        if (BoardFunctionFails(name)) board += (board.empty() ? "" : " ") + std::string(name);
    }
    std::string text =
        "board: " + board + "\nhost image: " + Joined(kHostFunctions, std::size(kHostFunctions));
#if !defined(_WIN32)
    text += "\nwindows: " + Joined(kWindowsFunctions, std::size(kWindowsFunctions));
#endif
    return text + "\n";
}

// fault may carry more after a colon; only the part before it is the name, and without a colon the
// whole text is.
std::string CheckFailableName(const std::string &fault) {
    const std::string name = fault.substr(0, fault.find(':'));
    bool known = false;
    std::string sameLetters;
    ForEachFailable([&](const char *candidate) {
        known = known || name == candidate;
        // Remembers a name that differs only in case: "hostopenaccess" is refused with the hint
        // "HostOpenAccess?".
        if (Lower(name) == Lower(candidate)) sameLetters = candidate;
    });
    // No name means no fault was asked for, so it passes.
    if (known || name.empty()) return "";
    std::string sentence = name + " is not a function that can be made to fail";
    if (!sameLetters.empty()) sentence += " (names are case-sensitive: " + sameLetters + "?)";
    std::string names;
    ForEachFailable([&](const char *candidate) { names += std::string(" ") + candidate; });
    return sentence + "; these can:" + names + " (acqhost --fail list)";
}

// Goes through the raw arguments and knows both spellings, "--fail=list" and "--fail list". A
// "--fail" at the very end has no word after it, which the bound on i + 1 allows for.
bool AsksForFaultList(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--fail=list") return true;
        if (word == "--fail" && i + 1 < argc && std::string(argv[i + 1]) == "list") return true;
    }
    return false;
}

// Loads the file only for its error; the boards read are dropped. No path passes.
std::string CheckBoardFile(const std::string &path) {
    if (path.empty()) return "";
    std::vector<SimBoardDescription> boards;
    std::string error;
    return LoadBoardFile(path, &boards, &error) ? "" : error;
}

// Only a bare "-" is refused; a name that merely starts with one passes.
std::string RefuseStandardOutput(const std::string &path) {
    if (path != "-") return "";
    return "acqhost writes no image to standard output; give a file name, e.g. -o snap.png";
}

}  // namespace acqhost
