// The recording reader and the replay over any recording: a refused one is
// refused with its line; an accepted one is played call by call as it was
// recorded (capture buffers of the recorded sizes, up to a bound), and
// either follows to its end or diverges with the call's number. Memory and
// stack stay bounded whatever the recording declares.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/frame_grabber_library.h"
#include "simulator/recording/recording_format.h"

namespace {

namespace arg = captfg_recording::arg;
namespace key = captfg_recording::key;

// Capture buffers beyond this are not allocated here: the session stops
// short of such a set-up (and the replay reports the calls never made).
constexpr uint32_t kLargestBuffer = 64u << 20;

typedef FgStatus(CAPTFG_CALL *FindBoardFn)(uint32_t, uint32_t, void *);
typedef FgStatus(CAPTFG_CALL *OpenBoardFn)(const void *, FgBoard *, uint32_t);
typedef FgStatus(CAPTFG_CALL *Board1Fn)(FgBoard);
typedef FgStatus(CAPTFG_CALL *Board2Fn)(FgBoard, uint32_t);
typedef FgStatus(CAPTFG_CALL *Board3Fn)(FgBoard, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *BoardWordOutFn)(FgBoard, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *SetupFn)(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *CommandFn)(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *GetTriggerFn)(FgBoard, uint32_t *, uint32_t *, uint32_t *,
                                            uint32_t *);
typedef FgStatus(CAPTFG_CALL *SetTriggerFn)(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *SignalFn)(FgBoard, uint32_t, void *);
typedef FgStatus(CAPTFG_CALL *WaitSignalFn)(FgBoard, void *, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *FreeSignalFn)(FgBoard, void *);
typedef int32_t(CAPTFG_CALL *IsV96Fn)(FgBoard);
typedef FgStatus(CAPTFG_CALL *DialogFn)(uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *,
                                        uint32_t *);

using Args = std::map<std::string, uint32_t>;

uint32_t Arg(const Args &args, const char *name) {
    const auto it = args.find(name);
    return it != args.end() ? it->second : 0;
}

template <typename T>
T Function(const std::string &name) {
    return reinterpret_cast<T>(simboard_replay_function(name.c_str()));
}

// The plug-in's side of one session: every capture buffer it set up, kept
// to its end (a failed set-up leaves the replay with the one before), at
// most kLargestBuffer in all.
struct Session {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;
    size_t total = 0;
    uint8_t identity[kFgBoardIdentityBytes] = {};
    uint8_t signal[kFgSignalBytes] = {};
};

// Makes the call of this name with these arguments, as the recording has
// it; false where the session stops (a buffer beyond the bound).
bool Call(Session &s, const std::string &fn, const Args &a) {
    const FgBoard board = Arg(a, arg::kBoard);
    uint32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    if (fn == "FgFindBoard") {
        Function<FindBoardFn>(fn)(Arg(a, arg::kFamily), Arg(a, arg::kNumber), s.identity);
    } else if (fn == "FgOpenBoard") {
        FgBoard opened = 0;
        Function<OpenBoardFn>(fn)(s.identity, &opened, Arg(a, arg::kMode));
    } else if (fn == "FgCloseBoard" || fn == "FgShowError") {
        Function<Board1Fn>(fn)(board);
    } else if (fn == "FgInquire") {
        Function<BoardWordOutFn>(fn)(board, Arg(a, arg::kCode), &w1);
    } else if (fn == "FgSetLutMask") {
        Function<BoardWordOutFn>(fn)(board, Arg(a, arg::kDepth), &w1);
    } else if (fn == "FgRequestTableMode") {
        Function<BoardWordOutFn>(fn)(board, Arg(a, arg::kA2), &w1);
    } else if (fn == "FgSetupAcquisition") {
        const uint32_t bytes = Arg(a, arg::kBytes);
        if (bytes > kLargestBuffer - s.total) return false;
        s.buffers.push_back(std::make_unique<std::vector<uint8_t>>(bytes, uint8_t{0}));
        s.total += bytes;
        std::vector<uint8_t> &buffer = *s.buffers.back();
        Function<SetupFn>(fn)(board, buffer.data(), bytes, Arg(a, arg::kA4), Arg(a, arg::kA5),
                              Arg(a, arg::kMode), Arg(a, arg::kMask), Arg(a, arg::kA8),
                              Arg(a, arg::kA9), Arg(a, arg::kA10), Arg(a, arg::kA11));
    } else if (fn == "FgCleanUpAcquisition" || fn == "FgWaitAcquisitionDone") {
        Function<Board2Fn>(fn)(board, Arg(a, arg::kA2));
    } else if (fn == "FgAcquisitionCommand") {
        Function<CommandFn>(fn)(board, Arg(a, arg::kCommand), Arg(a, arg::kOption),
                                Arg(a, arg::kA4), Arg(a, arg::kA5));
    } else if (fn == "FgGetTriggerMode") {
        Function<GetTriggerFn>(fn)(board, &w1, &w2, &w3, &w4);
    } else if (fn == "FgSetTriggerMode") {
        Function<SetTriggerFn>(fn)(board, Arg(a, arg::kA2), Arg(a, arg::kMode), Arg(a, arg::kP1),
                                   Arg(a, arg::kP2));
    } else if (fn == "FgConnectExternalTrigger") {
        Function<Board3Fn>(fn)(board, Arg(a, arg::kA2), Arg(a, arg::kHow));
    } else if (fn == "FgSoftwareTrigger") {
        Function<Board3Fn>(fn)(board, Arg(a, arg::kA2), Arg(a, arg::kA3));
    } else if (fn == "FgSetNextBank") {
        Function<Board3Fn>(fn)(board, Arg(a, arg::kBank), Arg(a, arg::kA3));
    } else if (fn == "FgCreateSignal") {
        Function<SignalFn>(fn)(board, Arg(a, arg::kKind), s.signal);
    } else if (fn == "FgWaitSignal") {
        Function<WaitSignalFn>(fn)(board, s.signal, Arg(a, arg::kTimeoutMs), &w1);
    } else if (fn == "FgFreeSignal") {
        Function<FreeSignalFn>(fn)(board, s.signal);
    } else if (fn == "FgIsV96") {
        Function<IsV96Fn>(fn)(board);
    } else if (fn == "FgBoardOpenDialog") {
        Function<DialogFn>(fn)(Arg(a, arg::kA1), Arg(a, arg::kA2), &w1, &w2, &w3, &w4);
    }
    return true;
}

std::string RecordingPath() {
    static const std::string path =
        "/tmp/captfg-fuzz-replay-" + std::to_string(getpid()) + ".jsonl";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ResetEverything();
    SimBoardDescription board = SmallBoard(8, 64, 48);
    simboard_install(&board);
    {
        std::ofstream out(RecordingPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    char error[512] = {};
    if (simboard_replay_load(RecordingPath().c_str(), error, sizeof error) == 0) {
        Require(strncmp(error, "line ", 5) == 0, "a refused recording names its line");
        return 0;
    }
    // Accepted: every line nests at most four deep and parses.
    Session session;
    std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
    std::string text;
    while (std::getline(lines, text)) {
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        Require(line.is_object(), "an accepted recording's lines are objects");
        const auto kind = line.find(key::kKind);
        if (kind == line.end() || *kind != captfg_recording::line_kind::kCall) continue;
        Args args;
        const nlohmann::json &recorded = line.at(key::kArgs);
        for (auto it = recorded.begin(); it != recorded.end(); ++it) {
            args[it.key()] = it.value().get<uint32_t>();
        }
        if (!Call(session, line.at(key::kFunction).get<std::string>(), args)) break;
    }
    char report[1024] = {};
    const int followed = simboard_replay_verdict(report, sizeof report);
    Require(followed == 1 ? report[0] == 0 : strncmp(report, "call ", 5) == 0,
            "the replay follows, or its report names the call");
    char divergence[1024] = {};
    if (simboard_replay_divergence(divergence, sizeof divergence) != 0) {
        Require(followed == 0 && strcmp(divergence, report) == 0,
                "a divergence is the verdict's report");
    }
    simboard_replay_stop();
    return 0;
}
