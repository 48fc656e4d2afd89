// The plug-in's one board connection, as the entry points and the control
// dispatcher reach it inside the module.
#pragma once

#include <stdint.h>

// Finds the board (the one chosen in the selection dialog, else the first
// of the searched families), opens it, inquires its geometry, allocates the
// capture buffer, sets the lookup-table mask and sets up acquisition.
// Closes a board still open first and turns the 8-bit view off. Answers
// kOpenSucceeded, kOpenFailed, kOpenAllocationFailed or kOpenInquiryFailed;
// on every failure nothing stays open or allocated.
int32_t OpenBoard(void);

// Cleans up the acquisition, closes the board and releases the capture
// buffer; harmless with no board open (the library refuses the handle).
void CloseBoard(void);

// Closes the board only when one is open: what unloading and WEP do.
void CloseBoardIfOpen(void);

// The board-selection dialog: 0 when the user cancels (nothing changes);
// otherwise closes the open board, opens the chosen one from then on, and
// answers 1, or shows "Error opening the board" and answers 0.
int32_t SelectBoardAndReopen(void);
