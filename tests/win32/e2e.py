#!/usr/bin/python3
"""End-to-end tests of the Windows program under Wine, as a user would meet it:
start it on an X server with a window manager, find its window, photograph it,
click it, answer its message box, close it in each of the ways a user can, and
listen to what it plays. probe.exe, run under the same Wine, reads what only the
window system knows (owners, styles, icons, the message box's text).

Prints PASS/FAIL per check and a closing "N passed, N failed" line; exits 1 on
any failure. Run by scripts/test-windows.sh, which builds what it needs.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

import numpy
from PIL import Image

TITLE = "Tessarine - Vornly"
CLIENT = (650, 191)
FRAME_ORIGIN = (197, 110)
LOGO_FIELD = (207, 207, 207)
WHITE = (255, 255, 255)

WS_THICKFRAME, WS_SYSMENU, WS_CAPTION = 0x00040000, 0x00080000, 0x00C00000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00020000, 0x00010000


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, produce, timeout=15.0, interval=0.25):
    deadline = time.monotonic() + timeout
    while True:
        value = produce()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    """Xvfb with openbox, and one Wine prefix kept alive by a persistent wineserver."""

    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.procs = []
        self.display = ":%d" % (90 + os.getpid() % 9)
        self.env = dict(os.environ, DISPLAY=self.display, WINEPREFIX=args.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.procs.append(subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for("the X server", lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0)
        config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")
        self.procs.append(subprocess.Popen(["openbox", "--config-file", config], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        # The server and Wine's own services outlive the commands that start them:
        # they must not hold on to a pipe of ours.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([args.wineserver, "-p"], env=self.env, **quiet)
        if not os.path.isdir(os.path.join(args.prefix, "drive_c")):
            subprocess.run([args.wine, "wineboot", "-i"], env=self.env, **quiet)
        subprocess.run([args.wine, "wineboot"], env=self.env, **quiet)  # Wine's services, started once
        # Wine draws the Windows frame itself, as Windows would: the frame's corner is
        # where the program put it, the title bar has Windows' buttons, and a window
        # without a sizing frame can still be maximised by its launcher.
        subprocess.run([args.wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N",
                        "/f"], env=self.env, capture_output=True, check=True)

    def close(self):
        subprocess.run([self.args.wineserver, "-k"], env=self.env, capture_output=True)
        for proc in reversed(self.procs):
            proc.terminate()
            proc.wait()

    def set_audio(self, driver):
        # An empty driver list gives Wine no sound device at all.
        subprocess.run([self.args.wine, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Audio", "/d", driver,
                        "/f"], env=self.env, capture_output=True, check=True)

    def capture_env(self, path):
        """An environment whose default ALSA device writes what it plays to a WAV file."""
        home = tempfile.mkdtemp(dir=self.scratch)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' % path)
        return dict(self.env, HOME=home)

    def probe(self, *words):
        out = subprocess.run([self.args.wine, self.args.probe, *words], env=self.env, capture_output=True, text=True,
                             timeout=60).stdout
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")]

    def screenshot(self):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.env, capture_output=True,
                             check=True).stdout
        path = os.path.join(self.scratch, "shot.png")
        with open(path, "wb") as f:
            f.write(png)
        return Image.open(path).convert("RGB")

    def x_windows(self):
        """The X windows titled like ours, the main window (the larger one) last."""
        ids = subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], env=self.env, capture_output=True,
                             text=True).stdout.split()

        def area(xid):
            info = subprocess.run(["xwininfo", "-id", xid], env=self.env, capture_output=True, text=True).stdout
            size = dict(line.strip().split(": ", 1) for line in info.splitlines() if line.strip().startswith(("Width", "Height")))
            return int(size.get("Width", 0)) * int(size.get("Height", 0))
        return sorted(ids, key=area)

    def xdotool(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True, capture_output=True)


class Demo:
    """One run of the program, started the way a launcher would."""

    def __init__(self, desktop, cwd, show=None, env=None):
        self.desktop = desktop
        command = [desktop.args.wine, desktop.args.exe]
        if show:  # Wine's start passes the show request in STARTUPINFO
            command = [desktop.args.wine, "start", "/wait", show, "/unix", desktop.args.exe]
        self.log = os.path.join(desktop.scratch, "program.log")
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(command, cwd=cwd, env=env or desktop.env, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT)

    def windows(self):
        found = self.desktop.probe("windows", TITLE)
        forms = [w for w in found if w["class"] == "TessarineForm"]
        apps = [w for w in found if w["class"] == "TessarineApplication"]
        return (forms[0], apps[0]) if forms and apps else None

    def wait_shown(self):
        return wait_for("the main window to show", lambda: (w := self.windows()) and w[0]["visible"] and w, 30)

    def client_image(self, form):
        x, y = form["client_origin"]
        w, h = form["client"][2], form["client"][3]
        return self.desktop.screenshot().crop((x, y, x + w, y + h))

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def count(image, colour):
    return sum(1 for p in image.getdata() if p == colour)


def check_scene(image):
    pixels = image.width * image.height
    field = count(image, LOGO_FIELD)
    dark = sum(1 for p in image.getdata() if sum(p) < 200)
    check(field > pixels // 2, f"logo field {LOGO_FIELD} covers only {field} of {pixels} pixels")
    check(dark > pixels // 500, f"only {dark} dark pixels: no line art")
    check(count(image, WHITE) >= 9, "no white flake")


def differs(a, b):
    return list(a.getdata()) != list(b.getdata())


# ---- the checks ----

def test_window(desktop, run):
    form, app = run.wait_shown()
    check(form["title"] == TITLE and app["title"] == TITLE, "title or caption is not " + TITLE)
    check(tuple(form["client"][2:]) == CLIENT, f"client area {form['client'][2:]}, want {CLIENT}")
    check(tuple(form["window"][:2]) == FRAME_ORIGIN, f"frame at {form['window'][:2]}, want {FRAME_ORIGIN}")
    style = form["style"]
    check(style & WS_CAPTION == WS_CAPTION and style & WS_SYSMENU, "no title bar with a system menu")
    check(not style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), "minimise/maximise box or sizing frame")
    check(form["owner"] == app["hwnd"], "the main window is not owned by the application window")
    check(app["window"][2:] == [0, 0], "the application window is visible on screen")
    xids = desktop.x_windows()
    info = subprocess.run(["xwininfo", "-id", xids[-1]], env=desktop.env, capture_output=True, text=True).stdout
    corner = tuple(int(line.split(":")[1]) for line in info.splitlines() if "Absolute upper-left" in line)
    check(corner == FRAME_ORIGIN, f"on the X screen the frame is at {corner}")
    # What the window manager and a taskbar get from the windows' big and small icons.
    for xid in xids:
        sizes = subprocess.run(["xprop", "-id", xid, "_NET_WM_ICON"], env=desktop.env, capture_output=True,
                               text=True).stdout
        check("Icon (32 x 32)" in sizes and "Icon (16 x 16)" in sizes, f"X window {xid} lacks the 32 and 16 icons")


def test_scene(desktop, run):
    form, _ = run.wait_shown()
    time.sleep(2.5)
    first = run.client_image(form)
    time.sleep(0.5)
    second = run.client_image(form)
    first.save(os.path.join(desktop.args.out, "scene.png"))
    check_scene(second)
    check(differs(first, second), "the scene did not change between ticks")


def test_click(desktop, run):
    form, app = run.wait_shown()
    for attempt in range(2):  # every click shows the box again once the last one is closed
        x, y = form["client_origin"]
        desktop.xdotool("mousemove", str(x + 325), str(y + 95), "click", "1")
        box = wait_for("the message box", lambda: desktop.probe("dialog", "Error"), 10)
        dialog, controls = box[0], box[1:]
        texts = [c["text"] for c in controls if c["class"].lower() == "static" and c["text"]]
        check(texts == ["This do not do anything"], f"message box text {texts}")
        # Every message box icon (stop, question, warning, information) is in colour;
        # text and button of a box without one are shades of grey.
        cx, cy = dialog["client_origin"]
        inside = desktop.screenshot().crop((cx, cy, cx + dialog["client"][2], cy + dialog["client"][3]))
        coloured = sum(1 for r, g, b in inside.getdata() if max(r, g, b) - min(r, g, b) > 60)
        check(coloured == 0, f"the message box shows an icon ({coloured} coloured pixels)")
        buttons = [c for c in controls if c["class"].lower() == "button" and c["visible"]]
        check([b["text"].replace("&", "") for b in buttons] == ["OK"], "the message box has not one OK button")
        check(dialog["owner"] == app["hwnd"], "the message box is not owned by the application window")
        check(not run.windows()[0]["enabled"], "the main window takes input behind the message box")
        # The scene goes on behind the box: compare the part of the client area it leaves free.
        dx, dy, dw, dh = dialog["window"]
        shots = []
        for _ in range(2):
            image = run.client_image(form)
            mask = Image.new("RGB", image.size)
            mask.paste(image)
            mask.paste((0, 0, 0), (dx - x, dy - y, dx - x + dw, dy - y + dh))
            shots.append(mask)
            time.sleep(0.5)
        check(differs(*shots), "the scene stood still while the message box was open")
        bx, by, bw, bh = buttons[0]["screen"]
        desktop.xdotool("mousemove", str(bx + bw // 2), str(by + bh // 2), "click", "1")
        wait_for("the message box to close", lambda: not desktop.probe("dialog", "Error"), 10)
        check(wait_for("the main window to take input", lambda: run.windows()[0]["enabled"], 5),
              "main window still disabled")


def close_with_close_box(desktop, form, app):
    x, y, w, _ = form["window"]
    desktop.xdotool("mousemove", str(x + w - 12), str(y + 12), "click", "1")


def close_from_window_manager(desktop, form, app):
    xids = desktop.x_windows()
    check(xids, "no X window with the title")
    subprocess.run(["wmctrl", "-i", "-c", xids[-1]], env=desktop.env, check=True)


def close_with_alt_f4(desktop, form, app):
    xids = desktop.x_windows()
    check(xids, "no X window with the title")
    desktop.xdotool("windowactivate", "--sync", xids[-1])
    desktop.xdotool("key", "alt+F4")


def close_from_system_menu(desktop, form, app):
    desktop.probe("syscommand", str(form["hwnd"]), "close")  # what the menu's Close item sends


def close_from_taskbar(desktop, form, app):
    desktop.probe("syscommand", str(app["hwnd"]), "close")  # what the taskbar entry's Close sends


def closing_case(close):
    def test(desktop, run):
        form, app = run.wait_shown()
        close(desktop, form, app)
        code = run.wait_exit()
        check(code == 0, f"exit code {code}")
        check(not desktop.probe("windows", TITLE), "a window outlived the program")
    return test


def test_maximised(desktop, run):
    form, _ = run.wait_shown()
    form = wait_for("a maximised window", lambda: (f := run.windows()[0])["zoomed"] and f, 10)
    check(form["client"][2] > CLIENT[0] and form["client"][3] > 267, f"client {form['client'][2:]} is not larger")
    time.sleep(1.5)
    image = run.client_image(form)
    face = image.getpixel((CLIENT[0] + 20, 100))
    check(face not in (LOGO_FIELD, WHITE), "the area right of the scene is not the button face")
    check(image.getpixel((100, CLIENT[1] + 20)) == face, "the area below the scene is not the button face")
    flinga = [image.getpixel((216 + i, 264 + j)) for i in range(3) for j in range(3)]
    check(flinga == [WHITE] * 9, "Flinga is not shown at (216, 264)")
    check(image.getpixel((219, 264)) == face and image.getpixel((216, 267)) == face, "Flinga is larger than 3x3")
    check_scene(image.crop((0, 0) + CLIENT))
    closing_case(close_with_close_box)(desktop, run)


def test_minimised(desktop, run):
    _, app = wait_for("the application window", run.windows, 30)
    time.sleep(1.0)
    form, app = run.windows()
    check(app["iconic"] and not form["visible"], "the application did not start minimised")
    time.sleep(24)  # long enough for the first flakes to reach the floor (188 ticks), unseen
    desktop.probe("syscommand", str(app["hwnd"]), "restore")
    form, _ = wait_for("the window after restore", lambda: (w := run.windows()) and w[0]["visible"] and w, 10)
    time.sleep(0.6)
    floor = run.client_image(form).crop((0, CLIENT[1] - 3, CLIENT[0], CLIENT[1]))
    check(count(floor, WHITE) >= 9, "no flake reached the floor while minimised: the timer stopped")
    closing_case(close_with_close_box)(desktop, run)


def test_minimise_from_taskbar(desktop, run):
    form, app = run.wait_shown()
    desktop.probe("syscommand", str(app["hwnd"]), "minimize")  # the taskbar entry's Minimise
    wait_for("the window to hide", lambda: (w := run.windows()) and w[1]["iconic"] and not w[0]["visible"], 10)
    desktop.probe("syscommand", str(app["hwnd"]), "restore")
    form, _ = wait_for("the window to come back", lambda: (w := run.windows()) and w[0]["visible"] and w, 10)
    check(tuple(form["window"][:2]) == FRAME_ORIGIN and tuple(form["client"][2:]) == CLIENT,
          "the window came back elsewhere or at another size")
    time.sleep(0.5)
    check_scene(run.client_image(form))
    closing_case(close_with_close_box)(desktop, run)


def wav_samples(path):
    """The 16-bit stereo samples of a WAV file whose sizes may never have been filled in."""
    check(os.path.exists(path), "nothing was played on the sound device")
    data = open(path, "rb").read()
    check(data[:4] == b"RIFF" and len(data) > 44, "no WAV data captured")
    position = 12
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[position + 8:position + 24])
        if chunk == b"data":
            check((tag, channels, bits) == (1, 2, 16), f"captured format tag {tag}, {channels} ch, {bits} bit")
            body = data[position + 8:]
            return rate, numpy.frombuffer(body[:len(body) // 4 * 4], dtype="<i2").reshape(-1, 2)
        position += 8 + size
    raise Failure("no data chunk in the capture")


def test_music(desktop, args):
    capture = os.path.join(args.out, "music-capture.wav")
    if os.path.exists(capture):
        os.remove(capture)
    desktop.set_audio("alsa")
    run = Demo(desktop, args.module_dir, env=desktop.capture_env(capture))
    try:
        run.wait_shown()
        time.sleep(8)
        closing_case(close_with_close_box)(desktop, run)
    finally:
        run.kill()
    rate, captured = wav_samples(capture)
    check(rate == 44100, f"captured at {rate} Hz")
    module = os.path.join(args.module_dir, "hahaha.xm")
    reference_dir = tempfile.mkdtemp(dir=args.out)
    shutil.copy(module, reference_dir)
    subprocess.run(["openmpt123", "--quiet", "--render", "--samplerate", "44100", "--output-type", "raw",
                    "--no-float", "--end-time", "10", os.path.join(reference_dir, "hahaha.xm")],
                   check=True, capture_output=True)
    reference = numpy.fromfile(os.path.join(reference_dir, "hahaha.xm.raw"), dtype="<i2").reshape(-1, 2)
    # Align on the strongest cross-correlation of the mono mixes, then compare 4 s.
    a = captured.astype(float).sum(axis=1)
    b = reference.astype(float).sum(axis=1)
    check(numpy.abs(a).max() > 1000, "the capture is silent")
    length = 1 << int(numpy.ceil(numpy.log2(len(a) + len(b))))
    lags = numpy.fft.irfft(numpy.fft.rfft(a, length) * numpy.conj(numpy.fft.rfft(b, length)), length)
    lag = int(numpy.argmax(lags[:len(a)]))
    span = min(4 * 44100, len(a) - lag, len(b))
    check(span > 2 * 44100, f"only {span} frames to compare")
    x, y = a[lag:lag + span], b[:span]
    correlation = float(numpy.dot(x, y) / numpy.sqrt(numpy.dot(x, x) * numpy.dot(y, y)))
    print(f"    music: capture {len(captured)} frames, starts {lag} frames into it, correlation {correlation:.4f}")
    check(correlation > 0.9, f"capture and libopenmpt's render correlate only {correlation:.3f}")


def test_silent(desktop, args):
    desktop.set_audio("")
    try:
        empty = tempfile.mkdtemp(dir=args.out)
        run = Demo(desktop, empty)
        try:
            form, _ = run.wait_shown()
            time.sleep(2)
            first = run.client_image(form)
            time.sleep(0.5)
            check_scene(first)
            check(differs(first, run.client_image(form)), "the scene stood still")
            check(not desktop.probe("dialog", "Error") and not desktop.probe("dialog", TITLE), "a message appeared")
            closing_case(close_with_close_box)(desktop, run)
        finally:
            run.kill()
    finally:
        desktop.set_audio("alsa")


def test_error_box(desktop, args):
    title = "Error box check"
    log = open(os.path.join(desktop.scratch, "error_box.log"), "w")
    proc = subprocess.Popen([args.wine, args.error_box], env=desktop.env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)
    try:
        for message in ("Tick failed.", "Tick failed again!"):
            box = wait_for(f"the error box saying {message}", lambda: desktop.probe("dialog", title), 20)
            dialog, controls = box[0], box[1:]
            texts = [c["text"] for c in controls if c["class"].lower() == "static" and c["text"]]
            check(texts == [message], f"error box text {texts}, want {message!r}")
            apps = [w for w in desktop.probe("windows", title) if w["class"] == "TessarineApplication"]
            check(apps and dialog["owner"] == apps[0]["hwnd"], "the error box is not owned by the application window")
            cx, cy = dialog["client_origin"]
            inside = desktop.screenshot().crop((cx, cy, cx + dialog["client"][2], cy + dialog["client"][3]))
            red = sum(1 for r, g, b in inside.getdata() if r > 150 and g < 100 and b < 100)
            check(red > 20, "the error box shows no stop icon")
            ok = [c for c in controls if c["class"].lower() == "button" and c["visible"]]
            check([b["text"].replace("&", "") for b in ok] == ["OK"], "the error box has not one OK button")
            bx, by, bw, bh = ok[0]["screen"]
            desktop.xdotool("mousemove", str(bx + bw // 2), str(by + bh // 2), "click", "1")
            wait_for("the error box to close", lambda: not desktop.probe("dialog", title), 10)
        form = desktop.probe("windows", "Error box form")
        check(form, "the form is gone")
        # A form with nothing drawn on it shows only what its repaints paint: the button face.
        x, y = form[0]["client_origin"]
        client = desktop.screenshot().crop((x, y, x + form[0]["client"][2], y + form[0]["client"][3]))
        colours = set(client.getdata())
        check(len(colours) == 1 and colours != {(0, 0, 0)}, f"the empty form shows {len(colours)} colours")
        desktop.probe("syscommand", str(form[0]["hwnd"]), "close")
        code = proc.wait(15)
        check(code == 0, f"exit code {code}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def test_waveout_feeding(desktop, args):
    capture = os.path.join(args.out, "feed-capture.wav")
    if os.path.exists(capture):
        os.remove(capture)
    desktop.set_audio("alsa")
    result = subprocess.run([args.wine, args.feed], env=desktop.capture_env(capture), capture_output=True, text=True,
                            timeout=60)
    print("\n".join("    " + line for line in result.stdout.splitlines()))
    check(result.returncode == 0, f"waveout_feed exit code {result.returncode}")
    frames = int([line for line in result.stdout.splitlines() if line.startswith("frames ")][0].split()[1])
    _, captured = wav_samples(capture)
    numbers = captured[:, 0].astype(numpy.int64) + (captured[:, 1].astype(numpy.int64) << 15)
    check(len(numbers) > 44100 and numbers[0] == 0, "the capture does not start with frame 0")
    breaks = numpy.nonzero(numpy.diff(numbers) != 1)[0]
    played = int(breaks[0]) + 1 if len(breaks) else len(numbers)
    print(f"    feeding: {frames} frames rendered, {played} arrived in order from frame 0 before the first break")
    check(played > frames - 8 * 2048 and (not len(breaks) or numpy.all(numbers[played:] == 0)),
          f"frames arrived out of order or with a gap after frame {played}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("exe", "probe", "feed", "error-box", "wine", "wineserver", "prefix", "module-dir", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--only", default="", help="run only the checks whose name contains this")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    scratch = tempfile.mkdtemp(dir=args.out)
    desktop = Desktop(args, scratch)
    passed = failed = 0

    def report(name, test):
        nonlocal passed, failed
        if args.only not in name:
            return
        try:
            test()
            print("PASS", name)
            passed += 1
        except Failure as failure:
            print(f"FAIL {name}: {failure}")
            failed += 1
        except Exception:  # a broken test is a failure too, with its trace
            print(f"FAIL {name}:\n{traceback.format_exc()}")
            failed += 1
        sys.stdout.flush()

    def with_demo(test, show=None):
        def run_test():
            run = Demo(desktop, args.module_dir, show=show)
            try:
                test(desktop, run)
            except Failure:
                print("    program output:", open(run.log, errors="replace").read().strip()[-800:])
                raise
            finally:
                run.kill()
        return run_test

    try:
        desktop.set_audio("alsa")
        cases = [
            ("window: title, 650x191 client, frame at (197,110), close box only, owner, icons", test_window),
            ("scene: logo on grey, white flakes, changes from tick to tick", test_scene),
            ("click: Error box with the text, OK closes it, scene moves behind it", test_click),
            ("closing with the close box ends with exit code 0", closing_case(close_with_close_box)),
            ("closing with Alt+F4 ends with exit code 0", closing_case(close_with_alt_f4)),
            ("closing from the system menu ends with exit code 0", closing_case(close_from_system_menu)),
            ("closing from the taskbar entry ends with exit code 0", closing_case(close_from_taskbar)),
            ("closing from the window manager ends with exit code 0", closing_case(close_from_window_manager)),
        ]
        for name, test in cases:
            report(name, with_demo(test))
        report("started maximised: larger client, button face beyond the scene, Flinga at (216,264)",
               with_demo(test_maximised, "/max"))
        report("started minimised: hidden, ticks go on, restore shows it", with_demo(test_minimised, "/min"))
        report("minimised from the taskbar entry: hidden, restore shows it as it was",
               with_demo(test_minimise_from_taskbar))
        report("error box: a failing handler's message, title as caption, stop icon; the program goes on",
               lambda: test_error_box(desktop, args))
        report("no module and no sound device: runs silently", lambda: test_silent(desktop, args))
        report("music: the captured output matches libopenmpt's render", lambda: test_music(desktop, args))
        report("waveOut: fed in order, without gaps, never outside Start..Close",
               lambda: test_waveout_feeding(desktop, args))
    finally:
        desktop.close()
    print(f"wine: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
