#!/usr/bin/env python3
"""Prints the benchmark suite's ratio table from its JSON results.

Every path's time is shown as a ratio of memcpy of its input bytes and of a
library baseline run on the same bytes in the same process, beside the
target ratio. Standard library only.

Usage: bench_table.py [build/bench/results.json]
"""

import json
import sys

SIZES = ["1920x1080", "4096x3072"]
DEPTHS = [8, 10, 12, 14, 16, 24, 32]


def bytes_per_pixel(depth):
    if depth == 8:
        return 1
    if depth <= 16:
        return 2
    return 3 if depth == 24 else 4


def full_library(depth):
    return "yuv_argb_to_raw" if bytes_per_pixel(depth) == 4 else "yuv_copy"


def view_library(depth):
    b = bytes_per_pixel(depth)
    if b == 1:
        return "yuv_copy"
    if b == 2:
        return "yuv_16to8"
    return "yuv_extract_byte" if b == 4 else None


def full_target(depth):
    # (ratio to memcpy at most, must be faster than the library baseline)
    return (1.2, True) if bytes_per_pixel(depth) == 4 else (1.05, False)


def view_target(depth):
    if depth == 8:
        return (1.05, False)  # the 8-bit view of an 8-bit frame is the plain copy
    return (1.0, False)


# Path rows: title, benchmark, memcpy baseline, library baseline, target.
ROWS = [
    ("AcqGetLine, full depth", "line_full", "memcpy", full_library, full_target),
    ("AcqGetLine, 8-bit view", "line_view", "memcpy", view_library, view_target),
    ("AcqGetImage, whole buffer", "image_whole", "memcpy", full_library, full_target),
    ("AcqGetImage, line by line", "image_lines", "memcpy", full_library, full_target),
    ("AcqAdd, per frame", "add.frame", "memcpy", lambda d: "cv_add", lambda d: (3.0, False)),
    ("AcqAdd, normalisation", "add.normalise", "memcpy_acc", lambda d: "libdivide",
     lambda d: (1.5, True)),
    ("AcqGetSequence, per frame", "sequence", "memcpy_seq", lambda d: None,
     lambda d: (1.05, False)),
]

LIBRARY_NAMES = {
    "yuv_copy": "libyuv CopyPlane",
    "yuv_argb_to_raw": "libyuv ARGBToRAW",
    "yuv_16to8": "libyuv Convert16To8Plane",
    "yuv_extract_byte": "libyuv ARGBExtractAlpha",
    "cv_add": "OpenCV add",
    "libdivide": "libdivide vector",
}

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs = data.get("benchmarks", [])
    results = {}
    # With repetitions the medians stand for their benchmark; a benchmark
    # that stopped with an error has no aggregates and keeps its run.
    for wanted in ("iteration", "median"):
        for r in runs:
            kind = r.get("aggregate_name", "") if r.get("run_type") == "aggregate" else "iteration"
            if kind != wanted:
                continue
            key = "/".join(r.get("run_name", r["name"]).split("/")[:3])
            results[key] = r
    return data.get("context", {}), results


def time_ns(run):
    return float(run["real_time"]) * TO_NS.get(run.get("time_unit", "ns"), 1.0)


class Figures:
    """Times in ns and paired ratios by benchmark key; errors by key."""

    def __init__(self, results):
        self.times = {}
        self.errors = {}
        # Medians of path / baseline over the iterations of a path's own
        # benchmark, the baselines run between its runs: (x memcpy, x library,
        # library).
        self.ratios = {}
        for key, run in results.items():
            if run.get("error_occurred"):
                self.errors[key] = run.get("error_message", "error")
                continue
            self.times[key] = float(run["median_ns"]) if "median_ns" in run else time_ns(run)
            path, _, rest = key.partition("/")
            if path == "add":
                self.times["add.frame/" + rest] = self.times[key]
                self.times["add.normalise/" + rest] = float(run.get("extra_median_ns", 0.0))
                self.ratios["add.frame/" + rest] = (
                    run.get("memcpy_ratio"), run.get("library_ratio"), "cv_add")
                self.ratios["add.normalise/" + rest] = (
                    run.get("acc_memcpy_ratio"), run.get("acc_library_ratio"), "libdivide")
            elif "memcpy_ratio" in run:
                self.ratios[key] = (run["memcpy_ratio"], run.get("library_ratio"),
                                    run.get("label"))
            if path == "sequence":
                self.times["sequence.fps/" + rest] = float(run.get("fps", 0.0))

    def get(self, path, at):
        return self.times.get(path + "/" + at)

    def error(self, path, at):
        base = path.split(".")[0]
        return self.errors.get(path + "/" + at) or self.errors.get(base + "/" + at)


