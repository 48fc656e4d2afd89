#!/usr/bin/python3
"""acqhost view end to end: each case starts a display server of its own
(Xvfb on a display number it picks itself, so parallel runs never meet),
runs the viewer on it, sends keys with xdotool and reads what the window
showed back from its screenshot (PIL, pngcheck: tools no one here wrote).

  view_test.py --acqhost PATH [--wine-run PATH] [--other-plugin PATH] --work DIR CASE

Exit 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool on this machine).
"""

import argparse
import os
import queue
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

SKIP = 77
WAIT = 60  # seconds a line or the end of a run may take on a slow machine


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# --- the display server -----------------------------------------------------

class Display:
    """An Xvfb of our own; -displayfd makes it pick a free display number."""

    def __init__(self):
        if shutil.which("Xvfb") is None:
            raise Skip("Xvfb is not installed")
        if shutil.which("xdotool") is None:
            raise Skip("xdotool is not installed")
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + WAIT
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        check(number.strip().isdigit(), "Xvfb did not start (it named no display)")
        self.name = ":" + number.strip().decode()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class SharedDisplay:
    """Under Wine: the Xvfb the fixture started for every run of the build
    (a Wine prefix's desktop stays on the display it was started on)."""

    def __init__(self, wine_dir):
        path = os.path.join(wine_dir, "display")
        if not os.path.exists(path):
            raise Skip("no display was set up (Xvfb or xdotool is missing)")
        with open(path) as f:
            self.name = f.read().strip()

    def close(self):
        pass


