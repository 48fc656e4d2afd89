// The bounds acqhost holds its input to, so that no command line or board
// file makes it allocate more than a run can use, and the sentences that
// refuse what lies past them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace acqhost {

// A board file is at most 1 MiB of text (64 boards of every field take a
// few KB) and nests at most 16 objects or lists (a board list needs 3).
constexpr size_t kMaxBoardFileBytes = size_t{1} << 20;
constexpr size_t kMaxBoardFileNesting = 16;

// The most bytes acqhost allocates for frames and images of one command:
// 4 GiB in a 64-bit process, 1 GiB in a 32-bit one.
constexpr uint64_t kMemoryBound = sizeof(void *) >= 8 ? uint64_t{4} << 30 : uint64_t{1} << 30;

// The exit codes and these bounds, for --help.
std::string LimitsHelp();

// "4.0 GiB", "612.3 MiB", "512 bytes": a byte count for a sentence.
std::string ByteText(uint64_t bytes);

// Whether frames buffers of frameBytes each stay within kMemoryBound; false
// with a sentence that says how much they need.
bool SequenceFitsMemory(uint64_t frames, uint64_t frameBytes, std::string *error);
// Whether a width x height image of bytesPerPixel stays within kMemoryBound;
// false with a sentence that says how much it needs.
bool ImageFitsMemory(const std::string &size, uint64_t width, uint64_t height,
                     uint64_t bytesPerPixel, std::string *error);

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
