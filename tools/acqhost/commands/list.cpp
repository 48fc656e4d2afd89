// acqhost list: the installed simulated boards, or the board the
// plug-in opens on another board library.

#include "tools/acqhost/commands/list.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// Gathers board descriptions into one JSON array and prints a text line for each as it goes, or
// with --json the whole array once at the end. On the simulator the descriptions come from the
// installed boards, and none is opened for it. On another library the board has to be opened,
// asked by control codes and closed again. A failure returns before the document is printed, so
// --json gives a complete document or none.
void AddListFlags(CLI::App *c, ListOptions *o) {
    c->description(
        "the boards: every installed simulated board, or the "
        "one the plug-in opens on another board library");
    c->add_flag("--json", o->json, "one JSON document");
}

int RunList(const GlobalOptions &global, const ListOptions &o) {
    Session s(global);
    if (!s.Start()) return kExitFailed;
    nlohmann::json boards = nlohmann::json::array();
    if (s.simulated()) {
        // A negative index matches no i below, so then no board is marked as opened.
        const int searched = s.OpenBoardIndex();
        const int count = simboard_installed_count();
        for (int i = 0; i < count; ++i) {
            SimBoardDescription d;
            // A board without a description is left out, but i still counts it, so the comparison
            // with searched stays right.
            if (simboard_description(i, &d) == 0) continue;
            boards.push_back({{"family", d.family},
                              {"number", d.number},
                              {"depth", d.depth},
                              {"width", d.width},
                              {"height", d.height},
                              {"opened", i == searched}});
            if (!o.json) {
                printf("family %u, number %u: %u bits, %u x %u%s\n", d.family, d.number, d.depth,
                       d.width, d.height,
                       i != searched   ? ""
                       : global.select ? " (the one --select opens)"
                                       : " (the one AcqOpen opens)");
            }
        }
    } else {
        // The exports tell only the board the plug-in opens, its depth as
        // the host is told it.
        if (!s.Open()) return kExitFailed;
        const int32_t width = s.Control(kControlWidth);
        const int32_t height = s.Control(kControlHeight);
        const int32_t depth = s.Control(kControlDepth);
        s.Close();
        // Checked before anything is printed, so answers from a diverged replay reach neither the
        // text nor the document.
        if (ReplayDiverged()) return kExitFailed;
        // This entry has no family and no number, unlike the simulated ones; a reader of the JSON
        // has to allow for that.
        boards.push_back(
            {{"depth", depth}, {"width", width}, {"height", height}, {"opened", true}});
        if (!o.json) {
            printf(
                "the board the plug-in opens: %d bits (as reported), %d x %d; the library %s "
                "tells no other\n",
                static_cast<int>(depth), static_cast<int>(width), static_cast<int>(height),
                global.boardLibrary.empty() ? "in use" : global.boardLibrary.c_str());
        }
    }
    if (o.json) {
        const nlohmann::json document = {{"boardLibrary", global.boardLibrary},
                                         {"simulated", s.simulated()},
                                         {"boards", boards}};
        printf("%s\n", document.dump(2).c_str());
    }
    return kExitOk;
}

}  // namespace acqhost
