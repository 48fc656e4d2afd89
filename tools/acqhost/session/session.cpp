/// \file
/// \brief The session of the field commands (list, control, check).

#include "tools/acqhost/session/session.h"
#include "tools/acqhost/session/record_replay.h"

#include <stdio.h>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "tools/acqhost/session/board_setup.h"
#include "tools/acqhost/trace/export_trace.h"
#include "tools/acqhost/trace/trace_stream.h"

namespace acqhost {

FieldSession::~FieldSession() {
    if (open_) plugin_.AcqClose();
    plugin_.Unload();
    EndTrace();
    for (int32_t id : images_) simhost_delete_image(id);
}

bool FieldSession::Start() {
    std::string error;
    if (!StartPluginSession(global_, nullptr, &boards_, &plugin_, &path_, &error)) {
        return Fail(error);
    }
    if (!FindBoardLibrary(plugin_.handle, &library_, &error)) library_ = BoardLibrary{};
    return true;
}

int32_t FieldSession::Open() {
    const int32_t result = plugin_.AcqOpen();
    open_ = result == kOpenSucceeded;
    return result;
}

void FieldSession::Close() {
    if (open_) plugin_.AcqClose();
    open_ = false;
}

int32_t FieldSession::Control(uint32_t command, int32_t value, void *data) {
    return plugin_.AcqControl(command, value, data);
}

size_t FieldSession::Shown() const {
    return (simulated() ? simboard_errors_shown() : 0) + MessageBoxesShown();
}

bool FieldSession::Fail(const std::string &sentence) {
    if (ReplayDiverged()) return false;
    fprintf(stderr, "acqhost: %s\n", sentence.c_str());
    return false;
}

}  // namespace acqhost
