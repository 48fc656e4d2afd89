// The bounds acqhost holds its input to, so that no command line or board
// file makes it allocate more than a run can use, and the sentences that
// refuse what lies past them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace acqhost {

struct BoardFlags;

// A board file is at most 1 MiB of text (64 boards of every field take a
// few KB) and nests at most 16 objects or lists (a board list needs 3).
constexpr size_t kMaxBoardFileBytes = size_t{1} << 20;
constexpr size_t kMaxBoardFileNesting = 16;

// The most bytes acqhost holds at once for the frames, images and files of
// one command: 4 GiB in a 64-bit process, 1 GiB in a 32-bit one.
constexpr uint64_t kMemoryBound = sizeof(void *) >= 8 ? uint64_t{4} << 30 : uint64_t{1} << 30;

// The exit codes and these bounds, for --help.
std::string LimitsHelp();

// "4.0 GiB", "612.3 MiB", "300.0 KiB", "512 bytes": a byte count for a sentence.
std::string ByteText(uint64_t bytes);

// Products and sums of byte counts that stop at UINT64_MAX instead of
// wrapping, so that any overflow lies past every bound.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);
uint64_t SaturatingSum(uint64_t a, uint64_t b);

// What one command holds at once, part by part ("the frame", "the image"),
// added up without overflow.
class MemoryNeed {
  public:
    MemoryNeed &Add(const std::string &part, uint64_t bytes);
    uint64_t bytes() const { return total_; }
    // Empty within kMemoryBound; otherwise the sentence that refuses it:
    // "snap: the frame (16.0 GiB), the image (12.0 GiB) and ... need
    // 28.0 GiB > 4.0 GiB, the most acqhost holds at once in a 64-bit
    // build; ADVICE".
    std::string Refusal(const std::string &what, const std::string &advice) const;

  private:
    std::vector<std::pair<std::string, uint64_t>> parts_;
    uint64_t total_ = 0;
};

// The bytes of one frame as the board stores it: width x height pixels of
// the capture buffer's pixel size for the depth, or the frame size the board
// reports when that is larger.
uint64_t FrameBytes(uint64_t width, uint64_t height, uint32_t depth, uint64_t reportedBytes = 0);
// What a file's encoder holds besides the image: a few rows and the
// compressor's state.
uint64_t EncoderBytes(uint64_t rowBytes);
// What the recorder holds to keep one frame of frameBytes (--record-frames):
// its compressed copy at zlib's worst case, as the line's base64 text.
uint64_t RecordedFrameBytes(uint64_t frameBytes);

// The frame a command works on: its bytes, whether the simulated board
// keeps a rendered pattern of it besides (another board library's memory is
// its own), and whether the recorder keeps a copy of it (--record-frames).
struct FrameMemory {
    uint64_t bytes = 0;
    bool boardPattern = false;
    bool recorded = false;
};

// The sentences that refuse a command holding more than kMemoryBound at
// once, or empty when it fits. Each counts the frame as FrameMemory says.
// A command that writes one image of a frame (snap, live): the image
// (imageRowBytes x imageHeight) and the file's encoder.
std::string ImageCommandRefusal(const std::string &command, const FrameMemory &frame,
                                uint64_t imageRowBytes, uint64_t imageHeight);
// integrate: the sums, the mean (an image of the depth: 8 in the 8-bit
// view) and the file's encoder.
std::string IntegrationRefusal(const FrameMemory &frame, uint64_t width, uint64_t height,
                               uint32_t depth);
// sequence: its frames and the encoder of one file or of the stack
// (rowBytes a frame's row).
std::string SequenceRefusal(uint64_t frames, const FrameMemory &frame, uint64_t rowBytes);

// Whether a width x height image of bytesPerPixel stays within kMemoryBound;
// false with a sentence that says how much it needs.
bool ImageFitsMemory(const std::string &size, uint64_t width, uint64_t height,
                     uint64_t bytesPerPixel, std::string *error);
// The sentence for an allocation the system refused within the bounds
// (less memory free, or a lower limit on the process): "out of memory while
// running snap: ...".
std::string OutOfMemorySentence(const std::string &doing);
// Empty, or the sentence that refuses a simulated board whose frame alone
// lies past kMemoryBound (checked before any command runs).
std::string CheckBoardMemory(const BoardFlags &flags);

// The functions of the stand-ins that --fail can make fail, separated by
// spaces, in groups: "board: FgFindBoard ...\nhost image: ...".
std::string FailableFunctions();
// Whether the command line holds --fail list (which prints them and does
// nothing else).
bool AsksForFaultList(int argc, char **argv);
// Empty when name is one of them; otherwise the sentence that refuses it.
std::string CheckFailableName(const std::string &fault);
// A board file that cannot be read or is no good: its sentence, checked
// before any command runs; empty when there is no file or it is good.
std::string CheckBoardFile(const std::string &path);
// The validator of -o: empty, or the sentence that refuses "-" (standard
// output is not written; a file named "-" is rarely what is meant).
std::string RefuseStandardOutput(const std::string &path);

}  // namespace acqhost
