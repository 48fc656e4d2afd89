// A command's output: where it writes in which format (checked before
// anything is captured), what its files record of the command and the
// board, and the one image it writes from a host image.
#pragma once

#include <stdint.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/files/image_files.h"

namespace acqhost {

class Session;

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes per row of a new host image of the board in the view asked for.
uint64_t ImageRowBytes(uint32_t width, uint32_t depth);

// Where a command writes, in which format.
struct OutputFile {
    std::string path;
    FileChoice choice;
};

// The output of a command, checked before anything is captured: exit 2
// (said why) for a bad name or format, 1 for a file that cannot be written
// there (raw: nor its sidecar).
int ChooseCommandOutput(const FormatFlags &flags, const std::string &given, const char *stem,
                        OutputFile *out);

// "16-bit grey, 12-bit samples scaled", "8-bit RGB, tiff": what the file
// holds (PNG unless said).
std::string Describe(const ImageBytes &image, const FileChoice &choice);

// What a command's files record of the command and its switches; the
// frame's own number and time are added by the command, the board's
// fields by AddBoard.
FileMetadata CommandMetadata(const char *command, bool eightBit, bool externalTrigger);

// The board as described or reported, its trigger mode as it is now (known
// on the simulated board alone).
void AddBoard(FileMetadata *m, const SimBoardDescription &board, bool simulated);

// What a command wrote: the file, its size and what it holds.
struct WrittenImage {
    std::string path;
    std::string format;  // png, tiff, ome-tiff or raw
    uint32_t width = 0;
    uint32_t height = 0;
    std::string holds;  // Describe's words
};

// The file as JSON: path, format, width, height and what it holds.
nlohmann::json WrittenJson(const WrittenImage &written);

// Writes the host image an export handed out into out, the board's fields
// added to the metadata (the board asked once, after the acquisition: a
// snap may have switched its trigger mode); says nothing. False, said why,
// when the image cannot be read or the file written.
bool WriteHostImage(Session &s, int32_t id, const OutputFile &out, FileMetadata metadata,
                    WrittenImage *written);

// WriteHostImage, then says what went where. Ctrl-C waits until the file is
// whole (or, should it fail, gone): then the command stops and says so.
// *written, when given, gets what was written.
int WriteImage(Session &s, int32_t id, const OutputFile &out, FileMetadata metadata,
               const char *what, WrittenImage *written = nullptr);

}  // namespace acqhost
