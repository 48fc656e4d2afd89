// What the plug-in's own transfer and integration ask the control
// dispatcher: the frame as the host is told it.
#pragma once

#include <stdint.h>

// Width, height and depth exactly as control codes 0, 1 and 14 answer them
// (depth 10 as 12, 32 as 24), and the packed flag that code 14 sets.
struct ReportedFrame {
    int32_t width;
    int32_t height;
    int32_t depth;
    bool packed32;  // the board stores four bytes per colour pixel
};

// Inquires width, height and depth afresh, in that order, as codes 0, 1 and
// 14 with a value of 0 do: a failed inquiry is shown and answers what the
// board left, 0 when it wrote nothing. Sets DriverState.packed32 as code 14
// does.
ReportedFrame QueryReportedFrame(void);
