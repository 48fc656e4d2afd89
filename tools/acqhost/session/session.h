// One run of a command against the plug-in: the stand-ins set up (the
// boards only on the simulated board), the module loaded, the board opened
// or said why not, the switches and control calls, what the user has been
// shown counted, the host images it owns deleted and the board closed at
// the end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/session/board_library.h"
#include "tools/acqhost/session/plugin_loader.h"

namespace acqhost {

// What a command would hold at once on a board: empty when it stays within
// the bound, or the sentence that refuses it (limits.h).
using MemoryRefusal = std::function<std::string(const SimBoardDescription &board)>;

class Session {
  public:
    explicit Session(const GlobalOptions &global) : global_(global) {}
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();

    // On the simulated board builds and installs the boards (the global
    // ones, then extraBoards), elsewhere resets the host stand-in; then
    // loads the plug-in (the one named, or the default), attaches recording
    // or replay, wraps the exports for --trace and injects the faults.
    // False, said why, on failure.
    bool Start(const std::vector<SimBoardDescription> *extraBoards = nullptr);

    // AcqOpen's answer, remembering whether a board is open.
    int32_t TryOpen();
    // AcqOpen; false (said why) unless it succeeded. With --select, the
    // selection dialog (control code 21) then opens the board given, as the
    // host's menu would; false (said why) when it did not.
    bool Open();
    // Starts the session and opens the board, the command's memory checked
    // first: on the simulated board before the open (which allocates the
    // frame), on another board library after it (only the open tells its
    // sizes). kExitUsage when refused (said why), kExitFailed when the
    // session did not start or open.
    int OpenWithin(const MemoryRefusal &refusal);
    void Close();
    // What the plug-in did to the connection itself (control code 21).
    void SetOpen(bool open) { open_ = open; }

    int32_t Control(uint32_t command, int32_t value = 0, void *data = nullptr);
    // Switches the view and trigger the way the host's menu would.
    void ApplySwitches(bool eightBit, bool externalTrigger);

    bool simulated() const { return global_.simulatedBoard; }
    Plugin &plugin() { return plugin_; }
    const GlobalOptions &global() const { return global_; }
    const std::string &path() const { return path_; }
    const std::vector<SimBoardDescription> &boards() const { return boards_; }
    // The board library the loaded plug-in calls (empty when it cannot be
    // told), looked up on the first call.
    const BoardLibrary &library();

    // The installed board the plug-in opens, as the simulated board answers:
    // the one picked in the selection dialog, or the one AcqOpen's search
    // finds; -1 when there is none.
    int OpenBoardIndex() const;
    // Its description; on another board library what the exports tell of
    // the open board (the depth as reported, family and number unknown, no
    // stamps read).
    SimBoardDescription OpenBoard();
    // The board the selection dialog opened.
    void Choose(uint32_t family, uint32_t number);
    // The open board's frame: its bytes as the simulated board keeps it, or
    // as the plug-in sizes its capture buffer on another board library.
    FrameMemory OpenFrame(const SimBoardDescription &board) const;

    // Everything the user has been shown so far: error displays of the
    // simulated board and the plug-in's message boxes. Another board
    // library's error display is its own and not counted.
    size_t Shown() const;
    // After an acquisition step: false (said so) when it showed a failure.
    bool CheckQuiet(size_t before, const char *step);

    // The host owns every image an export returns; the session deletes them.
    void Own(int32_t id) { images_.push_back(id); }

    // Says the sentence on standard error (unless the replay diverged,
    // which said so itself); always false.
    static bool Fail(const std::string &sentence);

  private:
    SimBoardDescription ReportedBoard();
    bool SelectGivenBoard();

    const GlobalOptions &global_;
    Plugin plugin_;
    BoardLibrary library_;
    bool libraryFound_ = false;
    std::string path_;
    std::vector<SimBoardDescription> boards_;
    std::vector<int32_t> images_;
    bool open_ = false;
    bool chosen_ = false;
    uint32_t chosenFamily_ = 0;
    uint32_t chosenNumber_ = 0;
};

}  // namespace acqhost
