// acqhost's commands, each a thin layer over the plug-in's exports. Every
// command returns the process exit code: 0 done, 1 failed, 130 cancelled.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "tools/acqhost/files/image_files.h"
#include "tools/acqhost/session/board_setup.h"
#include "tools/acqhost/session/plugin_loader.h"

namespace acqhost {

enum : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitCancelled = 130 };

struct GlobalOptions {
    std::string plugin;  // empty: beside the executable
    BoardFlags board;
    std::vector<std::string> faults;
    uint32_t trace = 0;  // the sources --trace shows (kTrace* of trace_stream.h); 0: none
    // Set before a command runs (ChooseBoardLibrary): the board library the
    // plug-in calls, and whether it is the simulated board acqhost drives.
    // When it is not, the commands use the plug-in's exports alone.
    std::string boardLibrary;
    bool simulatedBoard = true;
    // --record-frames: the recorder keeps a copy of every frame.
    bool recordFrames = false;
};

struct SnapOptions {
    std::string output;  // empty: snap.png, or snap.tif or snap.raw by --format
    FormatFlags file;
    bool externalTrigger = false;
    bool eightBit = false;
    std::string into;  // "WxH": copy into an existing image of that size
};

struct LineOptions {
    uint32_t line = 0;
    int32_t start = 0;
    int32_t count = 16;
    bool decimal = false;
    bool eightBit = false;
};

struct IntegrateOptions {
    std::string output;  // empty: integrated and the format's extension
    FormatFlags file;
    int32_t frames = 16;
    int32_t divisor = 0;  // 0: the number of frames (the mean)
    int32_t cancelAfter = 0;
    bool eightBit = false;
};

struct SequenceOptions {
    std::string outputDir = ".";
    std::string prefix = "frame";
    uint32_t frames = 8;
    uint32_t skipFirst = 0;
    uint32_t skipBetween = 0;
    uint32_t trigger = 0;
    bool overwrite = false;  // clear the files of an earlier sequence first
    FormatFlags file;
    std::string stack;  // one multi-page TIFF instead of a file per frame
};

struct LiveOptions {
    std::string output;  // empty: live and the format's extension
    FormatFlags file;
    double seconds = -1;  // below 0: until Ctrl-C
    double fps = 10;      // copies per second
};

struct SelectOptions {
    uint32_t family = kFgFamily32;
    uint32_t number = 0;
    bool cancel = false;
    bool missing = false;
};

struct DemoOptions {
    std::string outputDir = "acqhost-output";
    int32_t frames = 16;
};

// Opens the board and prints what the plug-in reports of it.
int RunInfo(const GlobalOptions &global);
// Snaps one frame, copies it into a new image (or one of --into's size) and
// writes it (PNG, TIFF or raw); nothing is written when the board showed an error.
int RunSnap(const GlobalOptions &global, const SnapOptions &options);
// What every command's session does first: on the simulated board builds and
// installs the boards (the global ones, then extraBoards), elsewhere resets
// the host stand-in; then loads the plug-in into *plugin from *path (the one
// named, or the default), attaches recording or replay, wraps the exports
// for --trace and injects the faults. False with the sentence in *error.
bool StartPluginSession(const GlobalOptions &global,
                        const std::vector<SimBoardDescription> *extraBoards,
                        std::vector<SimBoardDescription> *boards, Plugin *plugin, std::string *path,
                        std::string *error);

// Snaps, then prints one run of one line as AcqGetLine hands it over.
int RunLine(const GlobalOptions &global, const LineOptions &options);
// Integrates frames through AcqAdd with a progress display and writes the
// result, warning of saturated pixels; a cancel (Ctrl-C or --cancel-after)
// writes nothing.
int RunIntegrate(const GlobalOptions &global, const IntegrateOptions &options);
// Captures a sequence into host buffers, telling of every kept frame as it
// arrives, and writes every frame into a file of its own, or all into one
// multi-page TIFF (--stack): all of them, none, or on Ctrl-C the whole
// files written until then. Refuses a folder that holds files of an earlier
// sequence (or the stack file) unless told to overwrite them.
int RunSequence(const GlobalOptions &global, const SequenceOptions &options);
// Live acquisition for a while (or until Ctrl-C), the frame copied into one
// image and its file rewritten at the copy rate, with a status line.
int RunLive(const GlobalOptions &global, const LiveOptions &options);
// The board-selection dialog (control code 21), scripted by the options.
int RunSelect(const GlobalOptions &global, const SelectOptions &options);
// A snap and an integration of a noisy board, written into one folder.
int RunDemo(const GlobalOptions &global, const DemoOptions &options);

}  // namespace acqhost
