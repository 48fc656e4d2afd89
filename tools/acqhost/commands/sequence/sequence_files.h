// The files of a captured sequence: one per frame (PNG, TIFF, OME-TIFF or
// raw) or one multi-page TIFF or OME-TIFF, each frame with its number and time.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tools/acqhost/commands/sequence/sequence.h"
#include "tools/acqhost/files/image_files.h"
#include "tools/acqhost/files/output_checks.h"

namespace acqhost {

// The most pages of a stack (TIFF numbers pages in 16 bits).
constexpr uint32_t kMaxStackPages = 65535;

// The format of the sequence's files: with --stack, TIFF or OME-TIFF (named
// so, or by --format) of 1 to kMaxStackPages frames; without, --format's or
// PNG.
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

// The stack's path (--output-dir and --stack).
std::string SequenceStackPath(const SequenceOptions &options);
// The k-th frame's own file: PREFIX-NNN and the format's extension, with the
// digits of SequenceNameDigits.
std::string SequenceFramePath(const SequenceOptions &options, const FileChoice &choice, uint32_t k);

// Before the capture: --output-dir made (by *folder) and taking new files,
// no frame's file of this run (nor its sidecar) a folder, the stack's own
// folder there and the stack no folder. False with the sentence.
bool PrepareSequenceOutput(const SequenceOptions &options, const FileChoice &choice,
                           OutputFolder *folder, std::string *error);

// Told after every frame's files are whole under their temporary names
// (done: the frames so far); false stops the writing there.
using SequenceFileWritten = std::function<bool(size_t done)>;

// Writes the frames, each under a temporary name, then renames them all
// into place; *names gets, for every frame written, its file or "FILE page
// N". When any part fails nothing of the sequence is left (false with the
// sentence). When written says stop, the frames written until then take
// their names if keepWhenStopped, else none does, and *names holds those
// kept (true).
bool WriteSequenceFiles(const SequenceOptions &options, const FileChoice &choice,
                        const std::vector<ImageBytes> &frames,
                        const std::vector<FileMetadata> &metadata, std::vector<std::string> *names,
                        std::string *error, const SequenceFileWritten &written = {},
                        bool keepWhenStopped = true);

}  // namespace acqhost
