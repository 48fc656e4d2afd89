// The format rule, the metadata every file carries, and the writers
// of PNG, TIFF, OME-TIFF and raw files, each replacing its file whole.

#include "tools/acqhost/files/image_files.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/acqhost/commands/version_info.h"
#include "tools/acqhost/files/file_replace.h"
#include "tools/acqhost/files/ome_tiff.h"
#include "tools/acqhost/files/png_file.h"
#include "tools/acqhost/files/tiff_file.h"
#include "tools/acqhost/session/record_replay.h"

namespace acqhost {
namespace {

// Decides the format of an output from its flag and name, and writes images with their metadata as
// PNG, TIFF, OME-TIFF or raw files. ChooseOutput and ChooseFileFormat settle path and format
// first. The public writers then refuse to work after a diverged replay, have a per-format helper
// write temporaries into a PendingFiles set, and commit that set only when each file in it is
// whole. The same metadata object feeds the PNG text, the TIFF page descriptions and the raw
// sidecar.
std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string &text, const std::string &end) {
    // The size test must come first: with a shorter text the subtraction would wrap and compare
    // would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The format an extension names; false for any other extension.
bool FormatOfExtension(const std::string &path, FileFormat *format) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a directory: "run.1/image" has no extension. Both
    // kinds of slash count on every platform.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = Lower(path.substr(dot));
    // For "shot.ome.tif" the extension is only ".tif", so the OME test looks at the whole last
    // component and has to come before the plain TIFF test.
    const std::string name = Lower(path.substr(slash == std::string::npos ? 0 : slash + 1));
    if (extension == ".png") {
        *format = FileFormat::kPng;
    } else if (EndsWith(name, ".ome.tif") || EndsWith(name, ".ome.tiff")) {
        *format = FileFormat::kOmeTiff;
    } else if (extension == ".tif" || extension == ".tiff") {
        *format = FileFormat::kTiff;
    } else if (extension == ".raw") {
        *format = FileFormat::kRaw;
    } else {
        return false;
    }
    return true;
}

struct tm UtcParts(std::chrono::system_clock::time_point time) {
    // time_t carries whole seconds here, so IsoTime has to work out the milliseconds from the time
    // point itself.
    const time_t seconds = std::chrono::system_clock::to_time_t(time);
    struct tm parts {};
#if defined(_WIN32)
    // The two calls take their arguments in opposite order. Both fill the caller's own struct
    // rather than a shared static one.
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    return parts;
}

// TIFF's DateTime: "YYYY:MM:DD HH:MM:SS", here in UTC.
std::string TiffDateTime(std::chrono::system_clock::time_point time) {
    const struct tm parts = UtcParts(time);
    char text[32];
    strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts);
    return text;
}

uint32_t ImageDepth(const ImageBytes &image) {
    switch (image.bytesPerPixel) {
        case 1: return 8;
        // The significant bits, not the storage size: a 12-bit sample kept in two bytes is
        // reported as 12.
        case 2: return image.sampleBits;
        case 3: return 24;
        default: return 32;
    }
}

const char *ChannelOrder(const ImageBytes &image) {
    switch (image.bytesPerPixel) {
        case 1:
        case 2: return "grey";
        case 3: return "RGB";
        // Four-byte pixels are stored blue first, which is why FillPngRow takes red from byte 2.
        // Raw files keep that order, so the sidecar has to name it.
        default: return "BGRX";
    }
}

