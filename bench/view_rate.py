#!/usr/bin/python3
"""The viewer's figures: display frames per second of `acqhost view` at 1, 12
and 50 MP, 8 and 16 bits, on SDL's software renderer under an Xvfb of its
own, and what a displayed frame costs beside the copy the board's loop makes
anyway (AcqGetImage). Not a test: it prints a table.

  bench/view_rate.py [--acqhost PATH] [--wine-run PATH] [--seconds S]

Default acqhost: build/bench/bin/acqhost, else build/native/bin/acqhost;
build/windows/bin/acqhost.exe with --wine-run.
With --wine-run (tools/wine-run) the Windows acqhost.exe runs under Wine.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SIZES = [("1 MP", 1024, 1024), ("12 MP", 4096, 3072), ("50 MP", 8192, 6144)]
DEPTHS = [8, 16]
SUMMARY = re.compile(r"(\d+) frames? shown in ([\d.]+) s: ([\d.]+) frames per second; .* per "
                     r"frame ([\d.]+) ms copying \(AcqGetImage\), ([\d.]+) ms displaying")


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return server, ":" + number.strip().decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--acqhost")
    parser.add_argument("--wine-run")
    parser.add_argument("--seconds", type=float, default=3,
                        help="about how long each row runs")
    options = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    acqhost = os.path.abspath(options.acqhost) if options.acqhost else None
    if acqhost is None:
        builds = ("windows",) if options.wine_run else ("bench", "native")
        for build in builds:
            candidate = os.path.join(root, "build", build, "bin",
                                     "acqhost.exe" if options.wine_run else "acqhost")
            if os.path.exists(candidate):
                acqhost = candidate
                break
    if acqhost is None or shutil.which("Xvfb") is None:
        print("needs a built acqhost and Xvfb", file=sys.stderr)
        return 2
    if options.wine_run:
        options.wine_run = os.path.abspath(options.wine_run)
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display, SDL_RENDER_DRIVER="software")
    work = tempfile.mkdtemp(prefix="view-rate-")
    if options.wine_run:
        # A Wine prefix of its own, whose desktop is on this display.
        env["WINEPREFIX"] = os.path.join(work, "prefix")
        for step in (["wineboot", "-u"], ["wineserver", "-w"]):
            subprocess.run(step, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("acqhost view, SDL software renderer under Xvfb, window at most 1280 x 960 "
          "(larger frames fit)%s" % (" under Wine" if options.wine_run else ""))
    print("| frame | bits | display fps | copy ms/frame (AcqGetImage) | display ms/frame |")
    print("|---|---|---|---|---|")
    try:
        for label, width, height in SIZES:
            for depth in DEPTHS:
                # A first short run gives the rate; the row then runs about
                # --seconds long.
                frames = 3
                for attempt in range(2):
                    command = ([options.wine_run] if options.wine_run else []) + [
                        acqhost, "--width", str(width), "--height", str(height), "--depth",
                        str(depth), "view", "--frames", str(frames), "--rate", "0"]
                    done = subprocess.run(command, env=env, cwd=work, capture_output=True,
                                          text=True, timeout=600)
                    found = SUMMARY.search(done.stdout)
                    if done.returncode != 0 or not found:
                        print("| %s | %d | failed: %s |" % (label, depth,
                                                          done.stderr.strip()[-200:]))
                        break
                    fps = float(found.group(3))
                    if attempt == 0:
                        frames = max(3, int(fps * options.seconds))
                        continue
                    print("| %s (%d x %d) | %d | %.1f | %.2f | %.2f |"
                          % (label, width, height, depth, fps, float(found.group(4)),
                             float(found.group(5))))
                    sys.stdout.flush()
    finally:
        if options.wine_run:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
