"""The demo on a Wayland desktop (weston, testkit.wayland), at scale 1 and 2, as a
user of such a desktop starts it (WAYLAND_DISPLAY and DISPLAY both set): it runs
as a Wayland window, not through XWayland, so on the scaled screen the scene is
drawn at the screen's scale, every pixel of its an exact 2 x 2 block, where a
window the compositor enlarges has soft edges. Its app id is its menu entry's id,
so the desktop ties the window to the entry's name and icon; run through
XWayland (GDK_BACKEND=x11), its X11 class is the same id. Enter opens its box,
whose parent is the demo's window. Its close box ends it with 0, SIGTERM with 143.
On a compositor with no seat (weston's headless backend) the demo, and a program
whose timer opens error boxes by itself, start and run without a word from GTK.

What the program asks of the compositor is read from its own protocol log
(WAYLAND_DEBUG=client).

Usage: test_wayland.py PROGRAM APP_ID ERROR_BOX_PROGRAM [SCREENSHOT_OUT]
"""

import os
import re
import signal
import sys
import tempfile
import time

import numpy

from testkit import DEADLINE, HANG, check, finish, require_tools, eventually
from testkit import processes
from testkit.demo import figure, print_figures
from testkit.facts import BOX_CAPTION, CLIENT, LOGO_GREY, TITLE
from testkit.wayland import HeadlessWeston, WestonSession, client_area, mixed_blocks

# How often the screen is read while waiting on it: each read copies the whole
# output out of the X server the compositor draws into, which, done every 50 ms
# on a busy machine, takes the time the compositor needs to draw.
SCREEN_POLL = 0.25
# (name, how it is ended, exit code)
ENDINGS = [("the close box", "close", 0), ("SIGTERM", signal.SIGTERM, 128 + signal.SIGTERM)]


class WaylandDemo:
    """One start of the program on the desktop, its protocol log kept in a file."""

    def __init__(self, desktop, program, folder, log_path, extra_env=None):
        self.desktop = desktop
        self.log_path = log_path
        self.started = time.monotonic()
        env = {"SDL_AUDIODRIVER": "dummy", "WAYLAND_DEBUG": "client", **(extra_env or {})}
        with open(log_path, "w") as log:
            self.proc = desktop.start([program], cwd=folder, extra_env=env, stdout=log, stderr=log)
        self.size = (CLIENT[0] * desktop.scale, CLIENT[1] * desktop.scale)
        self.box = None

    def log(self):
        return open(self.log_path, errors="replace").read()

    def pointer_events(self):
        """How many times the program was told where the pointer is on its windows."""
        return len(re.findall(r"\bwl_pointer@\d+\.(?:enter|motion)\(", self.log()))

    def toplevel_surface(self, title):
        """The surface of the program's latest window titled `title`, or None."""
        log = self.log()
        surfaces = dict(re.findall(r"-> \S+\.get_xdg_surface\(new id (xdg_surface@\d+), (wl_surface@\d+)\)", log))
        roles = {
            toplevel: xdg
            for xdg, toplevel in re.findall(r"-> (xdg_surface@\d+)\.get_toplevel\(new id (xdg_toplevel@\d+)\)", log)
        }
        titled = re.findall(rf'-> (xdg_toplevel@\d+)\.set_title\("{re.escape(title)}"\)', log)
        return surfaces.get(roles.get(titled[-1])) if titled else None

    def keyboard_surface(self):
        """The surface the program was last told has the keyboard, or None."""
        events = re.findall(r"\bwl_keyboard@\d+\.(enter|leave)\(\d+, (wl_surface@\d+)", self.log())
        return events[-1][1] if events and events[-1][0] == "enter" else None

    def click(self, where):
        """A click at `where`, in screen pixels, once the program has been told the
        pointer is there. The pointer comes in from beside the output, and at each
        look moves a pixel aside and back, until the program hears of it (an enter
        or a motion): a click is never sent to where the compositor has not seen
        the pointer go."""
        before = self.pointer_events()
        self.desktop.pointer_outside()
        x, y = where

        def told():
            self.desktop.move_pointer(x + 1, y)
            self.desktop.move_pointer(x, y)
            return self.pointer_events() > before

        eventually(told, DEADLINE, "the program to be told the pointer is on its window", interval=0.25)
        self.desktop.press()
        self.desktop.park_pointer()

    def requests(self, name):
        """The string arguments of each request `name` the program made so far."""
        return re.findall(rf"-> \S+@\d+\.{name}\(\"([^\"]*)\"\)", self.log())

    def grab(self):
        return self.desktop.screenshot()

    def window(self, case):
        """Waits for the scene on the screen, at its size in screen pixels."""

        def shown():
            image = self.grab()
            box = client_area(image, LOGO_GREY, self.size)
            return (image, box) if box else None

        image, self.box = eventually(
            shown, DEADLINE, f"a {self.size[0]} x {self.size[1]} scene on the screen", interval=SCREEN_POLL
        )
        figure(case, "window after", time.monotonic() - self.started)
        return image

    def area(self, image=None):
        return (image or self.grab()).crop(self.box)

    def close_box(self):
        """The centre of the glyph at the right end of the title bar above the client
        area: the close button the toolkit draws on its own frame. The title bar is
        the light band right above the client area; the glyph, darker than the band
        whether the window is active or not, is what stands out of it."""
        left, top, right, _ = self.box
        scale = self.desktop.scale
        pixels = numpy.asarray(self.grab().convert("L")).astype(int)
        band_top = top
        while band_top > 0 and pixels[band_top - 1, right - 3 * scale] > 150:
            band_top -= 1
        band = pixels[band_top:top, right - 40 * scale : right - 2 * scale]
        if band.size == 0:
            return None
        glyph = numpy.argwhere(band < numpy.median(band) - 60)
        if not len(glyph):
            return None
        y, x = glyph.mean(axis=0)
        return int(right - 40 * scale + x), int(band_top + y)

    def end(self, case, how, expected):
        if how == "close":
            where = self.close_box()
            if not check(f"{case}: a close box in the title bar", where is not None):
                return
            try:
                self.click(where)
            except AssertionError as e:
                check(f"{case}: the pointer reaches the program", False, str(e))
        else:
            self.proc.send_signal(how)
        code, took = processes.wait_exit(self.proc, HANG)
        name = "the close box" if how == "close" else signal.Signals(how).name
        figure(case, f"{name} to the end", took)
        if not check(
            f"{case}: {name} ends it with exit code {expected}",
            code == expected,
            f"exit code {code} " f"after {took:.2f} s" + ("" if code is not None else " (killed: hung)"),
        ):
            shot = self.log_path[: -len(".log")] + "-end.png"
            self.grab().save(shot)
            said = [line for line in self.log().splitlines() if "wl_pointer" in line or "xdg_toplevel@" in line]
            print(
                f"     the screen after: {shot}; the program's pointer events and windows, last:\n       "
                + "\n       ".join(said[-12:])
            )


