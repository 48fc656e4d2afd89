// AcqGetImage: the captured frame into a new or existing host image. The
// copy rectangle and the choice between the one-pass copy of the whole
// buffer and the line-by-line copy are settled first, from the reported
// frame and what the host image library says of the image; then one copy
// runs with the kernels fetched once.

#include <stddef.h>
#include <stdint.h>

#include "kernels/transfer_kernels.h"
#include "platform/host_image_library.h"
#include "plugin/control_dispatcher.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "transfer/capture_layout.h"
#include "transfer/line_extraction.h"

namespace {

// Which part of the frame lands where in the image.
struct CopyRectangle {
    uint32_t rows;
    uint32_t columns;
    uint32_t rowOffset;
    uint32_t columnOffset;
};

// Type code of a new image for the depth the host is told. A depth without
// a row of its own gets the type of the pixels the copy writes: two bytes up
// to 16 bits, three bytes above.
int32_t ImageTypeForDepth(uint32_t depth) {
    switch (depth) {
        case 8: return kHostTypeByte;
        case 12: return kHostTypeUnsigned16;
        case 16: return kHostTypeUnsigned16Alt;
        case 24: return kHostTypeRgb;
        default: return depth <= 16 ? kHostTypeUnsigned16Alt : kHostTypeRgb;
    }
}

// Bytes per pixel the copy writes for the depth the host is told.
uint32_t ImageBytesForDepth(uint32_t depth) {
    if (depth == 8) return 1;
    return depth <= 16 ? 2 : kColourOutputBytes;
}

// Centres a frame side on a smaller image side and puts it at the start of
// a larger one. The frame's side is taken whole: a side of 65536 or more is
// larger than any image side (the host's sizes are 16 bits), and never more
// than the image's side is copied.
void FitSide(uint32_t frameSide, uint32_t imageSide, uint32_t *count, uint32_t *offset) {
    if (frameSide > imageSide) {
        *offset = (frameSide - imageSide) / 2;
        *count = imageSide;
    } else {
        *offset = 0;
        *count = frameSide;
    }
}

// How an existing image's lines lie, as its library gives them: the
// distance between the first bytes of line 0 and line 1 is the most one
// line may take. Not measured for an image of one line, nor where the
// library gives no address for line 0 or line 1.
struct LineSpacing {
    bool measured;
    bool lineOneFollows;  // line 1 lies after line 0 in memory
    uint64_t distance;    // bytes
};

// Asks the library for lines 0 and 1 and measures between them.
LineSpacing MeasureLineSpacing(HostAccess access, uint32_t imageHeight) {
    LineSpacing spacing{false, false, 0};
    if (imageHeight < 2) return spacing;
    const uintptr_t line0 = reinterpret_cast<uintptr_t>(HostLinePointer(access, 0));
    const uintptr_t line1 = reinterpret_cast<uintptr_t>(HostLinePointer(access, 1));
    if (line0 == 0 || line1 == 0) return spacing;
    spacing.measured = true;
    spacing.lineOneFollows = line1 > line0;
    spacing.distance = line1 > line0 ? line1 - line0 : line0 - line1;
    return spacing;
}

// The whole capture buffer into an image buffer of the frame's layout,
// four-byte pixels as three bytes.
void CopyWholeBuffer(const TransferKernels &kernels, uint8_t *imageBuffer, bool fourToThree) {
    if (fourToThree) {
        kernels.fourToThreeReversed(driverState.captureBuffer, imageBuffer,
                                    driverState.bufferSize / 4);
    } else {
        kernels.copyPixelBytes(driverState.captureBuffer, imageBuffer, driverState.bufferSize);
    }
    kernels.finishStores();
}

// The copy rectangle one image line at a time, each line read as
// AcqGetLine reads it, with what the lines share settled once.
void CopyLineByLine(const TransferKernels &kernels, HostAccess access,
                    const CopyRectangle &rectangle) {
    const LineReads reads = PrepareLineReads(kernels);
    const int32_t start = static_cast<int32_t>(rectangle.columnOffset);
    const int32_t count = static_cast<int32_t>(rectangle.columns);
    for (uint32_t i = 0; i < rectangle.rows; ++i) {
        void *line = HostLinePointer(access, static_cast<int32_t>(i));
        ReadRun(reads, start, rectangle.rowOffset + i, count, line);
    }
    kernels.finishStores();
}

}  // namespace

