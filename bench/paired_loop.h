// A path's benchmark loop: the path timed, then its baselines (the pairs)
// run between its runs, iteration by iteration, so that the ratios compare
// the same moments of a run on a machine whose memory others share.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/baselines.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// A baseline run between two runs of a path, its mean time (over `units`)
// reported in `counter`: the ratio then compares the same moments of the run
// on a machine whose memory others share.
struct Pair {
    std::string name;  // counters <name>_ns (mean) and <name>_ratio (median of path / pair)
    Kernel run;
    double units;        // the pair's time is divided by this (frames per run)
    bool againstExtra;   // compared with the path's extra figure, not its own time
    bool limit = false;  // one of the copies whose best is the limit
};

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What one run of a path took: its time, and optionally a second figure
// (the normalisation of AcqAdd). Negative: the path failed.
struct PathTimes {
    double seconds;
    double extra;
};

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times `path` as the iteration time and every pair after it. Besides the
// means, the medians of the paths' times and of the ratios between a path
// and its pairs, iteration by iteration, keep a burst of load elsewhere on
// the machine from moving a ratio.
//
// The limit pairs of a path (and those of its extra figure) give the
// counters limit_ratio (acc_limit_ratio): the median of the path's time over
// the best of them in the same iteration.
template <class Path>
void PairedLoop(benchmark::State &state, const char *what, Path &&path,
                const std::vector<Pair> &pairs) {
    std::vector<double> totals(pairs.size());
    std::vector<std::vector<double>> ratios(pairs.size());
    std::vector<double> times;
    std::vector<double> extras;
    std::vector<double> limitRatios[2];
    bool hasLimit[2] = {false, false};
    for (const Pair &p : pairs) hasLimit[p.againstExtra ? 1 : 0] |= p.limit;
    for (auto _ : state) {
        const PathTimes t = path();
        if (t.seconds < 0) {
            state.SkipWithError((std::string(what) + " failed").c_str());
            return;
        }
        state.SetIterationTime(t.seconds);
        times.push_back(t.seconds);
        extras.push_back(t.extra);
        double best[2] = {0, 0};
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Clock::time_point start = Clock::now();
            pairs[i].run();
            benchmark::ClobberMemory();
            const double seconds = Seconds(start, Clock::now()) / pairs[i].units;
            totals[i] += seconds;
            ratios[i].push_back((pairs[i].againstExtra ? t.extra : t.seconds) / seconds);
            double &b = best[pairs[i].againstExtra ? 1 : 0];
            if (pairs[i].limit && (b == 0 || seconds < b)) b = seconds;
        }
        for (int k = 0; k < 2; ++k) {
            if (hasLimit[k]) limitRatios[k].push_back((k == 1 ? t.extra : t.seconds) / best[k]);
        }
    }
    if (hasLimit[0]) state.counters["limit_ratio"] = Median(limitRatios[0]);
    if (hasLimit[1]) state.counters["acc_limit_ratio"] = Median(limitRatios[1]);
    state.counters["median_ns"] = Median(times) * 1e9;
    if (!extras.empty() && extras.front() >= 0) {
        state.counters["extra_median_ns"] = Median(extras) * 1e9;
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        state.counters[pairs[i].name + "_ns"] =
            benchmark::Counter(totals[i] * 1e9, benchmark::Counter::kAvgIterations);
        state.counters[pairs[i].name + "_ratio"] = Median(ratios[i]);
    }
}

// The limit's copies (memcpy among them) as pairs of a path's own time, or
// of its extra figure with names prefixed "acc_".
inline void AddLimitPairs(std::vector<Pair> &pairs, const Copies &copies, double units,
                          bool againstExtra) {
    for (const Baseline &copy : copies) {
        const std::string name = copy.name == "memcpy" ? "memcpy" : "lim_" + copy.name;
        pairs.push_back({againstExtra ? "acc_" + name : name, copy.run, units, againstExtra, true});
    }
}

}  // namespace bench
