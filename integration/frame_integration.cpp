// AcqAdd: snapped frames summed and divided into a new host image. One
// Integration record holds everything a call makes, so that the set-up's
// refusals and the clean-up release exactly that, in fixed orders.

#include <stddef.h>

#include "acquisition/snap.h"
#include "integration/accumulator_set.h"
#include "platform/host_image_library.h"
#include "platform/windows_services.h"
#include "plugin/control_dispatcher.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

namespace {

// Too many frames, a divisor below 1 or a depth that cannot be integrated.
constexpr int32_t kResultCannotIntegrate = kResultTooManyFrames;

// Everything one call makes, so that every exit releases exactly that.
struct Integration {
    AccumulatorSet sums;
    int32_t output;
    HostAccess outputAccess;
    uint8_t *lineBuffer;
};

// True while the board the integration began on is still open. The host's
// progress function may close it (AcqClose) or open a board anew (AcqOpen,
// or the selection dialog of code 21): each open is a new connection,
// told apart by its number rather than by a handle the library may reuse.
bool SameConnection(uint32_t connection) {
    return driverState.isOpen != 0 && driverState.connection == connection;
}

// Sums that wrap like the host's 32-bit values rather than overflow.
int32_t Plus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Bytes of the output image's pixels: its pixels take what a line read
// delivers, one byte, one word or three bytes.
uint64_t OutputBytes(const AccumulatorSet &sums) {
    if (sums.width <= 0 || sums.height <= 0) return 0;
    return uint64_t{static_cast<uint32_t>(sums.width)} * static_cast<uint32_t>(sums.height) *
           sums.layout.lineBytesPerPixel;
}

// Creates the next accumulator and opens its access; false when the host
// refuses either, with the result code to return. A created accumulator is
// counted before its access is asked for, so that a refusal releases it.
bool AddAccumulator(Integration &run, int32_t *failure) {
    AccumulatorSet &sums = run.sums;
    const int32_t id = HostCreateImage(sums.width, sums.height, sums.layout.accumulatorType, 0);
    if (id < 0) {
        *failure = kResultNotCreated;
        return false;
    }
    sums.image[sums.created] = id;
    sums.created += 1;
    sums.access[sums.created - 1] = HostOpenAccess(id, kHostAccessReadWrite, 0);
    if (sums.access[sums.created - 1] == 0) {
        *failure = kResultAccessRefused;
        return false;
    }
    return true;
}

// Creates the output image; false when the host refuses.
bool AddOutput(Integration &run, int32_t *failure) {
    run.output = HostCreateImage(run.sums.width, run.sums.height, run.sums.layout.outputType, 0);
    if (run.output < 0) {
        run.output = kHostNoImage;
        *failure = kResultNotCreated;
        return false;
    }
    return true;
}

// Closes accumulator k's access, where one is open, and deletes it.
void CloseAndDelete(const AccumulatorSet &sums, uint32_t k) {
    if (sums.access[k] != 0) HostCloseAccess(sums.access[k]);
    HostDeleteImage(sums.image[k]);
}

// Releases what a refused set-up step left: accumulator 1, the output
// image, then accumulators 2 and 3.
void ReleaseAfterRefusal(const Integration &run) {
    const AccumulatorSet &sums = run.sums;
    if (sums.created > 0) CloseAndDelete(sums, 0);
    if (run.output != kHostNoImage) HostDeleteImage(run.output);
    for (uint32_t k = 1; k < sums.created; ++k) CloseAndDelete(sums, k);
}

// The clean-up order: line buffer, accumulator 1, the output's access,
// then the accesses and images of accumulators 2 and 3. The output image
// itself stays.
void CleanUp(const Integration &run) {
    const AccumulatorSet &sums = run.sums;
    if (run.lineBuffer != nullptr) LocalFree(run.lineBuffer);
    CloseAndDelete(sums, 0);
    HostCloseAccess(run.outputAccess);
    for (uint32_t k = 1; k < sums.created; ++k) HostCloseAccess(sums.access[k]);
    for (uint32_t k = 1; k < sums.created; ++k) HostDeleteImage(sums.image[k]);
}

// Makes the accumulators, the output image, their accesses and the line
// buffer; on a refusal releases what it made and gives the code.
bool SetUp(Integration &run, int32_t *failure) {
    if (!AddAccumulator(run, failure)) {
        ReleaseAfterRefusal(run);
        return false;
    }
    bool made = AddOutput(run, failure);
    for (uint32_t k = 1; made && k < run.sums.layout.accumulatorCount; ++k) {
        made = AddAccumulator(run, failure);
    }
    if (made) {
        run.outputAccess = HostOpenAccess(run.output, kHostAccessReadWrite, 0);
        if (run.outputAccess == 0) {
            *failure = kResultAccessRefused;
            made = false;
        }
    }
    if (!made) {
        ReleaseAfterRefusal(run);
        return false;
    }
    // Cleared, so that a depth whose lines a line read leaves alone sums zeros.
    const SIZE_T lineBytes = static_cast<SIZE_T>(static_cast<uint32_t>(run.sums.width)) *
                             run.sums.layout.lineBytesPerPixel;
    run.lineBuffer = static_cast<uint8_t *>(LocalAlloc(LPTR, lineBytes));
    if (run.lineBuffer == nullptr) {
        CleanUp(run);
        HostDeleteImage(run.output);
        *failure = kResultNotCreated;
        return false;
    }
    return true;
}

}  // namespace

