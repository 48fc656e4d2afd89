// The session every command runs in.

#include "tools/acqhost/session/session.h"

#include <stdio.h>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "tools/acqhost/session/board_setup.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/reported_board.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/trace/export_trace.h"
#include "tools/acqhost/trace/trace_stream.h"

namespace acqhost {

// Runs one command's session: it prepares the boards, loads the plug-in, opens a board and undoes
// all of it at the end. Start must succeed before the plug-in is called, and open_ records whether
// AcqClose is owed. Most questions about the board take one of two ways, the simulated library's
// own data or what the exports report. Failures go through Fail, which prints the sentence and
// returns false.
Session::~Session() {
    // The board is closed while the module is still loaded, because AcqClose is code inside it.
    if (open_) plugin_.AcqClose();
    plugin_.Unload();
    EndTrace();
    for (int32_t id : images_) simhost_delete_image(id);
}

bool Session::Start(const std::vector<SimBoardDescription> *extraBoards) {
    std::string error;
    std::vector<Fault> faults;
    // All fault texts are parsed before anything is installed or loaded, so a mistyped one ends
    // the session early.
    for (const std::string &text : global_.faults) {
        Fault fault;
        if (!ParseFault(text, &fault, &error)) return Fail(error);
        faults.push_back(fault);
    }
    if (global_.simulatedBoard) {
        if (!BuildBoards(global_.board, &boards_, &error)) return Fail(error);
        if (extraBoards != nullptr)
            boards_.insert(boards_.end(), extraBoards->begin(), extraBoards->end());
        // The picked board is added after the extra boards, so a match among those is used and no
        // copy is made.
        if (global_.select) {
            AddPickedBoard(global_.selectFamily, global_.selectNumber, &boards_);
            // Told before the open, so that the memory checks and every
            // description read the board the command will run on.
            Choose(global_.selectFamily, global_.selectNumber);
        }
        if (!InstallBoards(boards_, &error)) return Fail(error);
        // Lets the user see board errors as they happen; CheckQuiet's sentence refers to them as
        // shown above.
        simboard_set_error_echo(1);
    } else {
        // Another board library: only the host stand-in is ours.
        simtrace_reset();
        simhost_reset();
    }
    // Set before the plug-in is loaded, so that a message box from its first call onward is
    // printed.
    EchoMessageBoxes();
    if (global_.trace != 0) BeginTrace(global_.trace, global_.simulatedBoard);
    path_ = global_.plugin.empty() ? DefaultPluginPath() : global_.plugin;
    if (!plugin_.Load(path_, &error)) return Fail(error);
    // Needs the loaded module, and comes before the first AcqOpen so that the recording or replay
    // covers the board calls from the open on.
    if (!AttachRecordReplay(plugin_.handle, &error)) return Fail(error);
    // Works on the export pointers that Load has just filled in.
    if (global_.trace != 0) TraceExports(&plugin_);
    // Armed last, after the resets and the load, so that call number 1 is the command's first and
    // not one made during start-up.
    InjectFaults(faults);
    return true;
}

int32_t Session::TryOpen() {
    const int32_t result = plugin_.AcqOpen();
    open_ = result == kOpenSucceeded;
    return result;
}

bool Session::Open() {
    const int32_t result = TryOpen();
    if (result != kOpenSucceeded) return Fail(OpenResultSentence(result));
    // AcqOpen runs even with --select; the selection then goes through the dialog on top of that
    // open.
    return !global_.select || SelectGivenBoard();
}

bool Session::SelectGivenBoard() {
    const std::string board = "family " + std::to_string(global_.selectFamily) + ", number " +
                              std::to_string(global_.selectNumber);
    if (!simulated()) {
        // Refused before any command runs; a replay answers as recorded.
        return Fail("--select " + board +
                    ": the selection dialog is scripted on the simulated "
                    "board alone");
    }
    // The dialog's answer must be scripted before the control call that brings it up.
    simboard_script_dialog(kSimDialogAccepted, global_.selectFamily, global_.selectNumber);
    const int32_t answer = Control(kControlSelectBoard);
    if (answer == 1) return true;
    // Any answer but 1 means no board is open, so the destructor and Close must not call AcqClose.
    open_ = false;
    return Fail("--select: the board picked in the selection dialog (" + board +
                ") could not be opened (code 21 answered " + std::to_string(answer) +
                "); no board is open");
}

// Starts and opens, with the memory check placed as early as the board can be described. The
// callback returns an empty sentence when the command fits. A refusal gives kExitUsage, a failed
// start or open gives kExitFailed.
int Session::OpenWithin(const MemoryRefusal &refusal) {
    if (!Start()) return kExitFailed;
    const auto refused = [&] {
        const std::string sentence = refusal(OpenBoard());
        if (!sentence.empty()) Fail(sentence);
        return !sentence.empty();
    };
    // The simulated board can be described without opening it, so a refusal here comes before any
    // AcqOpen.
    if (simulated() && refused()) return kExitUsage;
    if (!Open()) return kExitFailed;
    // Any other board is described by its exports, which can answer only once it is open. After a
    // refusal the destructor closes it.
    if (!simulated() && refused()) return kExitUsage;
    return kExitOk;
}

void Session::Close() {
    if (open_) plugin_.AcqClose();
    open_ = false;
}

int32_t Session::Control(uint32_t command, int32_t value, void *data) {
    return plugin_.AcqControl(command, value, data);
}

void Session::ApplySwitches(bool eightBit, bool externalTrigger) {
    if (eightBit) Control(kControlEightBitView, 1);
    if (externalTrigger) Control(kControlExternalTrigger, 1);
}

// Looked up once and kept, a failed lookup included; the failure leaves an empty BoardLibrary
// rather than a partly filled one.
const BoardLibrary &Session::library() {
    if (!libraryFound_) {
        std::string error;
        if (!FindBoardLibrary(plugin_.handle, &library_, &error)) library_ = BoardLibrary{};
        libraryFound_ = true;
    }
    return library_;
}

// After Choose the board is found by family and number; otherwise it is the one the library's own
// search gives. A negative index means there is none, and OpenBoard then keeps the default
// description.
int Session::OpenBoardIndex() const {
    if (!simulated()) return -1;
    return chosen_ ? simboard_find_board(chosenFamily_, chosenNumber_) : simboard_searched_board();
}

SimBoardDescription Session::OpenBoard() {
    if (!simulated()) return ReportedBoard();
    SimBoardDescription d;
    simboard_default_description(&d);
    const int index = OpenBoardIndex();
    if (index >= 0) simboard_description(index, &d);
    return d;
}

void Session::Choose(uint32_t family, uint32_t number) {
    chosen_ = true;
    chosenFamily_ = family;
    chosenNumber_ = number;
}

// Fields that the exports do not tell stay zero. The depth is the reported one, 24 for a 32-bit
// board, which is why OpenFrame sizes this case with FrameBufferBytes. noStamp is set because no
// export says whether frames are numbered.
SimBoardDescription Session::ReportedBoard() {
    SimBoardDescription d{};
    d.width = static_cast<uint32_t>(plugin_.AcqControl(kControlWidth, 0, nullptr));
    d.height = static_cast<uint32_t>(plugin_.AcqControl(kControlHeight, 0, nullptr));
    d.depth = static_cast<uint32_t>(plugin_.AcqControl(kControlDepth, 0, nullptr));
    d.noStamp = 1;
    return d;
}

FrameMemory Session::OpenFrame(const SimBoardDescription &board) const {
    FrameMemory frame;
    frame.bytes = simulated() ? FrameBytes(board.width, board.height, board.depth, board.frameBytes)
                              : FrameBufferBytes(board.width, board.height, board.depth);
    frame.boardPattern = simulated();
    frame.recorded = global_.recordFrames;
    return frame;
}

// A running total of board errors and message boxes. It means something only as a difference
// between two readings.
size_t Session::Shown() const {
    return (simulated() ? simboard_errors_shown() : 0) + MessageBoxesShown();
}

// before must be a Shown() reading taken ahead of the step: 2 before and 3 now means the step
// raised an error, even if its result looked good.
bool Session::CheckQuiet(size_t before, const char *step) {
    if (Shown() == before) return true;
    return Fail(std::string(step) +
                " failed: the board reported an error (shown above), so the frame cannot be "
                "trusted and nothing was written");
}

bool Session::Fail(const std::string &sentence) {
    // Once a replay has left its recording, the command's failures only follow from that.
    // ReplayDiverged has printed the cause, so the sentence is dropped, but the caller still gets
    // false.
    if (ReplayDiverged()) return false;
    fprintf(stderr, "acqhost: %s\n", sentence.c_str());
    return false;
}

}  // namespace acqhost
