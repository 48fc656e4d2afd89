// acqhost info: what the plug-in reports of the open board.

#include "tools/acqhost/commands/info.h"

#include <stdio.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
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

// The plug-in's answers that info reports, asked in this order in both of
// its forms.
struct BoardAnswers {
    int32_t width;
    int32_t height;
    int32_t depth;
    char vendor[64];
    int32_t vendorLength;
    int32_t yesNo;
    int32_t trigger;
    int32_t view;
};

BoardAnswers AskTheBoard(Session &s) {
    BoardAnswers a{};
    a.width = s.Control(kControlWidth);
    a.height = s.Control(kControlHeight);
    a.depth = s.Control(kControlDepth);
    a.vendorLength = s.Control(kControlVendor, 0, a.vendor);
    a.yesNo = s.Control(kControlYesNo);
    a.trigger = s.Control(kControlQueryFlag | kControlExternalTrigger);
    a.view = s.Control(kControlQueryFlag | kControlEightBitView);
    return a;
}

int InfoLines(const GlobalOptions &global, bool verbose) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    const BoardAnswers a = AskTheBoard(s);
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
    printf("width:            %d pixels\n", static_cast<int>(a.width));
    printf("height:           %d lines\n", static_cast<int>(a.height));
    printf("depth:            %d bits a pixel, as the plug-in tells the host",
           static_cast<int>(a.depth));
    if (global.simulatedBoard && board.depth != static_cast<uint32_t>(a.depth)) {
        printf(" (the board stores %u)", board.depth);
    }
    printf("\n");
    printf("vendor:           %s (%d characters)\n", a.vendor, static_cast<int>(a.vendorLength));
    printf("yes-no inquiry:   %s\n",
           a.yesNo == 0 ? "yes: the board answers 1 to its yes-no inquiry"
                        : "no: the board answers other than 1 to its yes-no inquiry");
    const char *packed = "no: pixels are passed on as the board stores them";
    if (global.simulatedBoard && board.depth == 32) {
        packed =
            "yes: the board stores 4 bytes a pixel and the plug-in passes on 3 (the fourth is "
            "dropped)";
    } else if (!global.simulatedBoard && a.depth == 24) {
        packed = "cannot be told: 3- and 4-byte colour pixels look alike through the plug-in";
    }
    printf("4-byte pixels:    %s\n", packed);
    printf("external trigger: %s\n", a.trigger != 0 ? "on: a snap waits for the external trigger"
                                                    : "off: a snap does not wait for a trigger");
    printf("8-bit view:       %s\n", a.view != 0 ? "on: lines and frames as one byte a pixel"
                                                 : "off: lines and frames at full depth");
    if (verbose) {
        printf("the control codes behind these lines (code, name, answer):\n");
        const std::pair<uint32_t, int32_t> answers[] = {
            {kControlWidth, a.width},       {kControlHeight, a.height},
            {kControlDepth, a.depth},       {kControlVendor, a.vendorLength},
            {kControlYesNo, a.yesNo},       {kControlExternalTrigger, a.trigger},
            {kControlEightBitView, a.view},
        };
        for (const auto &[code, answer] : answers) {
            const bool queried = code == kControlExternalTrigger || code == kControlEightBitView;
            printf("  %2u  %-17s %d%s\n", code, ControlCodeName(code), static_cast<int>(answer),
                   code == kControlYesNo ? (a.yesNo == 0 ? " (board inquiry 65541 answered 1)"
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

int RunInfoJson(const GlobalOptions &global) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    const BoardAnswers a = AskTheBoard(s);
    nlohmann::json board = nullptr;
    nlohmann::json packed32 = nullptr;  // the exports tell 3- and 4-byte pixels alike
    if (s.simulated()) {
        const SimBoardDescription d = s.OpenBoard();
        board = {{"family", d.family}, {"number", d.number}, {"depth", d.depth}};
        packed32 = d.depth == 32;
    } else if (a.depth != 24) {
        packed32 = false;
    }
    const nlohmann::json document = {
        {"tool", std::string("acqhost ") + ToolVersion()},
        {"plugin", s.path()},
        {"boardLibrary", global.boardLibrary},
        {"simulated", s.simulated()},
        {"board", board},
        {"width", a.width},
        {"height", a.height},
        {"depth", a.depth},
        {"vendor", std::string(a.vendor, strnlen(a.vendor, sizeof a.vendor))},
        {"vendorLength", a.vendorLength},
        {"code2", a.yesNo},
        {"packed32", packed32},
        {"externalTrigger", a.trigger != 0},
        {"eightBitView", a.view != 0},
    };
    s.Close();
    if (ReplayDiverged()) return kExitFailed;
    // A vendor text of another library need not be UTF-8: replaced, not thrown.
    printf("%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
}

}  // namespace

int RunInfo(const GlobalOptions &global, const InfoOptions &options) {
    return options.json ? RunInfoJson(global) : InfoLines(global, options.verbose);
}

}  // namespace acqhost
