// The fault sweep: every entry-point scenario below is first run once to
// record the calls it makes into the board and host libraries and the
// Windows services; then each recorded call in turn is made to fail (with
// every status that means something to the plug-in), the scenario runs again
// on a freshly loaded module, and the invariants that hold on every failure
// path are checked: results within the entry point's set, nothing held once
// the board is closed and the module unloaded, the thread back at normal
// priority, the external trigger input disconnected, and the next open and
// snap working again. The cases come from the recording, so a call that an
// entry point starts making is swept without a new test.

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "platform/windows_services.h"
#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::CallStart;

constexpr uint32_t kAnyFailure = kSimStatusBadArgument;  // a status the plug-in gives no meaning
// CheckSequence expects this priority after a capture and TearDown puts it back. The literal 0 in
// the "SetThreadPriority(*,0)" prefix is the same value, so both have to change together.
constexpr int32_t kPriorityNormal = 0;

// One call of the recorded path made to fail: the nth call of the function
// (counted from the start of the scenario's action) with this status.
struct Fault {
    std::string function;
    // Counted from 1, because RecordSweepCases increments its counter before storing it: the
    // second FgInquire of an action gets 2.
    uint32_t nth = 0;
    uint32_t status = 0;
    // The arguments in this text let a check tell apart two calls of one function, such as
    // connecting and disconnecting the trigger input, which the name alone cannot do.
    std::string line;  // the call as the recording journaled it
};

// What one run of a scenario leaves for the checks.
struct SweepRun {
    PluginModule plugin;
    // LeaksBeyondRefusals passes these ids to the leak report, so an image the host owns is not
    // taken for one the plug-in lost. Setups and ExpectImageResult both add to the list.
    std::vector<int32_t> handedOut;    // images that belong to the host
    // Stays empty for actions that call an entry point without a result, such as AcqClose or
    // AcqSnap. ExpectIn asserts that a value is there.
    std::optional<int64_t> result;     // the entry point's result, if it has one
    std::vector<std::string> journal;  // of the action
    // This count and the next are taken right before the action, so errors and message boxes from
    // the setup do not count against it.
    uint32_t errorsShownBefore = 0;
    size_t messageBoxesBefore = 0;
    // Set by the GetImageExisting setup alone. ExpectImageResult compares against it so that the
    // host's own image does not enter handedOut a second time.
    int32_t existingImage = kHostNoImage;
    std::vector<std::vector<uint8_t>> sequenceBuffers;
    // These point into sequenceBuffers, so the buffers must not be added to or resized once the
    // pointers are gathered.
    std::vector<void *> sequencePointers;
    // Points into the test parameter, not to a copy, so the parameter must outlive the run.
    const Fault *fault = nullptr;  // null: the run without a fault

    uint32_t ErrorsShown() const { return simboard_errors_shown() - errorsShownBefore; }
    size_t MessageBoxes() const {
        return windows_double::MessageBoxes().size() - messageBoxesBefore;
    }
    // Compares only the start of the recorded line. "FgInquire(" matches every call of that
    // function, and its parenthesis keeps out functions whose names merely begin the same way; a
    // whole call text such as kDisconnect matches that argument list alone. False in a run without
    // a fault.
    bool Faulted(const std::string &prefix) const {
        return fault != nullptr && fault->line.compare(0, prefix.size(), prefix) == 0;
    }
    // For checks where the arguments do not matter; it compares the whole name and is false in a
    // run without a fault.
    bool FaultedFunction(const char *function) const {
        return fault != nullptr && fault->function == function;
    }
    // Journal lines of the action after the faulted call.
    std::vector<std::string> AfterFault() const {
        // Finds the faulted call again by counting lines that start with its name and a
        // parenthesis. With the fault on the 2nd A and a journal of A, B, A, C, the count reaches
        // 2 on the third line and the answer is C alone. Without a fault the answer is empty.
        std::vector<std::string> after;
        uint32_t seen = 0;
        bool past = false;
        for (const std::string &line : journal) {
            // Tested before the match below, so the faulted call itself is not part of the answer.
            if (past) after.push_back(line);
            if (!past && fault != nullptr &&
                line.compare(0, fault->function.size() + 1, fault->function + "(") == 0) {
                past = ++seen == fault->nth;
            }
        }
        return after;
    }
};

// Compares the start of a line because the journal appends each call's result: a call text built
// without a result still finds its line, whatever the call answered.
bool Contains(const std::vector<std::string> &lines, const std::string &prefix) {
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Calls the checks single out, as the journal prints them before their result.
const std::string kConnect =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerConnect).Text();
const std::string kDisconnect =
    Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerDisconnect).Text();
const std::string kFreeze =
    Call("FgAcquisitionCommand", 256, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0).Text();
