// AcqGetSequence: frames from continuous acquisition into host buffers,
// counted on a frame signal, with the board's two banks alternating from
// frame to frame. Every failure that ends the capture takes the one failure
// exit, which tears the acquisition down and puts the thread back to normal
// priority, after freeing the signal once it exists.

#include <string.h>

#include "acquisition/board_errors.h"
#include "kernels/transfer_kernels.h"
#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

namespace {

constexpr uint32_t kWaitTimeoutMs = 600000;  // ten minutes between two signals at most
// A trigger flag below it lets a board waiting for a software trigger run
// free for the capture.
constexpr uint32_t kTriggerFlagKeepsMode = 2;

// The library fills this record; the plug-in only provides the storage.
struct SignalRecord {
    alignas(8) uint8_t bytes[kFgSignalBytes];
};
static_assert(sizeof(SignalRecord) == 16, "the library's signal record is 16 bytes");

// True when every one of the first `frameCount` host buffers exists;
// copying a frame to a null address would crash the host.
bool HostBuffersPresent(void *const *frameBuffers, uint32_t frameCount) {
    if (frameCount == 0) return true;
    if (frameBuffers == nullptr) return false;
    for (uint32_t k = 0; k < frameCount; ++k) {
        if (frameBuffers[k] == nullptr) return false;
    }
    return true;
}

// One wait for the frame signal, at most ten minutes.
FgStatus WaitSignal(SignalRecord *signal, uint32_t *waitOutput) {
    return FgWaitSignal(driverState.boardHandle, signal, kWaitTimeoutMs, waitOutput);
}

// Waits until one frame is complete: one signal, or two on boards that
// signal twice per frame; a failed first wait is not followed by a second.
FgStatus WaitFrame(SignalRecord *signal, bool twoSignals, uint32_t *waitOutput) {
    const FgStatus status = WaitSignal(signal, waitOutput);
    if (status != kFgStatusOk || !twoSignals) return status;
    return WaitSignal(signal, waitOutput);
}

// Tears the acquisition down after a failure; the thread leaves at normal
// priority. Answers kSequenceFailed.
int32_t FailureExit(void) {
    FgCleanUpAcquisition(driverState.boardHandle, 0);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    return kSequenceFailed;
}

// Shows the failure, frees the signal, and takes the failure exit.
int32_t FailWithSignal(SignalRecord *signal) {
    FgShowError(driverState.boardHandle);
    FgFreeSignal(driverState.boardHandle, signal);
    return FailureExit();
}

}  // namespace

int32_t CAPTFG_CALL AcqGetSequence(void *const *frameBuffers, uint32_t frameCount,
                                   uint32_t skipFirst, uint32_t skipBetween, uint32_t triggerFlag) {
    if (driverState.isOpen == 0) return kSequenceFailed;
    if (!HostBuffersPresent(frameBuffers, frameCount)) return kSequenceFailed;

    const FgBoard board = driverState.boardHandle;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    uint32_t signalsPerFrame = 0;  // a board that writes nothing signals once
    FgInquire(board, kFgInquireSignalsPerFrame, &signalsPerFrame);
    const bool twoSignals = signalsPerFrame == kFgTwoSignalsPerFrame;

    SignalRecord signal;
    memset(&signal, 0, sizeof signal);
    if (FgCreateSignal(board, kFgSignalFrame, &signal) != kFgStatusOk) {
        FgShowError(board);
        return FailureExit();
    }

    ShowOnFailure(FgGetTriggerMode(board, &driverState.triggerMode, &driverState.triggerParam1,
                                   &driverState.triggerParam2, &driverState.triggerParam3));
    // Nothing fires a software trigger during a capture, so a board waiting
    // for one runs free for its duration.
    bool restoreSoftwareMode = false;
    if (triggerFlag < kTriggerFlagKeepsMode && driverState.triggerMode == kFgTriggerModeSoftware) {
        FgSetTriggerMode(board, kFgTriggerSetMode, kFgTriggerModeFreeRunning,
                         kFgSequenceTriggerValue, kFgSequenceTriggerValue);
        restoreSoftwareMode = true;
    }
    if (triggerFlag != 0) {
        ShowOnFailure(FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerConnect));
        ShowOnFailure(FgSetTriggerMode(board, kFgTriggerSetMode, kFgTriggerModeExternal,
                                       kFgSequenceTriggerValue, kFgSequenceTriggerValue));
    }

    FgSetNextBank(board, kFgBank1, 0);
    const uint32_t option =
        triggerFlag != 0 ? kFgOptionContinuousTriggered : kFgOptionContinuousUntriggered;
    if (FgAcquisitionCommand(board, kFgCommandContinuous, option, 0, 0) != kFgStatusOk) {
        return FailWithSignal(&signal);
    }

    // The copy's kernel by what the whole capture writes: streaming stores
    // where the kept frames together lie above the last-level cache.
    const TransferKernels &kernels =
        ResolvedTransferKernels(uint64_t{driverState.bufferSize} * frameCount);
    uint32_t waitOutput = 0;  // filled by every wait, read by nothing
    uint32_t bank = kFgBank0;
    uint32_t dropped = 0;
    uint32_t droppedBetween = 0;
    uint32_t kept = 0;
    while (kept < frameCount) {
        if (WaitFrame(&signal, twoSignals, &waitOutput) != kFgStatusOk) {
            return FailWithSignal(&signal);
        }
        FgSetNextBank(board, bank, 0);
        if (dropped < skipFirst) {
            dropped += 1;
        } else if (droppedBetween < skipBetween) {
            droppedBetween += 1;
        } else {
            kernels.copyPixelBytes(driverState.captureBuffer,
                                   static_cast<uint8_t *>(frameBuffers[kept]),
                                   driverState.bufferSize);
            kernels.finishStores();
            kept += 1;
            droppedBetween = 0;
        }
        bank ^= 1;
    }

    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    FgConnectExternalTrigger(board, kFgTriggerInput, kFgTriggerDisconnect);
    FgSetNextBank(board, kFgBank0, 0);
    if (WaitSignal(&signal, &waitOutput) != kFgStatusOk) {
        return FailWithSignal(&signal);
    }
    FgAcquisitionCommand(board, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0);
    if (restoreSoftwareMode) {
        FgSetTriggerMode(board, kFgTriggerSetMode, kFgTriggerModeSoftware, kFgSequenceTriggerValue,
                         kFgSequenceTriggerValue);
    }
    FgFreeSignal(board, &signal);
    return kSequenceCaptured;
}