nlohmann::ordered_json MetadataObject(const ImageBytes &image, const FileMetadata &m) {
    // The ordered variant keeps the keys in the order they are added here, so the files list them
    // the same way each time.
    nlohmann::ordered_json j;
    j["software"] = SoftwareName();
    j["command"] = m.command;
    // The key is written even without a number, as null, so a reader can tell "not known" from
    // frame 0.
    j["frameNumber"] = m.hasFrameNumber ? nlohmann::ordered_json(m.frameNumber) : nullptr;
    j["time"] = IsoTime(m.time);
    j["secondsFromStart"] = m.secondsFromStart;
    j["width"] = image.width;
    j["height"] = image.height;
    j["depth"] = ImageDepth(image);
    j["boardWidth"] = m.boardWidth;
    j["boardHeight"] = m.boardHeight;
    j["boardDepth"] = m.boardDepth;
    j["triggerMode"] = m.triggerMode >= 0 ? nlohmann::ordered_json(m.triggerMode) : nullptr;
    j["externalTrigger"] = m.externalTrigger;
    j["eightBitView"] = m.eightBitView;
    // A count of 0 means the image was not integrated, and then both keys are left out rather than
    // written as null.
    if (m.integratedFrames != 0) {
        j["integratedFrames"] = m.integratedFrames;
        j["divisor"] = m.divisor;
    }
    return j;
}

// A sample of `bits` significant bits widened to 16 by repeating its bits
// below themselves, so that the largest sample becomes 65535 (what the PNG
// standard asks of samples under sBIT). Words above the depth's largest
// sample saturate.
uint16_t ScaleTo16(uint32_t value, uint32_t bits) {
    // bits must lie between 1 and 16; both callers' values are clamped or tested so before they
    // get here. The early return also keeps stray high bits of a word out of the shifts below.
    const uint32_t largest = (1u << bits) - 1;
    if (value >= largest) return 0xFFFF;
    uint32_t scaled = 0;
    // With 12 bits the shifts are 4 and -8: 0xABC gives 0xABC0 | 0xA = 0xABCA. With 5 bits they
    // are 11, 6, 1 and -4. The loop ends once a further copy would fall wholly below bit 0.
    for (int shift = 16 - static_cast<int>(bits); shift > -static_cast<int>(bits);
         shift -= static_cast<int>(bits)) {
        scaled |= shift >= 0 ? value << shift : value >> -shift;
    }
    return static_cast<uint16_t>(scaled);
}

// What PNG stores of the image: 16-bit samples scaled (unless raw) with
// sBIT, RGB from a four-byte pixel's bytes 2, 1, 0 (PNG has no place for the
// fourth).
PngFormat PngFormatOf(const ImageBytes &image) {
    PngFormat f;
    f.width = image.width;
    f.height = image.height;
    if (image.bytesPerPixel == 2) {
        // Must be the same clamp as in FillPngRow, or the header would announce a different depth
        // from the one the rows were scaled with. The lower bound turns 0 into 1.
        const uint32_t bits = std::min<uint32_t>(std::max<uint32_t>(image.sampleBits, 1), 16);
        f.bitDepth = 16;
        // 12-bit samples give 12 here, while samples that use all 16 bits give 0, as there is
        // nothing narrower to declare.
        f.significantBits = bits < 16 ? bits : 0;
    } else {
        f.channels = image.bytesPerPixel == 1 ? 1 : 3;
    }
    return f;
}

// Row y of the image as PNG stores it (PngFormatOf), made from the
// image's own row.
void FillPngRow(const ImageBytes &image, bool rawSamples, uint32_t y, uint8_t *out) {
    const uint8_t *in = image.Row(y);
    if (image.bytesPerPixel == 2) {
        const uint32_t bits = std::min<uint32_t>(std::max<uint32_t>(image.sampleBits, 1), 16);
        for (uint32_t x = 0; x < image.width; ++x) {
            // The image stores the low byte first and PNG wants the high byte first, so each word
            // is taken apart and rebuilt. The 12-bit sample 0x0ABC arrives as BC 0A and leaves as
            // AB CA when scaled, or as 0A BC with rawSamples.
            const uint32_t word = uint32_t{in[2 * x]} | uint32_t{in[2 * x + 1]} << 8;
            const uint16_t sample =
                rawSamples || bits >= 16 ? static_cast<uint16_t>(word) : ScaleTo16(word, bits);
            out[2 * size_t{x}] = static_cast<uint8_t>(sample >> 8);
            out[2 * size_t{x} + 1] = static_cast<uint8_t>(sample);
        }
    } else if (image.bytesPerPixel <= 3) {
        // One-byte grey and three-byte RGB already have PNG's layout, so the row is copied as it
        // is.
        memcpy(out, in, image.RowBytes());
    } else {
        // The pixel 10 20 30 FF becomes 30 20 10: the order is turned round and the fourth byte
        // dropped.
        for (uint32_t x = 0; x < image.width; ++x) {
            out[3 * size_t{x}] = in[4 * size_t{x} + 2];
            out[3 * size_t{x} + 1] = in[4 * size_t{x} + 1];
            out[3 * size_t{x} + 2] = in[4 * size_t{x}];
        }
    }
}