const std::string kCleanUp = Call("FgCleanUpAcquisition", 256, 0).Text();
// The mode is the one argument that varies, so this text tells the switch into a capture's mode
// from the switch that puts another mode back afterwards.
std::string SequenceMode(uint32_t mode) {
    return Call("FgSetTriggerMode", 256, kFgTriggerSetMode, mode, kFgSequenceTriggerValue,
                kFgSequenceTriggerValue)
        .Text();
}

// The setup and the check may be null and are skipped then; the action must be set, as RunAction
// calls it untested.
struct Scenario {
    std::string name;
    std::vector<SimBoardDescription> boards;
    std::function<void(SweepRun &)> setup;   // never faulted
    std::function<void(SweepRun &)> action;  // recorded, then faulted call by call
    std::function<void(SweepRun &)> check;   // right after the action, faults cleared
    bool unloads = false;                    // the action unloads the module
};

// One frame is 8 by 4 pixels, 32 bytes at the default depth. The sequence buffers are sized from
// the same two numbers, written out again there.
SimBoardDescription SmallBoard(uint32_t depth = 8) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = depth;
    board.width = 8;
    board.height = 4;
    return board;
}

// A board that only an accepted dialog which wrote nothing (family 0,
// number 0) can pick, so that a reopen after a faulted dialog has a board.
SimBoardDescription SpareBoard() {
    SimBoardDescription board = SmallBoard();
    board.family = 0;
    board.number = 0;
    return board;
}

// What the stand-ins hold, less what a refused release keeps whatever the
// plug-in does: a board the library would not close (with its trigger
// input), a signal it would not free.
std::string LeaksBeyondRefusals(const SweepRun &run) {
    // The report is text and the empty string means nothing is held. Only the exact entry for the
    // function that was made to fail is cut out, so any other entry, or a count of 2 where 1 is
    // tolerated, stays and fails the caller's comparison with the empty string.
    std::string leaks = stand_ins::Leaks(run.handedOut);
    auto tolerate = [&](const char *function, const char *token) {
        const size_t at = leaks.find(token);
        if (run.FaultedFunction(function) && at != std::string::npos) {
            leaks.erase(at, strlen(token));
        }
    };
    // The trailing space belongs to the entry: left behind, it would keep the report from being
    // empty. A refused close accounts for two entries, since the trigger input stays connected
    // along with its board.
    tolerate("FgCloseBoard", "openBoards=1 ");
    tolerate("FgCloseBoard", "connectedTriggers=1 ");
    tolerate("FgFreeSignal", "liveSignals=1 ");
    return leaks;
}

// A failed assertion leaves only this function, so the setup that called it carries on; RunAction
// looks for the fatal failure afterwards and stops before the action.
void Open(SweepRun &run) { ASSERT_EQ(kOpenSucceeded, run.plugin.AcqOpen()) << "setup: open"; }

// Checks membership only. Which result belongs to which fault is for the caller to check.
void ExpectIn(const SweepRun &run, std::initializer_list<int64_t> allowed) {
    ASSERT_TRUE(run.result.has_value());
    for (int64_t value : allowed) {
        if (*run.result == value) return;
    }
    ADD_FAILURE() << "result " << *run.result << " is not one the entry point reports";
}

// Treats a result of 0 or more as an image id and a negative one as a failure code that must be in
// the given list. It must run before the leak checks that follow the close, because it is what
// records a new image as the host's.
void ExpectImageResult(SweepRun &run, std::initializer_list<int64_t> failures) {
    ASSERT_TRUE(run.result.has_value());
    if (*run.result >= 0) {
        EXPECT_NE(0, simhost_image_exists(static_cast<int32_t>(*run.result)))
            << "result " << *run.result << " names no image";
        const int32_t id = static_cast<int32_t>(*run.result);
        if (id != run.existingImage) run.handedOut.push_back(id);
    } else {
        ExpectIn(run, failures);
    }
    // Checked on success and failure alike, since an access opened on an image has to be closed on
    // either path.
    EXPECT_EQ(0u, simhost_open_accesses()) << "an access is left open";
}