def fmt_time(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    return "%.1f us" % (ns / 1e3)


def ratio(a, b):
    return a / b if a is not None and b else None


def table(figures, size, in_cache):
    lines = [
        "| path | depth | time | x memcpy | x library (baseline) | target | met |",
        "|---|---|---|---|---|---|---|",
    ]
    for title, path, limit, library_of, target_of in ROWS:
        for depth in DEPTHS:
            at = "%s/%d" % (size, depth)
            library = library_of(depth)
            most, beat = target_of(depth)
            target = "<= %.2f" % most + (", < library" if beat else "")
            measured = figures.get(path, at)
            error = figures.error(path, at)
            if measured is None and not error:
                continue  # not run (filtered out)
            if error:
                lines.append("| %s | %d | not measured: %s | | | %s | |"
                             % (title, depth, error, target))
                continue
            paired = figures.ratios.get(path + "/" + at)
            if paired and paired[0]:
                to_limit, to_library = paired[0], paired[1]
                library = paired[2] or library
            else:
                # Baselines timed on their own.
                to_limit = ratio(measured, figures.get(limit, at))
                to_library = ratio(measured, figures.get(library, at) if library else None)
            cell = fmt_time(measured)
            if path == "sequence":
                cell += " (%.0f fps" % figures.get("sequence.fps", at)
                if to_limit:
                    cell += "; memcpy %.0f" % (1e9 * to_limit / measured)
                cell += ")"
            library_cell = ("%.2f (%s)" % (to_library, LIBRARY_NAMES.get(library, library))
                            if to_library is not None else "-")
            if to_limit is None:
                met = "-"
            else:
                faster = to_library is not None and to_library < 1.0
                ok = to_limit <= most and (faster or not beat)
                met = "yes" if ok else "no"
                if in_cache:
                    met = "(%s)" % met
            lines.append("| %s | %d | %s | %s | %s | %s | %s |" % (
                title, depth, cell, "%.2f" % to_limit if to_limit is not None else "-",
                library_cell, target, met))
    return "\n".join(lines)


def peak_table(results):
    lines = []
    for key, run in sorted(results.items()):
        if not key.startswith("peak_memory/"):
            continue
        at = key.partition("/")[2]
        if run.get("error_occurred"):
            lines.append("| %s | not measured: %s | | | |"
                         % (at, run.get("error_message", "error")))
            continue
        lines.append("| %s | %.0f frames | %.1f MiB | %.1f MiB | %.1f MiB |" % (
            at, run.get("frames", 0), run.get("peak_rss_MiB", 0), run.get("integration_MiB", 0),
            run.get("expected_MiB", 0)))
    if not lines:
        return ""
    head = ["| integration | frames | peak RSS | above the open board"
            " | accumulators + output + line |",
            "|---|---|---|---|---|"]
    return "\n".join(head + lines)


def main(argv):
    path = argv[1] if len(argv) > 1 else "build/bench/results.json"
    context, results = load(path)
    figures = Figures(results)
    llc = 0
    for cache in context.get("caches", []):
        if cache.get("type") in ("Unified", "Data"):
            llc = max(llc, int(cache.get("size", 0)))
    print("Ratios in one run on %s (%s CPUs, last-level cache %d KiB)%s." % (
        context.get("host_name", "this machine"), context.get("num_cpus", "?"), llc // 1024,
        ", quick run" if context.get("captfg_quick") == "1" else ""))
    for size in SIZES:
        w, h = (int(v) for v in size.split("x"))
        # Source and destination of the smallest frame together within the
        # cache: the ratios then compare cache speeds, not memory speeds.
        in_cache = llc > 0 and 2 * w * h <= llc
        rows = table(figures, size, in_cache)
        if rows.count("\n") < 2:
            continue  # nothing of this size was run
        print()
        print("### %s%s" % (size, " (frames partly in the cache: verdicts in brackets)"
                            if in_cache else ""))
        print()
        print(rows)
    peaks = peak_table(results)
    if peaks:
        print()
        print("### Peak memory")
        print()
        print(peaks)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