bool WritePngTemporary(const std::string &path, bool rawSamples, const ImageBytes &image,
                       const FileMetadata &metadata, PendingFiles *pending, std::string *error) {
    PngFormat format = PngFormatOf(image);
    // The full metadata JSON travels in the Description text, so a PNG needs no sidecar.
    format.text = {{"Software", SoftwareName()},
                   {"Creation Time", IsoTime(metadata.time)},
                   {"Description", MetadataJson(image, metadata)}};
    // Add runs before the file is created, so the caller can drop the temporary however far the
    // write got. Rows are made one at a time on request, without a converted copy of the whole
    // image.
    return WriteFileThrough(
        pending->Add(path),
        [&](FILE *file, std::string *cause) {
            return EncodePngRows(
                file, format,
                [&](uint32_t y, uint8_t *row) { FillPngRow(image, rawSamples, y, row); }, cause);
        },
        error);
}

bool WriteRawTemporaries(const std::string &path, const ImageBytes &image,
                         const FileMetadata &metadata, PendingFiles *pending, std::string *error) {
    const size_t bytes = image.RowBytes() * image.height;
    nlohmann::ordered_json sidecar;
    const size_t slash = path.find_last_of("/\\");
    // Only the last component is recorded, so the pair can be moved to another directory together
    // without the sidecar going stale.
    sidecar["file"] = slash == std::string::npos ? path : path.substr(slash + 1);
    sidecar["width"] = image.width;
    sidecar["height"] = image.height;
    sidecar["depth"] = ImageDepth(image);
    sidecar["bytesPerPixel"] = image.bytesPerPixel;
    sidecar["channelOrder"] = ChannelOrder(image);
    // Byte order matters only for two-byte samples; other images get null.
    sidecar["byteOrder"] =
        image.bytesPerPixel == 2 ? nlohmann::ordered_json("little-endian") : nullptr;
    sidecar["bytes"] = bytes;
    // width, height and depth occur in both objects with equal values, since both come from the
    // same image; update overwrites them and appends the other keys.
    sidecar.update(MetadataObject(image, metadata));
    const std::string text = sidecar.dump(2) + "\n";
    // Written row by row because the distance between rows can be larger than the pixels in one;
    // padding in between stays out of the file.
    const FileWriter rows = [&](FILE *file, std::string *) {
        for (uint32_t y = 0; y < image.height; ++y) {
            if (fwrite(image.Row(y), 1, image.RowBytes(), file) != image.RowBytes()) return false;
        }
        return true;
    };
    const FileWriter json = [&](FILE *file, std::string *) {
        return fwrite(text.data(), 1, text.size(), file) == text.size();
    };
    // The image goes first, and the sidecar is not started if it fails. Both names are in pending
    // by then, so the caller can remove and commit them as a pair.
    return WriteFileThrough(pending->Add(path), rows, error) &&
           WriteFileThrough(pending->Add(path + ".json"), json, error);
}

