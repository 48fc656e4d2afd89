// --trace's stream: journal lines and export calls in one order,
// with times, nesting, hex statuses and folded runs.

#include "tools/acqhost/trace/trace_stream.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "simulator/board/simboard_control.h"
#include "simulator/trace/simtrace.h"

namespace acqhost {
namespace {

using Clock = std::chrono::steady_clock;

struct Source {
    const char *name;
    uint32_t bit;
};
const Source kSources[] = {
    {"board", kTraceBoard},
    {"host", kTraceHost},
    {"windows", kTraceWindows},
    {"plugin", kTracePlugin},
};

// One printed call's place and times.
struct Stamp {
    double wall = 0;
    double virtualSeconds = -1;  // below 0: not known
};

// The run of calls being folded: its first call has been printed; the
// later ones are counted and the last kept.
struct Run {
    std::string key;                     // source, depth, function and answer
    std::vector<std::string> arguments;  // of the last call
    int counting = -1;  // the argument that counts up by one through the run; -1: none yet
    std::string function;
    const char *source = "";
    int depth = 0;
    uint32_t count = 0;
    std::string last;
    Stamp lastStamp;
};

struct Stream {
    std::mutex lock;
    uint32_t sources = 0;
    bool simulated = false;
    bool begun = false;
    Clock::time_point start;
    Run run;
};

Stream &TheStream() {
    static Stream *stream = new Stream;  // outlives the listeners of every static destructor
    return *stream;
}

// The depth of export calls on this thread: the calls they make are nested.
thread_local int exportDepth = 0;

Stamp Now(const Stream &s) {
    Stamp stamp;
    stamp.wall = std::chrono::duration<double>(Clock::now() - s.start).count();
    if (s.simulated) {
        const int board = simboard_searched_board();
        if (board >= 0) {
            stamp.virtualSeconds = static_cast<double>(simboard_virtual_time_ms(board)) / 1000.0;
        }
    }
    return stamp;
}

void Print(const Stamp &stamp, const char *source, int depth, const std::string &text) {
    char clock[32] = "-";
    if (stamp.virtualSeconds >= 0) snprintf(clock, sizeof clock, "%.3f", stamp.virtualSeconds);
    fprintf(stderr, "trace %10.6f %8s %-7s %*s%s\n", stamp.wall, clock, source, 2 * depth, "",
            text.c_str());
}

// Prints what the run holds beyond its first call.
void FlushRun(Stream &s) {
    Run &r = s.run;
    if (r.count == 2) {
        Print(r.lastStamp, r.source, r.depth, r.last);
    } else if (r.count > 2) {
        Print(r.lastStamp, r.source, r.depth,
              r.function + " x " + std::to_string(r.count) + ", the last " + r.last);
    }
    r = Run{};
}

std::vector<std::string> Arguments(const std::string &call) {
    std::vector<std::string> arguments;
    const size_t open = call.find('(');
    const size_t close = call.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return arguments;
    size_t begin = open + 1;
    while (true) {
        const size_t comma = call.find(',', begin);
        if (comma == std::string::npos || comma > close) {
            arguments.push_back(call.substr(begin, close - begin));
            return arguments;
        }
        arguments.push_back(call.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

// Whether a call continues the run: the same arguments, or all the same but
// one that counts up by one from call to call (a line number, an index).
// Calls with other arguments (the codes of successive inquiries) stay apart.
bool Continues(const Run &run, const std::vector<std::string> &arguments, int *counting) {
    if (arguments.size() != run.arguments.size()) return false;
    int differing = -1;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == run.arguments[i]) continue;
        if (differing >= 0) return false;
        differing = static_cast<int>(i);
    }
    *counting = run.counting;
    if (differing < 0) return run.counting < 0;
    if (run.counting >= 0 && run.counting != differing) return false;
    char *end = nullptr;
    const long long before = strtoll(run.arguments[differing].c_str(), &end, 10);
    if (*end != 0) return false;
    const long long now = strtoll(arguments[differing].c_str(), &end, 10);
    if (*end != 0 || now != before + 1) return false;
    *counting = differing;
    return true;
}

// "FgInquire(256,65537,*)=268435462" as "...=0x10000006": the board's
// statuses as its error display writes them; 0 stays 0.
std::string WithHexStatus(const std::string &line) {
    const size_t equals = line.rfind(")=");
    if (equals == std::string::npos) return line;
    const std::string digits = line.substr(equals + 2);
    char *end = nullptr;
    const unsigned long long status = strtoull(digits.c_str(), &end, 10);
    if (digits.empty() || *end != 0 || status == 0 || status > 0xFFFFFFFFull) return line;
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08llx", status);
    return line.substr(0, equals + 2) + hex;
}

void Listen(const char *source, const char *line, void *) {
    Stream &s = TheStream();
    std::lock_guard<std::mutex> hold(s.lock);
    uint32_t bit = kTraceAll;  // a source without a name of its own is always shown
    const char *name = source;
    for (const Source &known : kSources) {
        if (std::string(source) == known.name) {
            bit = known.bit;
            name = known.name;
        }
    }
    if ((s.sources & bit) == 0) return;
    const std::string text = bit == kTraceBoard ? WithHexStatus(line) : std::string(line);
    const int depth = (s.sources & kTracePlugin) != 0 ? exportDepth : 0;
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    const std::string function = text.substr(0, open);
    const std::string answer = close == std::string::npos ? "" : text.substr(close + 1);
    const std::string key =
        std::string(name) + "|" + std::to_string(depth) + "|" + function + "|" + answer;
    const Stamp stamp = Now(s);
    std::vector<std::string> arguments = Arguments(text);
    int counting = -1;
    if (s.run.count > 0 && s.run.key == key && Continues(s.run, arguments, &counting)) {
        s.run.count += 1;
        s.run.last = text;
        s.run.lastStamp = stamp;
        s.run.arguments = std::move(arguments);
        s.run.counting = counting;
        return;
    }
    FlushRun(s);
    Print(stamp, name, depth, text);
    s.run.arguments = std::move(arguments);
    s.run.key = key;
    s.run.function = function;
    s.run.source = name;
    s.run.depth = depth;
    s.run.count = 1;
}

void PrintExport(const std::string &text) {
    Stream &s = TheStream();
    std::lock_guard<std::mutex> hold(s.lock);
    if ((s.sources & kTracePlugin) == 0) return;
    FlushRun(s);
    Print(Now(s), "plugin", exportDepth, text);
}

}  // namespace

bool ParseTraceSources(const std::string &text, uint32_t *sources, std::string *error) {
    *sources = 0;
    if (text.empty() || text == "all") {
        *sources = kTraceAll;
        return true;
    }
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t comma = text.find(',', begin);
        const std::string word =
            text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        bool known = false;
        for (const Source &s : kSources) {
            if (word == s.name) {
                *sources |= s.bit;
                known = true;
            }
        }
        if (!known) {
            *error = "--trace=" + text + ": \"" + word +
                     "\" is not a source; give all or some of board, host, windows and plugin, "
                     "e.g. --trace=board,plugin";
            return false;
        }
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return true;
}

void BeginTrace(uint32_t sources, bool simulated) {
    Stream &s = TheStream();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // One stream a process: a command of several sessions (demo) keeps
        // one header and one wall clock.
        if (!s.begun) {
            s.begun = true;
            s.start = Clock::now();
            fprintf(stderr, "trace %10s %8s %-7s %s\n", "wall", "virtual", "source", "call");
        }
        s.sources = sources;
        s.simulated = simulated;
        s.run = Run{};
    }
    simtrace_set_listener(&Listen, nullptr);
}

void EndTrace() {
    simtrace_set_listener(nullptr, nullptr);
    Stream &s = TheStream();
    std::lock_guard<std::mutex> hold(s.lock);
    FlushRun(s);
    s.sources = 0;
}

void TraceExportEntered(const std::string &call) {
    PrintExport(call);
    exportDepth += 1;
}

void TraceExportReturned(const std::string &result) {
    exportDepth -= 1;
    PrintExport(result);
}

}  // namespace acqhost
