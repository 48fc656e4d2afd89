#!/usr/bin/python3
"""What `acqhost --record` costs: a 4096 x 3072 8-bit sequence of 32 frames
captured with and without the recorder (hashes only), pinned with taskset to
one core, three cores and every core, the two runs of each pair side by side
so that they share the machine's load. Prints the machine, the load before
and after, and per core count the median capture times (as acqhost reports
them) and the median of the pairs' ratios against the goal of 1.10.

    bench/record_cost.py [--acqhost build/native/bin/acqhost] [--rounds 9]
                         [--first-cpu 0] [--frames 32]

The recorded capture is slower by the frames' hashes alone; a verdict needs
a quiet machine (load average below a third of the cores)."""

import argparse
import ctypes
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL = 1.10


def lscpu():
    facts = {}
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return facts
    for line in out.splitlines():
        key, _, value = line.partition(":")
        facts[key.strip()] = value.strip()
    return facts


def copy_speed():
    """One-core memmove of 64 MiB, the best of five, in GB/s."""
    size = 64 << 20
    a = ctypes.create_string_buffer(size)
    b = ctypes.create_string_buffer(size)
    ctypes.memmove(b, a, size)
    best = None
    for _ in range(5):
        start = time.perf_counter()
        ctypes.memmove(b, a, size)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return size / best / 1e9


def load():
    return os.getloadavg()


def capture_seconds(acqhost, cpus, folder, frames, record):
    args = ["taskset", "-c", cpus, acqhost, "--width", "4096", "--height", "3072", "--depth", "8"]
    if record:
        args += ["--record", os.path.join(folder, "session.jsonl")]
    args += ["sequence", "--frames", str(frames), "--format", "raw", "--output-dir",
             os.path.join(folder, "frames"), "--overwrite"]
    run = subprocess.run(args, capture_output=True, text=True)
    found = re.search(r"acquired in ([0-9.]+) s", run.stdout + run.stderr)
    if run.returncode != 0 or found is None:
        sys.exit("acqhost failed (%d): %s" % (run.returncode, (run.stdout + run.stderr)[-600:]))
    if record and "record: " not in run.stdout:
        sys.exit("the recording was not written whole: " + run.stderr[-600:])
    return float(found.group(1))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--acqhost", default=os.path.join(here, "..", "build", "native", "bin",
                                                          "acqhost"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--frames", type=int, default=32)
    parser.add_argument("--first-cpu", type=int, default=0,
                        help="the first of the cores used (give quiet ones)")
    o = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    first = o.first_cpu
    sets = [("1 core", "%d" % first), ("3 cores", "%d-%d" % (first, first + 2)),
            ("all %d cores" % cores, "0-%d" % (cores - 1))]
    sets = [s for s in sets if s[1] == "0-%d" % (cores - 1) or int(s[1].split("-")[-1]) < cores]

    facts = lscpu()
    print("processor:  %s (family %s, model %s)" % (facts.get("Model name", "?"),
                                                   facts.get("CPU family", "?"),
                                                   facts.get("Model", "?")))
    print("caches:     L2 %s, L3 %s; %d cores" % (facts.get("L2 cache", "?"),
                                                 facts.get("L3 cache", "?"), cores))
    print("copy:       %.1f GB/s, one core, memmove of 64 MiB" % copy_speed())
    before = load()
    print("load before: %.2f %.2f %.2f" % before)

    parent = "/dev/shm" if os.path.isdir("/dev/shm") else None
    folder = tempfile.mkdtemp(prefix="captfg-record-cost-", dir=parent)
    times = {name: ([], [], []) for name, _ in sets}
    try:
        for _ in range(o.rounds):
            for name, cpus in sets:
                plain = capture_seconds(o.acqhost, cpus, folder, o.frames, False)
                recorded = capture_seconds(o.acqhost, cpus, folder, o.frames, True)
                times[name][0].append(plain)
                times[name][1].append(recorded)
                times[name][2].append(recorded / plain)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    after = load()
    print("load after:  %.2f %.2f %.2f" % after)
    loaded = max(before[0], after[0]) > cores / 3
    print()
    print("%-14s %12s %12s %8s  %s" % ("cores", "unrecorded", "recorded", "ratio", "goal <= %.2f"
                                       % GOAL))
    for name, _ in sets:
        plain, recorded, ratios = times[name]
        ratio = statistics.median(ratios)
        verdict = "met" if ratio <= GOAL else "missed"
        if loaded:
            verdict += " (load above a third of the cores: no verdict)"
        print("%-14s %10.1f ms %10.1f ms %8.2f  %s" % (name, 1000 * statistics.median(plain),
                                                      1000 * statistics.median(recorded), ratio,
                                                      verdict))
    print("(%d rounds of %d frames; medians, the ratio of each pair run side by side)"
          % (o.rounds, o.frames))


if __name__ == "__main__":
    main()
