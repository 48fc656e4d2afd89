// acqhost select: the board-selection dialog through control code 21.

#include "tools/acqhost/commands/select.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/simulated_board_flags.h"
#include "tools/acqhost/session/board_setup.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

// The dialog's answers script the simulated board: refused elsewhere.
void AddSelectFlags(CLI::App *c, SelectOptions *o) {
    c->description("the board-selection dialog (control code 21), answered by these flags");
    // These values reach only the simulated path of RunSelect; SelectThroughTheLibrary does not
    // even receive the options.
    SimulatedBoardOnly(c->add_option("--pick-family", o->family, "family the dialog picks")
                           ->check(WholeNumber(0, UINT32_MAX))
                           ->capture_default_str());
    SimulatedBoardOnly(c->add_option("--pick-number", o->number, "number the dialog picks")
                           ->check(WholeNumber(0, UINT32_MAX))
                           ->capture_default_str());
    SimulatedBoardOnly(c->add_flag("--cancel", o->cancel, "the dialog is cancelled"));
    SimulatedBoardOnly(c->add_flag("--missing", o->missing, "the picked board is not installed"));
}

namespace {

// On another board library its own dialog answers; code 21's 1 means the
// picked board is open, 0 a cancel or a board that did not open (closing
// then is harmless either way).
int SelectThroughTheLibrary(const GlobalOptions &global) {
    Session s(global);
    if (!s.Start()) return kExitFailed;
    // A failed open is only reported, since the dialog can still open a board by itself.
    if (!s.Open()) fprintf(stderr, "acqhost: no board open before the dialog; selecting anyway\n");
    const int32_t result = s.Control(kControlSelectBoard);
    if (ReplayDiverged()) return kExitFailed;
    // Here a cancel cannot be told from a board that did not open, so both end with kExitOk. The
    // simulated path knows which one was asked for and treats the second as a failure.
    if (result != 1) {
        printf("select: code 21 answered %d: the dialog was cancelled or its board did not open\n",
               static_cast<int>(result));
        return kExitOk;
    }
    // The board was opened by the control code and not by Open, so the session has to be told
    // before the board is used further.
    s.SetOpen(true);
    const int32_t width = s.Control(kControlWidth);
    const int32_t height = s.Control(kControlHeight);
    const int32_t depth = s.Control(kControlDepth);
    if (ReplayDiverged()) return kExitFailed;
    printf("select: the board picked in the library's dialog is open: %d x %d, %d bits\n",
           static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth));
    s.Close();
    return kExitOk;
}

}  // namespace

int RunSelect(const GlobalOptions &global, const SelectOptions &o) {
    // Tested before any session exists, so this conflict is a usage error on every board library.
    if (global.select) {
        Session::Fail(
            "--select and select both pick a board; give one: select --pick-family F "
            "--pick-number N, or --select F:N before another command");
        return kExitUsage;
    }
    if (!global.simulatedBoard) return SelectThroughTheLibrary(global);
    Session s(global);
    std::vector<SimBoardDescription> extra;
    std::vector<SimBoardDescription> planned;
    std::string error;
    // This list is built to find out which boards the pick adds to the configured ones; only the
    // additions are passed to Start.
    if (!BuildBoards(global.board, &planned, &error)) {
        Session::Fail(error);
        return kExitFailed;
    }
    if (!o.missing) {
        // Whatever AddPickedBoard appends lies past the old size. With 2 planned boards and one
        // appended, extra receives the entry at index 2; if nothing is appended, extra stays
        // empty. With --missing this step is left out, so the picked board is not added.
        const size_t before = planned.size();
        AddPickedBoard(o.family, o.number, &planned);
        extra.assign(planned.begin() + static_cast<std::ptrdiff_t>(before), planned.end());
    }
    if (!s.Start(&extra)) return kExitFailed;
    // The answer must be scripted before the control code is sent, because the dialog is answered
    // during that call.
    simboard_script_dialog(o.cancel ? kFgDialogCancelled : kSimDialogAccepted, o.family, o.number);
    if (!s.Open()) fprintf(stderr, "acqhost: no board open before the dialog; selecting anyway\n");
    const int32_t result = s.Control(kControlSelectBoard);
    if (ReplayDiverged()) return kExitFailed;
    // Handled before the test for 1, so that a cancel that was asked for is not reported as a
    // board that failed to open.
    if (o.cancel) {
        printf(
            "select: the dialog was cancelled (code 21 answered %d); the board stays as it was\n",
            static_cast<int>(result));
        return kExitOk;
    }
    if (result != 1) {
        // An earlier Open may have marked a board as open; after a failed pick that no longer
        // holds, so the mark is taken back.
        s.SetOpen(false);
        Session::Fail("the board picked in the dialog (family " + std::to_string(o.family) +
                      ", number " + std::to_string(o.number) +
                      ") could not be opened (code 21 answered " + std::to_string(result) +
                      "); no board is open now");
        return kExitFailed;
    }
    s.SetOpen(true);
    // The session learns which board is open now before its size and depth are asked for.
    s.Choose(o.family, o.number);
    const int32_t width = s.Control(kControlWidth);
    const int32_t height = s.Control(kControlHeight);
    const int32_t depth = s.Control(kControlDepth);
    if (ReplayDiverged()) return kExitFailed;
    printf("select: family %u, number %u is open: %d x %d, %d bits\n", o.family, o.number,
           static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth));
    s.Close();
    return kExitOk;
}

}  // namespace acqhost