// The pages of a TIFF file at path: each with its own metadata JSON, or for
// OME-TIFF the first with the OME-XML of them all, colour as RGB alone.
std::vector<TiffPage> TiffPagesOf(const std::string &path, FileFormat format,
                                  const std::vector<ImageBytes> &images,
                                  const std::vector<FileMetadata> &metadata) {
    const bool ome = format == FileFormat::kOmeTiff;
    std::vector<TiffPage> pages;
    // Ends with the shorter of the two lists, so a page is never made without its metadata.
    for (size_t i = 0; i < images.size() && i < metadata.size(); ++i) {
        TiffPage page;
        page.image = images[i];
        page.withoutFourthByte = ome;
        if (!ome) {
            page.description = MetadataJson(images[i], metadata[i]);
        } else if (i == 0) {
            // One XML text describes all the pages, so it goes on the first alone. It names the
            // file by its final name, taken from path and not from the temporary it is written
            // under.
            page.description = OmeXml(images, metadata, PathText(PathOf(path).filename()));
        }
        page.dateTime = TiffDateTime(metadata[i].time);
        if (metadata[i].hasFrameNumber) {
            page.pageName = "frame " + std::to_string(metadata[i].frameNumber);
        }
        pages.push_back(page);
    }
    return pages;
}

bool WriteTiffTemporary(const std::string &path, FileFormat format,
                        const std::vector<ImageBytes> &images,
                        const std::vector<FileMetadata> &metadata, PendingFiles *pending,
                        std::string *error) {
    // The writer gets the temporary name while TiffPagesOf gets the final one, because OME-XML
    // records the name the file will end up with.
    return WriteTiffPages(pending->Add(path), TiffPagesOf(path, format, images, metadata), error);
}

}  // namespace

const char *FormatName(FileFormat format) {
    switch (format) {
        case FileFormat::kPng: return "png";
        case FileFormat::kTiff: return "tiff";
        case FileFormat::kOmeTiff: return "ome-tiff";
        default: return "raw";
    }
}

// FormatOfExtension maps each of these back to the same format, so a name built by ChooseOutput
// passes its own later check.
const char *FormatExtension(FileFormat format) {
    switch (format) {
        case FileFormat::kPng: return ".png";
        case FileFormat::kTiff: return ".tif";
        case FileFormat::kOmeTiff: return ".ome.tif";
        default: return ".raw";
    }
}

bool ChooseFileFormat(const std::string &formatFlag, const std::string &path, FileFormat *format,
                      std::string *error) {
    FileFormat byName = FileFormat::kPng;
    // When the name says nothing, named is false and byName keeps its starting value, so byName
    // counts only together with named.
    const bool named = FormatOfExtension(path, &byName);
    if (!formatFlag.empty()) {
        const std::string flag = Lower(formatFlag);
        if (flag == "png") {
            *format = FileFormat::kPng;
        } else if (flag == "tiff" || flag == "tif") {
            *format = FileFormat::kTiff;
        } else if (flag == "raw") {
            *format = FileFormat::kRaw;
        } else if (flag == "ome-tiff" || flag == "ome-tif") {
            *format = FileFormat::kOmeTiff;
        } else {
            *error = "--format " + formatFlag + ": acqhost writes png, tiff, ome-tiff or raw";
            return false;
        }
        // An OME-TIFF is a TIFF and may bear a plain .tif name; a plain TIFF
        // named .ome.tif would send OME readers looking for metadata it lacks.
        const bool omeAsTif = *format == FileFormat::kOmeTiff && byName == FileFormat::kTiff;
        // "--format tiff" with "a.ome.tif" is refused, and "--format ome-tiff" with "a.tif" is
        // accepted. A name with an unknown extension, such as "a.dat", contradicts nothing and is
        // kept as given.
        if (named && byName != *format && !omeAsTif) {
            *error = "--format " + std::string(FormatName(*format)) + " contradicts the name " +
                     path + ", which says " + FormatName(byName) +
                     "; give a name that agrees or leave one of them out";
            return false;
        }
    } else if (named) {
        *format = byName;
    } else {
        *error = "cannot tell the format of " + path +
                 ": name the file .png, .tif, .tiff, .ome.tif or .raw, or give --format png, "
                 "tiff, ome-tiff or raw";
        return false;
    }
    return true;
}

