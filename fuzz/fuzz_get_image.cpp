// AcqGetImage into a new image, an existing image of any size and pixel
// type (one line high: of the type the frame's depth asks for, which the
// host answers for there), or an id that names no image; at every
// depth from 8 to 32 bits, the seven the plug-in knows by name and those it
// treats by their pixel size; with the host offering its contiguous buffer or
// not, lines padded or not, the 8-bit view on or off, and creations,
// accesses and size queries refused.

#include <stdio.h>
#include <stdlib.h>

#include "fuzz/fuzz_support.h"
#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"

namespace {

// The host type whose pixels are as wide as the copy writes them: a byte in
// the 8-bit view, two bytes up to 16 bits, three bytes of colour above.
int32_t ExistingImageType(uint32_t depth, bool view) {
    if (view || depth == 8) return kHostTypeByte;
    if (depth > 16) return kHostTypeRgb;
    return depth == 16 ? kHostTypeUnsigned16Alt : kHostTypeUnsigned16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    const uint32_t depth =
        in.Bool() ? in.Pick({8, 10, 12, 14, 16, 24, 32}) : static_cast<uint32_t>(in.Range(8, 32));
    const uint32_t width = static_cast<uint32_t>(in.Range(1, 48));
    const uint32_t height = static_cast<uint32_t>(in.Range(1, 24));
    SimBoardDescription board = SmallBoard(depth, width, height);
    simboard_install(&board);
    uint16_t view = 0;
    const bool open = MaybeOpenAndSnap(in, &view);
    simhost_offer_buffer(in.Byte() % 4 != 0);
    simhost_set_line_padding(in.Bool() ? static_cast<uint32_t>(in.Range(1, 8)) : 0);

    const int kind = static_cast<int>(in.Range(0, 2));  // 0 new, 1 existing, 2 no such image
    int32_t id = kNewImage;
    bool oneLine = false;
    if (kind == 1) {
        const int32_t imageWidth = static_cast<int32_t>(in.Range(1, 96));
        const int32_t imageHeight = static_cast<int32_t>(in.Range(1, 64));
        oneLine = imageHeight == 1;
        // Images of two lines or more may be of any type: the copy is bounded
        // by the lines the host gives, whatever the depth asks for.
        int32_t type = ExistingImageType(depth, view != 0);
        if (!oneLine && in.Bool()) {
            type = static_cast<int32_t>(in.Pick({kHostTypeByte, kHostTypeRgb, kHostTypeUnsigned16,
                                                 kHostTypeUnsigned32, kHostTypeUnsigned16Alt}));
        }
        id = simhost_create_image(imageWidth, imageHeight, type);
        Require(id >= 0, "the host creates its image");
    } else if (kind == 2) {
        id = static_cast<int32_t>(in.Range(1000, 2000));
    }
    const uint32_t imagesBefore = simhost_live_images();
    if (getenv("CAPTFG_FUZZ_VERBOSE") != nullptr) {
        fprintf(stderr, "board %ux%u depth %u, open %d, view %u, kind %d, id %d\n", width, height,
                depth, open, view, kind, id);
    }
    // A one-line image is sized by the depth the board reports, so the depth
    // inquiry is left alone there.
    if (kind == 1 && oneLine) {
        ScheduleFaults(in, {"HostCreateImage", "HostOpenAccess", "HostImageInfo"}, 2);
    } else {
        ScheduleFaults(in, {"HostCreateImage", "HostOpenAccess", "HostImageInfo", "FgInquire"}, 3);
    }
    const int32_t result = AcqGetImage(id);
    Require(result >= 0 || result == kResultNotOpen || result == kResultAccessRefused ||
                result == kResultNotCreated,
            "the copy answers an id, -1, -998 or -999");
    Require(simhost_open_accesses() == 0, "no access is left open");
    if (!open) Require(result == kResultNotOpen, "-1 without a board");
    if (kind == 0) {
        Require(simhost_live_images() == imagesBefore + (result >= 0 ? 1 : 0),
                "a new image exists exactly when its id is returned");
        if (result >= 0) Require(simhost_image_exists(result) != 0, "the new image exists");
    } else {
        Require(simhost_live_images() == imagesBefore, "an existing image is never deleted");
        if (result >= 0) Require(result == id, "the id passed in comes back");
    }
    simtrace_clear_faults();
    AcqClose();
    if (kind == 1) simhost_delete_image(id);
    if (kind == 0 && result >= 0) simhost_delete_image(result);
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
