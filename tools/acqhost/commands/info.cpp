/// \file
/// \brief acqhost info: what the plug-in reports of the open board.

#include "tools/acqhost/commands/info.h"

#include <stdio.h>

#include <CLI/CLI.hpp>

#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "tools/acqhost/commands/version_info.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddInfoFlags(CLI::App *c, InfoOptions *o) {
    c->description("open the board and print what the plug-in reports");
    c->add_flag("--json", o->json, "one JSON document");
}

namespace {

int InfoLines(const GlobalOptions &global) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    const int32_t width = s.Control(kControlWidth);
    const int32_t height = s.Control(kControlHeight);
    const int32_t depth = s.Control(kControlDepth);
    char vendor[64] = {};
    const int32_t vendorLength = s.Control(kControlVendor, 0, vendor);
    const int32_t yesNo = s.Control(kControlYesNo);
    const int32_t trigger = s.Control(kControlQueryFlag | kControlExternalTrigger);
    const int32_t view = s.Control(kControlQueryFlag | kControlEightBitView);
    const SimBoardDescription board = s.OpenBoard();
    if (ReplayDiverged()) return kExitFailed;
    printf("plug-in:          %s\n", s.path().c_str());
    printf("board library:    %s (%s)\n",
           global.boardLibrary.empty() ? "unknown" : global.boardLibrary.c_str(),
           global.simulatedBoard ? "the simulated board" : "not the simulated board");
    if (global.simulatedBoard) {
        printf("board:            family %u, number %u (simulated)\n", board.family, board.number);
    } else {
        printf("board:            the one the plug-in opened (family and number unknown)\n");
    }
    printf("width:            %d pixels\n", static_cast<int>(width));
    printf("height:           %d lines\n", static_cast<int>(height));
    printf("depth:            %d bits (as reported)\n", static_cast<int>(depth));
    printf("vendor:           %s (%d characters)\n", vendor, static_cast<int>(vendorLength));
    printf("code 2:           %d (%s %u)\n", static_cast<int>(yesNo),
           yesNo == 0 ? "the board answers 1 to inquiry" : "any other answer to",
           static_cast<unsigned>(kFgInquireYesNo));
    if (global.simulatedBoard) {
        printf("packed32:         %s\n",
               board.depth == 32 ? "yes (4-byte pixels passed on as 3)" : "no");
    } else {
        printf("packed32:         %s\n",
               depth == 24 ? "unknown (the exports tell 3- and 4-byte pixels alike)" : "no");
    }
    printf("external trigger: %s\n", trigger != 0 ? "on" : "off");
    printf("8-bit view:       %s\n", view != 0 ? "on" : "off");
    s.Close();
    return kExitOk;
}

}  // namespace

int RunInfo(const GlobalOptions &global, const InfoOptions &options) {
    return options.json ? RunInfoJson(global) : InfoLines(global);
}

}  // namespace acqhost