int32_t CAPTFG_CALL AcqGetImage(int32_t imageId) {
    if (driverState.isOpen == 0) return kResultNotOpen;
    const ReportedFrame frame = QueryReportedFrame();
    const uint32_t frameWidth = static_cast<uint32_t>(frame.width);
    const uint32_t frameHeight = static_cast<uint32_t>(frame.height);
    uint32_t depth = static_cast<uint32_t>(frame.depth);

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
    uint32_t imageWidth = frameWidth;
    uint32_t imageHeight = frameHeight;
    if (imageId == kNewImage) {
        id = HostCreateImage(static_cast<int32_t>(frameWidth), static_cast<int32_t>(frameHeight),
                             ImageTypeForDepth(depth) | kHostTypeNewImageFlag, 0);
        if (id < 0) return kResultNotCreated;
        rectangle = CopyRectangle{frameHeight, frameWidth, 0, 0};
    } else {
        uint32_t size = 0;
        HostImageInfo(imageId, kHostAttributeSize, 0, 0, &size);
        imageWidth = size & kHostSizeFieldMask;
        imageHeight = size >> kHostSizeHeightShift;
        FitSide(frameHeight, imageHeight, &rectangle.rows, &rectangle.rowOffset);
        FitSide(frameWidth, imageWidth, &rectangle.columns, &rectangle.columnOffset);
        // Only an image exactly as wide as the frame and at least as tall
        // has the frame's layout in its top lines.
        if (frameHeight > imageHeight || frameWidth != imageWidth) wholeBuffer = false;
    }

    const HostAccess access = HostOpenAccess(id, kHostAccessReadWrite, 0);
    if (access == 0) {
        if (imageId == kNewImage) HostDeleteImage(id);
        return kResultAccessRefused;
    }

    uint8_t *imageBuffer = static_cast<uint8_t *>(HostBufferPointer(access));
    const bool fourToThree = depth >= 24 && frame.packed32;

    // The bytes one image line may take. A new image was made here with the
    // pixel type of the depth: its width in those pixels. An existing image
    // is taken to be of that type as well, but never beyond what its library
    // says of it: the distance from line 0 to line 1 bounds every line, and
    // the whole-buffer copy needs that distance to be exactly the frame's
    // line as that copy writes it. An image of one line has no distance to
    // measure: the host answers for it being of the type the depth asks for.
    uint64_t lineCapacity = uint64_t{imageWidth} * ImageBytesForDepth(depth);
    if (imageId != kNewImage) {
        const LineSpacing spacing = MeasureLineSpacing(access, imageHeight);
        if (spacing.measured) {
            if (spacing.distance < lineCapacity) lineCapacity = spacing.distance;
            const uint32_t copiedPixelBytes =
                fourToThree ? kColourOutputBytes : CaptureBytesPerPixel(driverState.bitDepth);
            const uint64_t frameLine = uint64_t{driverState.width} * copiedPixelBytes;
            if (!spacing.lineOneFollows || spacing.distance != frameLine) wholeBuffer = false;
        }
    }

    // The whole-buffer copy writes what the board calls one frame; where that
    // disagrees with its geometry it must still fit the image's lines.
    const uint64_t written =
        fourToThree ? uint64_t{driverState.bufferSize / 4} * 3 : uint64_t{driverState.bufferSize};
    if (written > lineCapacity * imageHeight) wholeBuffer = false;

    // A line read writes the pixel size of the depth the board was opened
    // with and of the 8-bit view; only as many pixels as fit the image's line
    // are copied, never past it (a failed depth query answers 0 and asks for
    // smaller pixels than the board's).
    const uint32_t lineBytes =
        LineOutputBytesPerPixel(driverState.bitDepth, driverState.eightBitView != 0);
    const uint64_t fittingColumns = lineCapacity / lineBytes;
    if (rectangle.columns > fittingColumns)
        rectangle.columns = static_cast<uint32_t>(fittingColumns);

    // The kernels by what the copy writes in all: above the last-level
    // cache, stores that go around it (the string move or streaming stores,
    // by the processor; kernels/transfer_kernels.h).
    if (imageBuffer != nullptr && wholeBuffer) {
        CopyWholeBuffer(ResolvedTransferKernels(written), imageBuffer, fourToThree);
    } else {
        const uint64_t lines = uint64_t{rectangle.rows} * rectangle.columns * lineBytes;
        CopyLineByLine(ResolvedTransferKernels(lines), access, rectangle);
    }
    HostCloseAccess(access);
    HostImageInfo(id, kHostAttributeAcquired, kHostAcquiredValue, 0, nullptr);
    return id;
}
