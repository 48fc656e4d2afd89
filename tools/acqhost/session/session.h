// One run of list, control or check against the plug-in: the stand-ins set
// up (the boards only on the simulated board), the module loaded, its board
// library found, and what the user has been shown counted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/acqhost/commands/command.h"
#include "tools/acqhost/session/board_library.h"
#include "tools/acqhost/session/plugin_loader.h"

namespace acqhost {

class FieldSession {
  public:
    explicit FieldSession(const GlobalOptions &global) : global_(global) {}
    FieldSession(const FieldSession &) = delete;
    FieldSession &operator=(const FieldSession &) = delete;
    ~FieldSession();

    // Installs the boards (simulated board only), loads the plug-in, finds
    // its board library, injects the faults. False, said why, on failure.
    bool Start();
    bool simulated() const { return global_.simulatedBoard; }
    Plugin &plugin() { return plugin_; }
    const BoardLibrary &library() const { return library_; }
    const std::vector<SimBoardDescription> &boards() const { return boards_; }
    const std::string &path() const { return path_; }

    // AcqOpen and AcqClose, remembering whether a board is open.
    int32_t Open();
    void Close();
    int32_t Control(uint32_t command, int32_t value = 0, void *data = nullptr);

    // Error displays of the simulated board and the plug-in's message boxes
    // so far (another library's own error display is not seen).
    size_t Shown() const;
    // The host owns every image an export returns; the session deletes them.
    void Own(int32_t id) { images_.push_back(id); }

    static bool Fail(const std::string &sentence);

  private:
    const GlobalOptions &global_;
    Plugin plugin_;
    BoardLibrary library_;
    std::string path_;
    std::vector<SimBoardDescription> boards_;
    std::vector<int32_t> images_;
    bool open_ = false;
};

}  // namespace acqhost
