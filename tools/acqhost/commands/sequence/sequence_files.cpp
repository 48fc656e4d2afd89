// A sequence's frames written as files of their own or as one
// multi-page TIFF.

#include "tools/acqhost/commands/sequence/sequence_files.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/commands/sequence/sequence_names.h"
#include "tools/acqhost/files/file_replace.h"

namespace acqhost {

// Turns a captured sequence into files in a fixed order: the format is chosen, the output folder
// is checked before the capture, metadata is worked out from the timing of the capture call, then
// the frames are written. The FileChoice filled in by the first step decides the extensions that
// both the checks and the writer use, so it has to come first. Both build their paths through the
// same two helpers and so agree on every name. Single-frame files gather in a PendingFiles and
// take their names together at Commit, while a stack goes through one WriteTiffStack call.
bool ChooseSequenceFormat(const SequenceOptions &o, FileChoice *choice, std::string *error) {
    choice->rawSamples = o.file.rawSamples;
    if (!o.stack.empty()) {
        if (!ChooseFileFormat(o.file.format, o.stack, &choice->format, error)) return false;
        // The chooser also knows formats that hold a single frame, so its answer is narrowed here
        // to the two that can hold pages.
        if (choice->format != FileFormat::kTiff && choice->format != FileFormat::kOmeTiff) {
            *error = "--stack " + o.stack +
                     ": a stack is one multi-page TIFF; name it .tif or .tiff (.ome.tif for "
                     "OME-TIFF) (PNG and raw files hold one frame each: leave out --stack)";
            return false;
        }
        // Both ends matter: 0 frames would make a stack without pages, and 65535 still passes
        // while 65536 is refused. Files of their own have no such limit, so the check stays inside
        // the --stack branch.
        if (o.frames < 1 || o.frames > kMaxStackPages) {
            *error = "--stack " + o.stack + " holds 1 to " + std::to_string(kMaxStackPages) +
                     " frames, not " + std::to_string(o.frames);
            return false;
        }
        return true;
    }
    if (o.file.format.empty()) {
        choice->format = FileFormat::kPng;
        return true;
    }
    // The path is empty because a sequence has a prefix, not one file name whose extension could
    // tell the format.
    return ChooseFileFormat(o.file.format, "", &choice->format, error);
}

std::vector<FileMetadata> SequenceMetadata(const FileMetadata &board,
                                           const std::vector<ImageBytes> &frames, bool stamped,
                                           const SequenceOptions &o,
                                           std::chrono::system_clock::time_point start,
                                           double seconds) {
    // Counts the dropped frames too. Each kept frame is preceded by skipBetween dropped ones, so
    // skipFirst 2, skipBetween 1 and 3 kept frames make 2 + 3 * 2 = 8. The sum is done in double
    // so that large skip counts cannot wrap around in 32 bits.
    const double acquired =
        static_cast<double>(o.skipFirst) +
        static_cast<double>(frames.size()) * (static_cast<double>(o.skipBetween) + 1);
    std::vector<FileMetadata> all;
    for (size_t k = 0; k < frames.size(); ++k) {
        FileMetadata m = board;
        m.hasFrameNumber = stamped;
        if (stamped) m.frameNumber = simboard_read_stamp(frames[k].data);
        // The 1-based place of frame k among the acquired ones. In the example above the places
        // are 4, 6 and 8; a call of 4 seconds gives 2, 3 and 4 seconds, so the last kept frame
        // gets the whole duration.
        const double place = static_cast<double>(o.skipFirst) +
                             static_cast<double>(k) * (static_cast<double>(o.skipBetween) + 1) +
                             static_cast<double>(o.skipBetween) + 1;
        m.secondsFromStart = acquired > 0 ? seconds * place / acquired : 0;
        m.time = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(m.secondsFromStart));
        all.push_back(m);
    }
    return all;
}

std::string SequenceStackPath(const SequenceOptions &o) {
    // Joining with / means that an absolute --stack replaces --output-dir, while a relative one
    // such as runs/a.tif lands beneath it.
    return PathText(PathOf(o.outputDir) / PathOf(o.stack));
}

std::string SequenceFramePath(const SequenceOptions &o, const FileChoice &choice, uint32_t k) {
    // The digits come from the frames asked for, not from the frames at hand, so the names checked
    // before the capture are the names written after it.
    const std::string name =
        SequenceFileName(o.prefix, k, SequenceNameDigits(o.frames), FormatExtension(choice.format));
    return PathText(PathOf(o.outputDir) / PathOf(name));
}

