#include "tests/support/stand_ins.h"

#include <algorithm>

#include "tests/support/windows_double.h"

namespace stand_ins {

void Reset() {
    simtrace_reset();
    simboard_reset();
    simhost_reset();
    windows_double::Reset();
}

SimBoardDescription DefaultBoard() {
    SimBoardDescription board;
    simboard_default_description(&board);
    return board;
}

int Install(const SimBoardDescription &board) { return simboard_install(&board); }

std::vector<std::string> Journal(const char *source) { return simtrace::Lines(source); }

std::vector<std::string> Calls(std::initializer_list<const char *> functions) {
    std::vector<std::string> calls;
    for (const std::string &line : simtrace::Lines()) {
        // The function name is the text before the first parenthesis, compared whole, so asking
        // for "LocalFree" does not match a longer name that starts the same.
        const std::string name = line.substr(0, line.find('('));
        if (std::any_of(functions.begin(), functions.end(),
                        [&](const char *f) { return name == f; })) {
            calls.push_back(line);
        }
    }
    return calls;
}

std::string Leaks(const std::vector<int32_t> &handedOut) {
    std::string leaks;
    auto add = [&](const char *what, uint32_t count) {
        if (count != 0) leaks += std::string(what) + "=" + std::to_string(count) + " ";
    };
    add("openBoards", simboard_open_boards());
    add("setUpAcquisitions", simboard_setup_acquisitions());
    add("liveSignals", simboard_live_signals());
    add("connectedTriggers", simboard_connected_triggers());
    uint32_t images = simhost_live_images();
    // Only images that still exist are taken off: with 3 live and two handed out, one of them
    // already deleted, 2 remain as leaks.
    for (int32_t id : handedOut) images -= simhost_image_exists(id) != 0 ? 1 : 0;
    add("images", images);
    add("accesses", simhost_open_accesses());
    add("localAllocations", windows_double::LiveLocalAllocations());
    add("alignedAllocations", windows_double::LiveAlignedAllocations());
    return leaks;
}

}  // namespace stand_ins
