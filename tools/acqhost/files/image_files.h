// The files acqhost writes images into: PNG, TIFF, OME-TIFF and raw bytes with a JSON sidecar, each
// with the frame's metadata, each written whole or not at all.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {

class PendingFiles;

enum class FileFormat { kPng, kTiff, kRaw, kOmeTiff };

// "png", "tiff", "raw", "ome-tiff".
const char *FormatName(FileFormat format);
// The extension a file of the format gets when acqhost names it: ".png",
// ".tif", ".raw", ".ome.tif".
const char *FormatExtension(FileFormat format);

// The one rule that picks a file's format: --format when given, else the
// name's extension (.png; .tif or .tiff; .raw; .ome.tif or .ome.tiff; any
// case). An extension that names another format than --format (an OME-TIFF
// may bear a plain .tif name, a plain TIFF no .ome.tif one), an unknown
// --format, a name whose extension names no format without --format are
// refused with a sentence.
// formatFlag is "" when --format was not given.
bool ChooseFileFormat(const std::string &formatFlag, const std::string &path, FileFormat *format,
                      std::string *error);

// What a command knows of the frame it writes.
struct FileMetadata {
    std::string command;  // snap, integrate, sequence, live
    bool hasFrameNumber = false;
    uint32_t frameNumber = 0;                    // the board's frame number (the stamp)
    std::chrono::system_clock::time_point time;  // when the frame was acquired
    double secondsFromStart = 0;                 // since the command began acquiring
    uint32_t boardWidth = 0;
    uint32_t boardHeight = 0;
    uint32_t boardDepth = 0;   // bits per pixel as the board stores them
    int64_t triggerMode = -1;  // the board's trigger mode; -1 unknown
    bool externalTrigger = false;
    bool eightBitView = false;
    uint32_t integratedFrames = 0;  // integrate: frames added and the divisor
    uint32_t divisor = 0;
};

// An image as acqhost received it, row after row (stride bytes apart; 0:
// back to back): 1 byte per pixel
// (grey), 2 (a grey little-endian word of sampleBits), 3 (RGB, byte 0 red)
// or 4 (a capture-buffer pixel of a 32-bit board: bytes 2, 1, 0 are red,
// green, blue; byte 3 is the board's fourth byte, which the plug-in never
// passes on).
struct ImageBytes {
    const uint8_t *data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 1;
    uint32_t sampleBits = 8;  // of a 2-byte grey sample: 10 to 16; 8 otherwise
    size_t stride = 0;        // bytes from a row's start to the next's; 0: the row's bytes

    size_t RowBytes() const { return size_t{width} * bytesPerPixel; }
    const uint8_t *Row(uint32_t y) const { return data + (stride != 0 ? stride : RowBytes()) * y; }
};

// How the file is written: PNG's 10- to 14-bit samples are scaled to 16 bits
// (bit replication, sBIT giving the true depth) unless rawSamples.
struct FileChoice {
    FileFormat format = FileFormat::kPng;
    bool rawSamples = false;
};

// The format flags of a command that writes files: --format ("" when not
// given) and --raw-samples.
struct FormatFlags {
    std::string format;
    bool rawSamples = false;
};

// A command's output: given is its -o ("" when not given: stem and the
// extension of --format's format, PNG without it), the format chosen by
// ChooseFileFormat. False with the sentence.
bool ChooseOutput(const FormatFlags &flags, const std::string &given, const char *stem,
                  std::string *path, FileChoice *choice, std::string *error);

// Writes one image: PNG, a one-page TIFF or OME-TIFF, or PATH holding the bytes and
// PATH.json their layout and metadata. Nothing is left when it fails (false
// with a sentence).
bool WriteImageFile(const std::string &path, const FileChoice &choice, const ImageBytes &image,
                    const FileMetadata &metadata, std::string *error);

// WriteImageFile's files written under temporary names and added to
// *pending, for the caller to commit with others; nothing of this image is
// left when it fails (false with a sentence).
bool WriteImageTemporaries(const std::string &path, const FileChoice &choice,
                           const ImageBytes &image, const FileMetadata &metadata,
                           PendingFiles *pending, std::string *error);

// A multi-page TIFF, one page per image, each with its own metadata; with
// format kOmeTiff one OME-TIFF image whose planes are the pages in time.
bool WriteTiffStack(const std::string &path, FileFormat format,
                    const std::vector<ImageBytes> &images,
                    const std::vector<FileMetadata> &metadata, std::string *error);

// The metadata as the JSON object every format carries (PNG's Description
// text, TIFF's ImageDescription, the raw sidecar's fields).
std::string MetadataJson(const ImageBytes &image, const FileMetadata &metadata);
// "2026-12-18T15:40:25.123Z".
std::string IsoTime(std::chrono::system_clock::time_point time);
// acqhost's version, as Software fields give it: "acqhost 1.0.0".
std::string SoftwareName();

// Writes every file under a temporary name, then renames them all over their
// paths; when any step fails, none of the files is left (false with a
// sentence).
bool WriteFilesAtomically(const std::vector<std::string> &paths,
                          const std::vector<FileWriter> &writers, std::string *error);

}  // namespace acqhost
