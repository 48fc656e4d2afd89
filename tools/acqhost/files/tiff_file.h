// TIFF through libtiff: grey 8 and 16 bits with the samples as stored, RGB,
// and RGB with the fourth byte of a 32-bit board as an extra sample; one
// page per image.
#pragma once

#include <string>
#include <vector>

#include "tools/acqhost/files/image_files.h"

namespace acqhost {

struct TiffPage {
    ImageBytes image;
    std::string description;  // ImageDescription: the metadata JSON
    std::string dateTime;     // DateTime: "YYYY:MM:DD HH:MM:SS"
    std::string pageName;     // PageName: "frame 12"; empty for none
};

// Writes the pages into a new file at path (several pages: each marked as a
// page of a multi-page file and numbered). False with libtiff's sentence;
// the caller removes what was left.
bool WriteTiffPages(const std::string &path, const std::vector<TiffPage> &pages,
                    std::string *error);

}  // namespace acqhost