// The open's failure table: result and whether the failure is shown.
void CheckOpen(SweepRun &run) {
    // This holds for any fault, including one on a call that has no row in the table below; the
    // table then narrows it to one result and one error count.
    ExpectIn(run, {kOpenSucceeded, kOpenFailed, kOpenAllocationFailed, kOpenInquiryFailed});
    if (run.fault == nullptr) {
        EXPECT_EQ(kOpenSucceeded, *run.result);
        return;
    }
    struct Row {
        const char *call;
        uint32_t status;  // 0: any status
        int64_t result;
        uint32_t shown;
    };
    // The first matching row wins, so a row for one status must stand before the row for any
    // status of the same call. FgSetLutMask failing with kFgStatusLutMaskAccepted stops at the
    // first of its rows and expects success; with kAnyFailure that row is skipped and the next
    // expects kOpenFailed.
    static const Row rows[] = {
        {"FgFindBoard(", 0, kOpenFailed, 0},
        {"FgOpenBoard(", 0, kOpenFailed, 1},
        {"FgRequestTableMode(", 0, kOpenSucceeded, 0},
        {"FgInquire(", 0, kOpenInquiryFailed, 1},
        {"_aligned_malloc(", 0, kOpenAllocationFailed, 0},
        {"FgSetLutMask(", kFgStatusLutMaskAccepted, kOpenSucceeded, 0},
        {"FgSetLutMask(", 0, kOpenFailed, 0},
        {"FgSetupAcquisition(", 0, kOpenFailed, 1},
    };
    for (const Row &row : rows) {
        if (!run.Faulted(row.call) || (row.status != 0 && row.status != run.fault->status)) {
            continue;
        }
        EXPECT_EQ(row.result, *run.result) << "after " << run.fault->line;
        EXPECT_EQ(row.shown, run.ErrorsShown()) << "errors shown after " << run.fault->line;
        // Without this, the accepted LUT mask status would go on to the any-status row as well and
        // be held to kOpenFailed.
        break;
    }
    // Looked at here, before the test closes the board, because that close could release what the
    // failed open had left behind.
    if (*run.result != kOpenSucceeded) {
        EXPECT_EQ("", LeaksBeyondRefusals(run)) << "a failed open releases what it acquired";
    }
}

void CheckSnap(SweepRun &run, bool v96) {
    const std::vector<std::string> after = run.AfterFault();
    if (run.Faulted("FgSetTriggerMode(")) {
        // The one failure that ends a snap: user told, input disconnected,
        // nothing acquired.
        EXPECT_FALSE(Contains(after, "FgAcquisitionCommand(")) << "no snap after a failed switch";
        EXPECT_FALSE(Contains(after, "FgWaitAcquisitionDone(")) << "no wait after a failed switch";
        // A V96 board reports a failed switch in a message box and other boards through the
        // library's error display, and exactly one of the two is expected.
        EXPECT_EQ(v96 ? 1u : 0u, run.MessageBoxes());
        EXPECT_EQ(v96 ? 0u : 1u, run.ErrorsShown());
    } else if (run.fault != nullptr && run.fault->function != "FgWaitAcquisitionDone") {
        EXPECT_TRUE(Contains(run.journal, "FgWaitAcquisitionDone("))
            << "the snap goes on to its wait";
    }
    // A failing FgShowError is the display itself, so no showing is demanded for it. The two
    // counts are added because either way of telling the user will do, and more than one is
    // allowed.
    if (run.fault != nullptr && run.fault->function != "FgShowError") {
        EXPECT_LE(1u, run.ErrorsShown() + run.MessageBoxes()) << "the failure is shown";
    }
    // When the disconnect is the call that fails, the input may stay connected through no doing of
    // the snap.
    if (!run.Faulted(kDisconnect)) {
        EXPECT_EQ(0u, simboard_connected_triggers()) << "a snap leaves the input disconnected";
    }
}

