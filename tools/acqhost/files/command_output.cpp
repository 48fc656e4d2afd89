// A command's output file, its metadata and the image it writes.

#include "tools/acqhost/files/command_output.h"

#include "simulator/host/simhost_control.h"
#include "tools/acqhost/console/cancel.h"
#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/files/output_checks.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// Settles where a command writes before anything is captured, then turns a finished host image
// into a file and reports it. ChooseCommandOutput comes first and fills the OutputFile that
// WriteHostImage and WriteImage later take. WriteHostImage adds the board's fields to the
// metadata, wraps the library's pixels without copying them and hands both to WriteImageFile.
// WriteImage runs it under a Ctrl-C scope and turns the result into an exit code.
uint64_t ImageRowBytes(uint32_t width, uint32_t depth) {
    // The width is widened to 64 bits before the multiplication, so a large row cannot wrap at 32
    // bits.
    return uint64_t{width} * simhost_bytes_per_pixel(HostTypeForDepth(static_cast<int32_t>(depth)));
}

int ChooseCommandOutput(const FormatFlags &flags, const std::string &given, const char *stem,
                        OutputFile *out) {
    std::string error;
    if (!ChooseOutput(flags, given, stem, &out->path, &out->choice, &error)) {
        Session::Fail(error);
        return kExitUsage;
    }
    // A raw output is two files: for "shot.raw" the name "shot.raw.json" must pass as well, or the
    // image could be captured and its sidecar then refused.
    if (!CheckOutputFile(out->path, &error) ||
        (out->choice.format == FileFormat::kRaw && !CheckOutputFile(out->path + ".json", &error))) {
        Session::Fail(error);
        return kExitFailed;
    }
    return kExitOk;
}

std::string Describe(const ImageBytes &image, const FileChoice &choice) {
    std::string text = image.bytesPerPixel == 1                ? "8-bit grey"
                       : image.bytesPerPixel == 2              ? "16-bit grey"
                       : image.bytesPerPixel == 3              ? "8-bit RGB"
                       : choice.format == FileFormat::kPng     ? "8-bit RGB"
                       : choice.format == FileFormat::kOmeTiff ? "8-bit RGB"
                                                               : "8-bit RGB and the fourth byte";
    // A 12-bit image written as TIFF becomes "16-bit grey, 12-bit samples, tiff". Only the PNG
    // writer widens samples, and only without rawSamples, so "scaled" is added for that case
    // alone.
    if (image.bytesPerPixel == 2 && image.sampleBits < 16) {
        text += ", " + std::to_string(image.sampleBits) + "-bit samples";
        if (choice.format == FileFormat::kPng && !choice.rawSamples) text += " scaled";
    }
    if (choice.format != FileFormat::kPng) text += std::string(", ") + FormatName(choice.format);
    return text;
}

FileMetadata CommandMetadata(const char *command, bool eightBit, bool externalTrigger) {
    FileMetadata m;
    m.command = command;
    m.externalTrigger = externalTrigger;
    m.eightBitView = eightBit;
    return m;
}

void AddBoard(FileMetadata *m, const SimBoardDescription &board, bool simulated) {
    m->boardWidth = board.width;
    m->boardHeight = board.height;
    m->boardDepth = board.depth;
    // -1 stands for unknown; MetadataObject writes any negative mode as null, while mode 0 stays a
    // real value.
    m->triggerMode = simulated ? int64_t{board.triggerMode} : -1;
}

nlohmann::json WrittenJson(const WrittenImage &written) {
    return {{"path", written.path},
            {"format", written.format},
            {"width", written.width},
            {"height", written.height},
            {"holds", written.holds}};
}

bool WriteHostImage(Session &s, int32_t id, const OutputFile &out, FileMetadata metadata,
                    WrittenImage *written) {
    std::string error;
    ImageBytes image;
    const SimBoardDescription board = s.OpenBoard();
    AddBoard(&metadata, board, s.simulated());
    // The file is not touched unless the image could be read. The image's rows still belong to the
    // library, so the host image must stay alive until WriteImageFile returns.
    if (!ImageFromHostImage(id, board.depth, &image, &error) ||
        !WriteImageFile(out.path, out.choice, image, metadata, &error)) {
        return Session::Fail(error);
    }
    written->path = out.path;
    written->format = FormatName(out.choice.format);
    written->width = image.width;
    written->height = image.height;
    written->holds = Describe(image, out.choice);
    return true;
}

int WriteImage(Session &s, int32_t id, const OutputFile &out, FileMetadata metadata,
               const char *what, WrittenImage *written) {
    const CtrlCScope whileWriting;
    // Filled locally first, so the caller's *written stays as it was when writing fails.
    WrittenImage image;
    if (!WriteHostImage(s, id, out, metadata, &image)) return kExitFailed;
    Note("%s: %s (%u x %u, %s)", what, image.path.c_str(), image.width, image.height,
         image.holds.c_str());
    if (written != nullptr) *written = image;
    // Looked at only after the file is in place: a cancelled command still leaves a whole file,
    // and *written already describes it.
    if (CtrlCPressed()) {
        Session::Fail(std::string(what) + " cancelled: Ctrl-C came while " + out.path +
                      " was written; it was written whole");
        return kExitCancelled;
    }
    return kExitOk;
}

}  // namespace acqhost
