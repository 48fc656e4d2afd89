/// \file
/// \brief AcqGetImage: the captured frame into a new or existing host image.

#include <stddef.h>

#include "kernels/transfer_kernels.h"
#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "transfer/capture_layout.h"

namespace {

// Which part of the frame lands where in the image.
struct CopyRectangle {
    uint32_t rows;
    uint32_t columns;
    uint32_t rowOffset;
    uint32_t columnOffset;
};

/// \brief Type code of a new image for the depth the host is told. A depth
/// without a row of its own gets the type of the pixels the copy writes:
/// two bytes up to 16 bits, three bytes above.
int32_t ImageTypeForDepth(uint32_t depth) {
    switch (depth) {
        case 8: return kHostTypeByte;
        case 12: return kHostTypeUnsigned16;
        case 16: return kHostTypeUnsigned16Alt;
        case 24: return kHostTypeRgb;
        default: return depth <= 16 ? kHostTypeUnsigned16Alt : kHostTypeRgb;
    }
}

/// \brief Bytes per pixel the copy writes for the depth the host is told.
uint32_t ImageBytesForDepth(uint32_t depth) {
    if (depth == 8) return 1;
    return depth <= 16 ? 2 : kColourOutputBytes;
}

/// \brief Centres a frame side on a smaller image side and puts it at the
/// start of a larger one; sizes compare as the host's 16-bit values.
void FitSide(uint32_t frameSide, uint32_t imageSide, uint32_t *count, uint32_t *offset) {
    const uint32_t frame16 = frameSide & 0xFFFF;
    if (frame16 > imageSide) {
        *offset = (frame16 - imageSide) / 2;
        *count = imageSide;
    } else {
        *offset = 0;
        *count = frame16;
    }
}

/// \brief The whole capture buffer into an image buffer of the frame's
/// layout, four-byte pixels as three bytes.
void CopyWholeBuffer(uint8_t *imageBuffer, bool fourToThree) {
    if (fourToThree) {
        FourToThreeReversed(driverState.captureBuffer, imageBuffer, driverState.bufferSize / 4);
    } else {
        CopyPixelBytes(driverState.captureBuffer, imageBuffer, driverState.bufferSize);
    }
}

/// \brief The copy rectangle one image line at a time through AcqGetLine.
void CopyLineByLine(HostAccess access, const CopyRectangle &rectangle) {
    for (uint32_t i = 0; i < rectangle.rows; ++i) {
        void *line = HostLinePointer(access, static_cast<int32_t>(i));
        AcqGetLine(static_cast<int32_t>(rectangle.columnOffset), rectangle.rowOffset + i,
                   static_cast<int32_t>(rectangle.columns), line);
    }
}

}  // namespace

/// \brief Copies the frame in the capture buffer into a new image (imageId
/// -1) or into the host's image imageId; returns the image's id, or -1 when
/// no board is open, -999 when the host made no image, -998 when it refused
/// access.
int32_t CAPTFG_CALL AcqGetImage(int32_t imageId) {
    if (driverState.isOpen == 0) return kResultNotOpen;
    const uint32_t frameWidth = static_cast<uint32_t>(AcqControl(kControlWidth, 0, nullptr));
    const uint32_t frameHeight = static_cast<uint32_t>(AcqControl(kControlHeight, 0, nullptr));
    uint32_t depth = static_cast<uint32_t>(AcqControl(kControlDepth, 0, nullptr));

    bool wholeBuffer = true;
    if (driverState.eightBitView != 0) {
        depth = 8;
        wholeBuffer = false;
    }
    // Four-byte pixels of a depth the host is not told as 24 leave line by
    // line, where they become three bytes each.
    if (depth > 16 && depth != 24) wholeBuffer = false;

    int32_t id = imageId;
    CopyRectangle rectangle{};
    uint64_t imagePixels = 0;
    uint32_t imageLineWidth = 0;
    if (imageId == kNewImage) {
        id = HostCreateImage(static_cast<int32_t>(frameWidth), static_cast<int32_t>(frameHeight),
                             ImageTypeForDepth(depth) | kHostTypeNewImageFlag, 0);
        if (id < 0) return kResultNotCreated;
        rectangle = CopyRectangle{frameHeight, frameWidth, 0, 0};
        imagePixels = uint64_t{frameWidth} * frameHeight;
        imageLineWidth = frameWidth;
    } else {
        uint32_t size = 0;
        HostImageInfo(imageId, kHostAttributeSize, 0, 0, &size);
        const uint32_t imageWidth = size & 0xFFFF;
        const uint32_t imageHeight = size >> 16;
        FitSide(frameHeight, imageHeight, &rectangle.rows, &rectangle.rowOffset);
        FitSide(frameWidth, imageWidth, &rectangle.columns, &rectangle.columnOffset);
        // Only an image exactly as wide as the frame and at least as tall
        // has the frame's layout in its top lines.
        if ((frameHeight & 0xFFFF) > imageHeight || (frameWidth & 0xFFFF) != imageWidth) {
            wholeBuffer = false;
        }
        imagePixels = uint64_t{imageWidth} * imageHeight;
        imageLineWidth = imageWidth;
    }
    // A line read writes the pixel size of the depth the board was opened
    // with; where the depth reported now asks for smaller pixels (a failed
    // depth query answers 0), only as many pixels as fit the image's line
    // are copied, never past it.
    const uint32_t lineBytes =
        LineOutputBytesPerPixel(driverState.bitDepth, driverState.eightBitView != 0);
    const uint64_t fittingColumns =
        uint64_t{imageLineWidth} * ImageBytesForDepth(depth) / lineBytes;
    if (rectangle.columns > fittingColumns)
        rectangle.columns = static_cast<uint32_t>(fittingColumns);

    const HostAccess access = HostOpenAccess(id, kHostAccessReadWrite, 0);
    if (access == 0) {
        if (imageId == kNewImage) HostDeleteImage(id);
        return kResultAccessRefused;
    }

    uint8_t *imageBuffer = static_cast<uint8_t *>(HostBufferPointer(access));
    const bool fourToThree = depth >= 24 && driverState.packed32 != 0;
    // The whole-buffer copy writes what the board calls one frame; where that
    // disagrees with its geometry it must still fit the image.
    const uint64_t written =
        fourToThree ? uint64_t{driverState.bufferSize / 4} * 3 : uint64_t{driverState.bufferSize};
    if (written > imagePixels * ImageBytesForDepth(depth)) wholeBuffer = false;

    if (imageBuffer != nullptr && wholeBuffer) {
        CopyWholeBuffer(imageBuffer, fourToThree);
    } else {
        CopyLineByLine(access, rectangle);
    }
    HostCloseAccess(access);
    HostImageInfo(id, kHostAttributeAcquired, kHostAcquiredValue, 0, nullptr);
    return id;
}