def setup_wine(wine_dir):
    """The fixture: one Xvfb and one Wine prefix of this build's own."""
    os.makedirs(wine_dir, exist_ok=True)
    cleanup_wine(wine_dir)
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("no Xvfb or xdotool: the viewer's runs under Wine are skipped")
        return 0
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
         "-noreset"], pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip().isdigit():
        print("Xvfb did not start")
        return 1
    with open(os.path.join(wine_dir, "xvfb.pid"), "w") as f:
        f.write(str(server.pid))
    name = ":" + number.strip().decode()
    env = dict(os.environ, DISPLAY=name, WINEPREFIX=os.path.join(wine_dir, "prefix"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-u"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    # Until the prefix is complete and its server has gone: the runs then
    # start alike on a settled prefix.
    subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    with open(os.path.join(wine_dir, "display"), "w") as f:
        f.write(name)
    print("display %s, Wine prefix %s" % (name, env["WINEPREFIX"]))
    return 0


def cleanup_wine(wine_dir):
    prefix = os.path.join(wine_dir, "prefix")
    if os.path.isdir(prefix) and shutil.which("wineserver"):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in ("display",):
        if os.path.exists(os.path.join(wine_dir, name)):
            os.remove(os.path.join(wine_dir, name))
    pid_file = os.path.join(wine_dir, "xvfb.pid")
    if os.path.exists(pid_file):
        with open(pid_file) as f:
            pid = int(f.read().strip() or 0)
        os.remove(pid_file)
        if pid > 0:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    return 0


# --- one run of the viewer ----------------------------------------------------

class Run:
    """acqhost started with its output followed line by line."""

    count = 0

    def __init__(self, options, args, display, work):
        # Each run's window has a title of its own: under Wine the runs share
        # one display.
        Run.count += 1
        self.title = "acqhost view %s %d" % (options.case, Run.count)
        if "view" in args:
            at = args.index("view") + 1
            args = args[:at] + ["--title", self.title] + args[at:]
        self.command = ([options.wine_run] if options.wine_run else []) + [options.acqhost] + args
        self.wine = bool(options.wine_run)
        env = dict(os.environ)
        env["SDL_RENDER_DRIVER"] = "software"
        if options.wine_dir:
            env["WINEPREFIX"] = os.path.join(options.wine_dir, "prefix")
        if display is None:
            env.pop("DISPLAY", None)
        else:
            env["DISPLAY"] = display.name
        self.display = display
        self.lines = []
        self.queue = queue.Queue()
        self.stderr_path = os.path.join(work, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        self.process = subprocess.Popen(self.command, cwd=work, env=env, stdout=subprocess.PIPE,
                                        stderr=self.stderr_file, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.window = None

    def _read(self):
        for line in self.process.stdout:
            self.queue.put(line.rstrip("\r\n"))
        self.queue.put(None)

    def wait_for(self, pattern):
        """The first line from now on that matches, as a match."""
        deadline = time.time() + WAIT
        while time.time() < deadline:
            try:
                line = self.queue.get(timeout=0.2)
            except queue.Empty:
                continue
            if line is None:
                raise Failure("the viewer ended before saying /%s/; its output:\n%s\n%s"
                              % (pattern, "\n".join(self.lines), self.stderr()))
            self.lines.append(line)
            found = re.search(pattern, line)
            if found:
                return found
        raise Failure("no line /%s/ within %d s; the output so far:\n%s"
                      % (pattern, WAIT, "\n".join(self.lines)))

    def find_window(self):
        env = dict(os.environ, DISPLAY=self.display.name)
        found = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s(:|$)" % self.title],
            env=env, capture_output=True, text=True, timeout=WAIT)
        ids = found.stdout.split()
        check(found.returncode == 0 and ids, "xdotool found no window " + self.title)
        self.window = ids[-1]
        return self.window

    def mouse(self, *steps):
        """Pointer steps through the X server's test extension, as a person's
        mouse: ("move", x, y) to a window pixel, ("click", button) (1 left,
        4 and 5 the wheel), ("down", 1), ("up", 1)."""
        env = dict(os.environ, DISPLAY=self.display.name)
        window = self.window or self.find_window()
        command = ["xdotool"]
        for step in steps:
            if step[0] == "move":
                command += ["mousemove", "--window", window, "--sync", str(step[1]),
                            str(step[2])]
            elif step[0] == "click":
                command += ["click", str(step[1])]
            elif step[0] == "down":
                command += ["mousedown", str(step[1])]
            else:
                command += ["mouseup", str(step[1])]
        if self.wine:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env,
                           capture_output=True, timeout=WAIT)
        sent = subprocess.run(command, env=env, capture_output=True, text=True, timeout=WAIT)
        check(sent.returncode == 0, "%s failed: %s" % (" ".join(command), sent.stderr.strip()))

    def key(self, name):
        """Sends one key to the viewer's window (found by its title); a list
        of names is sent in one go, so that the keys reach the viewer
        together, between two of its frames."""
        names = [name] if isinstance(name, str) else list(name)
        name = " ".join(names)
        env = dict(os.environ, DISPLAY=self.display.name)
        for attempt in range(2):
            if self.window is None:
                found = subprocess.run(
                    ["xdotool", "search", "--sync", "--onlyvisible", "--name",
                     "^%s(:|$)" % self.title],
                    env=env, capture_output=True, text=True, timeout=WAIT)
                ids = found.stdout.split()
                check(found.returncode == 0 and ids, "xdotool found no window " + self.title)
                self.window = ids[-1]
            if self.wine:
                # Wine takes keys from the window that has the focus (the
                # runs that send keys hold a lock, so the focus stays).
                subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=env,
                               capture_output=True, timeout=WAIT)
                sent = subprocess.run(["xdotool", "key"] + names, env=env, capture_output=True,
                                      text=True, timeout=WAIT)
            else:
                sent = subprocess.run(["xdotool", "key", "--window", self.window] + names,
                                      env=env, capture_output=True, text=True, timeout=WAIT)
            if sent.returncode == 0:
                return
            # A key that ends the viewer closes its window between the key's
            # press and its release, and xdotool then reports the release as
            # failed: the key was taken.
            try:
                self.process.wait(1)
                return
            except subprocess.TimeoutExpired:
                pass
            # The window found first may have been one SDL replaced; look again.
            self.window = None
        check(False, "xdotool key %s failed: %s (the viewer %s)"
              % (name, sent.stderr.strip(), "runs" if self.process.poll() is None
                 else "ended with %d" % self.process.returncode))

    def finish(self):
        """Waits for the end; the exit code."""
        try:
            code = self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the viewer did not end within %d s" % WAIT)
        self.reader.join(5)
        while True:
            try:
                line = self.queue.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                self.lines.append(line)
        self.stderr_file.close()
        return code

    def stdout(self):
        return "\n".join(self.lines)

    def stderr(self):
        if not self.stderr_file.closed:
            self.stderr_file.flush()
        with open(self.stderr_path, errors="replace") as f:
            return f.read()


# --- pictures -----------------------------------------------------------------

def image_module():
    try:
        from PIL import Image  # Debian's python3-pil, installed by scripts/install-deps
    except ImportError:
        raise Failure("PIL is missing: /usr/bin/python3 needs python3-pil (scripts/install-deps)")
    return Image


def significant_bits(path):
    """The sBIT chunk of a grey PNG, or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = 8
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"sBIT":
            return data[at + 8]
        if kind == b"IDAT":
            return None
        at += 12 + size
    return None


def samples(path):
    """The frame file as (width, height, channels, rows of sample tuples)."""
    image = image_module().open(path)
    image.load()
    width, height = image.size
    if image.mode in ("I;16", "I;16B", "I"):
        values = list(image.getdata())
        return width, height, 1, 16, [values[y * width:(y + 1) * width] for y in range(height)]
    if image.mode == "L":
        values = list(image.getdata())
        return width, height, 1, 8, [values[y * width:(y + 1) * width] for y in range(height)]
    check(image.mode == "RGB", "%s: unexpected PNG mode %s" % (path, image.mode))
    values = list(image.getdata())
    return width, height, 3, 8, [values[y * width:(y + 1) * width] for y in range(height)]


def percentile_levels(rows, ignore_percent=0.1, stamp_words=2):
    """Automatic levels of grey words: ignore_percent of the samples left out
    at each end, the stamp's first words of row 0 not counted."""
    values = sorted([v for row in rows[:1] for v in row[stamp_words:]] +
                    [v for row in rows[1:] for v in row])
    n = len(values)
    k = min(int(n * (ignore_percent / 100.0)), (n - 1) // 2)
    low, high = values[k], values[n - 1 - k]
    return low, (high if high > low else low + 1)


def levelled(frame_path, full_range_depth=None, levels=None, saturation=None):
    """What the viewer shows of a frame: grey above 8 bits through the window
    and level (percentiles of the frame, the stamp left out; or 0 to
    2^depth - 1; or levels given), 8-bit grey and colour as they are. With
    saturation (the depth's maximum) grey samples at it or above are red, at
    0 blue. Rows of RGB tuples."""
    width, height, channels, bits, rows = samples(frame_path)
    if channels == 3:
        return rows

    def shown(v, grey):
        if saturation is not None and v >= saturation:
            return (255, 0, 0)
        if saturation is not None and v == 0:
            return (0, 0, 255)
        return (grey,) * 3
    if bits == 8:
        return [[shown(v, v) for v in row] for row in rows]
    if levels is not None:
        low, high = levels
    elif full_range_depth is not None:
        low, high = 0, (1 << full_range_depth) - 1
        shift = 16 - (significant_bits(frame_path) or 16)
        if shift > 0 and max(max(r) for r in rows) > high:
            high = (1 << 16) - 1  # a file scaled up to 16 bits
    else:
        low, high = percentile_levels(rows)

    def level(v):
        if v <= low:
            return 0
        if v >= high:
            return 255
        return (v - low) * 255 // (high - low)
    return [[shown(v, level(v)) for v in row] for row in rows]


SCREENSHOT = re.compile(r"screenshot: (.+) \((\d+) x (\d+); frame at (\d+),(\d+), (\d+) x (\d+), "
                        r"showing frame pixels (\d+),(\d+), (\d+) x (\d+)\); status (\d+) px")


def screenshot_area(run, work):
    """The screenshot's frame area as rows of RGB tuples, and the placement."""
    found = None
    for line in run.lines:
        found = SCREENSHOT.search(line) or found
    check(found, "the viewer named no screenshot; its output:\n" + run.stdout())
    path = os.path.join(work, found.group(1))
    x, y, w, h, sx, sy, sw, sh = (int(found.group(i)) for i in range(4, 12))
    image = image_module().open(path).convert("RGB")
    check(image.size == (int(found.group(2)), int(found.group(3))),
          "screenshot %s is %s, the viewer said %s x %s" % (path, image.size, found.group(2),
                                                            found.group(3)))
    pixels = image.load()
    area = [[pixels[x + dx, y + dy] for dx in range(w)] for dy in range(h)]
    return area, (x, y, w, h, sx, sy, sw, sh), image


def compare(shown, expected, placement, tolerance, what, leave_out=None):
    """leave_out: a window rectangle (x0, y0, x1, y1), or a list of them,
    not compared."""
    x, y, w, h, sx, sy, sw, sh = placement
    boxes = [] if leave_out is None else [leave_out] if isinstance(leave_out[0], int) \
        else leave_out
    worst = (0, None)
    for dy in range(h):
        fy = sy + dy * sh // h
        for dx in range(w):
            if any(b[0] <= x + dx < b[2] and b[1] <= y + dy < b[3] for b in boxes):
                continue
            fx = sx + dx * sw // w
            got = shown[dy][dx]
            want = expected[fy][fx]
            diff = max(abs(a - b) for a, b in zip(got, want))
            if diff > worst[0]:
                worst = (diff, "window pixel %d,%d shows %s, frame pixel %d,%d levelled is %s"
                         % (x + dx, y + dy, got, fx, fy, want))
    check(worst[0] <= tolerance, "%s: %s" % (what, worst[1]))


def status_height(run):
    """The status's height in the screenshot, as the viewer said it."""
    found = None
    for line in run.lines:
        found = SCREENSHOT.search(line) or found
    check(found, "the viewer named no screenshot; its output:\n" + run.stdout())
    return int(found.group(12))


def status_pixels(image, top, bottom, colour_test):
    """Pixels of the status rows top to bottom that pass colour_test."""
    pixels = image.load()
    return sum(1 for yy in range(top, bottom) for xx in range(image.size[0])
               if colour_test(pixels[xx, yy]))


def red(p):
    return p[0] > 200 and p[1] < 120 and p[2] < 120


# --- the cases ------------------------------------------------------------------

BOARDS = {
    "8": ["--depth", "8", "--width", "160", "--height", "96"],
    "10": ["--depth", "10", "--width", "160", "--height", "96", "--noise", "30"],
    "12": ["--depth", "12", "--width", "160", "--height", "96"],
    "16": ["--depth", "16", "--width", "160", "--height", "96", "--noise", "500"],
    "24": ["--depth", "24", "--width", "160", "--height", "96"],
    "32": ["--depth", "32", "--width", "160", "--height", "96"],
}

# name: board flags, view flags, full-range depth (None: automatic levels)
SCREENSHOTS = {
    "shot8": (BOARDS["8"], [], None),
    "shot10": (BOARDS["10"], [], None),
    "shot12": (BOARDS["12"], [], None),
    "shot12_full": (BOARDS["12"], ["--full-range"], 12),
    "shot16": (BOARDS["16"], [], None),
    "shot24": (BOARDS["24"], [], None),
    "shot32": (BOARDS["32"], [], None),
    "shot12_fit": (["--depth", "12", "--width", "1200", "--height", "900"],
                   ["--window", "300x200"], None),
    "shot8_view": (BOARDS["12"], ["--eight-bit"], None),
    # The picture in docs/acqhost.md: a noisy moving 12-bit board with its histogram.
    "shot12_histogram": (["--depth", "12", "--width", "320", "--height", "240", "--pattern",
                          "moving", "--noise", "300"], ["--histogram"], None),
}

def histogram_box(run):
    """Where the histogram is drawn (the lower left of the frame area), as
    the viewer said it: (x0, y0, x1, y1)."""
    found = None
    for line in run.lines:
        found = re.search(r"^view: histogram at (\d+),(\d+), (\d+) x (\d+)$", line) or found
    check(found, "the viewer did not say where the histogram is:\n" + run.stdout())
    x, y, w, h = (int(found.group(i)) for i in range(1, 5))
    return (x, y, x + w, y + h)


def shot_case(options, display, work, name):
    board, flags, full = SCREENSHOTS[name]
    frames = "40" if "--histogram" in flags else "4"
    run = Run(options, board + ["view", "--frames", frames, "--screenshot", "shot.png",
                                "--frame-file", "frame.png"] + flags, display, work)
    code = run.finish()
    check(code == 0, "exit %d; output:\n%s\n%s" % (code, run.stdout(), run.stderr()))
    check(re.search(r"\b%s frames shown" % frames, run.stdout()),
          "not %s frames shown:\n%s" % (frames, run.stdout()))
    area, placement, image = screenshot_area(run, work)
    leave_out = None
    if "--histogram" in flags:
        leave_out = histogram_box(run)
        pixels = image.load()
        bars = sum(1 for xx in range(leave_out[0], leave_out[2])
                   for yy in range(leave_out[1], leave_out[3]) if pixels[xx, yy] == (64, 192, 255))
        check(bars > 500, "the histogram shows %d bar pixels" % bars)
    if name.endswith("_fit"):
        check(placement[4:] == (0, 0, 1200, 900) and placement[2] <= 300,
              "the 1200 x 900 frame is not fit whole into 300 x 200: %s" % (placement,))
    else:
        check(placement[2:4] == placement[6:8],
              "a frame that fits is not shown 1:1: %s" % (placement,))
    tolerance = 0 if name in ("shot8", "shot24", "shot32", "shot8_view") else 1
    compare(area, levelled(os.path.join(work, "frame.png"), full), placement, tolerance,
            "the window against the frame delivered", leave_out)


def key_eight_bit(options, display, work):
    # A constant 12-bit frame: levelled automatically nearly all of it is
    # white; its 8-bit view is the sample's high byte, 1000 >> 4 = 62.
    run = Run(options, ["--trace", "--depth", "12", "--width", "160", "--height", "96",
                        "--pattern", "constant", "--pattern-value", "1000", "view", "--rate",
                        "30", "--screenshot", "shot.png", "--frame-file", "frame.png"],
              display, work)
    run.wait_for(r"^view: live:")
    run.key("v")
    run.wait_for(r"8-bit view on \(control code 13 answered 0\)")
    time.sleep(0.5)
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    check(re.search(r"plugin\s+AcqControl\(0xd(?: \([a-z-]+\))?, 1,", run.stderr()),
          "the trace shows no AcqControl(0xd, 1, ...):\n" + run.stderr()[-2000:])
    width, height, channels, bits, rows = samples(os.path.join(work, "frame.png"))
    check(bits == 8 and channels == 1, "the frame after v is not 8-bit grey (%d bits)" % bits)
    check(rows[50][50] == 62, "the 8-bit view of 1000 is %d, not 62" % rows[50][50])
    area, placement, _ = screenshot_area(run, work)
    compare(area, levelled(os.path.join(work, "frame.png")), placement, 0,
            "the window after v against the 8-bit frame")
    check(area[50][50] == (62, 62, 62),
          "the picture did not change: the window shows %s where the full-depth view shows "
          "(255, 255, 255)" % (area[50][50],))


def key_freeze(options, display, work):
    run = Run(options, ["--trace", "--fps", "100"] + BOARDS["8"] + ["view", "--rate", "30"],
              display, work)
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.key("space")
    frozen = int(run.wait_for(r"frozen at frame (\d+) \(AcqFreeze\)").group(1))
    time.sleep(0.7)
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    last = re.search(r"last frame (\d+)", run.stdout())
    check(last and int(last.group(1)) == frozen,
          "frozen at frame %d, but the run ended at %s" % (frozen, last and last.group(1)))
    check(frozen > 0, "no frame came before the freeze")
    check(len(re.findall(r"plugin\s+AcqFreeze\(\)", run.stderr())) == 1,
          "the freeze did not call AcqFreeze once (q after a freeze calls nothing more)")


def key_save(options, display, work, file_format="png"):
    run = Run(options, BOARDS["16"] + ["view", "--rate", "30", "--save-dir", "saved",
                                       "--format", file_format], display, work)
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.key("s")
    path = run.wait_for(r"saved: (\S+) \(160 x 96, frame \d+, %s\)" % file_format).group(1)
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    path = os.path.join(work, path.replace("\\", "/"))
    check(os.path.dirname(path).endswith("saved"), "s wrote outside --save-dir: " + path)
    check(path.endswith(".png" if file_format == "png" else ".tif"), "s named it " + path)
    tool = ["pngcheck", path] if file_format == "png" else ["tiffinfo", path]
    if shutil.which(tool[0]):
        checked = subprocess.run(tool, capture_output=True, text=True)
        check(checked.returncode == 0, "%s refuses %s: %s%s" % (tool[0], path, checked.stdout,
                                                                 checked.stderr))
    width, height, channels, bits, rows = samples(path)
    check((width, height, channels, bits) == (160, 96, 1, 16),
          "the saved frame is %d x %d, %d channels of %d bits" % (width, height, channels, bits))
    check(max(max(r) for r in rows) > 255, "the saved 16-bit frame holds no sample above 255")


def key_save_tiff(options, display, work):
    key_save(options, display, work, "tiff")


def key_integrate(options, display, work):
    run = Run(options, ["--trace"] + BOARDS["12"] + ["view", "--rate", "30", "--integrate", "4",
                                                     "--frame-file", "mean.png"], display, work)
    run.wait_for(r"^view: live:")
    run.key("i")
    run.wait_for(r"the mean of 4 frames \(AcqAdd\)")
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    check(re.search(r"plugin\s+AcqAdd\(4, 4,", run.stderr()), "no AcqAdd(4, 4, ...) in the trace")
    width, height, channels, bits, rows = samples(os.path.join(work, "mean.png"))
    check((width, height) == (160, 96), "the mean is %d x %d" % (width, height))


def key_integrate_cancel(options, display, work):
    # 200 frames of a board at 100 frames per second: q in the middle
    # cancels the integration through its progress answer, and the viewer
    # goes on until the next q.
    run = Run(options, ["--fps", "100"] + BOARDS["8"] + ["view", "--rate", "30", "--integrate",
                                                         "200"], display, work)
    run.wait_for(r"^view: live:")
    run.key("i")
    run.wait_for(r"integrating 200 frames")
    time.sleep(0.5)
    run.key("q")
    run.wait_for(r"^view: integration cancelled$")
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))


