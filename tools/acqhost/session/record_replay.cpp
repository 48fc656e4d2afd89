// --record and --replay: the plug-in's Fg* imports rerouted to the
// recorder module or to the simulated board's replay.

#include "tools/acqhost/session/record_replay.h"
#include "platform/frame_grabber_library.h"

#include <stdio.h>
#include <fstream>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/session/plugin_loader.h"
#include "tools/host_side/module_imports.h"
#include "tools/host_side/module_loading.h"
#include "tools/record/captfg_record.h"

namespace acqhost {
namespace {

#if defined(_WIN32)
// Reroutes the plug-in's Fg* imports for a recorded or replayed session and reports at the end how
// it went. One State for the whole process carries the options and progress between the calls.
// BeginRecordReplay comes first, then AttachRecordReplay after each plug-in load, and
// FinishRecordReplay after the command. ReplayDiverged can be asked at any point between, and
// stays silent when nothing is replayed.
const char kRecorderModule[] = "captfg_record.dll";
#else
const char kRecorderModule[] = "captfg_record.so";
#endif

// The signatures of the recorder's two exports. They are looked up by name and cast, so nothing
// checks them at compile or link time; they must match the recorder module exactly.
typedef int (*StartFn)(const char *, const char *, int, CaptfgRecordResolve, void *, char *,
                       size_t);
typedef int (*FinishFn)(void);

// recording and replaying are never both set, because BeginRecordReplay refuses the two options
// together.
struct State {
    RecordReplayOptions options;
    void *recorder = nullptr;  // the recorder module, loaded for the first session
    bool recording = false;
    bool replaying = false;
    bool divergenceShown = false;
};

State &TheState() {
    static State state;
    return state;
}

// Handed to the recorder as a callback, with the plug-in module as its context, so that it can ask
// where each import led.
void *ResolveImport(const char *name, void *plugin) {
    return host_side::ImportedFunction(plugin, name);
}

// Walks the known Fg* names and points each one the plug-in imports at the replacement's function
// of that name. It stops at the first failure, with the imports before it already rerouted.
bool Reroute(void *plugin, void *(*replacement)(const char *, void *), void *context,
             std::string *error) {
    for (const char *name : kFgFunctionNames) {
        void *function = replacement(name, context);
        // A plug-in that does not import a function never calls it.
        if (host_side::ImportedFunction(plugin, name) == nullptr) continue;
        // A null replacement fails only for a function the plug-in does import; the check above
        // has already passed over the others.
        if (function == nullptr || !host_side::RerouteImport(plugin, name, function)) {
            *error = std::string("cannot reroute the plug-in's import of ") + name;
            return false;
        }
    }
    return true;
}

void *RecorderFunction(const char *name, void *recorder) {
    return host_side::ModuleExport(recorder, name);
}

void *ReplayFunction(const char *name, void *) { return simboard_replay_function(name); }

// Runs once per process, before Reroute, while the plug-in's imports still lead to the board
// library the recorder must forward to.
bool StartRecording(State &s, void *plugin, std::string *error) {
    std::string reason;
    s.recorder = host_side::LoadModule(ModuleFolder() + kRecorderModule, &reason);
    if (s.recorder == nullptr) {
        *error = std::string("cannot load the recorder ") + kRecorderModule + " (" + reason + ")";
        return false;
    }
    auto start =
        reinterpret_cast<StartFn>(host_side::ModuleExport(s.recorder, "captfg_record_start"));
    if (start == nullptr) {
        *error = std::string(kRecorderModule) + " has no captfg_record_start";
        return false;
    }
    // The module that FgOpenBoard was resolved from names the board library in the recording;
    // RecordedOverSimulatedBoard later reads that name from the header. Without the import the
    // name is empty.
    void *openBoard = host_side::ImportedFunction(plugin, "FgOpenBoard");
    const std::string library =
        openBoard != nullptr ? host_side::ModulePathOf(openBoard) : std::string();
    char why[256] = {};
    if (start(s.options.record.c_str(), library.c_str(), s.options.recordFrames ? 1 : 0,
              &ResolveImport, plugin, why, sizeof why) == 0) {
        *error = why;
        return false;
    }
    // Set only after the recorder has started, so a failed start leaves FinishRecordReplay nothing
    // to close.
    s.recording = true;
    return true;
}

}  // namespace

// Only the first line is read. A file that cannot be opened gives an empty header and so counts as
// simulated, as does a header without a library entry.
bool RecordedOverSimulatedBoard(const std::string &path) {
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    const std::string key = "\"library\":\"";
    const size_t at = header.find(key);
    if (at == std::string::npos) return true;
    const size_t end = header.find('"', at + key.size());
    std::string library = header.substr(at + key.size(), end - at - key.size());
    // Both separators are cut at, so a recording made on another platform is still recognised:
    // "C:\\x\\simboard.dll" and "/x/simboard.so" both leave a name that starts with "simboard.".
    const size_t slash = library.find_last_of("/\\");
    if (slash != std::string::npos) library = library.substr(slash + 1);
    return library.rfind("simboard.", 0) == 0;
}

bool BeginRecordReplay(const RecordReplayOptions &options, std::string *error) {
    State &s = TheState();
    // The options are kept because attaching, the divergence report and the finish read the paths
    // later.
    s.options = options;
    if (!options.record.empty() && !options.replay.empty()) {
        *error = "--record and --replay exclude each other: a replay already has its recording";
        return false;
    }
    if (options.replay.empty()) return true;
    char why[512] = {};
    if (simboard_replay_load(options.replay.c_str(), why, sizeof why) == 0) {
        *error = "the recording " + options.replay + " is refused: " + why;
        return false;
    }
    s.replaying = true;
    return true;
}

// Called for each plug-in load, since a fresh load brings its own imports to reroute. The recorder
// is started by the first call and reused by the later ones.
bool AttachRecordReplay(void *plugin, std::string *error) {
    State &s = TheState();
    if (s.replaying) return Reroute(plugin, &ReplayFunction, nullptr, error);
    if (s.options.record.empty()) return true;
    // The recorder forwards to what the first session's plug-in resolved;
    // every later load of the same module resolves the same functions.
    if (!s.recording && !StartRecording(s, plugin, error)) return false;
    return Reroute(plugin, &RecorderFunction, s.recorder, error);
}

bool ReplayDiverged() {
    State &s = TheState();
    if (!s.replaying) return false;
    // Once shown, the divergence is remembered, so later calls answer true without printing again.
    if (s.divergenceShown) return true;
    char report[1024] = {};
    if (simboard_replay_divergence(report, sizeof report) == 0) return false;
    s.divergenceShown = true;
    // Flushing standard output first keeps the results printed so far ahead of this message when
    // both streams go to the same place.
    fflush(stdout);
    fprintf(stderr, "acqhost: the replay diverged from %s: %s\n", s.options.replay.c_str(), report);
    fflush(stderr);
    return true;
}

int FinishRecordReplay(int exitCode) {
    State &s = TheState();
    if (s.recording) {
        auto finish =
            reinterpret_cast<FinishFn>(host_side::ModuleExport(s.recorder, "captfg_record_finish"));
        // Cleared before the outcome is known, so a second call does not try to finish the same
        // recording again.
        s.recording = false;
        if (finish == nullptr || finish() == 0) {
            fprintf(stderr, "acqhost: the recording %s could not be written whole\n",
                    s.options.record.c_str());
            return 1;
        }
        printf("record: %s\n", s.options.record.c_str());
    }
    if (s.replaying) {
        // Asked while replaying is still set, because ReplayDiverged answers false without it. The
        // message is already printed by then.
        if (ReplayDiverged()) {
            s.replaying = false;
            simboard_replay_stop();
            return 1;
        }
        s.replaying = false;
        char report[1024] = {};
        // Catches a replay that never strayed but did not reach the recording's end. The verdict
        // and the call count are read before the replay is stopped.
        const int followed = simboard_replay_verdict(report, sizeof report);
        const unsigned calls = simboard_replay_calls();
        simboard_replay_stop();
        if (followed == 0) {
            fprintf(stderr, "acqhost: the replay diverged from %s: %s\n", s.options.replay.c_str(),
                    report);
            return 1;
        }
        printf("replay: %s, %u calls as recorded\n", s.options.replay.c_str(), calls);
    }
    // A finished recording or a followed replay does not hide the command's own failure code.
    return exitCode;
}

}  // namespace acqhost
