"""The demo on a screen scaled by 2 (GDK_SCALE=2): the frame is enlarged pixel for
pixel, so a flake is a sharp 6 x 6 block of the flakes' colour, with no blurred edge.

Usage: test_hidpi.py PROGRAM [SCREENSHOT_OUT]
"""

import os
import sys
import tempfile
from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.processes import show_stderr, wait_exit
from testkit.facts import FLAKE_COLOUR, LOGO_GREY, TITLE


def sharp_flakes(image):
    """Top-left corners of 6 x 6 pure-white blocks whose surrounding ring holds no
    pixel lighter than the logo's grey field: flakes drawn without smoothing."""
    width, height = image.size
    pixels = image.load()
    found = []
    for y in range(1, height - 7):
        for x in range(1, width - 7):
            if pixels[x, y] != FLAKE_COLOUR or pixels[x - 1, y] == FLAKE_COLOUR or pixels[x, y - 1] == FLAKE_COLOUR:
                continue
            block = all(pixels[x + i, y + j] == FLAKE_COLOUR for i in range(6) for j in range(6))
            ring = [pixels[x + i, y + j] for i in range(-1, 7) for j in range(-1, 7) if i in (-1, 6) or j in (-1, 6)]
            if block and all(min(p) <= min(LOGO_GREY) for p in ring):
                found.append((x, y))
    return found


def main():
    program = os.path.abspath(sys.argv[1])
    shot_out = sys.argv[2] if len(sys.argv) > 2 else None
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo")
    with tempfile.TemporaryDirectory() as empty_dir, X11Session(2048, 1024) as x:
        proc = x.start([program], cwd=empty_dir, extra_env={"SDL_AUDIODRIVER": "dummy", "GDK_SCALE": "2"})
        wid = x.wait_window(f"^{TITLE}$")
        _, _, width, height = x.geometry(wid)
        check("the client area is 1300 x 382 screen pixels", (width, height) == (1300, 382), f"{width} x {height}")
        # Flakes start at the top one by one: wait until a few are in view.
        shots = []

        def enough_flakes():
            shots.append(x.grab(wid))
            return len(sharp_flakes(shots[-1])) >= 3

        try:
            eventually(enough_flakes, DEADLINE, "the flakes")
        except AssertionError:
            pass
        if shot_out:
            shots[-1].save(shot_out)
        flakes = sharp_flakes(shots[-1])
        check("flakes are sharp 6 x 6 blocks of the flakes' colour", len(flakes) >= 3, f"{len(flakes)} found")
        x.run(["wmctrl", "-c", TITLE], check=False)
        code, took = wait_exit(proc, HANG)
        if not check("closing ends it with exit code 0", code == 0, f"code {code} after {took:.2f} s"):
            show_stderr(proc)
    return finish("e2e.hidpi")


if __name__ == "__main__":
    sys.exit(main())
