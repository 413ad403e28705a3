"""The message box under the window managers of the big desktops
(testkit.window_managers): KDE's, which raises a clicked window over any dialog
that is not its child, as kwin_x11 and on the XWayland of KWin's Wayland
session; GNOME's, as mutter and GNOME Shell on X11 and in GNOME Shell's Wayland
session, on its XWayland and as a Wayland program. The box is transient for the
demo's window (on X11 WM_TRANSIENT_FOR names it; GNOME Shell tells of its
Wayland windows through its Eval); a click on the window while the box is open leaves
the box above it, in the window manager's stacking order and on the screen, and
with the keyboard focus, where the next click, on OK, closes it; the scene goes
on behind, and the program still closes with 0. A screen reader (Orca) on each
desktop says the picture's name as the window comes up and again once the box
has closed, and the box's words as it opens.

The box opens over the demo's window: a window raised over the box would take
the click meant for OK.

Usage: test_window_managers.py PROGRAM [WORD...]   (the desktops whose names hold a word; all by default)
"""

import os
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, check, eventually, finish, require_tools
from testkit.cases import choose
from testkit.facts import BOX_CAPTION, BOX_TEXT, LOGO_GREY, PICTURE_LABEL, TITLE
from testkit.window_managers import (
    GnomeShellWayland,
    GnomeShellX11,
    KWinWayland,
    KWinX11,
    MutterX11,
    ShellWindows,
    X11Windows,
)
from testkit.processes import show_stderr, wait_exit
from testkit.screen_reader import ScreenReader

SCREEN = (1024, 400)
# (the case's name, the desktop, what the program is asked to run on, where the
# window manager's windows, their stacking and focus are read)
DESKTOPS = [
    ("kwin_x11", KWinX11, {}, X11Windows),
    ("KWin's Wayland session, XWayland", KWinWayland, {"GDK_BACKEND": "x11"}, X11Windows),
    ("mutter on X11", MutterX11, {}, X11Windows),
    ("GNOME Shell on X11", GnomeShellX11, {}, X11Windows),
    ("GNOME Shell's Wayland session, XWayland", GnomeShellWayland, {"GDK_BACKEND": "x11"}, X11Windows),
    ("GNOME Shell's Wayland session, Wayland", GnomeShellWayland, {"GDK_BACKEND": "wayland"}, ShellWindows),
]


def _id(wid):
    return hex(wid) if isinstance(wid, int) else repr(wid)


def shows_scene(image):
    """Whether most of the picture is the logo's grey field."""
    pixels = list(image.getdata())
    return sum(1 for p in pixels if p == LOGO_GREY) > len(pixels) // 2


def inside(point, box):
    x, y = point
    left, top, width, height = box
    return left <= x < left + width and top <= y < top + height


