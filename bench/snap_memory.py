#!/usr/bin/python3
"""Peak resident memory of `acqhost snap` at 50 MP (8192 x 6144), 8 and 16
bits, PNG and TIFF, beside what the snap must hold: the frame (the plug-in's
capture buffer), the simulated board's pattern of it, and the host image.
Each run is a fresh process; its peak is the kernel's ru_maxrss of the child.
A snap of a 64 x 48 board gives the process's own floor (code, libraries,
heap). Not a test: it prints a table.

  bench/snap_memory.py [--acqhost PATH] [--cpu N]

Default acqhost: build/bench/bin/acqhost, else build/native/bin/acqhost.
"""

import argparse
import os
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 8192, 6144
MIB = 1024.0 * 1024.0


def machine():
    model, cache = "unknown", "unknown"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            key, _, value = line.partition(":")
            if key.strip() == "Model name":
                model = value.strip()
            if key.strip() == "L3 cache":
                cache = value.strip()
    except OSError:
        pass
    return model, cache


def uptime():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def peak_kib(command, cpu):
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    error = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("acqhost failed: " + " ".join(command) + "\n" + error)
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--acqhost")
    parser.add_argument("--cpu", type=int, help="pin each run to this processor")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    acqhost = args.acqhost
    if acqhost is None:
        for build in ("bench", "native"):
            candidate = os.path.join(root, "build", build, "bin", "acqhost")
            if os.path.exists(candidate):
                acqhost = candidate
                break
    if acqhost is None:
        sys.exit("no acqhost built; give --acqhost")
    model, cache = machine()
    print(f"machine: {model}, L3 {cache}, {os.cpu_count()} processors")
    print(f"load before: {uptime()}")
    with tempfile.TemporaryDirectory() as folder:
        floor = peak_kib([acqhost, "--quiet", "--width", "64", "--height", "48", "snap", "-o",
                          os.path.join(folder, "floor.png")], args.cpu)
        print(f"floor (a 64 x 48 snap): {floor / 1024.0:.1f} MiB")
        print("| depth | file | frame MiB | peak MiB | peak - floor | (peak - floor) / frame |")
        print("|---|---|---|---|---|---|")
        for depth in (8, 16):
            frame = WIDTH * HEIGHT * (1 if depth == 8 else 2)
            for extension in ("png", "tif"):
                path = os.path.join(folder, f"snap{depth}.{extension}")
                peak = peak_kib([acqhost, "--quiet", "--width", str(WIDTH), "--height",
                                 str(HEIGHT), "--depth", str(depth), "--noise", "40", "snap",
                                 "-o", path], args.cpu)
                above = (peak - floor) * 1024.0
                print(f"| {depth} | {extension} | {frame / MIB:.1f} | {peak / 1024.0:.1f} | "
                      f"{above / MIB:.1f} | {above / frame:.2f} |")
                os.remove(path)
    print(f"load after: {uptime()}")
    print("What the snap must hold: the frame, the simulated board's pattern and the image "
          "(3.00 x the frame at 8 and 16 bits), and the encoder's rows and state.")


if __name__ == "__main__":
    main()