void CheckSequence(SweepRun &run) {
    ExpectIn(run, {kSequenceCaptured, kSequenceFailed});
    // The restoring call is exempt when it is the one made to fail. The asterisk is compared
    // literally, as the journal text has it, and is not a wildcard.
    if (!run.Faulted("SetThreadPriority(*,0)")) {
        EXPECT_EQ(kPriorityNormal, windows_double::CurrentThreadPriority())
            << "the thread is back at normal priority";
    }
    if (!run.FaultedFunction("FgFreeSignal")) {
        EXPECT_EQ(0u, simboard_live_signals()) << "the signal is freed on every exit";
    }
    // The three faults a capture cannot go on from: no signal to wait for, a wait that fails, and
    // continuous acquisition that does not start. CallStart matches that command whatever
    // arguments follow it.
    const bool ends = run.FaultedFunction("FgCreateSignal") ||
                      run.FaultedFunction("FgWaitSignal") ||
                      run.Faulted(CallStart("FgAcquisitionCommand", 256, kFgCommandContinuous));
    if (ends) {
        EXPECT_EQ(kSequenceFailed, *run.result) << "after " << run.fault->line;
        EXPECT_LE(1u, run.ErrorsShown()) << "the failure is shown";
        EXPECT_EQ(0u, simboard_setup_acquisitions()) << "a failure exit tears down the set-up";
        // The failure exit: clean-up, no freeze, no mode 2 put back; the
        // signal freed when there is one.
        const std::vector<std::string> after = run.AfterFault();
        // Only lines after the fault count, since a capture may make some of these calls earlier
        // as part of its normal path.
        EXPECT_TRUE(Contains(after, kCleanUp)) << "the exit cleans up";
        EXPECT_FALSE(Contains(after, kFreeze)) << "no freeze on exit";
        EXPECT_FALSE(Contains(after, SequenceMode(kFgTriggerModeSoftware))) << "no restore on exit";
        // An equality of two truths: after a failed FgCreateSignal there must be no FgFreeSignal,
        // and after the other two faults there must be one.
        EXPECT_EQ(!run.FaultedFunction("FgCreateSignal"), Contains(after, "FgFreeSignal("))
            << "the signal is freed exactly when it exists";
    }
    // Failures the capture goes on after: shown or not, as the table says.
    static const std::string kShownAndGoOn[] = {"FgGetTriggerMode(", kConnect,
                                                SequenceMode(kFgTriggerModeExternal)};
    static const std::string kNotShown[] = {
        SequenceMode(kFgTriggerModeFreeRunning),
        kDisconnect,
        "FgSetNextBank(",
        kFreeze,
        SequenceMode(kFgTriggerModeSoftware),
        "FgFreeSignal(",
        "FgInquire(",
        "SetThreadPriority(",
    };
    // Only the error display is checked here. Whether the capture still succeeds is left open,
    // within the two results allowed at the top.
    for (const std::string &call : kShownAndGoOn) {
        if (run.Faulted(call)) {
            EXPECT_LE(1u, run.ErrorsShown()) << "the failure is shown after " << call;
        }
    }
    for (const std::string &call : kNotShown) {
        // Limited to captures that succeeded, because one that ended in failure may have shown an
        // error for that ending rather than for this call.
        if (run.Faulted(call) && *run.result == kSequenceCaptured) {
            EXPECT_EQ(0u, run.ErrorsShown()) << "this failure is not shown: " << call;
        }
    }
    // Every failure exit comes after the signal was created.
    if (*run.result == kSequenceFailed && Contains(run.journal, "FgCreateSignal(") &&
        !run.FaultedFunction("FgCleanUpAcquisition")) {
        EXPECT_EQ(0u, simboard_setup_acquisitions()) << "a failure exit tears down the set-up";
    }
}

// The board selection answers 1 after a reopen, 0 otherwise.
void CheckSelection(SweepRun &run) {
    ExpectIn(run, {0, 1});
    const std::string dialog = "FgBoardOpenDialog(";
    // Journal lines end in an equals sign and the result, so the answer of the dialog is read from
    // the end of its line.
    const std::string cancelledEnd = "=" + journal::Word(kFgDialogCancelled);
    bool cancelled = false;
    for (const std::string &line : run.journal) {
        if (line.compare(0, dialog.size(), dialog) == 0) {
            // The length is tested first because on a shorter line the subtraction would wrap and
            // compare would throw. If the dialog was opened more than once, the last answer
            // counts.
            cancelled = line.size() >= cancelledEnd.size() &&
                        line.compare(line.size() - cancelledEnd.size(), cancelledEnd.size(),
                                     cancelledEnd) == 0;
        }
    }
    // A result of 0 has two meanings, a cancelled dialog and a failed reopen, and only the second
    // may produce a message box. The journal is what tells them apart.
    if (*run.result == 1 || cancelled) {
        EXPECT_EQ(0u, run.MessageBoxes()) << "no message box without a failed reopen";
    } else {
        ASSERT_EQ(1u, run.MessageBoxes()) << "a failed reopen is told once";
        EXPECT_EQ("Error opening the board", windows_double::MessageBoxes().back().text);
        if (!run.FaultedFunction("FgCloseBoard")) {
            EXPECT_EQ(0u, simboard_open_boards()) << "no board open after a failed reopen";
        }
    }
}

int32_t CAPTFG_CALL Progress(int32_t code, int32_t, int32_t, int32_t) {
    (void)code;
    return 0;
}

// Answers 0 to everything but the report of position 1, so an integration of two frames is told to
// stop partway instead of before it starts.
int32_t CAPTFG_CALL CancelAfterFirstFrame(int32_t code, int32_t position, int32_t, int32_t) {
    return code == kProgressPosition && position == 1 ? kProgressCancel : 0;
}

