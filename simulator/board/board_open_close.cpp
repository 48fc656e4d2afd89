// Finding, opening, inquiring, setting up and closing a simulated board; the
// error display and the selection dialog. Each call runs through the seams
// of board_calls.h, which journal it, ask the fault seam under its name and
// answer kSimStatusNoMemory for whatever its work could not allocate.

#include <stdio.h>
#include <string.h>

#include <utility>

#include "platform/frame_grabber_library.h"
#include "simulator/board/board_calls.h"

using namespace simboard;

extern "C" {

// Storage for the answer is an Identity: kIdentityMagic and the board's index, which FgOpenBoard
// later checks. A null identity and a board that is not found answer the same kSimStatusNoBoard,
// and with no board to keep it the failure is only journaled.
FgStatus CAPTFG_CALL FgFindBoard(uint32_t family, uint32_t number, void *identity) {
    simtrace::Call call("FgFindBoard");
    call.Arg(family).Arg(number).Ptr(identity);
    return LibraryCall(call, nullptr, [&]() -> FgStatus {
        if (identity == nullptr) return kSimStatusNoBoard;
        const int index = simboard_find_board(family, number);
        if (index < 0) return kSimStatusNoBoard;
        Identity found{kIdentityMagic, static_cast<uint32_t>(index)};
        // The whole kFgBoardIdentityBytes is zeroed first, so the bytes past the Identity hold
        // nothing left over; the caller must supply that much storage.
        memset(identity, 0, kFgBoardIdentityBytes);
        memcpy(identity, &found, sizeof found);
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgOpenBoard(const void *identity, FgBoard *board, uint32_t mode) {
    simtrace::Call call("FgOpenBoard");
    call.Ptr(identity).Ptr(board).Arg(mode);
    return LibraryCall(call, nullptr, [&]() -> FgStatus {
        // Copied out with memcpy, so the caller's storage needs no alignment. For a null identity
        // id stays zero and the check below refuses it before the index is used.
        Identity id{};
        if (identity != nullptr) memcpy(&id, identity, sizeof id);
        auto &boards = TheModel().boards;
        if (identity == nullptr || board == nullptr || mode != kFgOpenMode ||
            id.magic != kIdentityMagic || id.index >= boards.size()) {
            return kSimStatusBadArgument;
        }
        Board &target = boards[id.index];
        if (target.open) {
            // LibraryCall was given no board here, so Finish cannot keep this failure. It is
            // stored by hand, where FgShowError on the handle already open will find it.
            target.pendingStatus = kSimStatusBusy;
            return kSimStatusBusy;
        }
        target.open = true;
        // Drops an error left from an earlier opening. The handle is kHandleBase plus the index,
        // so the board at index 2 is 0x102 and 0 never names a board.
        target.pendingStatus = kFgStatusOk;
        *board = kHandleBase + id.index;
        return kFgStatusOk;
    });
}

// OnOpenBoard finds the board before this work clears open, so the status is still journaled
// against it. A second close of the same handle fails with kSimStatusInvalidHandle.
FgStatus CAPTFG_CALL FgCloseBoard(FgBoard handle) {
    simtrace::Call call("FgCloseBoard");
    call.Arg(handle);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        // Closing tears down whatever is still running, as the driver does.
        board.setUp = false;
        // The memory belongs to whoever called FgSetupAcquisition; only the pointer is forgotten,
        // nothing is freed.
        board.buffer = nullptr;
        board.acquisition = Acquisition::Idle;
        board.triggerConnected = false;
        board.open = false;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgRequestTableMode(FgBoard handle, uint32_t a2, uint32_t *scratch) {
    simtrace::Call call("FgRequestTableMode");
    call.Arg(handle).Arg(a2).Ptr(scratch);
    return OnOpenBoard(call, handle, [&](Board &) -> FgStatus {
        if (scratch != nullptr) *scratch = 1;  // the word the library writes back
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgInquire(FgBoard handle, uint32_t code, uint32_t *value) {
    simtrace::Call call("FgInquire");
    call.Arg(handle).Arg(code).Ptr(value);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        // Frames due by now are delivered before the answer is worked out, so the answer and the
        // buffer belong to the same moment. This happens even when the inquiry then fails with
        // kSimStatusBadArgument.
        AdvanceLive(board, code);
        bool known = false;
        const uint32_t answer = InquiryAnswer(board, code, &known);
        if (!known || value == nullptr) return kSimStatusBadArgument;
        *value = answer;
        return kFgStatusOk;
    });
}

// The mask is written whatever lutMaskStatus says, so a description with a failing status still
// hands out its mask, and the failure becomes the board's pending error. The depth is only
// journaled.
FgStatus CAPTFG_CALL FgSetLutMask(FgBoard handle, uint32_t depth, uint32_t *mask) {
    simtrace::Call call("FgSetLutMask");
    call.Arg(handle).Arg(depth).Ptr(mask);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (mask != nullptr) *mask = board.description.lutMask;
        return board.description.lutMaskStatus;
    });
}

// Only buffer, bytes and mode affect the board; mask and the numbered arguments are journaled and
// otherwise ignored. The buffer is kept by pointer, so it must stay valid until a clean-up, a
// close or another set-up replaces it.
FgStatus CAPTFG_CALL FgSetupAcquisition(FgBoard handle, void *buffer, uint32_t bytes, uint32_t a4,
                                        uint32_t a5, uint32_t mode, uint32_t mask, uint32_t a8,
                                        uint32_t a9, uint32_t a10, uint32_t a11) {
    simtrace::Call call("FgSetupAcquisition");
    call.Arg(handle)
        .Ptr(buffer)
        .Arg(bytes)
        .Arg(a4)
        .Arg(a5)
        .Arg(mode)
        .Arg(mask)
        .Arg(a8)
        .Arg(a9)
        .Arg(a10)
        .Arg(a11);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        if (buffer == nullptr || (mode != kFgAcquisitionPlain && mode != kFgAcquisitionMasked)) {
            return kSimStatusBadArgument;
        }
        // The pattern first: a set-up the library has no memory for leaves
        // the board as it was.
        Vector<uint8_t> pattern = RenderBasePattern(board.description, bytes);
        board.basePattern = std::move(pattern);
        // The new buffer has not received the base pattern yet, whatever the previous one held.
        board.baseDelivered = false;
        board.setUp = true;
        board.buffer = static_cast<uint8_t *>(buffer);
        board.bufferBytes = bytes;
        // A set-up starts nothing, and it ends an acquisition that was still running into the
        // previous buffer.
        board.acquisition = Acquisition::Idle;
        return kFgStatusOk;
    });
}

// Succeeds also when nothing was set up. Unlike a close it leaves the board open and its trigger
// connected.
FgStatus CAPTFG_CALL FgCleanUpAcquisition(FgBoard handle, uint32_t a2) {
    simtrace::Call call("FgCleanUpAcquisition");
    call.Arg(handle).Arg(a2);
    return OnOpenBoard(call, handle, [&](Board &board) -> FgStatus {
        board.setUp = false;
        board.buffer = nullptr;
        board.bufferBytes = 0;
        board.acquisition = Acquisition::Idle;
        return kFgStatusOk;
    });
}

FgStatus CAPTFG_CALL FgShowError(FgBoard handle) {
    simtrace::Call call("FgShowError");
    call.Arg(handle);
    Board *board = OpenBoard(handle);
    // LibraryCall rather than OnOpenBoard, so a handle that names no open board is still counted
    // and displayed, as kSimStatusInvalidHandle, and the call itself succeeds. Displaying does not
    // clear pendingStatus, so a second call shows the same error.
    return LibraryCall(call, board, [&]() -> FgStatus {
        Model &model = TheModel();
        const uint32_t pending = board != nullptr ? board->pendingStatus : kSimStatusInvalidHandle;
        model.errorsShown += 1;
        if (model.errorEcho) {
            fprintf(stderr, "board error display: status 0x%08x on board %u\n", pending, handle);
        }
        return kFgStatusOk;
    });
}

// The answer is a yes or no and not a status, so it bypasses LibraryCall: the fault seam is not
// asked and no pending error is set. An unknown handle answers 0.
int32_t CAPTFG_CALL FgIsV96(FgBoard handle) {
    simtrace::Call call("FgIsV96");
    call.Arg(handle);
    Board *board = OpenBoard(handle);
    const int32_t answer = board != nullptr && board->description.isV96 != 0 ? 1 : 0;
    call.SignedResult("board", answer);
    return answer;
}

FgStatus CAPTFG_CALL FgBoardOpenDialog(uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number,
                                       uint32_t *scratch1, uint32_t *scratch2) {
    simtrace::Call call("FgBoardOpenDialog");
    call.Arg(a1).Arg(a2).Ptr(family).Ptr(number).Ptr(scratch1).Ptr(scratch2);
    return LibraryCall(call, nullptr, [&]() -> FgStatus {
        Model &model = TheModel();
        const uint32_t result = model.dialogScripted ? model.dialogResult : kFgDialogCancelled;
        // The next dialog without a new script is cancelled. An injected fault returns before this
        // work runs, so the script then stays for the following call.
        model.dialogScripted = false;  // one answer per script
        if (result != kFgDialogCancelled) {
            if (family != nullptr) *family = model.dialogFamily;
            if (number != nullptr) *number = model.dialogNumber;
            if (scratch1 != nullptr) *scratch1 = 0;
            if (scratch2 != nullptr) *scratch2 = 0;
        }
        return result;
    });
}

}  // extern "C"
