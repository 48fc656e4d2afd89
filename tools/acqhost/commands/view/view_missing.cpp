// acqhost view in a build without SDL2: it says so.

#include <stdio.h>

#include "tools/acqhost/commands/view/view_command.h"

namespace acqhost {

bool ViewerBuilt() { return false; }

int RunView(const GlobalOptions &, const ViewOptions &) {
    fprintf(stderr, "acqhost: this build of acqhost has no viewer (it was built without SDL2)\n");
    return kExitFailed;
}

}  // namespace acqhost