SUMMARY = re.compile(r"(\d+) frames? shown in ([\d.]+) s: [\d.]+ frames per second; "
                     r"last frame (\d+), (\d+) skipped")


def board_rate(options, display, work):
    # A board at 100 frames per second shown 10 times a second: each copy
    # takes the latest frame, the board's others are skipped, so about 100
    # board frames a second of which about 90 % skipped (wide bounds: a
    # loaded machine copies later, which only skips more).
    run = Run(options, ["--fps", "100"] + BOARDS["8"] + ["view", "--rate", "10", "--frames",
                                                         "20"], display, work)
    code = run.finish()
    check(code == 0, "exit %d:\n%s\n%s" % (code, run.stdout(), run.stderr()))
    found = SUMMARY.search(run.stdout())
    check(found, "no summary:\n" + run.stdout())
    shown, seconds, last, skipped = (int(found.group(1)), float(found.group(2)),
                                     int(found.group(3)), int(found.group(4)))
    board = shown + skipped
    check(60 <= board / seconds <= 140, "%d board frames in %.2f s (%d shown, %d skipped): not "
          "about 100 a second" % (board, seconds, shown, skipped))
    check(skipped > 0.7 * board, "%d of %d board frames skipped, not about 90 %%"
          % (skipped, board))
    check(last >= board - 1, "the last frame is %d after %d board frames" % (last, board))
    # In virtual time each copy moves the board on by one frame: none skipped.
    virtual = Run(options, BOARDS["8"] + ["view", "--rate", "30", "--frames", "10"], display, work)
    code = virtual.finish()
    check(code == 0, "exit %d:\n%s\n%s" % (code, virtual.stdout(), virtual.stderr()))
    found = SUMMARY.search(virtual.stdout())
    check(found and found.group(1) == "10" and found.group(3) == "9" and found.group(4) == "0",
          "in virtual time 10 copies are not frames 0 to 9 with none skipped:\n"
          + virtual.stdout())


