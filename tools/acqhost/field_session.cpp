/// \file
/// \brief The session of the field commands (list, control, check).

#include "tools/acqhost/field_session.h"
#include "tools/acqhost/record_replay.h"

#include <stdio.h>

#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"
#include "tools/acqhost/board_setup.h"
#include "tools/acqhost/export_trace.h"

namespace acqhost {
namespace {

void PrintTraceLine(const char *source, const char *line, void *) {
    fprintf(stderr, "trace %-7s %s\n", source, line);
}

}  // namespace

FieldSession::~FieldSession() {
    if (open_) plugin_.AcqClose();
    plugin_.Unload();
    simtrace_set_listener(nullptr, nullptr);
    for (int32_t id : images_) simhost_delete_image(id);
}

bool FieldSession::Start() {
    std::string error;
    std::vector<Fault> faults;
    for (const std::string &text : global_.faults) {
        Fault fault;
        if (!ParseFault(text, &fault, &error)) return Fail(error);
        faults.push_back(fault);
    }
    if (simulated()) {
        if (!BuildBoards(global_.board, &boards_, &error)) return Fail(error);
        if (!InstallBoards(boards_, &error)) return Fail(error);
        simboard_set_error_echo(1);
    } else {
        simtrace_reset();
        simhost_reset();
    }
    EchoMessageBoxes();
    if (global_.trace) simtrace_set_listener(&PrintTraceLine, nullptr);
    path_ = global_.plugin.empty() ? DefaultPluginPath() : global_.plugin;
    if (!plugin_.Load(path_, &error)) return Fail(error);
    if (!AttachRecordReplay(plugin_.handle, &error)) return Fail(error);
    if (!FindBoardLibrary(plugin_.handle, &library_, &error)) library_ = BoardLibrary{};
    if (global_.trace) TraceExports(&plugin_);
    InjectFaults(faults);
    return true;
}

int32_t FieldSession::Open() {
    const int32_t result = plugin_.AcqOpen();
    open_ = result == kOpenSucceeded;
    return result;
}

void FieldSession::Close() {
    if (open_) plugin_.AcqClose();
    // Makes a repeated Close harmless.
    open_ = false;
}

int32_t FieldSession::Control(uint32_t command, int32_t value, void *data) {
    return plugin_.AcqControl(command, value, data);
}

size_t FieldSession::Shown() const {
    return (simulated() ? simboard_errors_shown() : 0) + MessageBoxesShown();
}

bool FieldSession::Fail(const std::string &sentence) {
    fprintf(stderr, "acqhost: %s\n", sentence.c_str());
    return false;
}

}  // namespace acqhost