def box_case(case, kind, extra_env, view, program, folder):
    why = kind.unavailable()
    if why:
        print(f"SKIP {case}: {why}", flush=True)
        return
    with kind(*SCREEN) as desktop, ScreenReader(desktop) as reader:
        print(f"     {case}: set up in {desktop.setup_seconds:.2f} s", flush=True)
        windows = view(desktop)

        def find_window(title):
            return (windows.find(title) or [None])[0]

        began = time.monotonic()
        proc = desktop.start([program], cwd=folder, extra_env={"SDL_AUDIODRIVER": "dummy", **extra_env})
        try:
            wid = eventually(lambda: proc.poll() is not None or find_window(TITLE), DEADLINE, "the window")
            if proc.poll() is not None:
                raise AssertionError(f"the program ended with {proc.returncode}")
        except AssertionError as e:
            check(f"{case}: the window appears", False, str(e))
            show_stderr(proc)
            return

        # On the screen, where clicks find it: the scene shows where the window is
        # (a window manager places a window, and a compositor shows it, some
        # moments after the program made it).
        def placed():
            where = windows.geometry(wid)
            return where if shows_scene(desktop.grab(where)) else None

        try:
            window = eventually(placed, DEADLINE, "the scene on the screen where the window is", interval=0.25)
        except AssertionError as e:
            check(f"{case}: the window shows the scene", False, str(e))
            return
        left, top, width, height = window
        print(f"     {case}: the scene on the screen after {time.monotonic() - began:.2f} s", flush=True)
        reader.heard(PICTURE_LABEL, 0, "as the window comes up", f"{case}: ")
        mark = reader.mark()
        desktop.click(left + width // 2, top + height // 2)
        try:
            box = eventually(lambda: find_window(BOX_CAPTION), DEADLINE, "the box")
        except AssertionError as e:
            check(f"{case}: a click opens the box", False, str(e))
            return
        parent = windows.transient_for(box)
        check(
            f"{case}: the box is transient for the demo's window",
            parent == wid,
            f"transient for {parent and _id(parent)}, the window {_id(wid)}",
        )

        # The box on the screen, over the scene: little of its area shows the
        # scene's grey or the bare screen's black.
        def box_shown():
            where = windows.geometry(box)
            pixels = list(desktop.grab(where).getdata())
            return where if sum(1 for p in pixels if p in (LOGO_GREY, (0, 0, 0))) < len(pixels) // 4 else None

        try:
            shown = eventually(box_shown, DEADLINE, "the box on the screen where it is", interval=0.25)
        except AssertionError as e:
            check(f"{case}: the box shows", False, str(e))
            return
        # GTK lays the box's one button across its whole bottom edge.
        ok = (shown[0] + shown[2] // 2, shown[1] + shown[3] - 12)
        check(f"{case}: the box's OK lies over the demo's window", inside(ok, window), f"box {shown}, window {window}")

        # A click on the window, away from the box: the window manager's chance to
        # raise the window over it.
        spot = next(
            p
            for p in ((left + 20, top + 20), (left + width - 20, top + 20), (left + 20, top + height - 20))
            if not inside(p, shown)
        )
        desktop.click(*spot)
        # Read once the window manager has handled the click: it handles requests
        # in order, so one of its own, answered, comes after the click.
        windows.round_trip(wid)
        order = windows.stacking()
        above = box in order and wid in order and order.index(box) > order.index(wid)
        check(
            f"{case}: after a click on the window the box is still above it",
            above,
            f"stacking bottom to top {[_id(w) for w in order]}, window {_id(wid)}, box {_id(box)}",
        )
        check(
            f"{case}: the click on the window opens no second box",
            len(windows.find(BOX_CAPTION)) == 1,
        )
        # The keys go to the box still: Enter or Escape answers it, and a screen
        # reader stays on it.
        active = windows.active()
        check(
            f"{case}: the box keeps the keyboard focus",
            active == box,
            f"the active window {active and _id(active)}, window {_id(wid)}, box {_id(box)}",
        )

        reader.heard(BOX_TEXT, mark, "as the box opens", f"{case}: ")
        mark = reader.mark()
        desktop.click(*ok)
        try:
            closed_after = eventually(
                lambda: find_window(BOX_CAPTION) is None and time.monotonic(),
                DEADLINE,
                "the box to close",
            )
            check(f"{case}: the next click, on OK, closes the box", True)
            print(f"     {case}: the box closed {closed_after - began:.2f} s after the start", flush=True)
        except AssertionError as e:
            check(f"{case}: the next click, on OK, closes the box", False, str(e))
        reader.heard(PICTURE_LABEL, mark, "once the box has closed", f"{case}: ")
        before = desktop.grab(window)
        try:
            eventually(
                lambda: proc.poll() is not None or desktop.grab(window).tobytes() != before.tobytes(),
                DEADLINE,
                "the scene to move",
                interval=0.25,
            )
            moving = proc.poll() is None
        except AssertionError:
            moving = False
        check(
            f"{case}: the program goes on, its scene moving",
            moving,
            f"exit code {proc.returncode}" if proc.poll() is not None else "",
        )

        windows.close(TITLE)
        code, took = wait_exit(proc, HANG)
        if not check(f"{case}: closing ends it with exit code 0", code == 0, f"code {code} after {took:.2f} s"):
            show_stderr(proc)


def main():
    program = os.path.abspath(sys.argv[1])
    wanted = choose("e2e.window_managers", [case for case, *_ in DESKTOPS], sys.argv[2:])
    require_tools("Xvfb", "xdotool", "xprop", "xwininfo", "wmctrl", "dbus-daemon", "dbus-send", "orca")
    with tempfile.TemporaryDirectory() as folder:
        for case, kind, extra_env, view in DESKTOPS:
            if case in wanted:
                began = time.monotonic()
                box_case(case, kind, extra_env, view, program, folder)
                print(f"     {case}: {time.monotonic() - began:.1f} s in all", flush=True)
    return finish("e2e.window_managers")


if __name__ == "__main__":
    sys.exit(main())
