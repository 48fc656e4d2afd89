// Soak: loads the plug-in as the host does and runs long series of board
// opens and closes, snaps, sequence captures and integrations on the
// simulated board, with the journal off. Reports resident memory and what
// the stand-ins hold at the start and at the end, and fails on any growth.
//
//   captfg_soak [--open-close N] [--snaps N] [--sequences N] [--integrations N]
//               [--short FACTOR]
//
// Defaults: 10000 open/close cycles, 100000 snaps, 1000 sequences, 1000
// integrations; --short divides every count by FACTOR (at least 1 each).

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/plugin_module.h"
#include "tests/support/stand_ins.h"
#include "tests/support/windows_double.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#else
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CAPTFG_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAPTFG_SOAK_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint32_t kSequenceFrames = 4;

uint64_t ResidentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return 0;
    return counters.WorkingSetSize;
#else
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = fscanf(statm, "%lu %lu", &size, &resident);
    fclose(statm);
    if (read != 2) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

struct Counts {
    long openClose = 10000;
    long snaps = 100000;
    long sequences = 1000;
    long integrations = 1000;
};

struct Snapshot {
    uint64_t resident = 0;
    std::string held;  // the stand-ins' accounting
};

Snapshot Take() {
    Snapshot s;
    s.resident = ResidentBytes();
    s.held = stand_ins::Leaks();
    return s;
}

void Print(const char *when, const Snapshot &s) {
    printf("%-6s resident %8.1f KiB, stand-ins hold: %s\n", when,
           static_cast<double>(s.resident) / 1024.0, s.held.empty() ? "nothing" : s.held.c_str());
}

int32_t CAPTFG_CALL QuietProgress(int32_t, int32_t, int32_t, int32_t) { return 0; }

struct Tally {
    std::map<long, long> results;
    void Add(long result) { results[result] += 1; }
    std::string Text() const {
        std::string text;
        for (const auto &entry : results) {
            text += " " + std::to_string(entry.second) + "x" + std::to_string(entry.first);
        }
        return text;
    }
};

// One round of everything; the counts scale it.
bool Round(PluginModule &plugin, const Counts &counts, bool report) {
    bool ok = true;
    Tally opens;
    for (long i = 0; i < counts.openClose; ++i) {
        opens.Add(plugin.AcqOpen());
        plugin.AcqClose();
    }
    if (opens.results.size() != 1 || opens.results.count(kOpenSucceeded) == 0) ok = false;

    if (plugin.AcqOpen() != kOpenSucceeded) {
        fprintf(stderr, "soak: the board does not open\n");
        return false;
    }
    for (long i = 0; i < counts.snaps; ++i) plugin.AcqSnap();

    std::vector<std::vector<uint8_t>> frames(kSequenceFrames,
                                             std::vector<uint8_t>(size_t{kWidth} * kHeight));
    std::vector<void *> buffers;
    for (auto &frame : frames) buffers.push_back(frame.data());
    Tally sequences;
    for (long i = 0; i < counts.sequences; ++i) {
        sequences.Add(plugin.AcqGetSequence(buffers.data(), kSequenceFrames, 1, 1, 0));
    }

    Tally integrations;
    const ProgressHook hook{QuietProgress, 0};
    for (long i = 0; i < counts.integrations; ++i) {
        const int32_t image = plugin.AcqAdd(4, 4, &hook);
        integrations.Add(image >= 0 ? 0 : image);
        if (image >= 0) simhost_delete_image(image);  // the host's to free
    }
    plugin.AcqClose();
    if (report) {
        printf("open/close %ld (results:%s)\n", counts.openClose, opens.Text().c_str());
        printf("snaps      %ld\n", counts.snaps);
        printf("sequences  %ld (results:%s)\n", counts.sequences, sequences.Text().c_str());
        printf("integrations %ld (results, 0 = image:%s)\n", counts.integrations,
               integrations.Text().c_str());
    }
    return ok;
}

long Arg(int argc, char **argv, int *i) {
    if (*i + 1 >= argc) {
        fprintf(stderr, "soak: %s needs a number\n", argv[*i]);
        exit(2);
    }
    *i += 1;
    return strtol(argv[*i], nullptr, 10);
}

}  // namespace

int main(int argc, char **argv) {
    Counts counts;
    long factor = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--open-close") == 0) {
            counts.openClose = Arg(argc, argv, &i);
        } else if (strcmp(argv[i], "--snaps") == 0) {
            counts.snaps = Arg(argc, argv, &i);
        } else if (strcmp(argv[i], "--sequences") == 0) {
            counts.sequences = Arg(argc, argv, &i);
        } else if (strcmp(argv[i], "--integrations") == 0) {
            counts.integrations = Arg(argc, argv, &i);
        } else if (strcmp(argv[i], "--short") == 0) {
            factor = Arg(argc, argv, &i);
        } else {
            fprintf(stderr,
                    "usage: %s [--open-close N] [--snaps N] [--sequences N] [--integrations N] "
                    "[--short FACTOR]\n",
                    argv[0]);
            return 2;
        }
    }
    if (factor > 1) {
        for (long *count :
             {&counts.openClose, &counts.snaps, &counts.sequences, &counts.integrations}) {
            *count = *count / factor > 0 ? *count / factor : 1;
        }
    }

    stand_ins::Reset();
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = kWidth;
    board.height = kHeight;
    stand_ins::Install(board);
    simtrace_set_enabled(0);  // a journal of millions of lines is not what is measured

    PluginModule plugin;
    std::string error;
    if (!plugin.Load(&error)) {
        fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    // A short warm-up round first, through the same code and the same
    // printing, so that what the runtime allocates or pages in once does not
    // count as growth.
    Counts warmUp{1000, 100, 10, 10};
    printf("warm-up:\n");
    bool ok = Round(plugin, warmUp, true);
    Print("warm", Take());
    const Snapshot start = Take();
    Print("start", start);
    ok = Round(plugin, counts, true) && ok;
    const Snapshot end = Take();
    Print("end", end);
    plugin.Unload();
    const std::string afterUnload = stand_ins::Leaks();
    printf("after unload, stand-ins hold: %s\n",
           afterUnload.empty() ? "nothing" : afterUnload.c_str());

    int status = ok ? 0 : 1;
    if (!ok) fprintf(stderr, "soak: an open failed\n");
    if (!end.held.empty() || !afterUnload.empty() || end.held != start.held) {
        fprintf(stderr, "soak: the stand-ins' accounting grew\n");
        status = 1;
    }
#if defined(CAPTFG_SOAK_UNDER_ASAN)
    printf("resident memory not compared: the address sanitizer's quarantine grows it\n");
#else
    if (end.resident > start.resident) {
        fprintf(stderr, "soak: resident memory grew by %llu bytes\n",
                static_cast<unsigned long long>(end.resident - start.resident));
        status = 1;
    }
#endif
    printf("%s\n", status == 0 ? "no growth" : "GROWTH");
    fflush(stdout);
    return status;
}
