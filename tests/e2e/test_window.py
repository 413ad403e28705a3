"""The demo as a user meets it: its window, the moving scene, the click, closing.

Usage: test_window.py PROGRAM [SCREENSHOT_OUT]
"""

import os
import subprocess
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.accessibility import centre_of, find_box
from testkit.processes import wait_exit
from testkit.facts import BOX_CAPTION, BOX_TEXT, CLIENT, FLAKE_COLOUR, FRAME_AT, LOGO_GREY, TITLE


def is_dark(p):
    return max(p) < 100


def count(image, predicate, box=None):
    region = image.crop(box) if box else image
    return sum(1 for p in region.getdata() if predicate(p))


def changes(x, wid, before):
    """Whether the window shows something else than `before` within the deadline."""
    try:
        return eventually(lambda: x.grab(wid).tobytes() != before.tobytes(), DEADLINE, "the scene to move")
    except AssertionError:
        return False


def main():
    program = os.path.abspath(sys.argv[1])
    shot_out = sys.argv[2] if len(sys.argv) > 2 else None
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl")

    with tempfile.TemporaryDirectory() as empty_dir, X11Session(accessibility=True) as x:
        started = time.monotonic()
        proc = x.start([program], cwd=empty_dir, extra_env={"SDL_AUDIODRIVER": "dummy"})
        wid = x.wait_window(f"^{TITLE}$")

        check("window title", x.window_name(wid) == TITLE, x.window_name(wid))
        _, _, width, height = x.geometry(wid)
        check("client area is 650 x 191", (width, height) == CLIENT, f"{width} x {height}")

        hints = x.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"]).stdout
        check(
            "frame cannot be resized (min size = max size)",
            "minimum size: 650 by 191" in hints and "maximum size: 650 by 191" in hints,
            hints,
        )
        x.run(["xdotool", "windowsize", str(wid), "900", "400"], check=False)
        # The window manager takes the request; once it has handled a later one,
        # what it did with this one shows.
        x.wm_barrier(wid)
        check("resize request is refused", x.geometry(wid)[2:] == (650, 191), str(x.geometry(wid)))

        # Ask for a close box only: the Motif decoration hints carry border, title and
        # menu but no minimise (0x20) or maximise (0x40) box, and the window manager
        # offers no maximise. (openbox still draws its own iconify button whatever
        # the hints say, so the picture is not the test here.)
        motif = x.run(["xprop", "-id", str(wid), "_MOTIF_WM_HINTS"]).stdout
        fields = [int(v, 16) for v in motif.split("=", 1)[-1].replace(" ", "").split(",")] if "=" in motif else []
        check(
            "decorations ask for no minimise or maximise box",
            len(fields) >= 3 and fields[0] & 2 and fields[2] & 0x60 == 0 and fields[2] & 0x08,
            motif,
        )
        actions = x.run(["xprop", "-id", str(wid), "_NET_WM_ALLOWED_ACTIONS"]).stdout
        check("window cannot be maximised", "MAXIMIZE" not in actions and "CLOSE" in actions, actions)

        left, right, top, _ = x.frame_extents(wid)
        cx, cy, _, _ = x.geometry(wid)
        check("outer frame at (197, 110)", (cx - left, cy - top) == FRAME_AT, f"({cx - left}, {cy - top})")

        # The first frames: a dozen flakes have started to fall after about a second.
        def drawn():
            image = x.grab(wid)
            return image if count(image, lambda p: p == FLAKE_COLOUR) >= 9 else None

        try:
            first = eventually(drawn, DEADLINE, "the first flakes")
        except AssertionError:
            first = x.grab(wid)
        print(f"     the scene with its flakes after {time.monotonic() - started:.2f} s")
        grey = count(first, lambda p: p == LOGO_GREY)
        dark = count(first, is_dark)
        white = count(first, lambda p: p == FLAKE_COLOUR)
        check("grey field fills most of the frame", grey > 650 * 191 // 2, f"{grey} grey pixels")
        check("dark line art is drawn", dark > 500, f"{dark} dark pixels")
        check("white flakes are falling", white >= 9, f"{white} white pixels")
        if shot_out:
            x.screenshot().crop((cx - left, cy - top, cx + width + right, cy + height + x.frame_extents(wid)[3])).save(
                shot_out
            )
        check("the scene moves from tick to tick", changes(x, wid, first))

        # Click: a box titled "Error" opens and the scene goes on behind it.
        x.click(cx + 325, cy + 95)
        box = x.wait_window(f"^{BOX_CAPTION}$", DEADLINE)
        check("click opens a box titled Error", x.window_name(box) == BOX_CAPTION)
        check("the box is a separate window", box != wid)
        check("the scene keeps moving while the box is open", changes(x, wid, x.grab(wid)))
        tree = eventually(find_box, DEADLINE, "the box on the accessibility bus")
        labels = [name for role, name, _ in tree if role == "label" and name]
        buttons = [(name, node) for role, name, node in tree if role == "push button"]
        check("the box says the click does nothing", labels == [BOX_TEXT], str(labels))
        check("the box has a single OK button", [name for name, _ in buttons] == ["OK"], str(buttons))
        check("the box shows no icon", not [r for r, _, _ in tree if r in ("icon", "image")])

        # Modal: the main window takes no click and cannot be closed while the box is up.
        # The click and the close reach the program before the click on OK: the window
        # manager passes the close on before it answers the barrier's request, and the
        # program handles what it is sent in order. So once OK has closed the box, what
        # the two did (a second box, the program ending) would show.
        x.click(cx + 500, cy + 150)
        x.run(["wmctrl", "-c", TITLE], check=False)
        x.wm_barrier(box)
        x.click(*centre_of(buttons[0][1]))
        try:
            eventually(lambda: box not in x.find_windows(f"^{BOX_CAPTION}$"), DEADLINE, "the box to close on OK")
            check("OK closes the box", proc.poll() is None)
        except AssertionError as e:
            check("OK closes the box", False, str(e))
        check("no second box while one is open", not x.find_windows(f"^{BOX_CAPTION}$"))
        check(
            "the main window cannot be closed while the box is open",
            proc.poll() is None and bool(x.find_windows(f"^{TITLE}$")),
        )
        x.click(cx + 100, cy + 60)
        box = x.wait_window(f"^{BOX_CAPTION}$", DEADLINE)
        check("a second click opens the box again", bool(box))
        x.key(box, "Return")
        eventually(lambda: not x.find_windows(f"^{BOX_CAPTION}$"), DEADLINE, "the box to close on OK")

        # Snow that reaches the floor stays there: the bottom rows fill up. A flake
        # needs 18.8 s to fall; a busy machine stretches the ticks, so wait for it.
        bottom = (0, 188, 650, 191)
        floor = lambda: count(x.grab(wid), lambda p: p == FLAKE_COLOUR, bottom)
        early = eventually(floor, 60 + DEADLINE, "a flake on the floor")
        print(f"     the first flake on the floor after {time.monotonic() - started:.1f} s")
        try:
            late = eventually(lambda: (lambda n: n if n > early else 0)(floor()), 60 + DEADLINE, "the pile to grow")
        except AssertionError:
            late = floor()
        check("a pile grows along the bottom edge", late > early > 0, f"{early} then {late} white pixels")

        x.run(["wmctrl", "-c", TITLE])
        code, took = wait_exit(proc, HANG)
        err = proc.stderr.read()
        check("closing ends the process with exit code 0", code == 0, f"code {code} after {took:.2f} s")
        if not check("nothing on stderr", err.strip() == "") or code != 0:
            print("    stderr of the program:\n" + "\n".join("      " + line for line in err.rstrip().splitlines()))

    # Without a display there is a one-line error, not a crash.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=HANG)
    lines = result.stderr.strip().splitlines()
    check(
        "no display: one-line error and exit code 1",
        result.returncode == 1 and len(lines) == 1 and "display" in lines[0],
        f"{result.returncode} {lines}",
    )

    return finish("e2e.window")


if __name__ == "__main__":
    sys.exit(main())
