// The files of a captured sequence: one per frame (PNG, TIFF or raw) or one
// multi-page TIFF, each frame with its number and time.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/acqhost/commands.h"
#include "tools/acqhost/image_files.h"

namespace acqhost {

// The most pages of a stack (TIFF numbers pages in 16 bits).
constexpr uint32_t kMaxStackPages = 65535;

// The format of the sequence's files: with --stack, TIFF (named so, or by
// --format tiff) of 1 to kMaxStackPages frames; without, --format's or PNG.
// False with the sentence.
bool ChooseSequenceFormat(const SequenceOptions &options, FileChoice *choice, std::string *error);

// The metadata of every kept frame. The plug-in hands the sequence over in
// one call, so a frame's own moment cannot be seen: its time is its share
// of the call's duration by its place among the acquired frames (dropped
// ones counted), from the wall-clock start of the call.
std::vector<FileMetadata> SequenceMetadata(const FileMetadata &board,
                                           const std::vector<ImageBytes> &frames, bool stamped,
                                           const SequenceOptions &options,
                                           std::chrono::system_clock::time_point start,
                                           double seconds);

// Writes the frames; *names gets, for every frame, its file or "FILE page N".
// When any part fails nothing of the sequence is left (false with the
// sentence).
bool WriteSequenceFiles(const SequenceOptions &options, const FileChoice &choice,
                        const std::vector<ImageBytes> &frames,
                        const std::vector<FileMetadata> &metadata, std::vector<std::string> *names,
                        std::string *error);

}  // namespace acqhost