void AddSequenceScenario(std::vector<Scenario> &list, uint32_t mode, uint32_t frames,
                         uint32_t skipFirst, uint32_t skipBetween, uint32_t triggerFlag,
                         uint32_t signalsPerFrame = 1) {
    SimBoardDescription board = SmallBoard();
    board.triggerMode = mode;
    board.signalsPerFrame = signalsPerFrame;
    char name[96];
    // Every parameter goes into the name because test names are built from it and have to differ
    // between scenarios.
    snprintf(name, sizeof name, "Sequence_mode%u_n%u_first%u_between%u_flag%u_signals%u", mode,
             frames, skipFirst, skipBetween, triggerFlag, signalsPerFrame);
    list.push_back(
        Scenario{name,
                 {board},
                 [frames](SweepRun &run) {
                     Open(run);
                     // One byte for each of the 8 by 4 pixels of SmallBoard, which is enough only
                     // because these scenarios keep its default depth of 8.
                     const size_t bytes = size_t{8} * 4;
                     // All buffers are made in one go before their addresses are taken below. With
                     // frames at 0 both lists stay empty.
                     run.sequenceBuffers.assign(frames, std::vector<uint8_t>(bytes, 0xEE));
                     for (auto &buffer : run.sequenceBuffers)
                         run.sequencePointers.push_back(buffer.data());
                 },
                 [=](SweepRun &run) {
                     // A sequence of no frames passes a null list, so that scenario also covers an
                     // entry point given no buffers at all.
                     run.result = run.plugin.AcqGetSequence(
                         run.sequencePointers.empty() ? nullptr : run.sequencePointers.data(),
                         frames, skipFirst, skipBetween, triggerFlag);
                 },
                 CheckSequence});
}