def native_case(desktop, program, folder, workdir, app_id, shot_out):
    scale = desktop.scale
    for ending, how, code in ENDINGS:
        case = f"scale {scale}, ended by {ending}"
        demo = WaylandDemo(desktop, program, folder, os.path.join(workdir, f"wayland-{scale}-{code}.log"))
        try:
            first = demo.window(case)
        except AssertionError as e:
            check(f"{case}: the window appears", False, str(e))
            print("    " + demo.log()[-2000:].replace("\n", "\n    "))
            continue
        check(
            f"{case}: a Wayland window, not an XWayland one",
            bool(demo.requests("set_title")),
            "the program asked the compositor for no window of its own",
        )
        ids = demo.requests("set_app_id")
        check(f"{case}: its app id is the menu entry's id, {app_id}", ids[:1] == [app_id], str(ids))
        try:
            eventually(
                lambda: demo.area().tobytes() != demo.area(first).tobytes(),
                DEADLINE,
                "the scene to move",
                interval=SCREEN_POLL,
            )
            check(f"{case}: the scene moves", True)
        except AssertionError:
            check(f"{case}: the scene moves", False, "the scene to move")
        image = demo.grab()
        mixed, blocks = mixed_blocks(image, demo.box, scale)
        print(f"     {case}: {mixed} of {blocks} {scale} x {scale} blocks of the scene are not one colour")
        if scale > 1:
            check(
                f"{case}: every pixel of the scene is an exact {scale} x {scale} block",
                mixed == 0,
                f"{mixed} of {blocks} blocks mixed",
            )
            if shot_out:
                demo.area(image).save(shot_out)
        if scale == 1 and how == "close":
            keyboard_case(demo, case)
        demo.end(case, how, code)


