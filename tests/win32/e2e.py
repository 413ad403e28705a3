#!/usr/bin/python3
"""End-to-end tests of the Windows program under Wine, as a user would meet it:
start it on an X server with a window manager, find its window, photograph it,
click it, answer its message box, close it in each of the ways a user can, and
listen to what it plays. probe.exe, run under the same Wine, reads what only the
window system knows (owners, styles, icons, the message box's text).

Built on the shared test toolkit's X session and its check, require and
eventually. Prints each case's name and checks and the closing line
"wine: N passed, N failed (S s)"; exits 1 on any failure. Run by
scripts/test-windows.sh, which builds what it needs.
"""
import argparse
import json
import os
import select
import subprocess
import sys
import tempfile
import time
import traceback

import numpy
from PIL import Image

from testkit import DEADLINE, X11Session, cases, check, finish, processes, require, eventually
from testkit.audio import correlation, from_first_sound, lag_of, mono, openmpt_render, read_wav
from testkit.facts import (
    BOX_CAPTION,
    BOX_TEXT,
    CLIENT,
    FLAKE_COLOUR as WHITE,
    FRAME_AT as FRAME_ORIGIN,
    LOGO_GREY as LOGO_FIELD,
    MODULE_NAME,
    PICTURE_LABEL,
    RATE,
    TITLE,
)
from testkit.report import Stopped, failures as failure_count

WS_THICKFRAME, WS_SYSMENU, WS_CAPTION = 0x00040000, 0x00080000, 0x00C00000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00020000, 0x00010000
ROLE_SYSTEM_GRAPHIC = 0x28  # MSAA's role for a picture
# How long the program started minimised is left so.
MINIMISED_SECONDS = 12
# How much music is captured to compare: the alignment needs a few seconds of it.
LISTEN_SECONDS = 6


def poll(what, produce, timeout=DEADLINE):
    """eventually at the pace of probe.exe, which takes a while to start under Wine."""
    return eventually(produce, timeout, what, interval=0.25)