def interrupt(options, display, work):
    # Ctrl-C (SIGINT) in the terminal ends the view as q does.
    run = Run(options, BOARDS["8"] + ["view", "--rate", "30"], display, work)
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.process.send_signal(signal.SIGINT)
    code = run.finish()
    check(code == 0, "Ctrl-C ended the view with %d:\n%s" % (code, run.stderr()))
    check(re.search(r"frames? shown in", run.stdout()), "no summary after Ctrl-C")


def key_board(options, display, work):
    # The simulated board's dialog, unscripted, is cancelled: code 21
    # answers 0 and the board stays; live acquisition goes on.
    run = Run(options, ["--trace"] + BOARDS["8"] + ["view", "--rate", "30"], display, work)
    run.wait_for(r"^view: live:")
    run.key("b")
    run.wait_for(r"code 21 answered 0: the dialog was cancelled or its board did not open")
    time.sleep(0.3)
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    after = re.split(r"plugin\s+AcqControl\(0x15(?: \([a-z-]+\))?, 0,", run.stderr(), maxsplit=1)
    check(len(after) == 2, "the trace shows no AcqControl(0x15, 0, ...)")
    check(re.search(r"plugin\s+AcqStart\(\)", after[1]) and
          re.search(r"plugin\s+AcqGetImage\(", after[1]),
          "live acquisition did not go on after the dialog")


# A constant 16-bit frame of 0x1234: its 8-bit view is the high byte, 0x12.
CONSTANT16 = ["--depth", "16", "--width", "160", "--height", "96", "--pattern", "constant",
              "--pattern-value", "4660"]
CONSTANT16_HIGH_BYTE = 0x12


def sanitizer_report(text):
    """The first line of a sanitizer's report or of Wine's crash report, or None."""
    found = re.search(r"^.*(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|"
                      r"runtime error:|Unhandled exception|Unhandled page fault).*$", text, re.M)
    return found and found.group(0)


def check_clean_end(run, code, codes=(0,)):
    report = sanitizer_report(run.stderr())
    check(report is None, "a sanitizer or crash report:\n%s" % run.stderr()[-4000:])
    check(code in codes, "the viewer ended with %d, not %s:\n%s\n%s"
          % (code, " or ".join(str(c) for c in codes), run.stdout()[-2000:],
             run.stderr()[-2000:]))


def check_whole_constant_frame(path, bits, value, size=(160, 96)):
    """A frame of a constant 16-bit board, whole or in the 8-bit view: every
    sample the value but the first two of line 0, which hold the board's
    frame number (four bytes)."""
    width, height, channels, got_bits, rows = samples(path)
    check((width, height, channels, got_bits) == size + (1, bits),
          "%s is %d x %d, %d channels of %d bits, not %d x %d grey of %d bits"
          % (path, width, height, channels, got_bits, size[0], size[1], bits))
    wrong = [(x, y, v) for y, row in enumerate(rows) for x, v in enumerate(row)
             if v != value and (y, x) not in ((0, 0), (0, 1))]
    check(not wrong, "%s: %d samples differ from %d, the first at %d,%d: %d"
          % ((path, len(wrong), value) + wrong[0] if wrong else (path, 0, value, 0, 0, 0)))


# The 8-bit view makes a new live image and deletes the one the frame on
# screen was read from; the key that follows in the same batch of events
# (before the next frame copy) must see the frame taken again, in its new
# form. name: the key after v, the line it says.
AFTER_EIGHT_BIT = {
    "key_view_histogram": ("h", r"histogram shown"),
    "key_view_levels": ("r", r"levels: the full range of the depth"),
    "key_view_save": ("s", r"saved: (\S+) \(160 x 96, frame \d+, png\)"),
}


def after_eight_bit_case(options, display, work, name):
    second, said = AFTER_EIGHT_BIT[name]
    run = Run(options, CONSTANT16 + ["view", "--rate", "30", "--save-dir", "saved",
                                     "--screenshot", "shot.png", "--frame-file", "frame.png"],
              display, work)
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.key(["v", second])
    run.wait_for(r"8-bit view on \(control code 13 answered 0\)")
    found = run.wait_for(said)
    time.sleep(0.3)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    check("view: error:" not in run.stdout(), "a step failed:\n" + run.stdout())
    check_whole_constant_frame(os.path.join(work, "frame.png"), 8, CONSTANT16_HIGH_BYTE)
    area, placement, image = screenshot_area(run, work)
    leave_out = histogram_box(run) if second == "h" else None
    compare(area, levelled(os.path.join(work, "frame.png")), placement, 0,
            "the window after v %s against the 8-bit frame" % second, leave_out)
    if second == "h":
        # One level, one bar: the histogram of the 8-bit frame.
        pixels = image.load()
        columns = {xx for xx in range(leave_out[0], leave_out[2])
                   for yy in range(leave_out[1], leave_out[3]) if pixels[xx, yy] == (64, 192, 255)}
        check(columns == {leave_out[0] + CONSTANT16_HIGH_BYTE},
              "the histogram's bars stand at columns %s, not only at level %d (column %d)"
              % (sorted(columns), CONSTANT16_HIGH_BYTE, leave_out[0] + CONSTANT16_HIGH_BYTE))
    if second == "s":
        path = os.path.join(work, found.group(1).replace("\\", "/"))
        check(os.path.exists(path), "the save named %s, which is not there" % path)
        check_whole_constant_frame(path, 8, CONSTANT16_HIGH_BYTE)


# Two boards: the one AcqOpen opens (8 bits) and one the dialog picks with
# --dialog-picks 32:1 (16 bits, of another size).
TWO_BOARDS = {"boards": [
    {"family": 16, "depth": 8, "width": 160, "height": 96},
    {"family": 32, "number": 1, "depth": 16, "width": 200, "height": 120, "pattern": "constant",
     "patternValue": 4660}]}