def keyboard_case(demo, case):
    """Enter on the window, which has the keyboard focus the compositor gave it,
    opens the box as a click does; Enter on the box closes it."""
    before = len(demo.requests("set_title"))
    left, top, right, bottom = demo.box
    demo.desktop.key("Return", (left + right) // 2, (top + bottom) // 2)
    try:
        eventually(lambda: BOX_CAPTION in demo.requests("set_title")[before:], DEADLINE, "the box")
        check(f"{case}: Enter opens the box", True)
    except AssertionError as e:
        check(f"{case}: Enter opens the box", False, str(e))
        return
    parents = re.findall(r"-> xdg_toplevel@\d+\.set_parent\((\S+)\)", demo.log())
    check(
        f"{case}: the box's parent is the demo's window",
        any(p.startswith("xdg_toplevel@") for p in parents),
        f"set_parent requests: {parents}",
    )
    # Enter is the box's OK once the box has the keyboard.
    try:
        eventually(
            lambda: (box := demo.toplevel_surface(BOX_CAPTION)) and demo.keyboard_surface() == box,
            DEADLINE,
            "the box to have the keyboard",
        )
    except AssertionError as e:
        check(f"{case}: the box has the keyboard", False, str(e))
        return
    destroyed = len(re.findall(r"-> xdg_toplevel@\d+\.destroy\(\)", demo.log()))
    demo.desktop.key("Return", (left + right) // 2, (top + bottom) // 2)
    try:
        eventually(
            lambda: len(re.findall(r"-> xdg_toplevel@\d+\.destroy\(\)", demo.log())) > destroyed
            or demo.proc.poll() is not None,
            DEADLINE,
            "the box to close",
        )
        check(f"{case}: Enter closes the box", demo.proc.poll() is None)
    except AssertionError as e:
        check(f"{case}: Enter closes the box", False, str(e))


def xwayland_case(desktop, program, folder, workdir, app_id):
    """Asked for X11, the program runs through XWayland, its class the same id."""
    case = "through XWayland"
    demo = WaylandDemo(desktop, program, folder, os.path.join(workdir, "xwayland.log"), {"GDK_BACKEND": "x11"})
    try:
        demo.window(case)
    except AssertionError as e:
        check(f"{case}: the window appears", False, str(e))
        return
    titled = demo.requests("set_title")
    check(f"{case}: an X11 window", not titled, f"Wayland windows titled {titled}" if titled else "")
    # The window shown, which docks read: GDK's hidden leader window is named alike.
    shown = desktop.xwayland(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"], check=False)
    found = desktop.xwayland(["xprop", "-id", (shown.stdout.split() or ["0"])[0], "WM_CLASS"], check=False).stdout
    classes = re.findall(r'"([^"]*)"', found)
    check(f"{case}: its X11 class is the menu entry's id, {app_id}", classes[1:2] == [app_id], found.strip())
    demo.end(case, signal.SIGTERM, 128 + signal.SIGTERM)


# Said by GLib for GTK and GDK: "(program:pid): Gdk-CRITICAL **: ...".
GTK_COMPLAINT = re.compile(r"-(CRITICAL|WARNING) \*\*")


def seatless_case(workdir, folder, name, args, title):
    """A program on a compositor with no seat: it makes its window titled `title`
    (its protocol log says so), goes on until SIGTERM, and GTK says nothing."""
    case = f"no seat, {name}"
    with HeadlessWeston() as desktop:
        log_path = os.path.join(workdir, f"seatless-{len(os.listdir(workdir))}.log")
        began = time.monotonic()
        with open(log_path, "w") as log:
            proc = desktop.start(
                args,
                cwd=folder,
                extra_env={"SDL_AUDIODRIVER": "dummy", "WAYLAND_DEBUG": "client"},
                stdout=log,
                stderr=log,
            )
        said = lambda: open(log_path, errors="replace").read()
        made = lambda: re.search(rf"-> \S+@\d+\.set_title\(\"{re.escape(title)}\"\)", said())
        try:
            eventually(lambda: proc.poll() is not None or made(), DEADLINE, f"a window titled {title!r}")
            shown = made() is not None
        except AssertionError:
            shown = False
        check(
            f"{case}: {title!r} made",
            shown,
            f"after {time.monotonic() - began:.2f} s"
            if shown
            else f"exit code {proc.returncode}"
            if proc.poll() is not None
            else "",
        )
        proc.send_signal(signal.SIGTERM)
        code, took = processes.wait_exit(proc, HANG)
        check(f"{case}: SIGTERM ends it", code is not None, f"exit code {code} after {took:.2f} s")
        complaints = [line for line in said().splitlines() if GTK_COMPLAINT.search(line)]
        check(f"{case}: no GTK critical or warning on its standard error", not complaints, "\n".join(complaints[:5]))


def main():
    program = os.path.abspath(sys.argv[1])
    app_id = sys.argv[2]
    error_box = os.path.abspath(sys.argv[3])
    shot_out = sys.argv[4] if len(sys.argv) > 4 else None
    require_tools("Xvfb", "weston", "Xwayland", "xdotool", "xprop")
    with tempfile.TemporaryDirectory() as workdir:
        empty = os.path.join(workdir, "empty")
        os.mkdir(empty)
        # One desktop for each scale, where the programs run one after the other.
        for scale in (1, 2):
            with WestonSession(scale=scale) as desktop:
                print(f"     scale {scale}: the desktop set up in {desktop.setup_seconds:.2f} s", flush=True)
                native_case(desktop, program, empty, workdir, app_id, shot_out)
                if scale == 1:
                    xwayland_case(desktop, program, empty, workdir, app_id)
        seatless_case(workdir, empty, "the demo", [program], TITLE)
        # The error box program's timer opens its first box by itself, within a second.
        seatless_case(workdir, empty, "an error box", [error_box], "Error box check")
    print_figures()
    return finish("e2e.wayland")


if __name__ == "__main__":
    sys.exit(main())
