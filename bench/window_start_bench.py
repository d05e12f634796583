#!/usr/bin/env python3
"""Time from starting kelmira to the first content and to the first interactive
screen (the shell with its sidebar) on screen, under Xvfb.

The measurement: each run starts its own Xvfb with one 1400x900x24 screen (as
`xvfb-run -a -s "-screen 0 1400x900x24"` does), starts kelmira with a fresh
HOME, polls the X server until the window titled "Kelmira Vantor" is mapped,
then captures the screen over the window's area until it shows anything but
the plain background colour F4F6F8, and then until the shell's dark sidebar
is drawn (the first interactive screen; on a fresh HOME the first-operator
dialog over the shell). Times count from just before the exec.

kelmira runs with --trace-start, so its process log carries the steps of its
start (monotonic clock, the same one this script reads); with the X server's
view and the start of the web process (from /proc) they make the timeline
printed for every run, followed by the medians over all runs.

Captures are read with XGetImage through libX11: the same root-window pixels
`import -window root` reads, in a few milliseconds instead of about 0.17 s.
--capture import uses ImageMagick's import, as the first measurements did.
An event is stamped with the start of the first capture that saw it, so its
resolution is the capture time plus --interval (printed with the figures);
the pause leaves the CPU to the program on small machines.

As root, each run gets a network namespace of its own (unshare --net): the
program's single-instance lock is an abstract socket, and a copy of kelmira
running elsewhere on the machine would otherwise turn the run into the
"already running" message.

Usage: bench/window_start_bench.py [--runs 5] [--kelmira build/shell/kelmira]
       [--capture xlib|import] [--interval 0.02] [--env NAME=VALUE]...
       [--nice N] [--tail 5] [--save DIR] [--data DIR] [--no-trace]
Needs: Python 3, Xvfb, libX11 (and ImageMagick for --capture import).
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = b"Kelmira Vantor"
BACKGROUND = (0xF4, 0xF6, 0xF8)
SCREEN = (1400, 900)
RUN_TIMEOUT_S = 90.0


# ---- libX11 through ctypes -------------------------------------------------

class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class X11:
    def __init__(self, display_name):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Windows come and go while we look (GTK's own helper windows): an
        # error about one that is gone already is no reason to stop.
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler(self.on_error)
        self.lib = lib
        self.display = lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)
        self.root = lib.XDefaultRootWindow(self.display)

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def find_window(self):
        """(x, y, width, height) of the viewable top-level window with our title, or None."""
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.display, self.root, ctypes.byref(root_ret), ctypes.byref(parent_ret),
                                   ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        try:
            for i in range(count.value):
                window = children[i]
                name = ctypes.c_char_p()
                if self.lib.XFetchName(self.display, window, ctypes.byref(name)) and name.value is not None:
                    title = name.value
                    self.lib.XFree(name)
                    if title != TITLE:
                        continue
                    attrs = XWindowAttributes()
                    self.lib.XGetWindowAttributes(self.display, window, ctypes.byref(attrs))
                    if attrs.map_state == IS_VIEWABLE:
                        found = (attrs.x, attrs.y, attrs.width, attrs.height)
                        break
        finally:
            if children:
                self.lib.XFree(children)
        return found

    def capture(self, rect):
        """The screen's pixels in rect, read from the root window, as packed BGRX rows."""
        x, y, w, h = rect
        image = self.lib.XGetImage(self.display, self.root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError("expected a 32-bit visual, got %d bits per pixel" % img.bits_per_pixel)
            raw = ctypes.string_at(img.data, img.bytes_per_line * h)
            stride = img.bytes_per_line
        finally:
            self.lib.XDestroyImage(image)
        if stride != w * 4:  # rows padded: drop the padding
            raw = b"".join(raw[r * stride:r * stride + w * 4] for r in range(h))
        return raw


def bgrx_to_rgb(raw):
    out = bytearray(len(raw) // 4 * 3)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return bytes(out)


def rgb_to_bgrx(rgb):
    out = bytearray(len(rgb) // 3 * 4)
    out[0::4] = rgb[2::3]
    out[1::4] = rgb[1::3]
    out[2::4] = rgb[0::3]
    return bytes(out)


def capture_import(display, rect):
    x, y, w, h = rect
    raw = subprocess.run(["import", "-display", display, "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return rgb_to_bgrx(raw) if len(raw) == w * h * 3 else None


def shows_content(bgrx):
    """True when the area shows anything but the plain background.

    An area not painted yet reads as black; it is not content either. The
    whole-buffer comparisons keep a check to about a millisecond.
    """
    n = len(bgrx) // 4
    pixels = bgrx[0::4] + bgrx[1::4] + bgrx[2::4]
    plain = bytes([BACKGROUND[2]]) * n + bytes([BACKGROUND[1]]) * n + bytes([BACKGROUND[0]]) * n
    return pixels != plain and pixels != bytes(3 * n)


def shows_shell(bgrx, w, h):
    """True when the shell itself is drawn: its dark sidebar down the left edge.

    The loading states (the window's and the page's) are light there, and an
    area not painted yet is black; a dialog over the shell dims the sidebar's
    slate blue but leaves it dark and blue.
    """
    for y in (h // 2, (h * 9) // 10):
        i = 4 * (y * w + 40)
        if len(bgrx) < i + 3:
            return False
        blue, green, red = bgrx[i], bgrx[i + 1], bgrx[i + 2]
        if not (12 <= blue < 80 and red < blue and green < 80):
            return False
    return True


def write_png(path, rgb, w, h):
    rows = b"".join(b"\x00" + rgb[r * w * 3:(r + 1) * w * 3] for r in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 3)) + chunk(b"IEND", b""))


# ---- one run ---------------------------------------------------------------

def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN,
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(read_fd, 16)
        if not part:
            raise RuntimeError("Xvfb did not start")
        number += part
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


TRACE_RE = re.compile(r"tijek pokretanja: (\S+) (\d+(?:\.\d+)?) ms")


def read_trace(path):
    """{step: CLOCK_MONOTONIC seconds} from kelmira's --trace-start lines."""
    steps = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = TRACE_RE.search(line)
            if m and m.group(1) not in steps:
                steps[m.group(1)] = float(m.group(2)) / 1000.0
    return steps


def child_processes(pid):
    """{name: start time in CLOCK_BOOTTIME seconds} of pid's descendants."""
    found = {}
    tick = os.sysconf("SC_CLK_TCK")
    queue = [pid]
    while queue:
        p = queue.pop()
        try:
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, task)) as f:
                    for c in f.read().split():
                        queue.append(int(c))
                        with open("/proc/%s/stat" % c) as s:
                            stat = s.read()
                        name = stat[stat.index("(") + 1:stat.rindex(")")]
                        start = int(stat[stat.rindex(")") + 2:].split()[19]) / tick
                        found.setdefault(name, start)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return found


def one_run(args, index):
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="kelmira-bench-home-")
    log_path = os.path.join(home, "kelmira.log")
    x11 = None
    proc = None
    result = {"captures": 0, "capture_s": 0.0}
    try:
        x11 = X11(display)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update({"HOME": home, "DISPLAY": display})
        env.pop("WAYLAND_DISPLAY", None)
        env.update(args.env)
        if args.data:
            # The program's data folder under this HOME (no XDG_DATA_HOME).
            shutil.copytree(args.data, os.path.join(home, ".local", "share", "Vantor", "Kelmira", "production"))
            os.sync()  # the copy's writing back is not part of the start
        cmd = [args.kelmira] + ([] if args.no_trace else ["--trace-start"])
        if args.nice is not None:
            cmd = ["nice", "-n", str(args.nice)] + cmd
        if os.geteuid() == 0 and shutil.which("unshare"):
            cmd = ["unshare", "--net", "--"] + cmd
        with open(log_path, "w") as log:
            t0 = time.monotonic()
            b0 = time.clock_gettime(time.CLOCK_BOOTTIME)
            proc = subprocess.Popen(cmd, env=env, stdout=log, stderr=log, cwd=home)
        rect = None
        children = {}
        deadline = t0 + RUN_TIMEOUT_S
        first_content_img = None
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise RuntimeError("kelmira ended early (status %s); log: %s" % (proc.returncode, open(log_path).read()))
            children.update(child_processes(proc.pid))
            if rect is None:
                rect = x11.find_window()
                if rect is None:
                    time.sleep(0.005)
                    continue
                result["mapped"] = time.monotonic() - t0
                rect = (max(rect[0], 0), max(rect[1], 0), min(rect[2], SCREEN[0]), min(rect[3], SCREEN[1]))
            c0 = time.monotonic()
            img = x11.capture(rect) if args.capture == "xlib" else capture_import(display, rect)
            c1 = time.monotonic()
            result["captures"] += 1
            result["capture_s"] += c1 - c0
            if img is not None and "first_content" not in result and shows_content(img):
                result["first_content"] = c0 - t0
                first_content_img = img
            if img is not None and "first_interactive" not in result and shows_shell(img, rect[2], rect[3]):
                result["first_interactive"] = c0 - t0
            if "first_content" in result:
                steps = read_trace(log_path)
                done = "first_interactive" in result and (
                    args.no_trace or ("first-call-answered" in steps and "first-frame" in steps))
                if done or c0 - t0 > result["first_content"] + args.tail:
                    break
            time.sleep(args.interval)
        if "first_content" not in result:
            raise RuntimeError("no content on screen within %.0f s" % RUN_TIMEOUT_S)
        if args.save and first_content_img is not None:
            os.makedirs(args.save, exist_ok=True)
            write_png(os.path.join(args.save, "run%d-first-content.png" % index), bgrx_to_rgb(first_content_img),
                      rect[2], rect[3])
        if args.save and rect is not None:
            write_png(os.path.join(args.save, "run%d-end.png" % index), bgrx_to_rgb(x11.capture(rect)), rect[2], rect[3])
        for name, start in children.items():
            result["spawn:" + name] = start - b0
    finally:
        if proc is not None and proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if x11 is not None:
            x11.close()
        xvfb.terminate()
        xvfb.wait()
    if not args.no_trace:
        for step, mono in read_trace(log_path).items():
            result[step] = mono - t0
    choice = [l[l.index("iscrtavanje"):].strip() for l in open(log_path, encoding="utf-8", errors="replace")
              if "iscrtavanje" in l]
    result["renderer"] = choice[0] if choice else ""
    shutil.rmtree(home, ignore_errors=True)
    return result


# The timeline's order; steps absent from a run are left out.
ORDER = [
    ("process started", None),
    ("main() entered", "main"),
    ("database ready", "database-ready"),
    ("window host started", "host-start"),
    ("web view created", "web-view-created"),
    ("navigation started", "navigation"),
    ("window mapped (X server)", "mapped"),
    ("window mapped (GTK)", "window-mapped"),
    ("window's first frame drawn (GTK)", "window-drawn"),
    ("web process spawned", "spawn:WebKitWebProces"),
    ("page requested by web process", "page-requested"),
    ("load committed", "load-committed"),
    ("first content on screen", "first_content"),
    ("page's first frame painted", "first-frame"),
    ("load finished", "load-finished"),
    ("first bound call made", "first-call-made"),
    ("first bound call answered", "first-call-answered"),
    ("first interactive screen on screen", "first_interactive"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--kelmira", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                          "build", "shell", "kelmira"))
    parser.add_argument("--capture", choices=["xlib", "import"], default="xlib")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for kelmira's environment")
    parser.add_argument("--save", help="folder for PNG captures of the first content and the end of each run")
    parser.add_argument("--data", help="a data folder (kelmira.db, and backups/ to have this month's backup) "
                        "copied into each run's fresh HOME; without it every run starts on a new database")
    parser.add_argument("--no-trace", action="store_true", help="run kelmira without --trace-start")
    parser.add_argument("--nice", type=int, help="run kelmira (and its web processes) at this niceness; a negative "
                        "value (root only) stands in for an idle machine when others keep a shared one busy")
    parser.add_argument("--tail", type=float, default=5.0,
                        help="seconds to wait after the first content for the page's first frame and first call")
    parser.add_argument("--interval", type=float, default=0.02,
                        help="seconds between captures, so that capturing leaves the CPU to the program")
    args = parser.parse_args()
    args.env = dict(e.split("=", 1) for e in args.env)
    args.kelmira = os.path.abspath(args.kelmira)
    if not os.access(args.kelmira, os.X_OK):
        sys.exit("no kelmira at %s (build it, or pass --kelmira)" % args.kelmira)
    for tool in ["Xvfb"] + (["import"] if args.capture == "import" else []):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed" % tool)

    print("kelmira: %s" % args.kelmira)
    print("data: %s" % (os.path.abspath(args.data) if args.data else "a new database in every run"))
    print("capture: %s; environment: %s%s" % (args.capture, " ".join("%s=%s" % kv for kv in args.env.items()) or
                                              "as shipped", "" if args.nice is None else "; niceness %d" % args.nice))
    print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    results = []
    for i in range(1, args.runs + 1):
        r = one_run(args, i)
        results.append(r)
        print("\nrun %d: %d captures, %.1f ms each%s" % (i, r["captures"], 1000 * r["capture_s"] / max(r["captures"], 1),
                                                       ("; " + r["renderer"]) if r["renderer"] else ""))
        print("  %7.0f ms  process started" % 0)
        for label, key in sorted(((l, k) for l, k in ORDER[1:] if k in r), key=lambda lk: r[lk[1]]):
            print("  %7.0f ms  %s" % (1000 * r[key], label))
    print("\nmedians over %d runs (ms after process start):" % len(results))
    medians = []
    for label, key in ORDER[1:]:
        values = [r[key] for r in results if key in r]
        if values:
            medians.append((statistics.median(values), label, values))
    for median, label, values in sorted(medians):
        print("  %7.0f  %-32s (min %.0f, max %.0f)" % (1000 * median, label, 1000 * min(values), 1000 * max(values)))
    firsts = sorted(r["first_content"] for r in results)
    print("\nfirst content on screen: median %.0f ms (runs: %s)" % (
        1000 * statistics.median(firsts), ", ".join("%.0f" % (1000 * f) for f in firsts)))
    shells = [r["first_interactive"] - r["navigation"] for r in results if "first_interactive" in r and "navigation" in r]
    if shells:
        print("navigation started to the first interactive screen on screen: median %.0f ms (runs: %s)" % (
            1000 * statistics.median(shells), ", ".join("%.0f" % (1000 * f) for f in sorted(shells))))
    print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
