#!/usr/bin/env python3
"""Prints the benchmark suite's ratio tables from its JSON results.

Every path's time is shown against the limit (the best, iteration by
iteration, of memcpy, a loop of ordinary stores, streaming stores, `rep
movsb` and libyuv CopyPlane of its input bytes, or of the same pattern of
line copies for the line reads, all run in the same process between the
path's runs), against memcpy alone and against a library baseline on the
same bytes, beside its goal. With two result files (the native build's,
then the i686 build's under Wine) the tables hold both side by side.

Every table starts with the machine: the processor's model and family, its
last-level cache, one core's bandwidth of the four copies, and the load
average before and after the run (from RESULTS-load.txt beside each
results file, which scripts/bench writes). A run whose load average
exceeded a third of the cores says so beside every verdict: it is no
verdict. Standard library only.

Usage: bench_table.py [build/bench/results.json [build/windows-bench/results.json]]
"""

import os

import json
import sys

SIZES = ["1024x1024", "1920x1080", "4096x3072", "8192x6144"]
DEPTHS = [8, 10, 12, 14, 16, 24, 32]
# Where the line-by-line copy is held to the whole-buffer copy.
IMAGE_GOAL_SIZES = ["1024x1024", "4096x3072"]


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


# A goal: (at most this, against what, and whether the library must be
# beaten). Against "limit" or, for the line-by-line copy, "whole" (the
# whole-buffer copy of the same frame).
def copy_goal(depth):
    # Four-byte pixels leave as three bytes (four-to-three).
    return (1.0, "limit", True) if bytes_per_pixel(depth) == 4 else (1.10, "limit", False)


def view_goal(depth):
    # The 8-bit view of an 8-bit frame is the plain copy.
    return (1.10, "limit", False) if depth == 8 else (1.0, "limit", False)


def lines_goal(depth):
    return (1.05, "whole", False)


# The integration's traffic over a frame copy's (read the frame, write as
# much): a frame's samples read and its sums read and written, 2.5 x the
# copy at every depth but four-byte pixels (read four bytes, three 16-bit
# sums: 2.0); the normalisation reads the sums and writes the output, 1.5 x
# the copy (1.125 x for four-byte pixels, whose copy moves more).
def add_floor(depth):
    return 2.0 if bytes_per_pixel(depth) == 4 else 2.5


def normalise_floor(depth):
    return 1.125 if bytes_per_pixel(depth) == 4 else 1.5


def add_goal(depth):
    return (round(1.1 * add_floor(depth), 3), "limit", False)


def normalise_goal(depth):
    return (round(1.1 * normalise_floor(depth), 3), "limit", False)


OFFSETS = [16, 64, 4080]


# Path rows: title, benchmark, library baseline, goal.
ROWS = [
    ("AcqGetLine, full depth, filling a frame", "line_full", full_library, copy_goal),
    ("AcqGetLine, full depth, one reused buffer", "line_reused", lambda d: None,
     lambda d: (1.10, "limit", False)),
    ("AcqGetLine, 8-bit view", "line_view", view_library, view_goal),
    ("AcqGetImage, whole buffer", "image_whole", full_library, copy_goal),
    ("AcqGetImage, line by line", "image_lines", full_library, lines_goal),
    ("AcqAdd, per frame", "add.frame", lambda d: "cv_add", add_goal),
    ("AcqAdd, normalisation", "add.normalise", lambda d: "libdivide", normalise_goal),
    ("AcqGetSequence, per frame", "sequence", lambda d: None, lambda d: (1.10, "limit", False)),
]
# The same rows into destinations off a page's start.
for _offset in OFFSETS:
    ROWS += [
        ("AcqGetLine, full depth, filling a frame, +%d" % _offset, "line_full_o%d" % _offset,
         full_library, copy_goal),
        ("AcqGetLine, 8-bit view, +%d" % _offset, "line_view_o%d" % _offset, view_library,
         view_goal),
        ("AcqGetSequence, per frame, +%d" % _offset, "sequence_o%d" % _offset, lambda d: None,
         lambda d: (1.10, "limit", False)),
    ]

END_TO_END = [
    ("AcqSnap + AcqGetImage(-1)", "e2e_new"),
    ("AcqSnap + AcqGetImage(id)", "e2e_into"),
    ("AcqAdd(4, ...), whole call", "e2e_add"),
]

