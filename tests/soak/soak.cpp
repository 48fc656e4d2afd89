// Soak: loads the plug-in as the host does and runs long series of board
// opens and closes, snaps, sequence captures and integrations on the
// simulated board, with the journal off. Reports resident memory and what
// the stand-ins hold at the start and at the end, and fails on any growth
// (resident memory: more than a few pages).
//
//   captfg_soak [--open-close N] [--snaps N] [--sequences N] [--integrations N]
//               [--short FACTOR]
//
// The full soak runs a 1024 x 1024 board at 8, 16 and 32 bits in turn, one
// round each: 300 open/close cycles, 10000 snaps, 300 sequences and 300
// integrations. --short runs a 64 x 48 board at 8 bits instead, with 10000
// open/close cycles, 100000 snaps, 1000 sequences and 1000 integrations each
// divided by FACTOR (at least 1 each). The other options set one count.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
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
#include <malloc.h>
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

constexpr uint32_t kSequenceFrames = 4;
constexpr uint32_t kIntegratedFrames = 4;

// One board the soak runs on.
struct Board {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// The short soak's board, and the full soak's boards (a megapixel at one
// byte, one word and four bytes per pixel).
constexpr Board kShortBoard{64, 48, 8};
constexpr Board kFullBoards[] = {{1024, 1024, 8}, {1024, 1024, 16}, {1024, 1024, 32}};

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
    long openClose;
    long snaps;
    long sequences;
    long integrations;
};

// The short soak's counts before --short divides them, and the full soak's;
// each with the warm-up round that comes first.
constexpr Counts kShortCounts{10000, 100000, 1000, 1000};
constexpr Counts kShortWarmUp{1000, 100, 10, 10};
constexpr Counts kFullCounts{300, 10000, 300, 300};
constexpr Counts kFullWarmUp{10, 100, 10, 10};

// Bytes the C library's allocator has handed out and not had back, where it
// tells (glibc); 0 elsewhere.
uint64_t AllocatedBytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
#else
    return 0;
#endif
}

// Resident memory may rise by a few pages with no block held: the heap's top
// settles where freed blocks lie, a page of the runtime is touched late. The
// allocator's count may rise by a block or two the runtime keeps once (32
// bytes here, with every count at 0). Neither depends on the counts; a leak
// does, and one block of the smallest size (32 bytes) lost per open/close or
// per snap of the short soak is several times the allocator's slack.
constexpr uint64_t kResidentSlackBytes = 64 * 1024;
constexpr uint64_t kAllocatedSlackBytes = 1024;

struct Snapshot {
    uint64_t resident = 0;
    uint64_t allocated = 0;
    std::string held;  // the stand-ins' accounting
};

Snapshot Take() {
    Snapshot s;
    s.resident = ResidentBytes();
    s.allocated = AllocatedBytes();
    s.held = stand_ins::Leaks();
    return s;
}

void Print(const char *when, const Snapshot &s) {
    printf("%-6s resident %8.1f KiB, allocated %8.1f KiB, stand-ins hold: %s\n", when,
           static_cast<double>(s.resident) / 1024.0, static_cast<double>(s.allocated) / 1024.0,
           s.held.empty() ? "nothing" : s.held.c_str());
}

int32_t CAPTFG_CALL QuietProgress(int32_t, int32_t, int32_t, int32_t) { return 0; }

struct Tally {
    std::map<long, long> results;
    void Add(long result) { results[result] += 1; }
    // Whether every result was the one given (also when there was none).
    bool All(long expected) const {
        return results.empty() || (results.size() == 1 && results.count(expected) == 1);
    }
    std::string Text() const {
        std::string text;
        for (const auto &entry : results) {
            text += " " + std::to_string(entry.second) + "x" + std::to_string(entry.first);
        }
        return text;
    }
};

// One round of everything on the installed board; the counts scale it.
bool Round(PluginModule &plugin, const Board &board, const Counts &counts, bool report) {
    bool ok = true;
    Tally opens;
    for (long i = 0; i < counts.openClose; ++i) {
        opens.Add(plugin.AcqOpen());
        plugin.AcqClose();
    }
    if (!opens.All(kOpenSucceeded)) ok = false;

    if (plugin.AcqOpen() != kOpenSucceeded) {
        fprintf(stderr, "soak: the board does not open\n");
        return false;
    }
    for (long i = 0; i < counts.snaps; ++i) plugin.AcqSnap();

    const size_t frameBytes =
        size_t{board.width} * board.height * simboard_bytes_per_pixel(board.depth);
    std::vector<std::vector<uint8_t>> frames(kSequenceFrames, std::vector<uint8_t>(frameBytes));
    std::vector<void *> buffers;
    for (auto &frame : frames) buffers.push_back(frame.data());
    Tally sequences;
    for (long i = 0; i < counts.sequences; ++i) {
        // One frame skipped first and one between frames; no external trigger.
        sequences.Add(plugin.AcqGetSequence(buffers.data(), kSequenceFrames, 1, 1, 0));
    }

    Tally integrations;
    const ProgressHook hook{QuietProgress, 0};
    for (long i = 0; i < counts.integrations; ++i) {
        const int32_t image = plugin.AcqAdd(kIntegratedFrames, kIntegratedFrames, &hook);
        integrations.Add(image >= 0 ? 0 : image);
        if (image >= 0) simhost_delete_image(image);  // the host's to free
    }
    plugin.AcqClose();
    if (!sequences.All(kSequenceCaptured) || !integrations.All(0)) ok = false;
    if (report) {
        printf("open/close %ld (results:%s)\n", counts.openClose, opens.Text().c_str());
        printf("snaps      %ld\n", counts.snaps);
        printf("sequences  %ld (results:%s)\n", counts.sequences, sequences.Text().c_str());
        printf("integrations %ld (results, 0 = image:%s)\n", counts.integrations,
               integrations.Text().c_str());
    }
    return ok;
}

