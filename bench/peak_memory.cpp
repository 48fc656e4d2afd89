// Peak memory of one long integration, measured in a fresh process
// (this program run again) so the other benchmarks' buffers do not count.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/bench_board.h"
#include "bench/bench_registry.h"
#include "plugin/entry_points.h"

// Compares the memory one long integration takes with a computed estimate. PeakMemory starts this
// program again with a --peak-integration argument and reads the child's standard output through a
// pipe. In the child, RunPeakIntegration opens the board, notes the peak, runs AcqAdd and prints
// one line of four numbers. The parent turns that line into the iteration time and the counters,
// so the request text and the report line must stay in step on both sides.
extern char **environ;

namespace bench {
namespace {

// Peak resident size of this process in KiB. VmHWM is the peak of this
// program's own memory; ru_maxrss, the fallback, also takes in the peak of
// the process that spawned it (Linux carries that over the exec).
long PeakRssKiB() {
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = -1;
        while (fgets(line, sizeof line, status) != nullptr) {
            if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        }
        fclose(status);
        // Still -1 when no VmHWM line was found, which leads to the fallback.
        if (kib >= 0) return kib;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What the integration itself is to hold at its peak: the accumulators, the
// output image and the line buffer.
double ExpectedMiB(const Geometry &g) {
    const double pixels = double(g.width) * g.height;
    double bytes = 0;
    // Per pixel, accumulator plus output bytes, then one line. At 8 bits, 1024 x 1024 gives 3 *
    // 1048576 + 1024 bytes, about 3.001 MiB.
    switch (ReportedDepth(g.depth)) {
        case 8: bytes = pixels * (2 + 1) + g.width; break;
        case 24: bytes = pixels * (6 + 3) + 3.0 * g.width; break;
        default: bytes = pixels * (4 + 2) + 2.0 * g.width; break;
    }
    return bytes / (1024.0 * 1024.0);
}

void PeakMemory(benchmark::State &state, Geometry g, Options options) {
    const std::string request = GeometryName(g) + "/" + std::to_string(options.peakFrames);
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string flag = "--peak-integration=" + request;
        char program[] = "/proc/self/exe";
        char *argv[] = {program, const_cast<char *>(flag.c_str()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must be closed before the read loop: while it is open, read never
        // sees end of file and would block after the child exits.
        close(out[1]);
        char text[256] = {};
        size_t got = 0;
        // A pipe may deliver the line in pieces. The last byte of text is never filled, so the
        // string stays terminated for sscanf.
        for (ssize_t n;
             got + 1 < sizeof text && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;) {
            got += size_t(n);
        }
        close(out[0]);
        int status = 0;
        if (spawned == 0) waitpid(child, &status, 0);
        long openKiB = 0;
        long peakKiB = 0;
        double seconds = 0;
        int result = 0;
        // A child that rejects the request or cannot open the board prints only to stderr, so the
        // scan finds fewer than four fields.
        if (spawned != 0 || !WIFEXITED(status) ||
            sscanf(text, "%ld %ld %lf %d", &openKiB, &peakKiB, &seconds, &result) != 4) {
            state.SkipWithError("the peak-memory run did not report");
            break;
        }
        if (result < 0) {
            state.SkipWithError(("AcqAdd returned " + std::to_string(result)).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
        state.counters["open_rss_MiB"] = double(openKiB) / 1024.0;
        // The rise of the high-water mark during AcqAdd: 20480 KiB open and 51200 KiB peak give 30
        // MiB.
        state.counters["integration_MiB"] = double(peakKiB - openKiB) / 1024.0;
        state.counters["expected_MiB"] = ExpectedMiB(g);
        state.counters["frames"] = options.peakFrames;
    }
}

}  // namespace

// The lambda copies g and options because it runs after this function has returned.
void RegisterPeakMemory(const Geometry &g, const Options &options) {
    benchmark::RegisterBenchmark(("peak_memory/" + GeometryName(g)).c_str(),
                                 [=](benchmark::State &s) { PeakMemory(s, g, options); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

int RunPeakIntegration(const char *request) {
    unsigned width = 0, height = 0, depth = 0, frames = 0;
    if (sscanf(request, "%ux%u/%u/%u", &width, &height, &depth, &frames) != 4) {
        fprintf(stderr, "bad --peak-integration %s\n", request);
        return 2;
    }
    const std::string error = UseBoard(Geometry{width, height, depth});
    if (!error.empty()) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Read after UseBoard, so that the board's own set-up counts as baseline and not as
    // integration.
    const long openKiB = PeakRssKiB();
    const auto start = std::chrono::steady_clock::now();
    // The frame count is also the divisor, and no progress hook is passed.
    const int32_t id = AcqAdd(static_cast<int32_t>(frames), static_cast<int32_t>(frames), nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakKiB = PeakRssKiB();
    // A negative id is printed too and the exit code stays 0; PeakMemory reports it as the AcqAdd
    // error.
    printf("%ld %ld %.6f %d\n", openKiB, peakKiB, seconds, int(id));
    ReleaseBoard();
    return 0;
}

}  // namespace bench
