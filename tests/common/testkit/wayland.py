"""A Wayland desktop of the test's own: weston with its desktop shell and
XWayland, at a scale the test picks, drawing with its CPU renderer into a window
of an X server of the test's own (Xvfb) that nothing else uses. Weston's
headless backend has no seat, so no pointer or keyboard; nested in the X server
it takes the X server's pointer and keys as its seat's, so xdotool's clicks and
key presses reach Wayland windows through the compositor as a user's would, and
the X server's screenshots are the compositor's output, pixel for pixel.

A program started here runs as on a Wayland session: WAYLAND_DISPLAY names this
compositor, and DISPLAY its XWayland, for programs that choose X11. Everything
it starts dies with it, and with the test."""

import os
import re
import time

import numpy

from testkit import xlib
from testkit.desktop import Desktop
from testkit.x11 import X11Session

SOCKET = "wayland-test"
# The X screen's room right of the output, where the pointer goes to leave the
# compositor's window, so that it enters it again.
BESIDE = 64
# A plain background and no panel: nothing on the screen but the windows, and no
# colour of the background that a window's picture could be taken for.
WESTON_INI = """\
[core]
idle-time=0
[shell]
background-image=
background-color=0xff203040
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
"""


class WestonSession(Desktop):
    """Logical size width x height; the output and its screenshots are `scale` times that."""

    name = "weston"

    def __init__(self, scale=1, width=800, height=450):
        super().__init__()
        self.scale = scale
        self.logical = (width, height)
        self.output = (width * scale, height * scale)
        self.screen = None

    def _set_up(self):
        began = time.monotonic()
        # Room beside the output, where the pointer goes when it is to leave the compositor's window.
        self.host = self.x = X11Session(self.output[0] + BESIDE, self.output[1], window_manager=False).__enter__()
        self.screen = xlib.Display(self.x.env["DISPLAY"])
        env = self._private("weston-", self.x.env)
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_INI)
        width, height = self.logical
        self._launch(
            [
                "weston",
                "--backend=x11-backend.so",
                "--use-pixman",
                f"--width={width}",
                f"--height={height}",
                f"--scale={self.scale}",
                "--xwayland",
                "--debug",
                f"--socket={SOCKET}",
                f"--config={config}",
            ],
            env,
        )
        display = self._until(self._xwayland_display, "weston's XWayland")
        # The output is shown once the shell has drawn its background.
        self._until(self._shows_background, "weston's background on the output")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=self.runtime, DISPLAY=display, NO_AT_BRIDGE="1")
        self.park_pointer()
        self.setup_seconds = time.monotonic() - began

    def _xwayland_display(self):
        if not os.path.exists(os.path.join(self.runtime, SOCKET)):
            return None
        found = re.search(r"xserver listening on display (:\d+)", self.said(None))
        return found.group(1) if found else None

    def _shows_background(self):
        # The output's top-right pixel: the compositor draws its pointer at the
        # top-left corner until the pointer first moves, and the X server's pointer
        # starts in the middle. One pixel, as the whole output, read over and over,
        # would load the X server the compositor draws into.
        right = self.output[0] - 1
        return self.screen.grab(right + 1, 1).getpixel((right, 0)) == (0x20, 0x30, 0x40)

    def __exit__(self, *exc):
        # Closed while the X server is there: Xlib ends the process that finds its server gone.
        if self.screen is not None:
            self.screen.close()
            self.screen = None
        super().__exit__(*exc)

    def screenshot(self):
        """The compositor's output, in screen pixels."""
        return self.screen.grab(*self.output)

    def park_pointer(self):
        """The pointer in the output's bottom-right corner, where the compositor
        draws what little of the cursor shows, out of the windows' way."""
        self.x.run(["xdotool", "mousemove", "--sync", str(self.output[0] - 1), str(self.output[1] - 1)])

    def pointer_outside(self):
        """The pointer beside the output, out of the compositor's window: moved in
        again, it enters the window, as a user's hand coming to it does."""
        self.move_pointer(self.output[0] + BESIDE // 2, self.output[1] // 2)

    def move_pointer(self, x, y):
        """The pointer at (x, y), in screen pixels of the output."""
        self.x.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def press(self, button=1):
        """A click of the pointer where it is."""
        self.x.run(["xdotool", "click", str(button)])

    def key(self, key, x, y):
        """A key, pressed and released, sent to the window under (x, y) once the
        pointer has been there: the X server gives the compositor its keys where
        the pointer is, and the compositor gives them to the window that has its
        keyboard focus."""
        self.x.run(["xdotool", "mousemove", "--sync", str(x), str(y), "key", "--clearmodifiers", key])
        self.park_pointer()

    xwayland = Desktop.run


class HeadlessWeston(Desktop):
    """Weston's headless backend alone: a compositor with an output and no seat,
    as on a headless, kiosk or remote machine, where no pointer or keyboard
    exists. Nothing shows it; what a program asks of it is in the program's own
    protocol log."""

    name = "weston"
    SOCKET = "wayland-headless-test"

    def _set_up(self):
        began = time.monotonic()
        base = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self._launch(
            [
                "weston",
                "--backend=headless-backend.so",
                "--use-pixman",
                "--idle-time=0",
                f"--socket={self.SOCKET}",
            ],
            self._private("weston-headless-", base),
        )
        # Ready once its shell, which gives programs their windows, is loaded and
        # its own client launched.
        self._until(lambda: "weston-desktop-shell'" in self.said(None), "weston to start")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime, NO_AT_BRIDGE="1")
        self.setup_seconds = time.monotonic() - began


def client_area(image, colour, size):
    """Where a window's client area of `size` (screen pixels) shows a picture
    mostly of one colour: (left, top, right, bottom), or None. Found by the
    bottom and right edges of where that colour is, since window frames and
    their title bars, which may hold the colour too, lie above and around."""
    mask = numpy.all(numpy.asarray(image.convert("RGB")) == colour, axis=2)
    width, height = size
    rows = numpy.flatnonzero(mask.sum(axis=1) > width // 4)
    columns = numpy.flatnonzero(mask.sum(axis=0) > height // 4)
    if not len(rows) or not len(columns):
        return None
    right, bottom = int(columns[-1]) + 1, int(rows[-1]) + 1
    left, top = right - width, bottom - height
    if left < 0 or top < 0 or mask[top:bottom, left:right].mean() < 0.5:
        return None
    return left, top, right, bottom


def mixed_blocks(image, box, scale):
    """(blocks that are not one colour, blocks in all) when the box, less a
    border of one block, is cut into scale x scale blocks: what a program drawn
    at the output's scale pixel for pixel shows as 0. Of the ways the blocks may
    be laid (an edge found a pixel off), the one with fewest mixed blocks counts."""
    pixels = numpy.asarray(image.convert("RGB"))
    left, top, right, bottom = box[0] + scale, box[1] + scale, box[2] - scale, box[3] - scale
    best = None
    for dy in range(scale):
        for dx in range(scale):
            height, width = (bottom - top - dy) // scale, (right - left - dx) // scale
            part = pixels[top + dy : top + dy + height * scale, left + dx : left + dx + width * scale]
            blocks = part.reshape(height, scale, width, scale, 3)
            uniform = numpy.all(blocks == blocks[:, :1, :, :1, :], axis=(1, 3, 4))
            counted = (int(uniform.size - uniform.sum()), int(uniform.size))
            best = counted if best is None or counted[0] < best[0] else best
    return best
