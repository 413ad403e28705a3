"""The error box on Linux: a handler that throws shows the message (with a full stop
added after a character that sorts after '.'), the application title as caption, a
stop icon and OK; the program carries on and still closes cleanly.

Usage: test_error_box.py ERROR_BOX_PROGRAM
"""

import os
import sys
import threading
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.processes import show_stderr, wait_exit
from testkit.accessibility import centre_of, find_box

TITLE = "Error box check"
FORM = "Error box form"


class TickCounter:
    """Timestamps the "tick N" lines the program prints, as they come."""

    def __init__(self, stream):
        self.times = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            if line.startswith("tick "):
                self.times.append(time.monotonic())

    def between(self, start, end):
        return sum(1 for t in self.times if start <= t < end)


def answer_box(x, expected_text, ticks=None):
    """Waits for the error box, checks it, presses its OK; counts the ticks behind it."""
    x.wait_window(f"^{TITLE}$", DEADLINE)  # the caption is the application title
    if ticks:
        opened = time.monotonic()
        try:
            eventually(lambda: ticks.between(opened, float("inf")) >= 5, DEADLINE, "five ticks behind the box")
            behind = True
        except AssertionError:
            behind = False
        check(
            "ticks go on behind the error box",
            behind,
            f"{ticks.between(opened, float('inf'))} ticks in the {time.monotonic() - opened:.2f} s after it opened",
        )
    tree = eventually(find_box, DEADLINE, f"an error box saying {expected_text!r}")
    labels = [name for role, name, _ in tree if role == "label" and name]
    buttons = [node for role, name, node in tree if role == "push button" and name == "OK"]
    check(f"box shows {expected_text!r}", labels == [expected_text], str(labels))
    check("box has a stop icon", any(role == "icon" for role, _, _ in tree))
    check("box has an OK button", len(buttons) == 1)
    x.click(*centre_of(buttons[0]))
    eventually(lambda: not x.find_windows(f"^{TITLE}$"), DEADLINE, "the box to close on OK")


def main():
    program = os.path.abspath(sys.argv[1])
    require_tools("Xvfb", "openbox", "xdotool", "wmctrl")
    with X11Session(accessibility=True) as x:
        proc = x.start([program])
        ticks = TickCounter(proc.stdout)
        x.wait_window(f"^{FORM}$")
        answer_box(x, "Tick failed.", ticks)
        check("the program goes on after the first box", proc.poll() is None)
        answer_box(x, "Tick failed again!")
        x.run(["wmctrl", "-c", FORM])
        code, took = wait_exit(proc, HANG)
        if not check("closing ends the program with exit code 0", code == 0, f"code {code} after {took:.2f} s"):
            show_stderr(proc, "the error box program")
    return finish("e2e.error_box")


if __name__ == "__main__":
    sys.exit(main())
