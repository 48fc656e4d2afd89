// AcqOpen and AcqClose over the plug-in's one board connection, and the
// reopen on a board the user picks in the selection dialog. Every step of
// the open writes straight into DriverState; every failure after the board
// was opened goes through CloseBoard, so that nothing stays held.

#include "plugin/board_connection.h"

#include "platform/windows_services.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

namespace {

// Fills the identity with the chosen board, or with the first searched
// family that has a board; a chosen board that is not found is not
// replaced by a search.
bool FindBoard(void *identity) {
    if (driverState.boardChosen != 0) {
        return FgFindBoard(driverState.chosenFamily, driverState.chosenNumber, identity) ==
               kFgStatusOk;
    }
    for (uint32_t family : kFgSearchedFamilies) {
        if (FgFindBoard(family, kFgSearchedBoardNumber, identity) == kFgStatusOk) {
            return true;
        }
    }
    return false;
}

// The four inquiries into DriverState, in the order the board expects;
// stops at the first failure.
bool InquireGeometry(void) {
    struct Inquiry {
        uint32_t code;
        uint32_t *field;
    };
    const Inquiry inquiries[] = {
        {kFgInquirePixelDepth, &driverState.bitDepth},
        {kFgInquireFrameBytes, &driverState.bufferSize},
#if defined(CAPTFG_TEST_SWAP_OPEN_INQUIRIES)
        // A test copy of the module asks for the height before the width,
        // so that replay tests see a session that departs from its recording.
        {kFgInquireHeight, &driverState.height},
        {kFgInquireWidth, &driverState.width},
#else
        {kFgInquireWidth, &driverState.width},
        {kFgInquireHeight, &driverState.height},
#endif
    };
    for (const Inquiry &inquiry : inquiries) {
        if (FgInquire(driverState.boardHandle, inquiry.code, inquiry.field) != kFgStatusOk) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t OpenBoard(void) {
    // A board still open would lose its capture buffer and stay open on the
    // board library's side; close it as AcqClose does first.
    if (driverState.isOpen != 0) {
        CloseBoard();
    }
    driverState.isOpen = 0;
    driverState.eightBitView = 0;

    alignas(8) uint8_t boardIdentity[kFgBoardIdentityBytes];
    if (!FindBoard(boardIdentity)) {
        return kOpenFailed;
    }
    if (FgOpenBoard(boardIdentity, &driverState.boardHandle, kFgOpenMode) != kFgStatusOk) {
        FgShowError(driverState.boardHandle);
        return kOpenFailed;
    }
    uint32_t tableModeScratch = 0;
    FgRequestTableMode(driverState.boardHandle, kFgTableModeRequest, &tableModeScratch);

    if (!InquireGeometry()) {
        FgShowError(driverState.boardHandle);
        CloseBoard();
        return kOpenInquiryFailed;
    }

    driverState.captureBuffer =
        static_cast<uint8_t *>(_aligned_malloc(driverState.bufferSize, kCaptureBufferAlignment));
    if (driverState.captureBuffer == nullptr) {
        CloseBoard();
        return kOpenAllocationFailed;
    }

    const FgStatus maskStatus =
        FgSetLutMask(driverState.boardHandle, driverState.bitDepth, &driverState.lutMask);
    if (maskStatus != kFgStatusOk && maskStatus != kFgStatusLutMaskAccepted) {
        CloseBoard();
        return kOpenFailed;
    }
    driverState.acquisitionMode =
        driverState.lutMask == kFgLutMaskPlain ? kFgAcquisitionPlain : kFgAcquisitionMasked;

    if (FgSetupAcquisition(driverState.boardHandle, driverState.captureBuffer,
                           driverState.bufferSize, 0, kFgSetupFormat, driverState.acquisitionMode,
                           driverState.lutMask, 0, kFgSetupBanks, kFgSetupLoop, 0) != kFgStatusOk) {
        FgShowError(driverState.boardHandle);
        CloseBoard();
        return kOpenFailed;
    }
    // A new number, so that work spanning calls into the host (the
    // integration's progress function) can tell this board from the one
    // it began on, even where the library hands out the same handle again.
    driverState.connection += 1;
    driverState.isOpen = 1;
    return kOpenSucceeded;
}

void CloseBoard(void) {
    FgCleanUpAcquisition(driverState.boardHandle, 0);
    FgCloseBoard(driverState.boardHandle);
    if (driverState.captureBuffer != nullptr) {
        _aligned_free(driverState.captureBuffer);
        driverState.captureBuffer = nullptr;
    }
    driverState.isOpen = 0;
}

void CloseBoardIfOpen(void) {
    if (driverState.isOpen != 0) CloseBoard();
}

int32_t SelectBoardAndReopen(void) {
    uint32_t scratch1 = 0;
    uint32_t scratch2 = 0;
    if (FgBoardOpenDialog(kFgDialogStyle, kFgDialogOptions, &driverState.chosenFamily,
                          &driverState.chosenNumber, &scratch1, &scratch2) == kFgDialogCancelled) {
        return 0;
    }
    CloseBoardIfOpen();
    driverState.boardChosen = 1;
    if (OpenBoard() == kOpenSucceeded) {
        return 1;
    }
    MessageBoxA(nullptr, "Error opening the board", "Error", MB_TASKMODAL);
    return 0;
}

int32_t CAPTFG_CALL AcqOpen(void) { return OpenBoard(); }

void CAPTFG_CALL AcqClose(void) { CloseBoard(); }