const std::vector<Scenario> &Scenarios() {
    // Built on first use and never changed afterwards. Sweep cases keep positions in this list, so
    // the recording and the later tests must see the same order.
    static const std::vector<Scenario> list = [] {
        std::vector<Scenario> s;
        s.push_back({"Open",
                     {SmallBoard()},
                     nullptr,
                     [](SweepRun &run) { run.result = run.plugin.AcqOpen(); },
                     CheckOpen});
        s.push_back({"OpenLutMaskOne",
                     {[] {
                         SimBoardDescription b = SmallBoard(16);
                         b.lutMask = 1;
                         return b;
                     }()},
                     nullptr,
                     [](SweepRun &run) { run.result = run.plugin.AcqOpen(); },
                     CheckOpen});
        s.push_back({"Close",
                     {SmallBoard()},
                     Open,
                     [](SweepRun &run) { run.plugin.AcqClose(); },
                     [](SweepRun &run) {
                         EXPECT_EQ("", LeaksBeyondRefusals(run)) << "closing releases everything";
                     }});
        s.push_back({"Wep",
                     {SmallBoard()},
                     Open,
                     [](SweepRun &run) { run.result = run.plugin.WEP(0); },
                     [](SweepRun &run) { ExpectIn(run, {1}); }});
        // Nobody calls AcqClose here, so the release has to come from the unload itself. The
        // module handle is null afterwards, which is why the test skips its own close and loads
        // the module again.
        s.push_back({"UnloadWhileLive",
                     {SmallBoard()},
                     [](SweepRun &run) {
                         Open(run);
                         run.plugin.AcqStart();
                     },
                     [](SweepRun &run) { run.plugin.Unload(); },
                     [](SweepRun &run) {
                         EXPECT_EQ("", LeaksBeyondRefusals(run))
                             << "process detach closes the board";
                     },
                     true});
        for (uint32_t code : {kControlWidth, kControlHeight, kControlYesNo, kControlDepth}) {
            s.push_back(
                {"Control" + std::to_string(code),
                 {SmallBoard(code == kControlDepth ? 32 : 8)},
                 Open,
                 [code](SweepRun &run) { run.result = run.plugin.AcqControl(code, 0, nullptr); },
                 [code](SweepRun &run) {
                     // Only this code has a fixed set of answers; for the others the check is that
                     // a failed inquiry is shown once.
                     if (code == kControlYesNo) ExpectIn(run, {0, 1});
                     if (run.fault != nullptr && run.fault->function == "FgInquire") {
                         EXPECT_EQ(1u, run.ErrorsShown()) << "a failed inquiry is shown";
                     }
                 }});
        }
        // 0: an answer that accepts (any but kFgDialogCancelled does).
        for (uint32_t dialog : {0u, kFgDialogCancelled}) {
            s.push_back(
                {dialog == kFgDialogCancelled ? "SelectBoardCancelled" : "SelectBoardAccepted",
                 {SmallBoard(), SpareBoard()},
                 [dialog](SweepRun &run) {
                     Open(run);
                     simboard_script_dialog(dialog, kFgFamily16, 0);
                 },
                 [](SweepRun &run) {
                     run.result = run.plugin.AcqControl(kControlSelectBoard, 0, nullptr);
                 },
                 CheckSelection});
        }
        s.push_back(
            {"Start", {SmallBoard()}, Open, [](SweepRun &run) { run.plugin.AcqStart(); }, nullptr});
        s.push_back({"Freeze",
                     {SmallBoard()},
                     [](SweepRun &run) {
                         Open(run);
                         run.plugin.AcqStart();
                     },
                     [](SweepRun &run) { run.plugin.AcqFreeze(); },
                     nullptr});
        // Two trigger settings, four board modes and two board kinds make 16 scenarios. Each is
        // recorded by itself, so each is swept over the calls its own combination makes.
        for (uint32_t external : {0u, 1u}) {
            for (uint32_t mode : {kFgTriggerModeFreeRunning, kFgTriggerModeSoftware,
                                  kFgTriggerModeExternalKept, kFgTriggerModeExternal}) {
                for (uint32_t v96 : {0u, 1u}) {
                    SimBoardDescription board = SmallBoard();
                    board.triggerMode = mode;
                    board.isV96 = v96;
                    s.push_back({"Snap_external" + std::to_string(external) + "_mode" +
                                     std::to_string(mode) + "_v96" + std::to_string(v96),
                                 {board},
                                 [external](SweepRun &run) {
                                     Open(run);
                                     // Part of the setup, so any library calls it makes are not
                                     // faulted; only those of the snap are.
                                     run.plugin.AcqControl(kControlExternalTrigger,
                                                           static_cast<int32_t>(external), nullptr);
                                 },
                                 [](SweepRun &run) { run.plugin.AcqSnap(); },
                                 [v96](SweepRun &run) { CheckSnap(run, v96 != 0); }});
                }
            }
        }
        // Six scenarios of two frames each, two modes by three trigger flags, skipping one frame
        // first and one between.
        for (uint32_t mode : {kFgTriggerModeFreeRunning, kFgTriggerModeSoftware}) {
            for (uint32_t flag : {0u, 1u, 2u}) AddSequenceScenario(s, mode, 2, 1, 1, flag);
        }
        AddSequenceScenario(s, kFgTriggerModeFreeRunning, 0, 0, 0, 0);
        AddSequenceScenario(s, kFgTriggerModeFreeRunning, 2, 0, 0, 0, kFgTwoSignalsPerFrame);
        AddSequenceScenario(s, kFgTriggerModeSoftware, 3, 2, 0, 1, kFgTwoSignalsPerFrame);
        for (uint32_t depth : {8u, 16u, 32u}) {
            s.push_back({"GetImageNew_depth" + std::to_string(depth),
                         {SmallBoard(depth)},
                         [](SweepRun &run) {
                             // The snap stays in the setup so that only the calls of the copy are
                             // recorded and faulted.
                             Open(run);
                             run.plugin.AcqSnap();
                         },
                         [](SweepRun &run) { run.result = run.plugin.AcqGetImage(kNewImage); },
                         [](SweepRun &run) {
                             ExpectImageResult(
                                 run, {kResultNotOpen, kResultAccessRefused, kResultNotCreated});
                             // A create that fails and an access that is refused must be told
                             // apart by their results. After the refusal the image already exists,
                             // so the live count shows whether it was deleted again.
                             if (run.FaultedFunction("HostCreateImage")) {
                                 EXPECT_EQ(kResultNotCreated, *run.result);
                             }
                             if (run.FaultedFunction("HostOpenAccess")) {
                                 EXPECT_EQ(kResultAccessRefused, *run.result);
                                 EXPECT_EQ(0u, simhost_live_images()) << "the new image is deleted";
                             }
                         }});
        }
        // The frame is 8 by 4, so these square images are in turn narrower than it, as wide but
        // taller, and larger both ways.
        for (int32_t size : {4, 8, 16}) {
            s.push_back(
                {"GetImageExisting_" + std::to_string(size),
                 {SmallBoard()},
                 [size](SweepRun &run) {
                     Open(run);
                     run.plugin.AcqSnap();
                     run.existingImage = simhost_create_image(size, size, kHostTypeByte);
                     // Listed at once because the image is the host's from the start, whatever the
                     // copy answers.
                     run.handedOut.push_back(run.existingImage);
                 },
                 [](SweepRun &run) { run.result = run.plugin.AcqGetImage(run.existingImage); },
                 [](SweepRun &run) {
                     ExpectImageResult(run,
                                       {kResultNotOpen, kResultAccessRefused, kResultNotCreated});
                     EXPECT_NE(0, simhost_image_exists(run.existingImage))
                         << "the host's image is never deleted";
                     // Filling an image the host supplied must answer with that image's own id,
                     // not with a new one.
                     if (*run.result >= 0) {
                         EXPECT_EQ(run.existingImage, *run.result);
                     }
                 }});
        }
        for (uint32_t depth : {8u, 24u}) {
            for (bool cancel : {false, true}) {
                s.push_back(
                    {"Add_depth" + std::to_string(depth) + (cancel ? "_cancelled" : ""),
                     {SmallBoard(depth)},
                     Open,
                     [cancel](SweepRun &run) {
                         const ProgressHook hook{cancel ? CancelAfterFirstFrame : Progress, 7};
                         run.result = run.plugin.AcqAdd(2, 2, &hook);
                     },
                     [](SweepRun &run) {
                         // kResultAccessRefused: a refused access, as the frame copy
                         // answers it.
                         ExpectImageResult(run, {kResultCancelled, kResultTooManyFrames,
                                                 kResultAccessRefused, kResultNotCreated});
                         if (run.FaultedFunction("HostCreateImage")) {
                             EXPECT_EQ(kResultNotCreated, *run.result);
                         }
                         // Must hold on success, cancel and failure alike, as it is checked
                         // whatever the result.
                         EXPECT_EQ(0u, windows_double::LiveLocalAllocations())
                             << "the line buffer is freed";
                         // Success leaves exactly one image, the output; a negative result leaves
                         // none, so a half-built output has to be deleted on cancel as well.
                         const uint32_t kept = *run.result >= 0 ? 1u : 0u;
                         EXPECT_EQ(kept, simhost_live_images()) << "only the output image is left";
                     }});
            }
        }
        return s;
    }();
    return list;
}