def write_two_boards(work):
    import json
    path = os.path.join(work, "two.json")
    with open(path, "w") as f:
        json.dump(TWO_BOARDS, f)
    return "two.json"


def key_board_pick(options, display, work):
    # The dialog opens the other board: a new live image of its size and
    # type, the frame taken again at once; h and s in the same batch of
    # events see the new board's frame.
    run = Run(options, ["--board", write_two_boards(work), "view", "--rate", "30",
                        "--dialog-picks", "32:1", "--save-dir", "saved", "--frame-file",
                        "frame.png"], display, work)
    run.wait_for(r"^view: live: 160 x 96, 8 bits")
    time.sleep(0.3)
    run.key(["b", "h", "s"])
    run.wait_for(r"the board picked in the dialog is open: 200 x 120, 16 bits")
    run.wait_for(r"histogram shown")
    path = run.wait_for(r"saved: (\S+) \(200 x 120, frame \d+, png\)").group(1)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    check("view: error:" not in run.stdout(), "a step failed:\n" + run.stdout())
    path = os.path.join(work, path.replace("\\", "/"))
    check(os.path.exists(path), "the save named %s, which is not there" % path)
    check_whole_constant_frame(path, 16, 4660, (200, 120))
    check_whole_constant_frame(os.path.join(work, "frame.png"), 16, 4660, (200, 120))


# Every key but the ending ones, as xdotool names them.
RANDOM_KEYS = ["space", "s", "v", "t", "i", "b", "r", "h", "f", "Left", "Right", "Up", "Down",
               "c", "p", "z", "l", "plus", "minus", "equal", "1", "question", "F1",
               "bracketleft", "bracketright", "shift+bracketleft", "shift+bracketright"]


def random_keys(options, display, work):
    # A few hundred keys in bursts of one to eight (a burst reaches the
    # viewer between two frames), with the dialog opening the other board:
    # whatever they do, the viewer ends with 0 or 1 and no sanitizer (or
    # Wine) reports a fault; every frame it says it saved is there whole.
    import random
    seed = int(os.environ.get("VIEW_TEST_SEED") or int.from_bytes(os.urandom(4), "little"))
    chooser = random.Random(seed)
    print("random keys: seed %d (VIEW_TEST_SEED=%d repeats the keys)" % (seed, seed))
    run = Run(options, ["--board", write_two_boards(work), "view", "--rate", "60",
                        "--integrate", "3", "--dialog-picks", "32:1", "--save-dir", "saved"],
              display, work)
    run.wait_for(r"^view: live:")
    sent = []
    while len(sent) < 300:
        burst = [chooser.choice(RANDOM_KEYS) for _ in range(chooser.randint(1, 8))]
        try:
            run.key(burst)
        except Failure as failure:
            raise Failure("seed %d, after the keys %s: %s" % (seed, " ".join(sent), failure))
        sent += burst
        if chooser.random() < 0.15:
            # The mouse too: a move, a wheel turn either way, a click or a drag.
            x, y = chooser.randint(0, 479), chooser.randint(0, 300)
            steps = [("move", x, y)] + chooser.choice(
                [[("click", 4)], [("click", 5)], [("click", 1)],
                 [("down", 1), ("move", chooser.randint(0, 479), chooser.randint(0, 300)),
                  ("up", 1)]])
            try:
                run.mouse(*steps)
            except Failure as failure:
                raise Failure("seed %d, after the keys %s and the mouse %s: %s"
                              % (seed, " ".join(sent), steps, failure))
            sent.append("mouse%s" % (steps,))
        time.sleep(chooser.choice([0, 0, 0.01, 0.05]))
    # q ends the viewer, or cancels an integration under way: until it ends.
    for attempt in range(5):
        if run.process.poll() is not None:
            break
        run.key("q")
        try:
            run.process.wait(2)
        except subprocess.TimeoutExpired:
            pass
    code = run.finish()
    try:
        check_clean_end(run, code, (0, 1))
        stale = re.search(r"^.*knows no image.*$", run.stderr(), re.M)
        check(stale is None, "the viewer used an image it had deleted: %s"
              % (stale and stale.group(0)))
        for line in run.lines:
            saved = re.search(r"^view: saved: (\S+) \((\d+) x (\d+), frame \d+, png\)$", line)
            if not saved:
                continue
            path = os.path.join(work, saved.group(1).replace("\\", "/"))
            check(os.path.exists(path), "the save named %s, which is not there" % path)
            width, height, _, _, _ = samples(path)
            check((width, height) == (int(saved.group(2)), int(saved.group(3))),
                  "%s is %d x %d, the viewer said %s x %s"
                  % (path, width, height, saved.group(2), saved.group(3)))
    except Failure as failure:
        raise Failure("seed %d, keys %s: %s" % (seed, " ".join(sent), failure))
    said = {}
    for line in run.lines:
        if line.startswith("view: "):
            what = re.sub(r"[\d.]+", "N", line[6:])[:60]
            said[what] = said.get(what, 0) + 1
    print("random keys: %d sent, exit %d; what the viewer said:\n  %s"
          % (len(sent), code, "\n  ".join("%4d  %s" % (n, w) for w, n in sorted(said.items()))))


def key_pan(options, display, work):
    # A 1200 x 900 frame in a 480 x 200 area: f shows it 1:1, two steps
    # right pan by 2 x 480 / 8 pixels.
    run = Run(options, ["--depth", "12", "--width", "1200", "--height", "900", "view", "--rate",
                        "30", "--window", "480x200", "--screenshot", "shot.png", "--frame-file",
                        "frame.png"], display, work)
    run.wait_for(r"^view: live:")
    run.key("f")
    run.wait_for(r"^view: 1:1$")
    run.key("Right")
    run.key("Right")
    time.sleep(0.5)
    run.key("q")
    code = run.finish()
    check(code == 0, "q ended with %d:\n%s" % (code, run.stderr()))
    area, placement, _ = screenshot_area(run, work)
    check(placement[4:] == (120, 0, 480, 200),
          "after f and two steps right the window shows frame pixels %s" % (placement[4:],))
    compare(area, levelled(os.path.join(work, "frame.png")), placement, 1,
            "the panned window against the frame")


def fault_every_frame(options, display, work):
    # Every image access refused: one line for the failure, however many
    # frames fail, and the count in the summary.
    # --frames counts the copies, shown or failed: the run ends by itself.
    run = Run(options, ["--fail", "HostOpenAccess"] + BOARDS["8"] + ["view", "--rate", "60",
                                                                      "--frames", "30"],
              display, work)
    run.wait_for(r"^view: error: AcqGetImage answered -998")
    code = run.finish()
    check(code == 1, "ended with %d, not 1" % code)
    check(re.search(r"\b0 frames shown", run.stdout()), "the summary shows frames:\n"
          + run.stdout())
    said = run.stderr().count("AcqGetImage answered -998: the host image library refused")
    check(said == 2, "the failure was said %d times on stderr, not once and in the summary"
          % said)
    failed = re.search(r"view: (\d+) steps failed", run.stderr())
    check(failed and int(failed.group(1)) == 30, "the summary does not count 30 failed copies:\n"
          + run.stderr())


FAULTS = {
    # the fourth image access refused: AcqGetImage answers -998
    "fault_access": ("HostOpenAccess:4", r"AcqGetImage answered -998"),
    # an inquiry of a frame copy fails: the board's error display
    "fault_inquiry": ("FgInquire:14", r"the frame copy failed: the board reported an error"),
}


