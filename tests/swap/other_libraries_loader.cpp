// Loads a plug-in built against other libraries than the stand-ins, checks
// that those libraries (and no stand-in) came in with it, and drives one
// open and close through them.
//
// other_libraries_loader PLUGIN BOARD_LIBRARY HOST_LIBRARY WINDOWS_LIBRARY

#include <dlfcn.h>
#include <stdio.h>

#include <initializer_list>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"

namespace {

// RTLD_NOLOAD only asks whether the library is already mapped and never brings it in. The
// reference it adds on success is given back at once, so the check leaves the process as it was.
bool Loaded(const char *name) {
    void *handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

template <typename Function>
Function Resolve(void *module, const char *name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

int Fail(const char *what) {
    fprintf(stderr, "other libraries: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) return Fail("usage: PLUGIN BOARD_LIBRARY HOST_LIBRARY WINDOWS_LIBRARY");
    // RTLD_NOW makes a missing symbol fail here and not at the first call. RTLD_LOCAL keeps the
    // plug-in's symbols out of the global scope, so they are looked up through the handle.
    void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        fprintf(stderr, "other libraries: %s\n", dlerror());
        return 1;
    }
    for (const char *standIn : {"simboard.so", "simhost.so", "simwin.so"}) {
        if (Loaded(standIn)) {
            fprintf(stderr, "other libraries: the stand-in %s came in\n", standIn);
            return 1;
        }
    }
    if (!Loaded(argv[2])) return Fail("the board library did not come in");
    if (!Loaded(argv[4])) return Fail("the Windows services library did not come in");

    // This is a second reference to the copy the plug-in already uses, not a new one. The board
    // installed through it is therefore the one AcqOpen finds.
    void *board = dlopen(argv[2], RTLD_NOW | RTLD_NOLOAD);
    auto describe = Resolve<void (*)(SimBoardDescription *)>(board, "simboard_default_description");
    auto install = Resolve<int (*)(const SimBoardDescription *)>(board, "simboard_install");
    auto openBoards = Resolve<uint32_t (*)(void)>(board, "simboard_open_boards");
    // decltype takes only the signature from the header. It does not evaluate AcqOpen, so this
    // program needs no link to the plug-in.
    auto open = Resolve<decltype(&AcqOpen)>(plugin, "AcqOpen");
    auto control = Resolve<decltype(&AcqControl)>(plugin, "AcqControl");
    auto close = Resolve<decltype(&AcqClose)>(plugin, "AcqClose");
    if (!describe || !install || !openBoards || !open || !control || !close) {
        return Fail("a function is missing");
    }
    SimBoardDescription description;
    describe(&description);
    // The width differs from the usual 640, so getting 123 back from AcqControl shows that the
    // value came from this board.
    description.width = 123;
    install(&description);
    // From here on a failed check sets the status and the run goes on, so close and both dlclose
    // calls are still reached and several failures can be reported at once.
    int status = 0;
    if (open() != 0) status = Fail("AcqOpen failed");
    if (openBoards() != 1) status = Fail("the other board library has no open board");
    if (control(0, 0, nullptr) != 123) status = Fail("the width does not come from that board");
    close();
    if (openBoards() != 0) status = Fail("the board is still open");
    // Drops only the reference taken above; the plug-in's own dependency keeps the board library
    // mapped until the plug-in is closed.
    dlclose(board);
    dlclose(plugin);
    if (status == 0)
        printf("plug-in built against %s, %s, %s: loads and works\n", argv[2], argv[3], argv[4]);
    return status;
}
