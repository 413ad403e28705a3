"""How the demo ends when it is not closed from its window: a signal (Ctrl+C, kill,
a desktop logout's hang-up), its window destroyed by another client, its display
gone. Music plays through SDL's disk driver, so a capture shows whether the sound
output was closed in order (its last buffer whole) or cut off.

Usage: test_ending.py PROGRAM MODULE
"""

import os
import shutil
import signal
import sys
import tempfile

from testkit.audio import holds_sound
from testkit.processes import wait_exit
from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.facts import MODULE_NAME, TITLE

BUFFER_BYTES = 1024 * 4  # one SDL buffer: 1024 stereo 16-bit frames


def start(x, program, folder):
    capture = os.path.join(folder, "capture.raw")
    if os.path.exists(capture):
        os.remove(capture)
    proc = x.start([program], cwd=folder, extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
    wid = x.wait_window(f"^{TITLE}$")
    # Fully under way: the music has reached the sound output.
    eventually(lambda: holds_sound(capture), DEADLINE, "music in the sound output")
    return proc, wid, capture


def program_errors(proc):
    """What the program said on stderr, less the disk driver's own notice and blank lines."""
    lines = proc.stderr.read().splitlines()
    return [line for line in lines if line.strip() and not line.startswith("CRITICAL: ")]


def show(errors):
    if errors:
        print("    stderr of the program:\n" + "\n".join("      " + line for line in errors), flush=True)


def capture_finished(capture):
    size = os.path.getsize(capture) if os.path.exists(capture) else 0
    return size > 0 and size % BUFFER_BYTES == 0, f"{size} bytes"


def signal_case(program, folder, number, with_box):
    name = signal.Signals(number).name + (" with the click box open" if with_box else "")
    with X11Session(accessibility=False) as x:
        proc, wid, capture = start(x, program, folder)
        if with_box:
            cx, cy, _, _ = x.geometry(wid)
            x.click(cx + 300, cy + 90)
            x.wait_window("^Error$", DEADLINE)
        proc.send_signal(number)
        code, took = wait_exit(proc, HANG)
        check(f"{name}: exit code {128 + number}", code == 128 + number, f"code {code} after {took:.2f} s")
        finished, detail = capture_finished(capture)
        check(f"{name}: the sound output was closed, its last buffer whole", finished, detail)
        errors = program_errors(proc)
        if not check(f"{name}: nothing on stderr", not errors) or code != 128 + number:
            show(errors)


def window_destroyed_case(program, folder):
    with X11Session() as x:
        proc, wid, capture = start(x, program, folder)
        # windowclose is XDestroyWindow from xdotool's own connection.
        x.run(["xdotool", "windowclose", str(wid)])
        code, took = wait_exit(proc, HANG)
        check(
            "window destroyed by another client: the program ends with exit code 0",
            code == 0,
            f"code {code} after {took:.2f} s",
        )
        finished, detail = capture_finished(capture)
        check("window destroyed by another client: the sound output was closed", finished, detail)
        errors = program_errors(proc)
        if not check("window destroyed by another client: no repeated messages", len(errors) <= 1) or code != 0:
            show(errors)


def display_lost_case(program, folder):
    with X11Session(window_manager=False) as x:
        proc, wid, _ = start(x, program, folder)
        x.kill_server()
        code, took = wait_exit(proc, HANG)
        check("display lost: exit code 1", code == 1, f"code {code} after {took:.2f} s")
        errors = program_errors(proc)
        if not check("display lost: one line on stderr", len(errors) == 1 and "display" in errors[0]):
            show(errors)


def main():
    program = os.path.abspath(sys.argv[1])
    module = os.path.abspath(sys.argv[2])
    require_tools("Xvfb", "openbox", "xdotool", "wmctrl")
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(module, os.path.join(folder, MODULE_NAME))
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal_case(program, folder, number, with_box=False)
        signal_case(program, folder, signal.SIGTERM, with_box=True)
        window_destroyed_case(program, folder)
        display_lost_case(program, folder)
    return finish("e2e.ending")


if __name__ == "__main__":
    sys.exit(main())