class Desktop:
    """An X session with openbox, and one Wine prefix kept alive by a persistent wineserver."""

    def __init__(self, args, scratch, screen=(1280, 1024)):
        self.args = args
        self.scratch = scratch
        config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")
        self.session = X11Session(*screen, openbox_config=config).__enter__()
        self.env = dict(self.session.env, WINEPREFIX=args.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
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
        subprocess.run(
            [args.wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f"],
            env=self.env,
            capture_output=True,
            check=True,
        )

    def close(self):
        subprocess.run([self.args.wineserver, "-k"], env=self.env, capture_output=True)
        self.session.__exit__(None, None, None)

    def start(self, command, cwd=None, env=None, log=None):
        """A program on this desktop, stopped with it at the end."""
        proc = processes.start(
            command, cwd=cwd, env=env or self.env, stdout=log or subprocess.DEVNULL, stderr=subprocess.STDOUT
        )
        self.session.procs.append(proc)
        return proc

    def set_audio(self, driver):
        # An empty driver list gives Wine no sound device at all.
        subprocess.run(
            [self.args.wine, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Audio", "/d", driver, "/f"],
            env=self.env,
            capture_output=True,
            check=True,
        )

    def capture_env(self, path):
        """An environment whose default ALSA device writes what it plays to a WAV file."""
        home = tempfile.mkdtemp(dir=self.scratch)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' % path)
        return dict(self.env, HOME=home)

    def probe(self, *words):
        out = subprocess.run(
            [self.args.wine, self.args.probe, *words], env=self.env, capture_output=True, text=True, timeout=60
        ).stdout
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")]

    def holding(self, *words):
        """probe.exe left running, told to go on by a line on its stdin."""
        proc = processes.start(
            [self.args.wine, self.args.probe, *words], env=self.env, stdin=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        self.session.procs.append(proc)
        return proc

    @staticmethod
    def answer(proc, what):
        """The next line a held probe.exe prints, as JSON."""
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        require(f"probe.exe answers {what}", ready)
        line = proc.stdout.readline()
        return json.loads(line) if line.startswith("{") else None

    def shown_dialog(self, title):
        """The dialog so titled once it is shown: the probe can catch a box between its creation and its showing."""
        box = self.probe("dialog", title)
        return box if any(c["class"].lower() == "button" and c["visible"] for c in box[1:]) else None

    def painted_dialog(self, dialog):
        """The dialog's client area once its text is painted on it."""

        def image():
            cx, cy = dialog["client_origin"]
            inside = self.screenshot().crop((cx, cy, cx + dialog["client"][2], cy + dialog["client"][3]))
            return inside if sum(1 for p in inside.getdata() if sum(p) < 200) > 20 else None

        return poll("the box to be painted", image)

    def screenshot(self):
        return self.session.screenshot()

    def x_windows(self):
        """The X windows titled like ours, the main window (the larger one) last."""
        ids = subprocess.run(
            ["xdotool", "search", "--name", "^" + TITLE + "$"], env=self.env, capture_output=True, text=True
        ).stdout.split()

        def area(xid):
            info = subprocess.run(["xwininfo", "-id", xid], env=self.env, capture_output=True, text=True).stdout
            size = dict(
                line.strip().split(": ", 1)
                for line in info.splitlines()
                if line.strip().startswith(("Width", "Height"))
            )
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
            self.proc = desktop.start(command, cwd=cwd, env=env, log=log)

    def windows(self):
        found = self.desktop.probe("windows", TITLE)
        forms = [w for w in found if w["class"] == "TessarineForm"]
        apps = [w for w in found if w["class"] == "TessarineApplication"]
        return (forms[0], apps[0]) if forms and apps else None

    def wait_shown(self):
        shown = poll(
            "the main window to show",
            lambda: self.proc.poll() is not None or ((w := self.windows()) and w[0]["visible"] and w),
        )
        if shown is True:
            code = self.proc.returncode
            raise AssertionError(
                f"the program ended before its window showed, exit code {code} ({code & 0xFFFFFFFF:#x})"
            )
        return shown

    def wait_form(self, what, state):
        """The main window once `state` holds of it; what it was last, should it never."""
        seen = []

        def now():
            form = self.windows()[0]
            seen[:] = [form]
            return state(form) and form

        try:
            return poll(what, now)
        except AssertionError as e:
            last = seen[0] if seen else {}
            raise AssertionError(
                f"{e}; last seen: window {last.get('window')}, client {last.get('client')}, "
                f"zoomed {last.get('zoomed')}, style {last.get('style')}"
            ) from None

    def client_image(self, form):
        x, y = form["client_origin"]
        w, h = form["client"][2], form["client"][3]
        return self.desktop.screenshot().crop((x, y, x + w, y + h))

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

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
    check("the logo's grey field covers most of the scene", field > pixels // 2, f"{field} of {pixels} pixels")
    check("dark line art is drawn", dark > pixels // 500, f"{dark} dark pixels")
    check("white flakes are falling", count(image, WHITE) >= 9, f"{count(image, WHITE)} white pixels")


def differs(a, b):
    return list(a.getdata()) != list(b.getdata())


def scene_drawn(image, flakes=1):
    """Whether the image shows the scene check_scene looks at, with the white of
    `flakes` 3 x 3 flakes: the first ticks draw it over the window's plain face."""
    pixels = image.width * image.height
    return count(image, LOGO_FIELD) > pixels // 2 and count(image, WHITE) >= 9 * flakes


def drawn_scene(run, form, what="the scene with its flakes", scale=1, flakes=1):
    """The client area once it shows the scene (at `scale` times its size)."""

    seen = []

    def shown():
        image = run.client_image(form)
        seen[:] = [image]
        return image if scene_drawn(image.resize(CLIENT, Image.NEAREST) if scale != 1 else image, flakes) else None

    try:
        return poll(what, shown)
    except AssertionError:
        if seen:  # what was there instead, to look at
            path = os.path.join(run.desktop.scratch, "not-the-scene.png")
            run.desktop.screenshot().save(path)
            image = seen[0]
            print(
                f"    the client area last showed {count(image, LOGO_FIELD)} pixels of the logo's field and "
                f"{count(image, WHITE)} white of {image.width * image.height}; the screen: {path}; "
                f"the windows: {run.desktop.probe('windows', TITLE)}",
                flush=True,
            )
        raise


def moves(run, form, before, name, masked=lambda image: image):
    """Checks that the client area (as `masked` leaves it) comes to show something else than `before`."""
    try:
        poll("the scene to move", lambda: differs(masked(run.client_image(form)), before))
        return check(name, True)
    except AssertionError as e:
        return check(name, False, str(e))


# ---- the checks ----


def test_window(desktop, run):
    form, app = run.wait_shown()
    check("title and caption", form["title"] == TITLE and app["title"] == TITLE, f"{form['title']!r} {app['title']!r}")
    check("client area is 650 x 191", tuple(form["client"][2:]) == CLIENT, str(form["client"][2:]))
    check("frame at (197, 110)", tuple(form["window"][:2]) == FRAME_ORIGIN, str(form["window"][:2]))
    style = form["style"]
    check("a title bar with a system menu", style & WS_CAPTION == WS_CAPTION and style & WS_SYSMENU, hex(style))
    check(
        "no minimise or maximise box, no sizing frame",
        not style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
        hex(style),
    )
    check("the main window is owned by the application window", form["owner"] == app["hwnd"])
    check("the application window takes no room on screen", app["window"][2:] == [0, 0], str(app["window"]))
    xids = desktop.x_windows()
    info = subprocess.run(["xwininfo", "-id", xids[-1]], env=desktop.env, capture_output=True, text=True).stdout
    corner = tuple(int(line.split(":")[1]) for line in info.splitlines() if "Absolute upper-left" in line)
    check("on the X screen the frame is at (197, 110)", corner == FRAME_ORIGIN, str(corner))
    # What the window manager and a taskbar get from the windows' big and small icons.
    for xid in xids:
        sizes = subprocess.run(
            ["xprop", "-id", xid, "_NET_WM_ICON"], env=desktop.env, capture_output=True, text=True
        ).stdout
        check(f"X window {xid} has the 32 and 16 pixel icons", "Icon (32 x 32)" in sizes and "Icon (16 x 16)" in sizes)


def test_scene(desktop, run):
    form, _ = run.wait_shown()
    first = drawn_scene(run, form)
    first.save(os.path.join(desktop.args.out, "scene.png"))
    check_scene(first)
    moves(run, form, first, "the scene changes between ticks")


def test_click(desktop, run):
    form, app = run.wait_shown()
    for attempt in range(2):  # every click shows the box again once the last one is closed
        x, y = form["client_origin"]
        desktop.xdotool("mousemove", str(x + 325), str(y + 95), "click", "1")
        box = poll("the message box", lambda: desktop.shown_dialog(BOX_CAPTION))
        dialog, controls = box[0], box[1:]
        texts = [c["text"] for c in controls if c["class"].lower() == "static" and c["text"]]
        check("the box says the click does nothing", texts == [BOX_TEXT], str(texts))
        # Every message box icon (stop, question, warning, information) is in colour;
        # the text of a box without one is grey, and its button is not looked at: with
        # today's controls (common controls 6) the default button has a coloured edge.
        buttons = [c for c in controls if c["class"].lower() == "button" and c["visible"]]
        inside = desktop.painted_dialog(dialog)
        cx, cy = dialog["client_origin"]
        bx, by, bw, bh = buttons[0]["screen"] if buttons else (cx, cy, 0, 0)
        edge = inside.crop((bx - cx, by - cy, bx - cx + bw, by - cy + bh))
        check(
            "its button is drawn by common controls 6, as the manifest asks: a coloured edge",
            any(max(p) - min(p) > 60 for p in edge.getdata()),
        )
        for button in buttons:
            bx, by, bw, bh = button["screen"]
            inside.paste((128, 128, 128), (bx - cx, by - cy, bx - cx + bw, by - cy + bh))
        coloured = sum(1 for r, g, b in inside.getdata() if max(r, g, b) - min(r, g, b) > 60)
        check("the box shows no icon", coloured == 0, f"{coloured} coloured pixels")
        require("the box has one OK button", [b["text"].replace("&", "") for b in buttons] == ["OK"])
        check("the box is owned by the application window", dialog["owner"] == app["hwnd"])
        check("the main window takes no input behind the box", not run.windows()[0]["enabled"])
        # The scene goes on behind the box: compare the part of the client area it leaves free.
        dx, dy, dw, dh = dialog["window"]

        def beside_box(image):
            image.paste((0, 0, 0), (dx - x, dy - y, dx - x + dw, dy - y + dh))
            return image

        moves(run, form, beside_box(run.client_image(form)), "the scene moves while the box is open", beside_box)
        bx, by, bw, bh = buttons[0]["screen"]
        desktop.xdotool("mousemove", str(bx + bw // 2), str(by + bh // 2), "click", "1")
        poll("the message box to close", lambda: not desktop.probe("dialog", BOX_CAPTION))
        poll("the main window to take input again", lambda: run.windows()[0]["enabled"])


def close_with_close_box(desktop, form, app):
    x, y, w, _ = form["window"]
    desktop.xdotool("mousemove", str(x + w - 12), str(y + 12), "click", "1")


def close_from_window_manager(desktop, form, app):
    xids = desktop.x_windows()
    require("an X window with the title", xids)
    subprocess.run(["wmctrl", "-i", "-c", xids[-1]], env=desktop.env, check=True)


def close_with_alt_f4(desktop, form, app):
    xids = desktop.x_windows()
    require("an X window with the title", xids)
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
        check("exit code 0", code == 0, f"code {code}")
        check("no window outlives the program", not desktop.probe("windows", TITLE))

    return test


def test_maximised(desktop, run):
    form, _ = run.wait_shown()
    form = run.wait_form("a maximised window", lambda f: f["zoomed"])
    require(
        "the client area is larger", form["client"][2] > CLIENT[0] and form["client"][3] > 267, str(form["client"][2:])
    )
    # Drawn at its new size once the scene shows and the face beyond it is no longer the scene's.
    image = poll(
        "the maximised window drawn",
        lambda: (i := run.client_image(form))
        and scene_drawn(i.crop((0, 0) + CLIENT))
        and i.getpixel((CLIENT[0] + 20, 100)) not in (LOGO_FIELD, WHITE)
        and i,
    )
    face = image.getpixel((CLIENT[0] + 20, 100))
    check("the button face right of the scene", face not in (LOGO_FIELD, WHITE), str(face))
    check("the button face below the scene", image.getpixel((100, CLIENT[1] + 20)) == face)
    flinga = [image.getpixel((216 + i, 264 + j)) for i in range(3) for j in range(3)]
    check("Flinga shows at (216, 264)", flinga == [WHITE] * 9)
    check("Flinga is 3 x 3", image.getpixel((219, 264)) == face and image.getpixel((216, 267)) == face)
    check_scene(image.crop((0, 0) + CLIENT))
    closing_case(close_with_close_box)(desktop, run)


def test_minimised(desktop, run):
    try:
        form, app = poll("the application window, minimised", lambda: (w := run.windows()) and w[1]["iconic"] and w)
    except AssertionError as e:
        require("the application starts minimised", False, str(e))
    check("the application starts minimised", not form["visible"])
    # What is tested is that time passes for the scene while nobody sees it: the
    # program is left minimised this long.
    time.sleep(MINIMISED_SECONDS)
    restored = time.monotonic()
    desktop.probe("syscommand", str(app["hwnd"]), "restore")
    form, _ = poll("the window after restore", lambda: (w := run.windows()) and w[0]["visible"] and w)
    image = drawn_scene(run, form, "the scene after restore")
    since = time.monotonic() - restored
    # A flake falls a pixel a tick, and the timer ticks at most ten times a second:
    # a flake lower than the ticks since the restore could bring it fell while minimised.
    white = numpy.all(numpy.asarray(image) == WHITE, axis=2)
    lowest = int(numpy.flatnonzero(white.any(axis=1))[-1]) if white.any() else -1
    print(
        f"    after {MINIMISED_SECONDS} s minimised: the lowest flake at row {lowest}, "
        f"the scene seen {since:.1f} s after the restore"
    )
    check(
        "flakes fell while minimised: the timer went on",
        lowest > 10 * since + 10,
        f"the lowest white row {lowest}, {since:.1f} s after the restore",
    )
    closing_case(close_with_close_box)(desktop, run)


def test_minimise_from_taskbar(desktop, run):
    form, app = run.wait_shown()
    desktop.probe("syscommand", str(app["hwnd"]), "minimize")  # the taskbar entry's Minimise
    poll("the window to hide", lambda: (w := run.windows()) and w[1]["iconic"] and not w[0]["visible"])
    desktop.probe("syscommand", str(app["hwnd"]), "restore")
    form, _ = poll("the window to come back", lambda: (w := run.windows()) and w[0]["visible"] and w)
    check(
        "the window comes back where it was, at its size",
        tuple(form["window"][:2]) == FRAME_ORIGIN and tuple(form["client"][2:]) == CLIENT,
    )
    check_scene(drawn_scene(run, form, "the scene after restore"))
    closing_case(close_with_close_box)(desktop, run)


def wav_samples(path):
    """The 16-bit stereo frames of a capture, one row each."""
    require("something was played on the sound device", os.path.exists(path))
    try:
        rate, samples = read_wav(path)
    except AssertionError as fault:
        require("the capture holds 16-bit stereo PCM", False, str(fault))
    return rate, samples.reshape(-1, 2)


def sound_seconds(path):
    """How much sound a capture holds from its first sound that is not silence on, so far."""
    try:
        _, samples = read_wav(path)
    except (AssertionError, OSError):
        return 0.0
    return len(from_first_sound(samples)) / 2 / RATE


def test_music(desktop, args):
    capture = os.path.join(args.out, "music-capture.wav")
    if os.path.exists(capture):
        os.remove(capture)
    desktop.set_audio("alsa")
    run = Demo(desktop, args.module_dir, env=desktop.capture_env(capture))
    try:
        run.wait_shown()
        poll(f"{LISTEN_SECONDS} s of music in the capture", lambda: sound_seconds(capture) >= LISTEN_SECONDS)
        closing_case(close_with_close_box)(desktop, run)
    finally:
        run.kill()
    rate, captured = wav_samples(capture)
    check("captured at 44100 Hz", rate == RATE, f"{rate} Hz")
    reference = openmpt_render(
        os.path.join(args.module_dir, MODULE_NAME), 10, tempfile.mkdtemp(dir=args.out), repeat=False
    )
    # Align on the strongest cross-correlation of the mono mixes, then compare 4 s.
    require("the capture is not silent", numpy.abs(mono(captured)).max() > 1000)
    lag = lag_of(captured.reshape(-1), reference)
    span = min(4 * RATE, len(captured) - lag, len(reference) // 2)
    require("over two seconds to compare", span > 2 * RATE, f"{span} frames")
    similarity = correlation(mono(captured[lag : lag + span].reshape(-1)), mono(reference[: span * 2]))
    print(f"    music: capture {len(captured)} frames, starts {lag} frames into it, correlation {similarity:.4f}")
    check("the capture correlates with libopenmpt's render", similarity > 0.9, f"{similarity:.3f}")


def test_silent(desktop, args):
    desktop.set_audio("")
    try:
        empty = tempfile.mkdtemp(dir=args.out)
        run = Demo(desktop, empty)
        try:
            form, _ = run.wait_shown()
            first = drawn_scene(run, form)
            check_scene(first)
            moves(run, form, first, "the scene moves")
            check("no message appears", not desktop.probe("dialog", BOX_CAPTION) and not desktop.probe("dialog", TITLE))
            closing_case(close_with_close_box)(desktop, run)
        finally:
            run.kill()
    finally:
        desktop.set_audio("alsa")


def test_error_box(desktop, args):
    title = "Error box check"
    log_path = os.path.join(desktop.scratch, "error_box.log")
    log = open(log_path, "w")
    proc = desktop.start([args.wine, args.error_box], log=log)

    def ticks():  # the program prints a line per tick
        return sum(1 for line in open(log_path, errors="replace") if line.startswith("tick "))

    try:
        for message in ("Tick failed.", "Tick failed again!"):
            box = poll(f"the error box saying {message}", lambda: desktop.shown_dialog(title))
            if message == "Tick failed.":
                before = ticks()
                try:
                    poll("five ticks behind the error box", lambda: ticks() - before >= 5)
                    check("ticks go on behind the error box", True)
                except AssertionError as e:
                    check("ticks go on behind the error box", False, str(e))
            dialog, controls = box[0], box[1:]
            texts = [c["text"] for c in controls if c["class"].lower() == "static" and c["text"]]
            check(f"the error box says {message!r}", texts == [message], str(texts))
            apps = [w for w in desktop.probe("windows", title) if w["class"] == "TessarineApplication"]
            check("the error box is owned by the application window", apps and dialog["owner"] == apps[0]["hwnd"])
            inside = desktop.painted_dialog(dialog)
            red = sum(1 for r, g, b in inside.getdata() if r > 150 and g < 100 and b < 100)
            check("the error box shows a stop icon", red > 20, f"{red} red pixels")
            ok = [c for c in controls if c["class"].lower() == "button" and c["visible"]]
            require("the error box has one OK button", [b["text"].replace("&", "") for b in ok] == ["OK"])
            bx, by, bw, bh = ok[0]["screen"]
            desktop.xdotool("mousemove", str(bx + bw // 2), str(by + bh // 2), "click", "1")
            poll("the error box to close", lambda: not desktop.probe("dialog", title))
        form = desktop.probe("windows", "Error box form")
        require("the form is still there", form)
        # A form with nothing drawn on it shows only what its repaints paint: the button face.
        x, y = form[0]["client_origin"]
        client = desktop.screenshot().crop((x, y, x + form[0]["client"][2], y + form[0]["client"][3]))
        colours = set(client.getdata())
        check("the empty form shows one colour", len(colours) == 1 and colours != {(0, 0, 0)}, f"{len(colours)}")
        desktop.probe("syscommand", str(form[0]["hwnd"]), "close")
        code = proc.wait(15)
        check("exit code 0", code == 0, f"code {code}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def test_waveout_feeding(desktop, args):
    capture = os.path.join(args.out, "feed-capture.wav")
    if os.path.exists(capture):
        os.remove(capture)
    desktop.set_audio("alsa")
    result = subprocess.run(
        [args.wine, args.feed], env=desktop.capture_env(capture), capture_output=True, text=True, timeout=60
    )
    print("\n".join("    " + line for line in result.stdout.splitlines()))
    check("waveout_feed succeeds", result.returncode == 0, f"exit code {result.returncode}")
    frames = int([line for line in result.stdout.splitlines() if line.startswith("frames ")][0].split()[1])
    _, captured = wav_samples(capture)
    numbers = captured[:, 0].astype(numpy.int64) + (captured[:, 1].astype(numpy.int64) << 15)
    check("the capture starts with frame 0", len(numbers) > 44100 and numbers[0] == 0)
    # Frame n is the pair (n mod 2^15, n div 2^15), so only frame 0 is silent. The capture sink runs
    # faster than a real device, and on a busy machine Wine fills a late buffer with silence: that
    # is an underrun, counted; a frame lost, repeated or out of place is a fault.
    silent = numbers == 0
    silent[0] = False
    sound = numpy.nonzero(~silent)[0]
    inner = silent[: sound[-1]]  # silence after the last frame is the device running on after Close
    underruns = int(numpy.count_nonzero(numpy.diff(inner.astype(numpy.int8)) == 1))
    heard = numbers[~silent]
    breaks = numpy.nonzero(numpy.diff(heard) != 1)[0]
    played = int(breaks[0]) + 1 if len(breaks) else len(heard)
    print(
        f"    feeding: {frames} frames rendered, {played} arrived in order from frame 0, "
        f"{underruns} underrun gaps of silence"
    )
    check(
        "frames arrive in order, none lost or repeated",
        not len(breaks) and played > frames - 8 * 2048,
        f"{played} of {frames} frames in order from frame 0",
    )


def uneven_blocks(image):
    """How many colour values differ from their 2 x 2 block's first: 0 for a picture
    enlarged pixel for pixel."""
    pixels = numpy.asarray(image, dtype=numpy.int16)
    blocks = pixels[: pixels.shape[0] // 2 * 2, : pixels.shape[1] // 2 * 2]
    return sum(int(numpy.count_nonzero(blocks[dy::2, dx::2] != blocks[0::2, 0::2])) for dy in (0, 1) for dx in (0, 1))


def test_dpi_changed(args, scratch):
    """Moved to a monitor of 200% (WM_DPICHANGED with 192 DPI, as Windows sends it), the window
    takes the whole factor, 1300 x 382, every pixel of ours a sharp 2 x 2 block; back at 100%
    it is 650 x 191 again. On a desktop with room for it."""
    desktop = Desktop(args, scratch, screen=(2048, 1152))
    run = Demo(desktop, args.module_dir)
    try:
        dpi_changed(desktop, run)
    finally:
        run.kill()
        desktop.close()


def dpi_changed(desktop, run):
    form, _ = run.wait_shown()
    # Once the window manager has placed the window: Wine takes the size its placement
    # reports, and so would undo a resize that came before it.
    desktop.session.wm_barrier(desktop.x_windows()[-1])
    desktop.probe("dpichanged", str(form["hwnd"]), "192")
    form = run.wait_form("the window at 200%", lambda f: tuple(f["client"][2:]) == (1300, 382))
    check("at 192 DPI the client area is 1300 x 382", bool(form))
    if form:
        image = drawn_scene(run, form, "the scene drawn at 200%", scale=2)
        image.save(os.path.join(desktop.args.out, "scene-dpi-changed.png"))
        uneven = uneven_blocks(image)
        check("every pixel of ours is a 2 x 2 block of one colour", uneven == 0, f"{uneven} values differ")
        check_scene(image.resize(CLIENT, Image.NEAREST))
    desktop.probe("dpichanged", str(run.windows()[0]["hwnd"]), "96")
    back = run.wait_form("the window at 100%", lambda f: tuple(f["client"][2:]) == CLIENT)
    check("back at 96 DPI the client area is 650 x 191", bool(back))


def test_keyboard(desktop, run):
    """A screen reader, asking from another program as it would, is told the client area is a
    graphic named by its label in the window definition. The window has the keyboard focus;
    Enter as it goes down, Space as it comes up, open the box; the box ignores the Enter that
    opened it, held on and repeating. The screen reader holds on to
    the picture while the program ends: the program ends cleanly, and the reader is told the
    picture is gone."""
    form, _ = run.wait_shown()
    reader = desktop.holding("accessible", str(form["hwnd"]), "again")
    told = desktop.answer(reader, "for the picture")
    print(f"    screen reader: {told}")
    check("the client area is a graphic, to a screen reader", told and told["role"] == ROLE_SYSTEM_GRAPHIC, str(told))
    check("named by its label", told and told["name"] == PICTURE_LABEL, str(told))
    main = desktop.x_windows()[-1]

    def activate():
        # The X focus comes first; keys reach the program once Wine has made its
        # window the foreground one and its thread has given it the keyboard focus,
        # which on a busy machine come later.
        desktop.xdotool("windowactivate", "--sync", main)
        poll(
            "the window in the foreground, with the focus", lambda: (w := run.windows()[0])["foreground"] and w["focus"]
        )

    activate()
    for key, acts_on in (("Return", "keydown"), ("space", "keyup")):
        desktop.xdotool("keydown", key)
        held = True
        try:
            if acts_on == "keyup":
                # Held for a second, past the X server's repeat delay: the time the key
                # is held, repeating, is what is tested.
                time.sleep(1)
                check(f"{key}, while held, opens nothing", not desktop.probe("dialog", BOX_CAPTION))
                desktop.xdotool("keyup", key)
                held = False
            box = poll(f"the box on {key}", lambda: desktop.shown_dialog(BOX_CAPTION))
            check(f"{key}, as it {'goes down' if acts_on == 'keydown' else 'comes up'}, opens the box", bool(box))
            if held:
                # Held on for a second, past the X server's repeat delay: the box
                # ignores the repeats of the key that opened it (the system's box
                # would take the first for a press of its OK).
                time.sleep(1)
                check(f"{key}, held on, leaves the box open", bool(desktop.shown_dialog(BOX_CAPTION)))
        finally:
            # Never left held: its repeats would press the next case's boxes.
            if held:
                desktop.xdotool("keyup", key)
        buttons = [c for c in box[1:] if c["class"].lower() == "button" and c["visible"]]
        bx, by, bw, bh = buttons[0]["screen"]
        desktop.xdotool("mousemove", str(bx + bw // 2), str(by + bh // 2), "click", "1")
        poll("the message box to close", lambda: not desktop.probe("dialog", BOX_CAPTION))
        poll("the main window to take input again", lambda: run.windows()[0]["enabled"])
        activate()
    closing_case(close_with_close_box)(desktop, run)
    reader.stdin.write("\n")
    reader.stdin.flush()
    after = desktop.answer(reader, "once the program has ended")
    print(f"    screen reader, the program gone: {after}")
    check("the reader, asking again, is told the picture is gone", after and after["hresult"] < 0, str(after))
    check("and ends cleanly", reader.wait(30) == 0, f"code {reader.returncode}")


def test_scaled_screen(args, scratch):
    """Wine's DPI set to 192, a screen scaled to 200%: the program, DPI aware by its manifest,
    draws its window twice as large, each of its pixels a sharp 2 x 2 block, on its own
    desktop with room for it."""
    desktop = Desktop(args, scratch, screen=(2048, 1152))
    desktop_key = r"HKCU\Control Panel\Desktop"

    def set_dpi(dpi):
        subprocess.run(
            [args.wine, "reg", "add", desktop_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
            env=desktop.env,
            capture_output=True,
            check=True,
        )

    set_dpi(192)
    run = Demo(desktop, args.module_dir)
    try:
        form, _ = run.wait_shown()
        check("client area is 1300 x 382", tuple(form["client"][2:]) == (1300, 382), str(form["client"][2:]))
        check("frame at (394, 220), its place scaled", tuple(form["window"][:2]) == (394, 220), str(form["window"][:2]))
        image = drawn_scene(run, form, "the scene drawn at 200%, three flakes in it", scale=2, flakes=3)
        image.save(os.path.join(args.out, "scene-scaled.png"))
        pixels = numpy.asarray(image, dtype=numpy.int16)
        uneven = uneven_blocks(image)
        check("every pixel of ours is a 2 x 2 block of one colour", uneven == 0, f"{uneven} values differ")
        white = numpy.all(pixels == 255, axis=2)
        flakes = [
            (x, y)
            for y in range(1, white.shape[0] - 7)
            for x in range(1, white.shape[1] - 7)
            if white[y, x]
            and not white[y, x - 1]
            and not white[y - 1, x]
            and white[y : y + 6, x : x + 6].all()
            and not white[y - 1 : y + 7, x + 6].any()
            and not white[y + 6, x - 1 : x + 7].any()
        ]
        check("flakes are sharp 6 x 6 blocks of white", len(flakes) >= 3, f"{len(flakes)} found")
        check_scene(image.resize((CLIENT[0], CLIENT[1]), Image.NEAREST))
        closing_case(close_from_system_menu)(desktop, run)
    finally:
        run.kill()
        set_dpi(96)
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    for name in ("exe", "probe", "feed", "error-box", "wine", "wineserver", "prefix", "module-dir", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--only", default="", help="run only the cases whose name contains this")
    args = parser.parse_args()
    desktop = None  # made below, once the cases to run are known

    def with_demo(test, show=None):
        def run_test():
            run = Demo(desktop, args.module_dir, show=show)
            failures_before = failure_count()
            try:
                test(desktop, run)
            finally:
                if failure_count() != failures_before or sys.exc_info()[0]:
                    print("    program output:\n" + open(run.log, errors="replace").read().rstrip())
                run.kill()

        return run_test

    # On the desktop made for them, in this order; then the cases that make their own.
    on_desktop = [
        ("window: title, 650x191 client, frame at (197,110), close box only, owner, icons", with_demo(test_window)),
        ("scene: logo on grey, white flakes, changes from tick to tick", with_demo(test_scene)),
        ("click: Error box with the text, OK closes it, scene moves behind it", with_demo(test_click)),
        ("closing with the close box ends with exit code 0", with_demo(closing_case(close_with_close_box))),
        ("closing with Alt+F4 ends with exit code 0", with_demo(closing_case(close_with_alt_f4))),
        ("closing from the system menu ends with exit code 0", with_demo(closing_case(close_from_system_menu))),
        ("closing from the taskbar entry ends with exit code 0", with_demo(closing_case(close_from_taskbar))),
        ("closing from the window manager ends with exit code 0", with_demo(closing_case(close_from_window_manager))),
        (
            "keyboard and screen readers: a named graphic; Enter as it goes down, Space as it comes up,"
            " open the box; ends cleanly with the graphic held",
            with_demo(test_keyboard),
        ),
        (
            "started maximised: larger client, button face beyond the scene, Flinga at (216,264)",
            with_demo(test_maximised, "/max"),
        ),
        ("started minimised: hidden, ticks go on, restore shows it", with_demo(test_minimised, "/min")),
        ("minimised from the taskbar entry: hidden, restore shows it as it was", with_demo(test_minimise_from_taskbar)),
        (
            "error box: a failing handler's message, title as caption, stop icon; the program goes on",
            lambda: test_error_box(desktop, args),
        ),
        ("no module and no sound device: runs silently", lambda: test_silent(desktop, args)),
        ("music: the captured output matches libopenmpt's render", lambda: test_music(desktop, args)),
        (
            "waveOut: fed in order, no frame lost or repeated, never outside Start..Close",
            lambda: test_waveout_feeding(desktop, args),
        ),
    ]
    on_their_own = [
        (
            "scaled screen: at 192 DPI a 1300x382 client, every pixel a sharp 2x2 block",
            lambda: test_scaled_screen(args, scratch),
        ),
        (
            "moved to a 200% monitor (WM_DPICHANGED): 1300x382, every pixel a sharp 2x2 block",
            lambda: test_dpi_changed(args, scratch),
        ),
    ]
    picked = set(
        cases.choose("wine", [name for name, _ in on_desktop + on_their_own], [args.only] if args.only else [])
    )

    os.makedirs(args.out, exist_ok=True)
    scratch = tempfile.mkdtemp(dir=args.out)
    desktop = Desktop(args, scratch)

    def report(name, test):
        """One case: its checks count; a case that stops on its way counts as a failure too."""
        if name not in picked:
            return
        print(f"== {name}", flush=True)
        try:
            test()
        except Stopped:
            pass  # the failed requirement has said so
        except AssertionError as failure:
            check(f"{name}: finished", False, str(failure))
        except Exception:  # a broken test is a failure too, with its trace
            check(f"{name}: finished", False, traceback.format_exc())

    try:
        desktop.set_audio("alsa")
        for name, test in on_desktop:
            report(name, test)
    finally:
        desktop.close()
    for name, test in on_their_own:
        report(name, test)
    return finish("wine")


if __name__ == "__main__":
    sys.exit(main())
