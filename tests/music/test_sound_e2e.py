"""The demo's sound as a listener would hear it: the real program under Xvfb
with SDL's disk driver, which writes exactly what was played to a file.

Usage: test_sound_e2e.py PROGRAM MODULE
MODULE is a short looping module (a few seconds), so the loop point arrives
while we listen.
"""

import os
import shutil
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.audio import (
    captured_seconds,
    correlation,
    from_first_sound,
    module_seconds,
    openmpt_render,
    read_samples,
    rms,
)
from testkit.facts import MODULE_NAME, RATE, TITLE
from testkit.processes import show_stderr, wait_exit


def sound_after_first(capture):
    """Seconds of capture from its first sound on (0 while it holds only silence)."""
    samples = read_samples(capture)
    loud = samples.nonzero()[0]
    return (len(samples) - loud[0]) / 2 / RATE if len(loud) else 0.0


def run_demo(x, program, cwd, capture, enough):
    """Starts the demo, lets it run until enough(capture) holds, closes its window;
    returns whether its window showed and its scene moved, what the disk driver held
    at the close request, and the process's exit code."""
    started = time.monotonic()
    proc = x.start([program], cwd=cwd, extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
    wid, scene_moves, size_at_close, code = None, False, 0, None
    try:
        wid = x.wait_window(f"^{TITLE}$")
        before = x.grab(wid)
        try:
            eventually(lambda: enough(capture), DEADLINE + 10, "the sound output to get far enough")
        except AssertionError as e:
            print(f"     {e}")
        print(f"     ran {time.monotonic() - started:.2f} s, {captured_seconds(capture):.2f} s of output captured")
        scene_moves = x.grab(wid).tobytes() != before.tobytes()
        size_at_close = os.path.getsize(capture) if os.path.exists(capture) else 0
        x.run(["wmctrl", "-c", TITLE])
        code, took = wait_exit(proc, HANG)
        print(f"     closed after {took:.2f} s, exit code {code}")
    except AssertionError as e:
        print(f"     {e}")
    finally:
        if code != 0:
            show_stderr(proc)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return wid is not None, scene_moves, size_at_close, code


def check_music(x, program, module, workdir):
    play_dir = os.path.join(workdir, "with-module")
    os.mkdir(play_dir)
    shutil.copyfile(module, os.path.join(play_dir, MODULE_NAME))
    capture = os.path.join(workdir, "music.raw")
    length = module_seconds(module)
    # Listen past the loop point: the module's length and two seconds more.
    shown, moves, size_at_close, code = run_demo(
        x, program, play_dir, capture, lambda c: sound_after_first(c) > length + 2
    )
    check("window appears with music", shown)
    check("exit code 0 with music", code == 0, str(code))

    captured = read_samples(capture)
    after_close = (len(captured) * 2 - size_at_close) / (RATE * 4)
    # The disk driver writes in real time, so this is how long the sound went on
    # after the close request: the sound stops with the program, or the program hangs.
    print(f"     sound went on {after_close:.3f} s after the close request")
    check("closing stops the sound", after_close < HANG, f"{after_close:.3f} s written after the close request")

    music = from_first_sound(captured)
    heard = len(music) / 2 / RATE
    reference = from_first_sound(openmpt_render(module, heard + 1, workdir))
    check(f"music heard past the module's end ({length:.1f} s)", heard > length + 1, f"{heard:.2f} s heard")
    n = min(len(music), len(reference))
    check(
        "captured sound matches openmpt123's render (correlation >= 0.99)",
        correlation(music[:n], reference[:n]) >= 0.99,
        f"correlation {correlation(music[:n], reference[:n]):.6f}"
        f" over {n / 2 / RATE:.2f} s, largest difference {int(abs(music[:n] - reference[:n]).max()) if n else 0}",
    )
    loop = int(length * RATE) * 2
    after_loop = music[loop : loop + RATE * 2]
    check(
        "sound after the loop point matches too",
        correlation(after_loop, reference[loop : loop + RATE * 2]) >= 0.99,
        f"correlation {correlation(after_loop, reference[loop:loop + RATE * 2]):.6f}, rms {rms(after_loop):.0f}",
    )
    check("sound after the loop point is not silent", rms(after_loop) > 300, f"rms {rms(after_loop):.0f}")


def check_silent(x, program, name, cwd, workdir):
    capture = os.path.join(workdir, name.replace(" ", "-") + ".raw")
    # Two seconds with the scene going on, long enough for a device to have opened:
    # with nothing to play none does, so the disk driver makes no file at all.
    watched = []

    def two_seconds(_):
        watched.append(time.monotonic())
        return watched[-1] - watched[0] > 2

    shown, moves, _, code = run_demo(x, program, cwd, capture, two_seconds)
    check(f"{name}: window appears", shown)
    check(f"{name}: scene moves", moves)
    check(f"{name}: exit code 0", code == 0, str(code))
    samples = read_samples(capture)
    check(f"{name}: silent", not samples.any(), f"{len(samples) // 2} frames captured")
    check(f"{name}: no sound device opened while nothing plays", not os.path.exists(capture))


def main():
    program, module = (os.path.abspath(p) for p in sys.argv[1:3])
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "wmctrl", "openmpt123")

    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        check_music(x, program, module, workdir)

        beside = os.path.join(workdir, "program-dir")
        elsewhere = os.path.join(workdir, "elsewhere")
        os.mkdir(beside)
        os.mkdir(elsewhere)
        shutil.copy2(program, os.path.join(beside, "tessarine"))
        shutil.copyfile(module, os.path.join(beside, MODULE_NAME))
        check_silent(x, os.path.join(beside, "tessarine"), "module beside the program only", elsewhere, workdir)

        empty = os.path.join(workdir, "empty")
        os.mkdir(empty)
        check_silent(x, program, "no module", empty, workdir)

    return finish("e2e.sound")


if __name__ == "__main__":
    sys.exit(main())