int32_t CAPTFG_CALL AcqAdd(int32_t frameCount, int32_t divisor, const ProgressHook *progress) {
    const ProgressFunction callback = progress != nullptr ? progress->callback : nullptr;
    if (driverState.isOpen == 0) return kResultNotOpen;
    const bool eightBitView = driverState.eightBitView != 0;

    Integration run{};
    run.output = kHostNoImage;
    const ReportedFrame frame = QueryReportedFrame();
    run.sums.width = frame.width;
    run.sums.height = frame.height;
    run.sums.lineKernels = &ResolvedTransferKernels();
    uint32_t depth = static_cast<uint32_t>(frame.depth);
    if (eightBitView) depth = 8;

    // A depth without a layout would overrun the line buffer, and a divisor
    // of 0 would fault; neither makes anything.
    if (!IntegrationLayoutForDepth(depth, &run.sums.layout)) return kResultCannotIntegrate;
    if (frameCount > kIntegrationFrameLimit || divisor <= 0) return kResultCannotIntegrate;
    // The output written with streaming stores where it lies above the
    // last-level cache; the line buffer and the sums are read again.
    run.sums.sumKernels = &ResolvedIntegrationKernels(OutputBytes(run.sums));

    int32_t failure = 0;
    if (!SetUp(run, &failure)) return failure;

    // Every frame comes from the connection the integration began on. A
    // frame still to be read after the progress function closed the board
    // or opened one anew would come from no board or from another one, so
    // that ends the integration as a cancel does. Once the last frame is
    // added the sums are complete: the normalisation reads no frame, and
    // the mean is made whatever became of the board.
    const uint32_t connection = driverState.connection;
    bool cancelled = false;
    if (callback != nullptr) {
        callback(kProgressBegin, 0, 0, progress->userValue);
        callback(kProgressRange, 0, Plus(frameCount, run.sums.height), 0);
    }
    for (int32_t j = 0; j < frameCount && !cancelled; ++j) {
        if (!SameConnection(connection)) {
            cancelled = true;
            break;
        }
        SnapFrame();
        AccumulateFrame(run.sums, run.lineBuffer);
        if (callback != nullptr) {
            cancelled = callback(kProgressPosition, j + 1, 0, 0) == kProgressCancel;
        }
    }
    if (!cancelled) {
        for (int32_t y = 0; y < run.sums.height; ++y) {
            NormaliseLine(run.sums, y, run.outputAccess, static_cast<uint32_t>(divisor));
            if (callback != nullptr) callback(kProgressPosition, Plus(frameCount, y), 0, 0);
        }
        run.sums.sumKernels->finishStores();
    }

    CleanUp(run);
    if (callback != nullptr) callback(kProgressEnd, 0, 0, 0);
    if (cancelled) {
        HostDeleteImage(run.output);
        return kResultCancelled;
    }
    return run.output;
}
