// Helpers over the stand-ins for every test: a clean slate, a board, and the
// accounting that must read zero after every test.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"

namespace stand_ins {

// Forgets every board, image, journal line, fault and message box.
void Reset();
// A default board (640 x 480, 8 bits, family 16) changed by the caller.
SimBoardDescription DefaultBoard();
// Installs a board; its index, or -1 when the board table is full.
int Install(const SimBoardDescription &board);
// The journal of one source ("board", "host", "windows") or of all.
std::vector<std::string> Journal(const char *source = nullptr);
// The journal lines of the named functions only, in order.
std::vector<std::string> Calls(std::initializer_list<const char *> functions);
// Every resource the stand-ins hold for the plug-in, as text; "" when none.
// Images named in `handedOut` belong to the host and do not count.
std::string Leaks(const std::vector<int32_t> &handedOut = {});

}  // namespace stand_ins
