// What a caller may know of the other board library (other_board.cpp): its
// two boards and the statuses it answers on failure. Nothing here reaches
// into the library; it has no control functions.
#pragma once

#include <stdint.h>

#include "platform/frame_grabber_library.h"

// The library's own failure statuses.
enum : uint32_t {
    kOtherBoardStatusBadHandle = 0x20000001u,      // handle 0, unknown, or of a closed board
    kOtherBoardStatusNoBoard = 0x20000002u,        // no board of that family and number
    kOtherBoardStatusBadArgument = 0x20000003u,    // a null pointer, code or value it does not take
    kOtherBoardStatusNothingToWait = 0x20000004u,  // a wait with no acquisition running
    kOtherBoardStatusNotSetUp = 0x20000005u,       // a command before FgSetupAcquisition
    kOtherBoardStatusBusy = 0x20000006u,           // the board is already open
};

// The monochrome board, the one a search by family finds first.
constexpr uint32_t kOtherBoardMonoFamily = kFgFamily16;
constexpr uint32_t kOtherBoardMonoWidth = 320;
constexpr uint32_t kOtherBoardMonoHeight = 240;
constexpr uint32_t kOtherBoardMonoDepth = 8;

// The colour board, the one the board-selection dialog picks: three bytes
// per pixel, channel by channel.
constexpr uint32_t kOtherBoardColourFamily = kFgFamily32;
constexpr uint32_t kOtherBoardColourWidth = 160;
constexpr uint32_t kOtherBoardColourHeight = 120;
constexpr uint32_t kOtherBoardColourDepth = 24;
constexpr uint32_t kOtherBoardColourChannels = 3;

// Both boards are number 0 of their family.
constexpr uint32_t kOtherBoardNumber = 0;

// Sample of channel c of pixel (x, y) in frame n (frames count from 1 per
// opening of a board): (x + 2 y + 3 n + kOtherBoardChannelOffset c) & 0xFF;
// bytes 0 to 3 of every frame then hold n, little-endian.
constexpr uint32_t kOtherBoardChannelOffset = 85;
constexpr uint32_t kOtherBoardStampBytes = 4;
constexpr uint32_t kOtherBoardFirstFrame = 1;

// What FgInquire answers for the signals per frame and the yes/no inquiry,
// and what FgSetLutMask writes.
constexpr uint32_t kOtherBoardSignalsPerFrame = 1;
constexpr uint32_t kOtherBoardYesNo = 1;
constexpr uint32_t kOtherBoardLutMask = 0xFF;
