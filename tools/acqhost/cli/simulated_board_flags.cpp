// The flags that need the simulated board, as they were added.

#include "tools/acqhost/cli/simulated_board_flags.h"

namespace acqhost {
namespace {

std::vector<const CLI::Option *> &Marked() {
    static std::vector<const CLI::Option *> marked;
    return marked;
}

}  // namespace

CLI::Option *SimulatedBoardOnly(CLI::Option *option) {
    Marked().push_back(option);
    return option;
}

std::vector<std::string> GivenSimulatedBoardFlags() {
    std::vector<std::string> given;
    for (const CLI::Option *option : Marked()) {
        if (option->count() > 0) given.push_back(option->get_name());
    }
    return given;
}

}  // namespace acqhost