bool PrepareSequenceOutput(const SequenceOptions &o, const FileChoice &choice, OutputFolder *folder,
                           std::string *error) {
    // The probe: the first frame's temporary, or one beside the stack in
    // --output-dir (the stack's own folder is checked after).
    const std::string first = o.stack.empty()
                                  ? SequenceFramePath(o, choice, 0)
                                  : PathText(PathOf(o.outputDir) / PathOf(o.stack).filename());
    if (!folder->Prepare(o.outputDir, TemporaryPath(first), error)) return false;
    if (!o.stack.empty()) return CheckOutputFile(SequenceStackPath(o), error);
    // A folder that bears the name of one of this run's files.
    const int digits = SequenceNameDigits(o.frames);
    const std::string extension = FormatExtension(choice.format);
    std::error_code listed;
    for (const auto &entry : std::filesystem::directory_iterator(PathOf(o.outputDir), listed)) {
        std::error_code kind;
        if (!entry.is_directory(kind)) continue;
        const std::string name = PathText(entry.path().filename());
        if (!IsSequenceFileName(name, o.prefix)) continue;
        // The name test above has made sure of the dash, the digits and a dot. For frame-0042.png
        // with prefix "frame" this takes 10 - 5 - 1 = 4 characters from position 6: "0042".
        const std::string number = name.substr(
            o.prefix.size() + 1, name.find('.', o.prefix.size() + 1) - o.prefix.size() - 1);
        // Base 10 keeps leading zeros from meaning octal. A number too long for the type comes
        // back as its largest value, so the next line skips it and the cast to 32 bits below loses
        // nothing.
        const unsigned long long k = strtoull(number.c_str(), nullptr, 10);
        if (k >= o.frames) continue;
        const std::string own =
            SequenceFileName(o.prefix, static_cast<uint32_t>(k), digits, extension);
        // An equal number is not enough, the whole name must match: in a run of 8 frames a folder
        // frame-0003.png is not in the way of frame-003.png. Raw frames also need the name of
        // their .json sidecar free.
        if (name == own || (choice.format == FileFormat::kRaw && name == own + ".json")) {
            *error =
                "cannot write " + PathText(entry.path()) + ": it is a folder; nothing was captured";
            return false;
        }
    }
    return true;
}

bool WriteSequenceFiles(const SequenceOptions &o, const FileChoice &choice,
                        const std::vector<ImageBytes> &frames,
                        const std::vector<FileMetadata> &metadata, std::vector<std::string> *names,
                        std::string *error, const SequenceFileWritten &written,
                        bool keepWhenStopped) {
    names->clear();
    if (!o.stack.empty()) {
        const std::string path = SequenceStackPath(o);
        if (!WriteTiffStack(path, choice.format, frames, metadata, error)) return false;
        for (size_t k = 0; k < frames.size(); ++k) {
            names->push_back(path + " page " + std::to_string(k));
        }
        // Told once, with the full count. The answer is not looked at, since no frame is left to
        // stop before.
        if (written) written(frames.size());
        return true;
    }
    // Every frame is written under a temporary name first; the names are
    // taken only once all of them (or, when stopped, all until then) are
    // whole.
    PendingFiles pending;
    std::vector<std::string> paths;
    bool stopped = false;
    for (size_t k = 0; k < frames.size() && !stopped; ++k) {
        const std::string path = SequenceFramePath(o, choice, static_cast<uint32_t>(k));
        // Leaving here skips Commit, so no frame takes its final name, and *names stays empty.
        if (!WriteImageTemporaries(path, choice, frames[k], metadata[k], &pending, error)) {
            return false;
        }
        paths.push_back(path);
        // Without a callback the writing never stops early. The count includes the frame just
        // written.
        stopped = written && !written(paths.size());
    }
    // A stop told after the last frame counts as a complete run: with 8 frames and keepWhenStopped
    // false, a stop at 5 keeps nothing and still returns true, a stop at 8 goes on to Commit.
    if (stopped && paths.size() < frames.size() && !keepWhenStopped) return true;
    if (!pending.Commit(error)) return false;
    *names = paths;
    return true;
}

}  // namespace acqhost