LIBRARY_NAMES = {
    "yuv_copy": "libyuv CopyPlane",
    "yuv_argb_to_raw": "libyuv ARGBToRAW",
    "yuv_16to8": "libyuv Convert16To8Plane",
    "yuv_extract_byte": "libyuv ARGBExtractAlpha",
    "cv_add": "OpenCV add",
    "libdivide": "libdivide vector",
}

COPIES = [("memcpy", "memcpy"), ("store", "ordinary-store loop"), ("stream", "streaming stores"),
          ("movsb", "rep movsb"), ("yuv_plane", "libyuv CopyPlane")]

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def time_ns(run):
    return float(run["real_time"]) * TO_NS.get(run.get("time_unit", "ns"), 1.0)


class Results:
    """One run's figures: per benchmark key (path/WxH/depth) its run, the
    median of its repetitions where it had several."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.context = data.get("context", {})
        self.runs = {}
        # The medians stand for their benchmark; a benchmark that stopped
        # with an error has no aggregates and keeps its run.
        for wanted in ("iteration", "median"):
            for r in data.get("benchmarks", []):
                kind = (r.get("aggregate_name", "") if r.get("run_type") == "aggregate"
                        else "iteration")
                if kind != wanted:
                    continue
                key = "/".join(r.get("run_name", r["name"]).split("/")[:3])
                self.runs[key] = r
        self.build = self.context.get("captfg_build", "native")
        self.verdict = self.context.get("captfg_verdict_size", SIZES[-1])
        self.cache = int(self.context.get("captfg_cache_bytes", "0") or 0)
        self.repetitions = int(self.context.get("captfg_repetitions", "1") or 1)
        self.quick = self.context.get("captfg_quick") == "1"
        self.cores = int(self.context.get("num_cpus", 0) or 0)
        # Load averages (1, 5, 15 minutes) before and after, where scripts/bench
        # wrote them beside the results.
        self.load_before = self.load_after = None
        load_path = os.path.splitext(path)[0] + "-load.txt"
        if os.path.exists(load_path):
            with open(load_path, encoding="utf-8") as f:
                rows = [line.split()[:3] for line in f if line.strip()]
            if len(rows) >= 1:
                self.load_before = [float(v) for v in rows[0]]
            if len(rows) >= 2:
                self.load_after = [float(v) for v in rows[1]]

    def busy(self):
        """True where the load average before or after the run exceeded a
        third of the cores (or the load is unknown)."""
        if self.load_before is None or not self.cores:
            return True
        loads = self.load_before[:1] + (self.load_after[:1] if self.load_after else [])
        return max(loads) > self.cores / 3.0

    def run(self, path, at):
        return self.runs.get(path.split(".")[0] + "/" + at)

    def error(self, path, at):
        r = self.run(path, at)
        if r is not None and r.get("error_occurred"):
            return r.get("error_message", "error")
        return None

    def figures(self, path, at):
        """(time ns, x limit, x memcpy, x library, library name) or None."""
        r = self.run(path, at)
        if r is None or r.get("error_occurred"):
            return None
        base, _, part = path.partition(".")
        if base == "add" and part == "normalise":
            return (float(r.get("extra_median_ns", 0.0)), r.get("acc_limit_ratio"),
                    r.get("acc_memcpy_ratio"), r.get("acc_library_ratio"), "libdivide")
        measured = float(r["median_ns"]) if "median_ns" in r else time_ns(r)
        if base == "line_reused":
            return (measured, r.get("limit_ratio"), r.get("memcpy_ratio"), None, None)
        library = r.get("label") or ("cv_add" if base == "add" else None)
        return (measured, r.get("limit_ratio"), r.get("memcpy_ratio"), r.get("library_ratio"),
                library if r.get("library_ratio") is not None else None)

    def bandwidths(self, at):
        """GB/s of each copy of one frame, from the copies run between the
        frame paths' runs (the medians of their means over the paths)."""
        w, h, depth = at.replace("/", "x").split("x")
        frame = int(w) * int(h) * bytes_per_pixel(int(depth))
        found = []
        for key, title in COPIES:
            counter = "memcpy_ns" if key == "memcpy" else "lim_%s_ns" % key
            times = sorted(float(r[counter]) for r in (
                self.run(p, at) for p in ("line_full", "line_view", "image_whole", "image_lines"))
                if r and not r.get("error_occurred") and r.get(counter))
            if times:
                middle = times[len(times) // 2] if len(times) % 2 else (
                    times[len(times) // 2 - 1] + times[len(times) // 2]) / 2
                found.append((title, frame / middle))
        return found


def fmt_time(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    return "%.1f us" % (ns / 1e3)


def fmt_ratio(value):
    return "%.2f" % value if value is not None else "-"


def goal_text(goal):
    most, against, beat = goal
    text = "<= %.2f x %s" % (most, "whole buffer" if against == "whole" else "limit")
    return text + (", < library" if beat else "")


def row_verdict(results, path, at, goal):
    """(ratio the goal reads, met or None) for one row of one build."""
    figures = results.figures(path, at)
    if figures is None:
        return None, None
    most, against, beat = goal
    if against == "whole":
        whole = results.figures("image_whole", at)
        value = figures[0] / whole[0] if whole and whole[0] else None
    else:
        value = figures[1]
    if value is None:
        return None, None
    ok = value <= most
    if beat and figures[3] is not None:
        # A build without the library (i686) is read by the ratio alone.
        ok = ok and figures[3] < 1.0
    return value, ok


def met_text(ok, counts, busy=False):
    if ok is None:
        return "-"
    text = "yes" if ok else "no"
    if busy:
        text += ", busy machine: no verdict"
    return text if counts else "(%s)" % text


def fmt_load(load):
    return "%.2f, %.2f, %.2f" % tuple(load) if load else "unknown"


def describe(results):
    lines = []
    c = results.context
    plugin_cache = int(c.get("captfg_plugin_cache_bytes", "0") or 0)
    lines.append("Processor: %s, %s; last-level cache %s (as the plug-in reads cpuid), %s"
                 " (as the benchmark library reads it); string move reported fast (ERMS/FSRM):"
                 " %s." % (
                     c.get("captfg_cpu_model", "unknown"), c.get("captfg_cpu_family", "unknown"),
                     "%d MiB" % (plugin_cache >> 20) if plugin_cache else "unknown",
                     "%d MiB" % (results.cache >> 20) if results.cache else "unknown",
                     "yes" if c.get("captfg_fast_string_move") == "1" else "no"))
    lines.append("Load average (1, 5, 15 minutes) before the run: %s; after: %s; %d cores%s." % (
        fmt_load(results.load_before), fmt_load(results.load_after), results.cores,
        ": busy (above a third of the cores), so no verdict" if results.busy() else ": quiet"))
    cache = "%d MiB" % (results.cache >> 20) if results.cache else "unknown"
    lines.append("%s build, one run on %s (%s CPUs)%s: last-level cache %s; verdict size %s"
                 " (its frames and their destinations at least four times the cache, or the"
                 " largest), medians of %d repetitions there." % (
                     "i686 (under Wine)" if results.build == "i686" else "Native",
                     results.context.get("host_name", "this machine"),
                     results.context.get("num_cpus", "?"),
                     ", quick run" if results.quick else "", cache, results.verdict,
                     results.repetitions))
    at = results.verdict + "/16"
    found = results.bandwidths(at)
    if found:
        lines.append("Copy bandwidth of one core, %s frames (%.0f MiB): %s." % (
            at, bandwidth_bytes(results.verdict, 16) / 2**20,
            ", ".join("%s %.1f GB/s" % item for item in found)))
    pages = results.runs.get("stream_pages/" + at)
    plain = results.runs.get("stream/" + at)
    if pages and plain and not pages.get("error_occurred") and not plain.get("error_occurred"):
        lines.append("Not among the limit's copies: streaming stores over four pages in turn"
                     " (glibc's large-copy pattern) %.1f GB/s alone, against plain streaming"
                     " stores alone %.1f GB/s: interleaving %s on this machine." % (
                         bandwidth_bytes(results.verdict, 16) / time_ns(pages),
                         bandwidth_bytes(results.verdict, 16) / time_ns(plain),
                         "gains" if time_ns(pages) < time_ns(plain) else "loses"))
    return lines


def bandwidth_bytes(size, depth):
    w, h = (int(v) for v in size.split("x"))
    return w * h * bytes_per_pixel(depth)


def path_table(builds, size):
    """The path rows of one size for one or more builds."""
    single = len(builds) == 1
    if single:
        head = ["| path | depth | time | x limit | x memcpy | x library (baseline) | goal | met |",
                "|---|---|---|---|---|---|---|---|"]
    else:
        names = [("i686" if b.build == "i686" else "native") for b in builds]
        cells = []
        for n in names:
            cells += ["%s time" % n, "x limit", "x memcpy"]
        head = ["| path | depth | " + " | ".join(cells) + " | x library (baseline) | goal | met"
                " (" + " / ".join(names) + ") |",
                "|" + "---|" * (len(cells) + 5)]
    lines = []
    for title, path, library_of, goal_of in ROWS:
        for depth in DEPTHS:
            at = "%s/%d" % (size, depth)
            goal = goal_of(depth)
            cells = []
            verdicts = []
            library_cell = "-"
            seen = False
            for b in builds:
                figures = b.figures(path, at)
                error = b.error(path, at)
                seen = seen or figures is not None or error is not None
                # The image goal at 1 and 12 MP counts for the image rows only.
                counts_here = size == b.verdict or (
                    size in IMAGE_GOAL_SIZES and path == "image_lines")
                if error:
                    cells += ["not measured: %s" % error, "", ""]
                    verdicts.append("-")
                    continue
                if figures is None:
                    cells += ["-", "-", "-"]
                    verdicts.append("-")
                    continue
                measured, to_limit, to_memcpy, to_library, library = figures
                cell = fmt_time(measured)
                if path == "sequence":
                    fps = b.run(path, at).get("fps")
                    if fps:
                        cell += " (%.0f fps)" % fps
                if path.startswith("add."):
                    r = b.run(path, at)
                    touch = r.get("touch_ns" if path == "add.frame" else "out_touch_ns")
                    if touch is not None:
                        cell += " (host's first touch apart: %s%s)" % (
                            fmt_time(float(touch)),
                            " in the first frame" if path == "add.frame" else "")
                if path == "image_lines":
                    whole = b.figures("image_whole", at)
                    if whole and whole[0]:
                        cell += " (%.2f x whole" % (measured / whole[0])
                        host = b.run(path, at).get("host_lines_ns")
                        if host is not None:
                            host = float(host)
                            cell += "; the host library's line calls %s, %.2f x whole without" % (
                                fmt_time(host), (measured - host) / whole[0])
                        cell += ")"
                cells += [cell, fmt_ratio(to_limit), fmt_ratio(to_memcpy)]
                if to_library is not None and library_cell == "-":
                    library_cell = "%.2f (%s)" % (to_library, LIBRARY_NAMES.get(library, library))
                _, ok = row_verdict(b, path, at, goal)
                verdicts.append(met_text(ok, counts_here, b.busy()))
            if not seen:
                continue  # not run (filtered out)
            lines.append("| %s | %d | %s | %s | %s | %s |" % (
                title, depth, " | ".join(cells), library_cell, goal_text(goal),
                " / ".join(verdicts)))
    if not lines:
        return ""
    return "\n".join(head + lines)


def end_to_end_table(builds):
    names = [("i686" if b.build == "i686" else "native") for b in builds]
    cells = []
    for n in names:
        prefix = "" if len(builds) == 1 else n + " "
        cells += [prefix + "time", "host images", "plug-in", "plug-in x limit", "x limit"]
    head = ["| call | frame | " + " | ".join(cells) + " |", "|" + "---|" * (len(cells) + 2)]
    lines = []
    for title, path in END_TO_END:
        for size in SIZES:
            for depth in DEPTHS:
                at = "%s/%d" % (size, depth)
                row = []
                seen = False
                for b in builds:
                    r = b.run(path, at)
                    if r is None:
                        row += ["-"] * 5
                        continue
                    seen = True
                    if r.get("error_occurred"):
                        row += ["not measured: %s" % r.get("error_message", "error")] + [""] * 4
                        continue
                    row += [fmt_time(float(r["median_ns"])), fmt_time(float(r["host_ns"])),
                            fmt_time(float(r["rest_ns"])), fmt_ratio(r.get("rest_limit_ratio")),
                            fmt_ratio(r.get("limit_ratio"))]
                if seen:
                    lines.append("| %s | %s | %s |" % (title, at, " | ".join(row)))
    if not lines:
        return ""
    return "\n".join(head + lines)


# The goals as one list: title, rows (paths, depths), sizes ("verdict" or
# named), goal (a tuple, or a function of the depth giving one).
def offset_paths(path):
    return [path] + ["%s_o%d" % (path, o) for o in OFFSETS]


GOALS = [
    ("Whole-buffer copy", ["image_whole"], [8, 10, 12, 14, 16, 24], "verdict",
     (1.10, "limit", False)),
    ("Sequence copy, every destination offset", offset_paths("sequence"), DEPTHS, "verdict",
     (1.10, "limit", False)),
    ("Full-depth line reads filling a frame, every offset", offset_paths("line_full"),
     [8, 10, 12, 14, 16, 24], "verdict", (1.10, "limit", False)),
    ("Full-depth line reads into one reused buffer", ["line_reused"], DEPTHS, "verdict",
     (1.10, "limit", False)),
    ("8-bit view, every offset", offset_paths("line_view"), [10, 12, 14, 16, 24, 32], "verdict",
     (1.0, "limit", False)),
    ("Four-to-three, line reads, every offset", offset_paths("line_full"), [32], "verdict",
     (1.0, "limit", True)),
    ("Four-to-three, into an image", ["image_whole"], [32], "verdict", (1.0, "limit", True)),
    ("Line-by-line copy, 12 MP", ["image_lines"], DEPTHS, "4096x3072", (1.05, "whole", False)),
    ("Line-by-line copy, 1 MP", ["image_lines"], DEPTHS, "1024x1024", (1.05, "whole", False)),
    ("AcqAdd per frame, 1.1 x the traffic floor (2.5; 2.0 for 32 bits)", ["add.frame"], DEPTHS,
     "verdict", add_goal),
    ("AcqAdd per frame at 12 MP", ["add.frame"], DEPTHS, "4096x3072", add_goal),
    ("Normalisation, 1.1 x the traffic floor (1.5; 1.125 for 32 bits)", ["add.normalise"],
     DEPTHS, "verdict", normalise_goal),
    ("Normalisation at 12 MP", ["add.normalise"], DEPTHS, "4096x3072", normalise_goal),
]


def goal_of(goal, depth):
    return goal(depth) if callable(goal) else goal


def goal_summary(builds):
    names = [("i686" if b.build == "i686" else "native") for b in builds]
    head = ["| goal | " + " | ".join("%s: worst (row)" % n for n in names) + " | target | met |",
            "|" + "---|" * (len(names) + 3)]
    lines = []
    for title, paths, depths, where, goal in GOALS:
        cells = []
        verdicts = []
        for b in builds:
            size = b.verdict if where == "verdict" else where
            worst = None
            all_ok = True
            for path in paths:
                for depth in depths:
                    at = "%s/%d" % (size, depth)
                    value, ok = row_verdict(b, path, at, goal_of(goal, depth))
                    if value is None:
                        continue
                    # Read against the goal: the worst is the one furthest over it.
                    over = value / goal_of(goal, depth)[0]
                    if worst is None or over > worst[0]:
                        worst = (over, value, path, depth)
                    all_ok = all_ok and ok
            if worst is None:
                cells.append("-")
                verdicts.append("-")
                continue
            _, value, path, depth = worst
            cell = "%.2f (%s/%d) at %s" % (value, path.split(".")[0], depth, size)
            if goal_of(goal, depth)[2]:
                library = b.figures(path, "%s/%d" % (size, depth))[3]
                cell += "; %s x libyuv" % fmt_ratio(library) if library is not None else ""
            cells.append(cell)
            verdicts.append(("yes" if all_ok else "no") +
                            (" (busy machine: no verdict)" if b.busy() else ""))
        target = goal_text(goal) if not callable(goal) else "<= %s x limit" % " / ".join(
            "%.2f" % goal(d)[0] for d in sorted({8, 32}))
        lines.append("| %s | %s | %s | %s |" % (title, " | ".join(cells), target,
                                                 " / ".join(verdicts)))
    return "\n".join(head + lines)


def peak_table(results):
    lines = []
    for key, run in sorted(results.runs.items()):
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
    paths = argv[1:] or ["build/bench/results.json"]
    builds = [Results(p) for p in paths]
    for b in builds:
        for line in describe(b):
            print(line)
    print()
    print("### Goals")
    print()
    print(goal_summary(builds))
    for size in SIZES:
        rows = path_table(builds, size)
        if not rows:
            continue  # nothing of this size was run
        counted = [size == b.verdict for b in builds]
        print()
        print("### %s%s" % (size, "" if any(counted) else
                            " (not the verdict size: verdicts in brackets, but for the image"
                            " rows' goal at 1 and 12 MP)"
                            if size in IMAGE_GOAL_SIZES else
                            " (not the verdict size: verdicts in brackets)"))
        print()
        print(rows)
    e2e = end_to_end_table(builds)
    if e2e:
        print()
        print("### What a user waits for")
        print()
        print(e2e)
    for b in builds:
        peaks = peak_table(b)
        if peaks:
            print()
            print("### Peak memory (%s)" % b.build)
            print()
            print(peaks)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
