/// \file
/// \brief acqhost's bounds on memory and the names --fail takes.

#include "tools/acqhost/limits.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "integration/accumulator_set.h"
#include "platform/frame_grabber_library.h"
#include "tools/acqhost/board_file.h"

namespace acqhost {
namespace {

// Every board function asks the fault seam whether it is to fail, but for
// FgIsV96, which answers no status.
bool BoardFunctionFails(const char *name) { return strcmp(name, "FgIsV96") != 0; }
// Checks what a command line asks for against acqhost's bounds and against the functions that can
// be made to fail, and words the refusals. The two memory checks return a bool and fill *error,
// while the string checks return the sentence itself, with an empty string meaning accepted. The
// failable names come from the board function table and the short lists here, which feed both the
// printed list and the check of a given name.
const char *const kHostFunctions[] = {"HostCreateImage", "HostOpenAccess", "HostImageInfo"};
// The Windows stand-in is built only natively; under Windows the plug-in
// calls the system itself, and nothing there can be made to fail.
#if !defined(_WIN32)
const char *const kWindowsFunctions[] = {"SetThreadPriority", "LocalAlloc", "_aligned_malloc"};
#endif

// Visits the names in the order board, host image, Windows. FailableFunctions goes through the
// same lists group by group, so a new list has to be added in both places.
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

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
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

// Most figures are built from the constants and follow them. The two sizes in parentheses are
// typed in, so they must be changed along with kMemoryBound.
std::string LimitsHelp() {
    return "\n\nExit codes: 0 done; 1 the board, the plug-in or the file system failed; 2 a bad "
           "command line (with the usage line) or board file; 130 cancelled.\nLimits: a board "
           "file holds at most " +
           ByteText(kMaxBoardFileBytes) + ", nests at most " +
           std::to_string(kMaxBoardFileNesting) + " levels and lists at most " +
           std::to_string(kSimMaxBoards) + " boards; a sequence's frames and an --into image " +
           "take at most " + ByteText(kMemoryBound) +
           " (4.0 GiB in a 64-bit build, 1.0 GiB in a 32-bit one); line --count is clipped to "
           "the line; integrate adds at most " +
           std::to_string(kIntegrationFrameLimit) + " frames.";
}

// Units are powers of 1024, rounded to one decimal: 1610612736 gives "1.5 GiB". Below 1 MiB the
// count is exact, so 1048575 gives "1048575 bytes".
std::string ByteText(uint64_t bytes) {
    char text[48];
    const double b = static_cast<double>(bytes);
    if (bytes >= (uint64_t{1} << 30)) {
        snprintf(text, sizeof text, "%.1f GiB", b / static_cast<double>(uint64_t{1} << 30));
    } else if (bytes >= (uint64_t{1} << 20)) {
        snprintf(text, sizeof text, "%.1f MiB", b / static_cast<double>(uint64_t{1} << 20));
    } else {
        // uint64_t is a different type on different platforms; the cast makes it match %llu.
        snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

bool SequenceFitsMemory(uint64_t frames, uint64_t frameBytes, std::string *error) {
    // frames and frameBytes are below 2^32 each, so the product fits.
    const uint64_t need = frames * frameBytes;
    if (need <= kMemoryBound) return true;
    // Rounded down to whole frames: a bound of 4 GiB and frames of 8294400 bytes give 517. A zero
    // frame size needs no memory and has returned above; the test keeps the division defined
    // regardless.
    const uint64_t most = frameBytes == 0 ? 0 : kMemoryBound / frameBytes;
    *error = "--frames " + std::to_string(frames) + ": the sequence needs " + ByteText(need) +
             " (" + std::to_string(frames) + " frames of " + ByteText(frameBytes) +
             ") but acqhost holds at most " + ByteText(kMemoryBound) + " of frames; keep at most " +
             std::to_string(most) + " frames of this board";
    return false;
}

bool ImageFitsMemory(const std::string &size, uint64_t width, uint64_t height,
                     uint64_t bytesPerPixel, std::string *error) {
    // The three factors must be small enough for their product to fit in 64 bits. An image of
    // exactly kMemoryBound is still accepted.
    const uint64_t need = width * height * bytesPerPixel;
    if (need <= kMemoryBound) return true;
    *error = "--into " + size + ": the image needs " + ByteText(need) + " (" +
             std::to_string(bytesPerPixel) +
             " bytes per pixel) but acqhost makes images of at "
             "most " +
             ByteText(kMemoryBound) + "; give a smaller size";
    return false;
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

std::string CheckFailableName(const std::string &fault) {
    // Only the part before the first colon is the name: "LocalAlloc:2" checks LocalAlloc, and what
    // follows is not examined here. Without a colon, substr takes the whole string.
    const std::string name = fault.substr(0, fault.find(':'));
    bool known = false;
    std::string sameLetters;
    ForEachFailable([&](const char *candidate) {
        known = known || name == candidate;
        // Only an exact match makes the name known. A match that ignores case is kept for the
        // hint, so "localalloc" is refused with LocalAlloc suggested.
        if (Lower(name) == Lower(candidate)) sameLetters = candidate;
    });
    // An empty name counts as no fault requested and is accepted.
    if (known || name.empty()) return "";
    std::string sentence = name + " is not a function that can be made to fail";
    if (!sameLetters.empty()) sentence += " (names are case-sensitive: " + sameLetters + "?)";
    std::string names;
    ForEachFailable([&](const char *candidate) { names += std::string(" ") + candidate; });
    return sentence + "; these can:" + names + " (acqhost --fail list)";
}

// Accepts the one-word and two-word spellings anywhere after the program name; the bound on i + 1
// keeps a trailing --fail from reading past the arguments.
bool AsksForFaultList(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--fail=list") return true;
        if (word == "--fail" && i + 1 < argc && std::string(argv[i + 1]) == "list") return true;
    }
    return false;
}

// Loads the file only to learn whether it is valid; the boards read are discarded. An empty path
// means no board file was given.
std::string CheckBoardFile(const std::string &path) {
    if (path.empty()) return "";
    std::vector<SimBoardDescription> boards;
    std::string error;
    return LoadBoardFile(path, &boards, &error) ? "" : error;
}

// Only the exact name "-" is refused; "./-" is an ordinary file.
std::string RefuseStandardOutput(const std::string &path) {
    if (path != "-") return "";
    return "acqhost writes no image to standard output; give a file name, e.g. -o snap.png";
}

}  // namespace acqhost
