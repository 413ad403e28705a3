"""The demo's window without a mouse, and to a screen reader: it has the keyboard
focus once shown; Enter as it goes down, and Space as it comes up, do what a
click on the picture does (the box opens); the Enter that opened the box, held
on, does not close it as it repeats; Space pressed on the box's OK, which closes
the box, does not open it again as it comes up on the window. The
accessibility bus shows the picture as an image named by its label in the window
definition, which a screen reader speaks as it takes the keyboard focus: focusable,
focused once the window is active, and focused again when the box has closed.

A key that must not open the box is shown not to by the next key that must:
the program takes keys in order, so a box opened by the first would take the
second (as its OK) and the second's box would not be there as expected.

Usage: test_keyboard.py PROGRAM
"""

import os
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.accessibility import find_in_window, find_window, has_state, is_active
from testkit.facts import BOX_CAPTION, PICTURE_LABEL, TITLE
from testkit.processes import show_stderr, wait_exit

# How long a key is held to repeat: past the X server's repeat delay (660 ms).
# The time held is what is tested: a held key, repeating.
HOLD = 1.0


def box_open(x):
    return bool(x.find_windows(f"^{BOX_CAPTION}$"))


def wait_box(x, opened):
    """Waits until the box is open (opened) or gone (not opened); whether it came to that."""
    try:
        eventually(lambda: box_open(x) == opened, DEADLINE, "the box to " + ("open" if opened else "close"))
        return True
    except AssertionError:
        return False


def picture_focused(when, picture):
    """Waits for the picture to hold the keyboard focus, which a screen reader
    announces it by; says how long that took."""
    try:
        eventually(
            lambda: picture is not None and has_state(picture, "focused"),
            DEADLINE,
            f"the picture to take the keyboard focus {when}",
        )
        focused = True
    except AssertionError:
        focused = False
    check(f"the picture has the keyboard focus {when}", focused, "" if focused else "it never took it")


def main():
    program = os.path.abspath(sys.argv[1])
    require_tools("Xvfb", "openbox", "xdotool", "wmctrl")
    with tempfile.TemporaryDirectory() as empty_dir, X11Session(accessibility=True) as x:
        proc = x.start([program], cwd=empty_dir, extra_env={"SDL_AUDIODRIVER": "dummy"})
        wid = x.wait_window(f"^{TITLE}$")
        x.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)

        try:
            images = eventually(
                lambda: find_in_window(TITLE, "image"), DEADLINE, "the picture on the accessibility bus"
            )
        except AssertionError:
            images = []
        check(
            "the picture is an image named by its label",
            [name for name, _ in images] == [PICTURE_LABEL],
            str([name for name, _ in images]),
        )
        window = find_window(TITLE)
        check("the window has the keyboard focus", window is not None and is_active(window))
        picture = images[0][1] if images else None
        check("the picture is focusable", picture is not None and has_state(picture, "focusable"))
        picture_focused("once the window is active", picture)

        # Enter acts as it goes down: the box is open while the key is still held,
        # and stays open however long it is held, the key repeating into it.
        x.run(["xdotool", "keydown", "Return"])
        check("Enter, as it goes down, opens the box", wait_box(x, True))
        time.sleep(HOLD)
        check("Enter, held on, repeats into the box without closing it", box_open(x))
        x.run(["xdotool", "keyup", "Return"])
        x.run(["xdotool", "key", "Return"])  # the box's OK
        check("Enter on the box closes it", wait_box(x, False))
        picture_focused("again once the box has closed", picture)

        # Space acts as it comes up: held on, repeating, it opens nothing. Had the
        # Enter that closed the box opened it again as it came up, this Space
        # would go to that box.
        x.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        x.run(["xdotool", "keydown", "space"])
        time.sleep(HOLD)
        check("Space, held on, opens nothing (nor had the Enter that closed the box)", not box_open(x))
        x.run(["xdotool", "keyup", "space"])
        check("Space, as it comes up, opens the box", wait_box(x, True))
        # Space on the box's OK closes the box; its coming up, on the window again,
        # is not a press of the window's. The next Enter shows it: it opens the
        # box, and its own OK closes it, where a box the Space had opened would
        # have taken the first Enter as its OK and left the second's box open.
        x.run(["xdotool", "key", "space"])
        check("Space on the box closes it", wait_box(x, False))
        x.run(["xdotool", "key", "Return"])
        opened = wait_box(x, True)
        x.run(["xdotool", "key", "Return"])  # the box's OK
        check(
            "the Space that closed the box does not open it again: the next Enter opens the box, its OK closes it",
            opened and wait_box(x, False),
        )

        x.run(["wmctrl", "-c", TITLE])
        code, took = wait_exit(proc, HANG)
        if not check("closing ends it with exit code 0", code == 0, f"code {code} after {took:.2f} s"):
            show_stderr(proc)
    return finish("e2e.keyboard")


if __name__ == "__main__":
    sys.exit(main())
