// OME-XML for a TIFF whose pages are the planes of one image in time, so
// that OME readers see a time series with each plane's time.
#pragma once

#include <string>
#include <vector>

#include "tools/acqhost/files/image_files.h"

namespace acqhost {

// The namespace of the per-plane annotations that hold acqhost's metadata.
constexpr const char *kOmeFrameNamespace = "acqhost/frame";

// The first page's ImageDescription of a file named fileName whose pages
// are the images in the order acquired (colour as RGB, three samples a
// pixel), each with its metadata: one Image, dimensions XYCZT with SizeT
// the pages, each Plane's DeltaT its seconds since the capture began, and
// each plane's stamp, time and metadata JSON in a MapAnnotation the Plane
// refers to. The text is ASCII: any other character is a character
// reference.
std::string OmeXml(const std::vector<ImageBytes> &images, const std::vector<FileMetadata> &metadata,
                   const std::string &fileName);

}  // namespace acqhost