// Warm-up, then one round on one board, with its memory before and after;
// 0 when nothing grew and every call succeeded.
int Soak(PluginModule &plugin, const Board &board, const Counts &warmUp, const Counts &counts) {
    printf("=== %u x %u, %u bits\n", board.width, board.height, board.depth);
    stand_ins::Reset();
    SimBoardDescription description = stand_ins::DefaultBoard();
    description.width = board.width;
    description.height = board.height;
    description.depth = board.depth;
    stand_ins::Install(description);
    simtrace_set_enabled(0);  // a journal of millions of lines is not what is measured

    // A short warm-up round first, through the same code and the same
    // printing, so that what the runtime allocates or pages in once does not
    // count as growth.
    printf("warm-up:\n");
    bool ok = Round(plugin, board, warmUp, true);
    Print("warm", Take());
    const Snapshot start = Take();
    Print("start", start);
    ok = Round(plugin, board, counts, true) && ok;
    const Snapshot end = Take();
    Print("end", end);

    int status = ok ? 0 : 1;
    if (!ok) fprintf(stderr, "soak: an open, a sequence or an integration failed\n");
    if (!end.held.empty() || end.held != start.held) {
        fprintf(stderr, "soak: the stand-ins' accounting grew\n");
        status = 1;
    }
#if defined(CAPTFG_SOAK_UNDER_ASAN)
    printf("resident memory not compared: the address sanitizer's quarantine grows it\n");
#else
    if (end.allocated > start.allocated + kAllocatedSlackBytes) {
        fprintf(stderr, "soak: allocated memory grew by %llu bytes (more than %llu)\n",
                static_cast<unsigned long long>(end.allocated - start.allocated),
                static_cast<unsigned long long>(kAllocatedSlackBytes));
        status = 1;
    }
    if (end.resident > start.resident + kResidentSlackBytes) {
        fprintf(stderr, "soak: resident memory grew by %llu bytes (more than %llu)\n",
                static_cast<unsigned long long>(end.resident - start.resident),
                static_cast<unsigned long long>(kResidentSlackBytes));
        status = 1;
    }
#endif
    return status;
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
    const char *const countOptions[] = {"--open-close", "--snaps", "--sequences", "--integrations"};
    long given[4] = {-1, -1, -1, -1};  // -1: not given
    long factor = 0;                   // 0: the full soak
    for (int i = 1; i < argc; ++i) {
        int option = 0;
        while (option < 4 && strcmp(argv[i], countOptions[option]) != 0) ++option;
        if (option < 4) {
            given[option] = Arg(argc, argv, &i);
        } else if (strcmp(argv[i], "--short") == 0) {
            factor = std::max(Arg(argc, argv, &i), 1L);
        } else {
            fprintf(stderr,
                    "usage: %s [--open-close N] [--snaps N] [--sequences N] [--integrations N] "
                    "[--short FACTOR]\n",
                    argv[0]);
            return 2;
        }
    }
    const bool isShort = factor > 0;
    Counts counts = isShort ? kShortCounts : kFullCounts;
    long *const fields[4] = {&counts.openClose, &counts.snaps, &counts.sequences,
                             &counts.integrations};
    for (int k = 0; k < 4; ++k) {
        if (isShort) *fields[k] = std::max(*fields[k] / factor, 1L);
        if (given[k] >= 0) *fields[k] = given[k];
    }

#if defined(__GLIBC__)
    // A fixed threshold: blocks of a frame's size are mapped and unmapped
    // with every allocation. Left to itself the C library raises the
    // threshold after the first such block is freed and serves the next ones
    // from its heap, which keeps them resident after they are freed and would
    // read as growth of a megapixel frame or more.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    stand_ins::Reset();
    PluginModule plugin;
    std::string error;
    if (!plugin.Load(&error)) {
        fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    if (isShort) {
        status = Soak(plugin, kShortBoard, kShortWarmUp, counts);
    } else {
        for (const Board &board : kFullBoards) status |= Soak(plugin, board, kFullWarmUp, counts);
    }
    plugin.Unload();
    const std::string afterUnload = stand_ins::Leaks();
    printf("after unload, stand-ins hold: %s\n",
           afterUnload.empty() ? "nothing" : afterUnload.c_str());
    if (!afterUnload.empty()) {
        fprintf(stderr, "soak: the unload left something held\n");
        status = 1;
    }
    printf("%s\n", status == 0 ? "no growth" : "GROWTH");
    fflush(stdout);
    return status;
}
