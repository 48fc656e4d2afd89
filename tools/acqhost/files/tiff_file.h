// TIFF through libtiff: grey 8 and 16 bits with the samples as stored, RGB,
// and RGB with the fourth byte of a 32-bit board as an extra sample (or
// without it); one page per image.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/acqhost/files/image_files.h"

namespace acqhost {

struct TiffPage {
    ImageBytes image;
    std::string description;         // ImageDescription: the metadata; empty for none
    std::string dateTime;            // DateTime: "YYYY:MM:DD HH:MM:SS"
    std::string pageName;            // PageName: "frame 12"; empty for none
    bool withoutFourthByte = false;  // a four-byte pixel stored as RGB alone
};

// Past this many bytes of pixels and text a file is written as BigTIFF:
// 32-bit offsets reach 4 GiB, and the tags need room besides.
constexpr uint64_t kBigTiffPast = 0xF0000000u;

// Writes the pages into a new file at path (several pages: each marked as a
// page of a multi-page file and numbered). False with libtiff's sentence;
// the caller removes what was left.
bool WriteTiffPages(const std::string &path, const std::vector<TiffPage> &pages, std::string *error,
                    uint64_t bigTiffPast = kBigTiffPast);

}  // namespace acqhost
