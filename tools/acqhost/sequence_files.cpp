/// \file
/// \brief A sequence's frames written as files of their own or as one
/// multi-page TIFF.

#include "tools/acqhost/sequence_files.h"

#include <stdio.h>

#include <filesystem>

#include "simulator/board/simboard_control.h"

namespace acqhost {

// Turns the frames of one capture into files: the format is settled first, then each frame gets
// its metadata, then everything is written. A stack name in the options selects the single-file
// path both when choosing and when writing, so both steps must see the same options. Frames and
// metadata run in parallel, entry k of one describing entry k of the other.
bool ChooseSequenceFormat(const SequenceOptions &o, FileChoice *choice, std::string *error) {
    choice->rawSamples = o.file.rawSamples;
    if (!o.stack.empty()) {
        if (!ChooseFileFormat(o.file.format, o.stack, &choice->format, error)) return false;
        // WriteSequenceFiles writes a stack as TIFF without looking at the choice, so a name or
        // --format that asks for anything else has to be refused here.
        if (choice->format != FileFormat::kTiff) {
            *error = "--stack " + o.stack +
                     ": a stack is one multi-page TIFF; name it .tif or .tiff (PNG and raw files "
                     "hold one frame each: leave out --stack)";
            return false;
        }
        if (o.frames < 1 || o.frames > kMaxStackPages) {
            *error = "--stack " + o.stack + " holds 1 to " + std::to_string(kMaxStackPages) +
                     " frames, not " + std::to_string(o.frames);
            return false;
        }
        return true;
    }
    // Single files take their extension from the format, so there is no file name to derive a
    // format from and PNG is the default.
    if (o.file.format.empty()) {
        choice->format = FileFormat::kPng;
        return true;
    }
    return ChooseFileFormat(o.file.format, "", &choice->format, error);
}

std::vector<FileMetadata> SequenceMetadata(const FileMetadata &board,
                                           const std::vector<ImageBytes> &frames, bool stamped,
                                           const SequenceOptions &o,
                                           std::chrono::system_clock::time_point start,
                                           double seconds) {
    // All frames the board delivered, dropped ones included. With skipFirst 2, skipBetween 1 and 3
    // kept frames this is 2 + 3 * 2 = 8.
    const double acquired =
        static_cast<double>(o.skipFirst) +
        static_cast<double>(frames.size()) * (static_cast<double>(o.skipBetween) + 1);
    std::vector<FileMetadata> all;
    for (size_t k = 0; k < frames.size(); ++k) {
        FileMetadata m = board;
        m.hasFrameNumber = stamped;
        // The stamp is read from the pixel data, so it means something only when the board numbers
        // its frames; the caller says so with stamped.
        if (stamped) m.frameNumber = simboard_read_stamp(frames[k].data);
        // The frame's position counted from 1, with skipBetween frames dropped before each kept
        // one. In the example above the places are 4, 6 and 8, so a call of 8 seconds puts the
        // frames at 4, 6 and 8 seconds, the last at the end of the call.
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

bool WriteSequenceFiles(const SequenceOptions &o, const FileChoice &choice,
                        const std::vector<ImageBytes> &frames,
                        const std::vector<FileMetadata> &metadata, std::vector<std::string> *names,
                        std::string *error) {
    names->clear();
    std::error_code made;
    // The error code keeps this from throwing and is not examined; a folder that could not be made
    // shows when the first file is written.
    std::filesystem::create_directories(o.outputDir, made);
    if (!o.stack.empty()) {
        const std::string path = (std::filesystem::path(o.outputDir) / o.stack).string();
        if (!WriteTiffStack(path, frames, metadata, error)) return false;
        // Pages are numbered from 0, like the single files.
        for (size_t k = 0; k < frames.size(); ++k) {
            names->push_back(path + " page " + std::to_string(k));
        }
        return true;
    }
    std::vector<std::string> written;
    for (size_t k = 0; k < frames.size(); ++k) {
        char name[32];
        // Three digits are a minimum width: frame 7 becomes -007, and frame 1000 keeps all four
        // digits.
        snprintf(name, sizeof name, "-%03u%s", static_cast<unsigned>(k),
                 FormatExtension(choice.format));
        const std::string path = (std::filesystem::path(o.outputDir) / (o.prefix + name)).string();
        if (!WriteImageFile(path, choice, frames[k], metadata[k], error)) {
            // The sequence is one result: none of it stays when part fails.
            for (const std::string &done : written) {
                remove(done.c_str());
                // A raw frame has its metadata in a .json file beside it, which must go with it.
                if (choice.format == FileFormat::kRaw) remove((done + ".json").c_str());
            }
            names->clear();
            return false;
        }
        // Listed only after a successful write, so the clean-up above removes files this call has
        // finished.
        written.push_back(path);
        names->push_back(path);
    }
    return true;
}

}  // namespace acqhost
