// acqhost info: what the plug-in reports of the open board.

#include "tools/acqhost/commands/info.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <utility>

#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "tools/acqhost/commands/version_info.h"
#include "tools/acqhost/session/control_codes.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddInfoFlags(CLI::App *c, InfoOptions *o) {
    c->description("open the board and print what the plug-in reports, in words");
    c->add_flag("--json", o->json, "one JSON document (the control codes' answers as numbers)");
    c->add_flag("--verbose", o->verbose,
                "also the control codes behind each line and their answers as numbers");
}

namespace {

int InfoLines(const GlobalOptions &global, bool verbose) {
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
    printf("depth:            %d bits a pixel, as the plug-in tells the host",
           static_cast<int>(depth));
    if (global.simulatedBoard && board.depth != static_cast<uint32_t>(depth)) {
        printf(" (the board stores %u)", board.depth);
    }
    printf("\n");
    printf("vendor:           %s (%d characters)\n", vendor, static_cast<int>(vendorLength));
    printf("yes-no inquiry:   %s\n",
           yesNo == 0 ? "yes: the board answers 1 to its yes-no inquiry"
                      : "no: the board answers other than 1 to its yes-no inquiry");
    const char *packed = "no: pixels are passed on as the board stores them";
    if (global.simulatedBoard && board.depth == 32) {
        packed =
            "yes: the board stores 4 bytes a pixel and the plug-in passes on 3 (the fourth is "
            "dropped)";
    } else if (!global.simulatedBoard && depth == 24) {
        packed = "cannot be told: 3- and 4-byte colour pixels look alike through the plug-in";
    }
    printf("4-byte pixels:    %s\n", packed);
    printf("external trigger: %s\n", trigger != 0 ? "on: a snap waits for the external trigger"
                                                  : "off: a snap does not wait for a trigger");
    printf("8-bit view:       %s\n", view != 0 ? "on: lines and frames as one byte a pixel"
                                               : "off: lines and frames at full depth");
    if (verbose) {
        printf("the control codes behind these lines (code, name, answer):\n");
        const std::pair<uint32_t, int32_t> answers[] = {
            {kControlWidth, width},       {kControlHeight, height},
            {kControlDepth, depth},       {kControlVendor, vendorLength},
            {kControlYesNo, yesNo},       {kControlExternalTrigger, trigger},
            {kControlEightBitView, view},
        };
        for (const auto &[code, answer] : answers) {
            const bool queried = code == kControlExternalTrigger || code == kControlEightBitView;
            printf("  %2u  %-17s %d%s\n", code, ControlCodeName(code), static_cast<int>(answer),
                   code == kControlYesNo ? (yesNo == 0 ? " (board inquiry 65541 answered 1)"
                                                       : " (board inquiry 65541 answered other "
                                                         "than 1)")
                   : queried             ? " (asked with the query bit, 0x8000)"
                                         : "");
        }
        if (global.simulatedBoard) {
            printf("  packed32: %s (the board stores %u bits a pixel)\n",
                   board.depth == 32 ? "yes" : "no", board.depth);
        }
    }
    s.Close();
    return kExitOk;
}

}  // namespace

int RunInfo(const GlobalOptions &global, const InfoOptions &options) {
    return options.json ? RunInfoJson(global) : InfoLines(global, options.verbose);
}

}  // namespace acqhost
