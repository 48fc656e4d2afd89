// acqhost's commands, each a thin layer over the plug-in's exports. Every
// command returns the process exit code: 0 done, 1 failed, 130 cancelled.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "tools/acqhost/board_setup.h"

namespace acqhost {

enum : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitCancelled = 130 };

struct GlobalOptions {
    std::string plugin;  // empty: beside the executable
    BoardFlags board;
    std::vector<std::string> faults;
    bool trace = false;
};

struct SnapOptions {
    std::string output = "snap.png";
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
    std::string output = "integrated.png";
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
};

struct LiveOptions {
    std::string output = "live.png";
    double seconds = 5;
    double fps = 10;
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

int RunInfo(const GlobalOptions &global);
int RunSnap(const GlobalOptions &global, const SnapOptions &options);
int RunLine(const GlobalOptions &global, const LineOptions &options);
int RunIntegrate(const GlobalOptions &global, const IntegrateOptions &options);
int RunSequence(const GlobalOptions &global, const SequenceOptions &options);
int RunLive(const GlobalOptions &global, const LiveOptions &options);
int RunSelect(const GlobalOptions &global, const SelectOptions &options);
int RunDemo(const GlobalOptions &global, const DemoOptions &options);

}  // namespace acqhost