// The statuses each recorded call fails with: any failure, and every value
// that means something to the plug-in.
std::vector<uint32_t> StatusesFor(const std::string &function) {
    // Each status becomes a case of its own: a wait recorded twice with two statuses gives four
    // cases.
    if (function == "FgSetLutMask") return {kAnyFailure, kFgStatusLutMaskAccepted};
    if (function == "FgBoardOpenDialog") return {kAnyFailure, kFgDialogCancelled};
    if (function == "FgWaitSignal" || function == "FgWaitAcquisitionDone") {
        return {kAnyFailure, kSimStatusTimeout};
    }
    // The host's failures to create, written raw on purpose: the ids -1 and
    // -32768, which no image has.
    if (function == "HostCreateImage") return {0xFFFFFFFFu, 0xFFFF8000u};
    return {kAnyFailure};
}

// For a line that begins "FgInquire(" the name is FgInquire. A line without a parenthesis comes
// back whole.
std::string NameOf(const std::string &line) { return line.substr(0, line.find('(')); }

// Runs a scenario up to the end of its action; the fault, if any, is armed
// right before the action.
bool RunAction(const Scenario &scenario, SweepRun &run, const Fault *fault, std::string *error) {
    // The order matters: boards are installed before the module loads, and the trace is reset
    // after the setup, so that the nth call counts from the action's first call and not from one
    // the setup made.
    stand_ins::Reset();
    for (const SimBoardDescription &board : scenario.boards) stand_ins::Install(board);
    if (!run.plugin.Load(error)) return false;
    if (scenario.setup) scenario.setup(run);
    // Catches assertions that failed inside the setup, which return only from their own function.
    // The error text stays empty then, as the failure has already been reported.
    if (::testing::Test::HasFatalFailure()) return false;
    simtrace_reset();
    run.fault = fault;
    run.errorsShownBefore = simboard_errors_shown();
    run.messageBoxesBefore = windows_double::MessageBoxes().size();
    // Armed last, so neither the setup nor the counts taken above can run into the fault.
    if (fault != nullptr) simtrace_fail(fault->function.c_str(), fault->nth, fault->status);
    scenario.action(run);
    // Copied at once, because the checks and the later close may add lines that do not belong to
    // the action.
    run.journal = stand_ins::Journal();
    return true;
}

struct SweepCase {
    // A position in the list Scenarios() returns, not a name.
    size_t scenario = 0;
    // Empty for the run in which nothing is made to fail.
    std::optional<Fault> fault;
};

// The test framework finds this by name to describe the parameter in its messages; it adds the
// whole recorded call, which the test name cannot carry.
void PrintTo(const SweepCase &c, std::ostream *out) {
    *out << Scenarios()[c.scenario].name;
    if (c.fault) *out << " failing " << c.fault->line << " with 0x" << std::hex << c.fault->status;
}

// The recording: every call of the action that the fault seam counts.
std::vector<SweepCase> RecordSweepCases() {
    std::vector<SweepCase> cases;
    const std::vector<Scenario> &scenarios = Scenarios();
    for (size_t i = 0; i < scenarios.size(); ++i) {
        // Added before the recording is tried, so a scenario that cannot be recorded still has one
        // test, and that test fails with the reason instead of the scenario dropping out of the
        // sweep.
        cases.push_back(SweepCase{i, std::nullopt});
        SweepRun run;
        std::string error;
        if (!RunAction(scenarios[i], run, nullptr, &error)) {
            fprintf(stderr, "recording %s failed: %s\n", scenarios[i].name.c_str(), error.c_str());
            continue;
        }
        std::map<std::string, uint32_t> seen;
        for (const std::string &line : run.journal) {
            const std::string function = NameOf(line);
            // Counted for every line, before the skip below, so the number agrees with the one the
            // fault seam reaches when the action is repeated.
            const uint32_t nth = ++seen[function];
            if (simtrace_calls(function.c_str()) == 0) continue;  // cannot be made to fail
            for (uint32_t status : StatusesFor(function)) {
                cases.push_back(SweepCase{i, Fault{function, nth, status, line}});
            }
        }
        // Each recording has to leave the process without the module, so that the next one starts
        // from a fresh load. The handle is null when the action itself unloaded it.
        if (run.plugin.handle != nullptr) {
            run.plugin.AcqClose();
            run.plugin.Unload();
        }
        stand_ins::Reset();
    }
    return cases;
}

