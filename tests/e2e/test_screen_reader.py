"""What a screen reader says of the demo, heard from Orca itself (its speech and
braille off, what it would say read from its log): as the window comes up, the
picture's name as an image; as the box opens (Enter on the picture), the box's
words; as it closes (Enter on its OK), the picture's name again. Orca says what
has the keyboard focus, so these are the focus and the names a user hears.

Usage: test_screen_reader.py PROGRAM
"""

import os
import sys
import tempfile

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.facts import BOX_CAPTION, BOX_TEXT, PICTURE_LABEL, TITLE
from testkit.processes import show_stderr, wait_exit
from testkit.screen_reader import ScreenReader


def heard(reader, text, mark, when):
    """Checks that Orca says text after mark; prints what it said."""
    try:
        said = reader.wait_said(text, mark, DEADLINE, f"Orca to say {text!r} {when}")
    except AssertionError:
        said = []
    check(
        f"Orca says {text!r} {when}",
        bool(said),
        "it said: " + " / ".join(reader.said(mark)) if not said else "",
    )
    if said:
        print(f"     Orca said: {said[0]!r}", flush=True)


def main():
    program = os.path.abspath(sys.argv[1])
    require_tools("Xvfb", "openbox", "xdotool", "wmctrl", "orca")
    with tempfile.TemporaryDirectory() as empty_dir, X11Session(accessibility=True) as x, ScreenReader(x) as reader:
        proc = x.start([program], cwd=empty_dir, extra_env={"SDL_AUDIODRIVER": "dummy"})
        wid = x.wait_window(f"^{TITLE}$")
        x.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        heard(reader, PICTURE_LABEL, 0, "as the window comes up")

        mark = reader.mark()
        x.run(["xdotool", "key", "Return"])
        heard(reader, BOX_TEXT, mark, "as Enter opens the box")

        mark = reader.mark()
        x.run(["xdotool", "key", "Return"])  # the box's OK
        try:
            eventually(lambda: not x.find_windows(f"^{BOX_CAPTION}$"), DEADLINE, "the box to close")
        except AssertionError as e:
            check("Enter on the box's OK closes it", False, str(e))
        heard(reader, PICTURE_LABEL, mark, "once the box has closed")

        x.run(["wmctrl", "-c", TITLE])
        code, took = wait_exit(proc, HANG)
        if not check("closing ends it with exit code 0", code == 0, f"code {code} after {took:.2f} s"):
            show_stderr(proc)
    return finish("e2e.screen_reader")


if __name__ == "__main__":
    sys.exit(main())