def fault_case(options, display, work, name):
    fault, sentence = FAULTS[name]
    run = Run(options, ["--fail", fault] + BOARDS["8"] + ["view", "--rate", "30",
                                                          "--screenshot", "shot.png"],
              display, work)
    run.wait_for(r"^view: error: " + sentence)
    time.sleep(0.3)
    run.key("t")  # still answers keys
    run.wait_for(r"external trigger on \(control code 12 answered 0\)")
    run.key("q")
    code = run.finish()
    check(code == 1, "a run with a failed step ended with %d, not 1:\n%s" % (code, run.stderr()))
    check(re.search(sentence, run.stderr()), "stderr does not say /%s/:\n%s"
          % (sentence, run.stderr()))
    check(re.search(r"frames shown in", run.stdout()), "the run did not end with its summary")
    _, _, image = screenshot_area(run, work)
    check(status_pixels(image, 0, status_height(run), red) > 50,
          "the window shows no red error line")
    # "error (N so far): " and the sentence are longer than the 480-pixel
    # window's 79 characters: the line wraps instead of being cut.
    sentence = re.search(r"^acqhost: (.+)$", run.stderr(), re.M).group(1)
    check(len("error (1 so far): " + sentence) > 79, "the fixture's sentence is short: " + sentence)
    red_lines = [i for i in range((status_height(run) - 4) // 10)
                 if status_pixels(image, 2 + i * 10, 12 + i * 10, red) > 0]
    check(len(red_lines) >= 2, "the %d-character error shows on status lines %s only"
          % (len(sentence), red_lines))


def other_library(options, display, work):
    check(options.other_plugin, "the test was not given the plug-in on the other board library")
    run = Run(options, ["--plugin", options.other_plugin, "view", "--frames", "3",
                        "--screenshot", "shot.png", "--frame-file", "frame.png"], display, work)
    code = run.finish()
    check(code == 0, "exit %d:\n%s\n%s" % (code, run.stdout(), run.stderr()))
    check("counted by the viewer" in run.stdout(), "stamps read on another library")
    area, placement, _ = screenshot_area(run, work)
    compare(area, levelled(os.path.join(work, "frame.png")), placement, 1,
            "the window against the frame of the other library")


def replay(options, display, work):
    args = BOARDS["12"] + ["view", "--frames", "3"]
    first = Run(options, ["--record", "view.jsonl"] + args +
                ["--screenshot", "a.png", "--frame-file", "fa.png"], display, work)
    code = first.finish()
    check(code == 0, "recording ended with %d:\n%s" % (code, first.stderr()))
    again = Run(options, ["--replay", "view.jsonl"] + BOARDS["12"] +
                ["view", "--frames", "3", "--screenshot", "b.png", "--frame-file", "fb.png"],
                display, work)
    code = again.finish()
    check(code == 0, "replay ended with %d:\n%s\n%s" % (code, again.stdout(), again.stderr()))
    # The live frames are in the recording by their hashes, which the
    # replay's board of the same flags draws again; the replay must take the
    # same calls, show as many frames in a window of the same size and end
    # without a divergence.
    check("3 frames shown" in again.stdout(), "the replay showed another number of frames:\n"
          + again.stdout())
    _, placed_a, _ = screenshot_area(first, work)
    _, placed_b, _ = screenshot_area(again, work)
    check(placed_a == placed_b, "the replay placed the frame at %s, the recorded run at %s"
          % (placed_b, placed_a))


def no_display(options, display, work):
    run = Run(options, BOARDS["8"] + ["view", "--frames", "1"], None, work)
    code = run.finish()
    check(code == 1, "without a display view ended with %d, not 1" % code)
    check("the viewer has no display" in run.stderr(), "no sentence:\n" + run.stderr())


# --- the viewer as an instrument ---------------------------------------------------

WINDOW_LINE = re.compile(r"^view: window (\d+) x (\d+) \(frame area (\d+) x (\d+) below a status "
                         r"of \d+ lines\), renderer \S+; display (\d+) x (\d+), text scale (\d+)$")
PIXEL_LINE = r"pixel (\d+),(\d+) at window (\d+),(\d+): (.+)$"
ZOOM_LINE = re.compile(r"zoom (\S+) about frame pixel (\d+),(\d+) at window (\d+),(\d+) \(frame at "
                       r"(\d+),(\d+), (\d+) x (\d+), showing frame pixels (\d+),(\d+), (\d+) x "
                       r"(\d+)\)")


def window_size(run):
    """(width, height, area width, area height, display width, display height, text scale)."""
    found = run.wait_for(WINDOW_LINE.pattern)
    return tuple(int(found.group(i)) for i in range(1, 8))


def frame_pixel(placement, wx, wy):
    """The frame pixel the viewer draws at window pixel (wx, wy), or None."""
    x, y, w, h, sx, sy, sw, sh = placement
    if not (x <= wx < x + w and y <= wy < y + h):
        return None
    return sx + (wx - x) * sw // w, sy + (wy - y) * sh // h


def pixel_values(text, channels):
    if channels == 3:
        found = re.match(r"R (\d+) G (\d+) B (\d+)$", text)
        check(found, "a colour pixel said as %r" % text)
        return tuple(int(v) for v in found.groups())
    check(text.isdigit(), "a grey pixel said as %r" % text)
    return (int(text),)


# name: board flags, where the cursor goes (window pixels from the frame's corner)
CURSORS = {
    "cursor_grey": (BOARDS["16"], (37, 21)),
    "cursor_colour": (BOARDS["24"], (101, 66)),
}


def cursor_case(options, display, work, name):
    # The value under the cursor is the delivered frame's sample there: the
    # pointer moved to a window pixel, the viewer says the frame pixel under
    # it and its raw value(s) (a click mid-run, and at the end for the frame
    # it wrote).
    board, (ox, oy) = CURSORS[name]
    run = Run(options, board + ["view", "--rate", "30", "--screenshot", "shot.png",
                                "--frame-file", "frame.png"], display, work)
    width, height, area_w, area_h = window_size(run)[:4]
    run.wait_for(r"^view: live:")
    # 160 x 96 shown 1:1, centred in the frame area below the status.
    wx, wy = (area_w - 160) // 2 + ox, height - area_h + (area_h - 96) // 2 + oy
    time.sleep(0.3)
    run.mouse(("move", wx, wy))
    time.sleep(0.3)
    run.mouse(("click", 1))
    clicked = run.wait_for(r"^view: " + PIXEL_LINE)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    _, placement, _ = screenshot_area(run, work)
    ended = [re.search(r"^view: cursor: " + PIXEL_LINE, line) for line in run.lines]
    ended = [e for e in ended if e]
    check(ended, "no cursor line at the end:\n" + run.stdout())
    width, height, channels, bits, rows = samples(os.path.join(work, "frame.png"))
    for said in (clicked, ended[-1]):
        fx, fy, sx, sy = (int(said.group(i)) for i in range(1, 5))
        check((sx, sy) == (wx, wy), "the pointer went to window pixel %d,%d, the viewer saw "
              "it at %d,%d" % (wx, wy, sx, sy))
        check(frame_pixel(placement, sx, sy) == (fx, fy),
              "window pixel %d,%d shows frame pixel %s, the viewer said %d,%d"
              % (sx, sy, frame_pixel(placement, sx, sy), fx, fy))
    fx, fy = int(ended[-1].group(1)), int(ended[-1].group(2))
    want = rows[fy][fx] if channels == 3 else (rows[fy][fx],)
    got = pixel_values(ended[-1].group(5), channels)
    check(got == tuple(want), "the cursor says %s at %d,%d, the frame delivered holds %s"
          % (got, fx, fy, tuple(want)))


def zoom_cursor(options, display, work):
    # A 1200 x 900 frame in 480 x 200 at 1:1: the wheel zooms in about the
    # cursor, each step keeping the frame pixel under it in place; a drag
    # at 4:1 pans by the frame pixels dragged over.
    run = Run(options, ["--depth", "12", "--width", "1200", "--height", "900", "--noise", "50",
                        "view", "--rate", "30", "--window", "480x200", "--screenshot",
                        "shot.png", "--frame-file", "frame.png", "--raw-samples"], display, work)
    width, height, area_w, area_h = window_size(run)[:4]
    run.wait_for(r"^view: live:")
    run.key("1")
    run.wait_for(r"^view: 1:1$")
    wx, wy = area_w // 2 + 47, height - area_h // 2 - 23
    run.mouse(("move", wx, wy))
    time.sleep(0.3)
    run.mouse(("click", 1))
    first = run.wait_for(r"^view: " + PIXEL_LINE)
    pixel = (int(first.group(1)), int(first.group(2)))
    at = (int(first.group(3)), int(first.group(4)))
    names = []
    for step in range(3):
        run.mouse(("click", 4))
        zoomed = ZOOM_LINE.search(run.wait_for(ZOOM_LINE.pattern).string)
        names.append(zoomed.group(1))
        check((int(zoomed.group(2)), int(zoomed.group(3))) == pixel and
              (int(zoomed.group(4)), int(zoomed.group(5))) == at,
              "zoom %s was about frame pixel %s at %s, not %s at %s"
              % (zoomed.group(1), zoomed.group(2, 3), zoomed.group(4, 5), pixel, at))
        placement = tuple(int(zoomed.group(i)) for i in range(6, 14))
        check(frame_pixel(placement, *at) == pixel,
              "after zoom %s window pixel %s shows frame pixel %s, not %s"
              % (zoomed.group(1), at, frame_pixel(placement, *at), pixel))
    check(names == ["2:1", "3:1", "4:1"], "the wheel zoomed through %s" % names)
    # Dragged 60 pixels left and 32 up at 4:1: the frame moves with the
    # mouse, by 15 and 8 frame pixels.
    run.mouse(("down", 1), ("move", at[0] - 60, at[1] - 32), ("up", 1))
    time.sleep(0.5)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    area, shot_placement, _ = screenshot_area(run, work)
    check(shot_placement[4:6] == (placement[4] + 15, placement[5] + 8),
          "the drag moved the frame from pixels %s to %s, not by 15, 8"
          % (placement[4:6], shot_placement[4:6]))
    compare(area, levelled(os.path.join(work, "frame.png")), shot_placement, 1,
            "the zoomed and dragged window against the frame")


def plot_columns(image, box, colour):
    """For each column of a plot box, the rows (from the box's top) of colour."""
    pixels = image.load()
    x, y, w, h = box
    return [sorted(yy for yy in range(h) if pixels[x + i, y + yy] == colour) for i in range(w)]


def spans(values, width):
    """The viewer's sampling of a profile into width plot columns: each
    column's lowest to highest value, reaching to the column before's."""
    n = len(values)
    out = []
    for i in range(width):
        first = min(n - 1, i * n // width)
        last = max(first + 1, (i + 1) * n // width)
        part = values[first:last]
        out.append((min(part), max(part)))
    return [out[0]] + [(min(low, out[i - 1][1]), max(high, out[i - 1][0]))
                       for i, (low, high) in enumerate(out) if i > 0]


def plot_row(value, maximum, height):
    return height - 1 - min(value, maximum) * (height - 1) // maximum


def instrument(options, display, work):
    # The picture in docs/acqhost.md (tools/acqhost/doc/view-instrument.png, made
    # anew here in the test's folder): a noisy 12-bit gradient (clipped at 0 and 4095
    # by the noise) with profiles, the crosshair, saturation and the
    # histogram. The profiles plot the frame's row and column through the
    # cursor in raw values; saturated samples, and only they, are red (at
    # 4095) or blue (at 0).
    run = Run(options, ["--depth", "12", "--width", "640", "--height", "480", "--noise", "400",
                        "view", "--rate", "30", "--histogram", "--screenshot",
                        "view-instrument.png", "--frame-file", "frame.png", "--raw-samples"],
              display, work)
    width, height, area_w, area_h = window_size(run)[:4]
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.key(["p", "c", "z"])
    run.wait_for(r"saturation shown: samples at 4095 red, at 0 blue")
    wx, wy = (area_w - 640) // 2 + 430, height - area_h + (area_h - 480) // 2 + 300
    run.mouse(("move", wx, wy))
    time.sleep(0.5)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    area, placement, image = screenshot_area(run, work)
    width, height, channels, bits, rows = samples(os.path.join(work, "frame.png"))
    ended = [re.search(r"^view: cursor: " + PIXEL_LINE, line) for line in run.lines]
    ended = [e for e in ended if e]
    check(ended, "no cursor line at the end:\n" + run.stdout())
    fx, fy, cx, cy = (int(ended[-1].group(i)) for i in range(1, 5))
    check(int(ended[-1].group(5)) == rows[fy][fx], "the cursor says %s, the frame holds %d"
          % (ended[-1].group(5), rows[fy][fx]))
    found = None
    for line in run.lines:
        found = re.search(r"^view: profiles: row (\d+) at (\d+),(\d+), (\d+) x (\d+); column "
                          r"(\d+) at (\d+),(\d+), (\d+) x (\d+); values 0 to (\d+)$", line) or found
    check(found, "the viewer did not say where the profiles are:\n" + run.stdout())
    row, column, maximum = int(found.group(1)), int(found.group(6)), int(found.group(11))
    check((row, column) == (fy, fx), "the profiles are of row %d and column %d, the cursor is "
          "over %d,%d" % (row, column, fx, fy))
    check(maximum == 4095, "the profiles' scale ends at %d, not 4095" % maximum)
    row_box = tuple(int(found.group(i)) for i in range(2, 6))
    column_box = tuple(int(found.group(i)) for i in range(7, 11))
    for box, values, what in ((row_box, rows[fy], "row %d" % fy),
                              (column_box, [r[fx] for r in rows], "column %d" % fx)):
        drawn = plot_columns(image, box, (255, 255, 0))
        for i, (low, high) in enumerate(spans(values, box[2])):
            if i < 80:
                continue  # under the label
            want = list(range(plot_row(high, maximum, box[3]), plot_row(low, maximum, box[3]) + 1))
            check(drawn[i] == want, "the %s profile's plot column %d shows rows %s, the frame's "
                  "values %d to %d are rows %s" % (what, i, drawn[i], low, high, want))
    # The frame area: levelled grey or the saturation colours, except under
    # the plots, the histogram and the crosshair.
    leave_out = [(b[0], b[1], b[0] + b[2], b[1] + b[3]) for b in (row_box, column_box)]
    leave_out += [histogram_box(run), (0, cy, width * 10, cy + 1), (cx, 0, cx + 1, height * 10)]
    compare(area, levelled(os.path.join(work, "frame.png"), saturation=4095), placement, 1,
            "the window with saturation against the frame", leave_out)
    pixels = image.load()
    saturated = sum(1 for v in (v for r in rows for v in r) if v >= 4095 or v == 0)
    check(saturated > 100, "the frame has only %d saturated samples: no test" % saturated)
    x, y, w, h = placement[:4]
    outside = [(xx, yy) for yy in range(image.size[1]) for xx in range(image.size[0])
               if not (x <= xx < x + w and y <= yy < y + h) and
               pixels[xx, yy] in ((255, 0, 0), (0, 0, 255))]
    check(not outside, "saturation colours outside the frame, at %s" % outside[:5])
    # The picture is a picture: many colours, the highlight and the curves in it.
    colours = image.getcolors(1 << 20)
    check(colours is not None and len(colours) > 200, "the screenshot has %s colours"
          % (len(colours) if colours else "too many"))
    present = {c for _, c in colours}
    for colour, what in (((255, 0, 0), "red"), ((0, 0, 255), "blue"), ((255, 255, 0), "curve")):
        check(colour in present, "the screenshot shows no %s pixel" % what)


def board_file(work, name, board):
    import json
    with open(os.path.join(work, name), "w") as f:
        json.dump({"boards": [board]}, f)
    return name


# A flat 10-bit field of 300 whose stamp reads 0x0FFF 0x7FFF (two hot
# samples, 4095 and 32767), and the same without a stamp.
FLAT10 = {"family": 16, "depth": 10, "width": 160, "height": 96, "pattern": "constant",
          "patternValue": 300}
LEVEL_RUNS = [
    # name, board, view flags, keys, the levels said at the end
    ("hot stamp", dict(FLAT10, firstFrameNumber=0x7FFF0FFF), [], [], "auto 300-301"),
    ("no stamp", dict(FLAT10, stamp=False), [], [], "auto 300-301"),
    ("full range of the board's 10 bits", FLAT10, ["--full-range"], [], "full 0-1023"),
    ("manual", FLAT10, ["--levels", "200:400"], [], "manual 200-400"),
    ("manual moved", FLAT10, ["--levels", "200:400"],
     ["bracketright", "shift+bracketleft"], "manual 212-389"),
]


def levels(options, display, work):
    # Percentile levels leave the stamp's bytes out: a flat field with hot
    # stamp samples gets the levels of the field without them. Full range is
    # the board's own depth; manual levels come from --levels and move with
    # [ ] and Shift.
    for name, board, flags, keys, want in LEVEL_RUNS:
        run = Run(options, ["--board", board_file(work, "board.json", board), "view", "--rate",
                            "30", "--screenshot", "shot.png", "--frame-file", "frame.png",
                            "--raw-samples"] + flags, display, work)
        run.wait_for(r"^view: live:")
        time.sleep(0.3)
        for key in keys:
            run.key(key)
            run.wait_for(r"levels: manual")
        run.key("q")
        code = run.finish()
        check_clean_end(run, code)
        said = [re.search(r"^view: levels: (.+)$", line) for line in run.lines]
        said = [s.group(1) for s in said if s]
        check(said and said[-1] == want, "%s: the levels are %s, not %s"
              % (name, said[-1] if said else "not said", want))
        low, high = (int(v) for v in want.split()[-1].split("-"))
        area, placement, _ = screenshot_area(run, work)
        compare(area, levelled(os.path.join(work, "frame.png"), levels=(low, high)), placement, 0,
                "%s: the window against the frame at levels %d-%d" % (name, low, high))


def window_fits(options, display, work):
    # A frame area asked larger than the 1600 x 1200 display: the window,
    # status included, fits it; the text at twice its size; without
    # --font-scale the display's height picks it (1 below 2000 pixels).
    run = Run(options, ["--depth", "8", "--width", "2000", "--height", "1600", "view", "--frames",
                        "3", "--window", "1900x1500", "--font-scale", "2", "--screenshot",
                        "shot.png"], display, work)
    size = window_size(run)
    code = run.finish()
    check_clean_end(run, code)
    width, height, area_w, area_h, display_w, display_h, scale = size
    check((display_w, display_h) == (1600, 1200), "the display is %d x %d" % (display_w, display_h))
    check(width <= display_w and height <= display_h - 40,
          "a %d x %d window on a %d x %d display" % (width, height, display_w, display_h))
    check(scale == 2, "--font-scale 2 drew text at scale %d" % scale)
    check(status_height(run) == 6 * 20 + 4, "the status at scale 2 is %d px high, not %d"
          % (status_height(run), 6 * 20 + 4))
    plain = Run(options, BOARDS["8"] + ["view", "--frames", "2"], display, work)
    scale = window_size(plain)[6]
    code = plain.finish()
    check_clean_end(plain, code)
    check(scale == 1, "on a 1200-pixel display the text is at scale %d, not 1" % scale)


def key_help(options, display, work):
    # ? shows the keys over the frame, F1 hides them; l switches the
    # histogram's scale.
    run = Run(options, BOARDS["12"] + ["view", "--rate", "30", "--histogram", "--screenshot",
                                       "shot.png"], display, work)
    run.wait_for(r"^view: live:")
    time.sleep(0.3)
    run.key("question")
    run.wait_for(r"^view: keys shown")
    run.key("F1")
    run.wait_for(r"^view: keys hidden$")
    run.key("l")
    run.wait_for(r"^view: histogram on a log scale$")
    run.key("shift+slash")
    run.wait_for(r"^view: keys shown")
    time.sleep(0.3)
    run.key("q")
    code = run.finish()
    check_clean_end(run, code)
    area, placement, image = screenshot_area(run, work)
    text = sum(1 for row in area for p in row if p == (224, 224, 224))
    check(text > 1000, "the keys over the frame show %d text pixels" % text)


CASES = {name: (lambda n: lambda o, d, w: shot_case(o, d, w, n))(name) for name in SCREENSHOTS}
CASES.update({name: (lambda n: lambda o, d, w: cursor_case(o, d, w, n))(name) for name in CURSORS})
CASES.update({name: (lambda n: lambda o, d, w: fault_case(o, d, w, n))(name) for name in FAULTS})
CASES.update({name: (lambda n: lambda o, d, w: after_eight_bit_case(o, d, w, n))(name)
              for name in AFTER_EIGHT_BIT})
CASES.update({
    "key_eight_bit": key_eight_bit,
    "key_freeze": key_freeze,
    "key_save": key_save,
    "key_save_tiff": key_save_tiff,
    "key_integrate": key_integrate,
    "key_integrate_cancel": key_integrate_cancel,
    "key_board": key_board,
    "key_board_pick": key_board_pick,
    "random_keys": random_keys,
    "interrupt": interrupt,
    "fault_every_frame": fault_every_frame,
    "key_pan": key_pan,
    "board_rate": board_rate,
    "other_library": other_library,
    "replay": replay,
    "zoom_cursor": zoom_cursor,
    "instrument": instrument,
    "levels": levels,
    "window_fits": window_fits,
    "key_help": key_help,
})
NO_DISPLAY = {"no_display": no_display}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--acqhost")
    parser.add_argument("--wine-run")
    parser.add_argument("--other-plugin")
    parser.add_argument("--wine-dir", help="the fixture's folder: display and Wine prefix")
    parser.add_argument("--setup-wine", action="store_true")
    parser.add_argument("--cleanup-wine", action="store_true")
    parser.add_argument("--work")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.setup_wine:
        return setup_wine(options.wine_dir)
    if options.cleanup_wine:
        return cleanup_wine(options.wine_dir)
    if options.list:
        print(";".join(sorted(CASES) + sorted(NO_DISPLAY)))
        return 0
    if options.case not in CASES and options.case not in NO_DISPLAY:
        print("unknown case %s" % options.case, file=sys.stderr)
        return 2
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    display = None
    try:
        if options.case in NO_DISPLAY:
            NO_DISPLAY[options.case](options, None, options.work)
        else:
            display = SharedDisplay(options.wine_dir) if options.wine_dir else Display()
            CASES[options.case](options, display, options.work)
    except Skip as skip:
        print("skipped: %s" % skip)
        return SKIP
    except Failure as failure:
        print("FAILED %s: %s" % (options.case, failure))
        return 1
    finally:
        if display is not None:
            display.close()
    print("passed %s" % options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
