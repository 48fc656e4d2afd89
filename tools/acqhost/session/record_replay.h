// Recording a session (--record) and replaying one (--replay): the plug-in's
// board imports are rerouted, to the recorder (which forwards to the
// functions the plug-in had resolved) or to the simulated board's replay.
#pragma once

#include <string>

namespace acqhost {

struct RecordReplayOptions {
    std::string record;         // recording to write ("" none)
    bool recordFrames = false;  // keep every frame besides its hash
    std::string replay;         // recording to play ("" none)
};

// Whether the recording at path was made over the simulated board (its
// header names the library the calls went to); a replay takes the same way
// through the exports as the recorded session did.
bool RecordedOverSimulatedBoard(const std::string &path);

// Takes the options; loads the recording to replay. False with a sentence
// (a recording refused names its line).
bool BeginRecordReplay(const RecordReplayOptions &options, std::string *error);
// After the plug-in module is loaded: reroutes its board imports as the
// options ask (nothing without --record or --replay).
bool AttachRecordReplay(void *pluginModule, std::string *error);
// Whether a replay has left its recording. The first time it is asked
// after that it prints the divergence on standard error; from then on
// acqhost prints no result and no failure of the command, whose calls the
// recording no longer answers.
bool ReplayDiverged();
// After the command: closes the recording, or reports a replay that
// diverged or ended early. The command's exit code, or 1 when the
// recording could not be written or the replay diverged.
int FinishRecordReplay(int exitCode);

}  // namespace acqhost