bool ChooseOutput(const FormatFlags &flags, const std::string &given, const char *stem,
                  std::string *path, FileChoice *choice, std::string *error) {
    *path = given;
    if (path->empty()) {
        FileFormat format = FileFormat::kPng;
        // The empty path names no format, so this call judges the flag alone. With flag "tiff" and
        // stem "snap" the path becomes "snap.tif"; without a flag it becomes "snap.png".
        if (!flags.format.empty() && !ChooseFileFormat(flags.format, "", &format, error)) {
            return false;
        }
        *path = std::string(stem) + FormatExtension(format);
    }
    choice->rawSamples = flags.rawSamples;
    // Runs for given and built names alike and sets the format that counts. *path and rawSamples
    // are filled already when this fails, so the caller must not use them after false.
    return ChooseFileFormat(flags.format, *path, &choice->format, error);
}

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const struct tm parts = UtcParts(time);
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    char withMillis[48];
    // The remainder is negative for a time before 1970: -250 becomes 750, so the field keeps three
    // digits without a sign.
    snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text,
             static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return withMillis;
}

std::string SoftwareName() { return std::string("acqhost ") + ToolVersion(); }

// A replay that has left its recording writes no file: its frames are not
// the recorded ones.
static bool NothingAfterDivergence(std::string *error) {
    *error = "the replay diverged from its recording, so nothing is written";
    return false;
}

std::string MetadataJson(const ImageBytes &image, const FileMetadata &metadata) {
    // Dumped without indentation, on one line, as it is embedded in PNG and TIFF text; the raw
    // sidecar indents its own copy.
    return MetadataObject(image, metadata).dump();
}

bool WriteImageTemporaries(const std::string &path, const FileChoice &choice,
                           const ImageBytes &image, const FileMetadata &metadata,
                           PendingFiles *pending, std::string *error) {
    if (ReplayDiverged()) return NothingAfterDivergence(error);
    // Remembers how many files the set held before, so a failure takes back only this image's
    // files and leaves those of earlier images pending.
    const size_t first = pending->count();
    bool written = false;
    switch (choice.format) {
        case FileFormat::kPng:
            written = WritePngTemporary(path, choice.rawSamples, image, metadata, pending, error);
            break;
        case FileFormat::kTiff:
        case FileFormat::kOmeTiff:
            written = WriteTiffTemporary(path, choice.format, {image}, {metadata}, pending, error);
            break;
        default: written = WriteRawTemporaries(path, image, metadata, pending, error); break;
    }
    // Also rewrites the error, so the message shows the path the user gave and not the temporary
    // name.
    if (!written) pending->DropFrom(first, error);
    return written;
}

bool WriteImageFile(const std::string &path, const FileChoice &choice, const ImageBytes &image,
                    const FileMetadata &metadata, std::string *error) {
    if (ReplayDiverged()) return NothingAfterDivergence(error);
    PendingFiles pending;
    // Commit runs only if all temporaries are whole. A raw image and its sidecar are therefore
    // renamed only after both have been written.
    return WriteImageTemporaries(path, choice, image, metadata, &pending, error) &&
           pending.Commit(error);
}

bool WriteTiffStack(const std::string &path, FileFormat format,
                    const std::vector<ImageBytes> &images,
                    const std::vector<FileMetadata> &metadata, std::string *error) {
    if (ReplayDiverged()) return NothingAfterDivergence(error);
    PendingFiles pending;
    if (!WriteTiffTemporary(path, format, images, metadata, &pending, error)) {
        // The destructor would remove the file as well, but only this call puts the final name
        // into *error.
        pending.DropFrom(0, error);
        return false;
    }
    return pending.Commit(error);
}

bool WriteFilesAtomically(const std::vector<std::string> &paths,
                          const std::vector<FileWriter> &writers, std::string *error) {
    if (ReplayDiverged()) return NothingAfterDivergence(error);
    if (paths.size() != writers.size()) return false;
    PendingFiles pending;
    // writers[i] fills paths[i]. The first failure drops all temporaries so far, and no final path
    // has been touched at that point because the renames wait for Commit below.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!WriteFileThrough(pending.Add(paths[i]), writers[i], error)) {
            pending.DropFrom(0, error);
            return false;
        }
    }
    return pending.Commit(error);
}

}  // namespace acqhost