// Scenario, function, call number and status together make the name unique, as the framework
// requires. The first HostCreateImage of a new 8-bit image failing with 0xFFFF8000 becomes
// GetImageNew_depth8__HostCreateImage_1_ffff8000.
std::string CaseName(const ::testing::TestParamInfo<SweepCase> &info) {
    std::string name = Scenarios()[info.param.scenario].name;
    if (info.param.fault) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, "_%u_%08x", info.param.fault->nth,
                 info.param.fault->status);
        name += "__" + info.param.fault->function + suffix;
    } else {
        name += "__NoFault";
    }
    // The framework accepts only letters, digits and underscores in a name. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char &c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {
  protected:
    // Runs even when an assertion ended the test early, so a raised priority or a board left open
    // cannot spill into the next case.
    void TearDown() override {
        windows_double::SetCurrentThreadPriority(kPriorityNormal);
        stand_ins::Reset();
    }
};

TEST_P(FaultSweep, RecoversAndLeavesNothing) {
    const Scenario &scenario = Scenarios()[GetParam().scenario];
    const Fault *fault = GetParam().fault ? &*GetParam().fault : nullptr;
    SweepRun run;
    std::string error;
    ASSERT_TRUE(RunAction(scenario, run, fault, &error)) << error;
    // Cleared before the checks and the close, so that the action alone meets the fault and
    // everything after it has to work.
    simtrace_clear_faults();
    if (fault != nullptr) {
        // Guards against an empty pass: if the repeated action makes fewer calls than the
        // recording did, the fault never struck and the checks would prove nothing about it.
        ASSERT_GE(simtrace_calls(fault->function.c_str()), fault->nth)
            << "the path no longer reaches " << fault->line;
    }
    if (scenario.check) scenario.check(run);

    // The host closes; then only what a refused release keeps may be left.
    if (run.plugin.handle != nullptr) run.plugin.AcqClose();
    EXPECT_EQ("", LeaksBeyondRefusals(run)) << "after the close";
    if (run.FaultedFunction("FgCloseBoard") && simboard_open_boards() != 0) {
        // The library refused to close; the board stays open on its side
        // whatever the plug-in does. Start the board afresh as a driver
        // reset would.
        simboard_reset();
        // The boards are installed again after the reset so that the next open has something to
        // find.
        for (const SimBoardDescription &board : scenario.boards) stand_ins::Install(board);
    }

    // The next open and snap work again, on the same module.
    if (run.plugin.handle == nullptr) {
        // Only after an action that unloaded the module. In the other cases the same module goes
        // on, which also shows that the fault left none of its own state broken.
        ASSERT_TRUE(run.plugin.Load(&error)) << error;
    }
    simtrace_reset();
    const uint32_t shown = simboard_errors_shown();
    // Summed over all installed boards, because after a board selection the next open may pick a
    // different one than before.
    uint32_t frames = 0;
    for (int i = 0; i < simboard_installed_count(); ++i) frames += simboard_frames_completed(i);
    EXPECT_EQ(kOpenSucceeded, run.plugin.AcqOpen()) << "the next open works";
    run.plugin.AcqSnap();
    uint32_t framesAfter = 0;
    for (int i = 0; i < simboard_installed_count(); ++i)
        framesAfter += simboard_frames_completed(i);
    // Exactly one more: a snap that acquired nothing and one that acquired twice both fail here.
    EXPECT_EQ(frames + 1, framesAfter) << "the next snap acquires a frame";
    EXPECT_EQ(shown, simboard_errors_shown()) << "the next open and snap show nothing";
    run.plugin.AcqClose();
    run.plugin.Unload();
    // The next case relies on this, since a module still loaded would carry its state over.
    EXPECT_FALSE(PluginModuleIsLoaded());
    EXPECT_EQ("", LeaksBeyondRefusals(run)) << "after the unload";
}

// The list is needed to register the tests, so every scenario is recorded before the first test
// runs, even when a filter selects a single case.
INSTANTIATE_TEST_SUITE_P(Recorded, FaultSweep, ::testing::ValuesIn(RecordSweepCases()), CaseName);

}  // namespace
