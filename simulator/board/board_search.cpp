// Which installed board a search finds: the first installed board of the
// family and number asked for (what FgFindBoard finds), and over the
// searched families in their order (what the plug-in's own search opens).

#include "platform/frame_grabber_library.h"
#include "simulator/board/board_model.h"

int simboard_find_board(uint32_t family, uint32_t number) {
    const auto &boards = simboard::TheModel().boards;
    for (size_t i = 0; i < boards.size(); ++i) {
        const SimBoardDescription &d = boards[i].description;
        if (d.family == family && d.number == number) return static_cast<int>(i);
    }
    return -1;
}

int simboard_searched_board(void) {
    for (uint32_t family : kFgSearchedFamilies) {
        const int index = simboard_find_board(family, kFgSearchedBoardNumber);
        if (index >= 0) return index;
    }
    return -1;
}
