// Loads the plug-in like a host, opens the simulated board, says what it
// found and closes it again.

#include <dlfcn.h>
#include <stdio.h>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"

int main() {
    SimBoardDescription board;
    simboard_default_description(&board);
    simboard_install(&board);
    void *module = dlopen(CAPTFG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        return 1;
    }
    auto open = reinterpret_cast<decltype(&AcqOpen)>(dlsym(module, "AcqOpen"));
    auto close = reinterpret_cast<decltype(&AcqClose)>(dlsym(module, "AcqClose"));
    const int32_t result = open();
    printf("AcqOpen: %d\n", result);
    if (result == 0) {
        printf("board: family %u number %u, %u x %u pixels, %u bits\n", board.family, board.number,
               board.width, board.height, board.depth);
    }
    close();
    dlclose(module);
    return result == 0 ? 0 : 1;
}
