"""The demo's sound as a listener would hear it: the real program under Xvfb
with SDL's disk driver, which writes exactly what was played to a file.

Usage: test_sound_e2e.py PROGRAM MODULE
MODULE is a short looping module (a few seconds), so the loop point arrives
while we listen.
"""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from x11session import X11Session, check, finish, require_tools  # noqa: E402

TITLE = "Tessarine - Vornly"
RATE = 44100
LISTEN_SECONDS = 7.5

def read_samples(path):
    samples = array.array("h")
    if os.path.exists(path):
        with open(path, "rb") as f:
            samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def from_first_sound(samples):
    for i in range(0, len(samples) - 1, 2):
        if samples[i] or samples[i + 1]:
            return samples[i:]
    return samples[:0]


def correlation(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    mean_a, mean_b = sum(a[:n]) / n, sum(b[:n]) / n
    ab = aa = bb = 0.0
    for x, y in zip(a[:n], b[:n]):
        dx, dy = x - mean_a, y - mean_b
        ab += dx * dy
        aa += dx * dx
        bb += dy * dy
    return ab / math.sqrt(aa * bb) if aa and bb else 0.0


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


def openmpt_render(module, seconds, workdir):
    """libopenmpt's own player renders the module, looping, at 44100 Hz."""
    copy = os.path.join(workdir, "reference.xm")
    shutil.copyfile(module, copy)
    subprocess.run(["openmpt123", "--render", "--samplerate", str(RATE), "--output-type", "raw", "--no-float",
                    "--dither", "0", "--repeat", "-1", "--end-time", str(seconds), "--force", copy],
                   check=True, capture_output=True, timeout=60)
    return read_samples(copy + ".raw")


def run_demo(x, program, cwd, capture, seconds):
    """Starts the demo, lets it run, closes its window; returns what the disk
    driver holds at the close request, and the process's exit code."""
    proc = x.start([program], cwd=cwd, extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
    try:
        wid = x.wait_window(f"^{TITLE}$")
        before = x.grab(wid)
        time.sleep(seconds)
        scene_moves = x.grab(wid) != before
        size_at_close = os.path.getsize(capture) if os.path.exists(capture) else 0
        x.run(["wmctrl", "-c", TITLE])
        code = proc.wait(15)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return wid is not None, scene_moves, size_at_close, code


def check_music(x, program, module, workdir):
    play_dir = os.path.join(workdir, "with-module")
    os.mkdir(play_dir)
    shutil.copyfile(module, os.path.join(play_dir, "hahaha.xm"))
    capture = os.path.join(workdir, "music.raw")
    shown, moves, size_at_close, code = run_demo(x, program, play_dir, capture, LISTEN_SECONDS)
    check("window appears with music", shown)
    check("exit code 0 with music", code == 0, str(code))

    captured = read_samples(capture)
    bytes_after_close = len(captured) * 2 - size_at_close
    # The disk driver writes in real time, so this is how long the sound went
    # on after the close request; a second allows for a busy machine.
    check("closing stops the sound (under 1 s written after the close request)",
          bytes_after_close < RATE * 4, f"{bytes_after_close / (RATE * 4):.3f} s")

    music = from_first_sound(captured)
    heard = len(music) / 2 / RATE
    reference = from_first_sound(openmpt_render(module, heard + 1, workdir))
    module_seconds = float(subprocess.run(["openmpt123", "--info", module], capture_output=True, text=True)
                           .stdout.split("Duration...:")[1].split()[0].split(":")[1])
    check(f"music heard past the module's end ({module_seconds:.1f} s)", heard > module_seconds + 1,
          f"{heard:.2f} s heard")
    n = min(len(music), len(reference))
    check("captured sound matches openmpt123's render (correlation >= 0.99)",
          correlation(music[:n], reference[:n]) >= 0.99, f"correlation {correlation(music[:n], reference[:n]):.6f}"
          f" over {n / 2 / RATE:.2f} s, largest difference {max(abs(a - b) for a, b in zip(music[:n], reference[:n]))}")
    loop = int(module_seconds * RATE) * 2
    after_loop = music[loop:loop + RATE * 2]
    check("sound after the loop point matches too", correlation(after_loop, reference[loop:loop + RATE * 2]) >= 0.99,
          f"correlation {correlation(after_loop, reference[loop:loop + RATE * 2]):.6f}, rms {rms(after_loop):.0f}")
    check("sound after the loop point is not silent", rms(after_loop) > 300, f"rms {rms(after_loop):.0f}")


def check_silent(x, program, name, cwd, workdir):
    capture = os.path.join(workdir, name.replace(" ", "-") + ".raw")
    shown, moves, _, code = run_demo(x, program, cwd, capture, 2)
    check(f"{name}: window appears", shown)
    check(f"{name}: scene moves", moves)
    check(f"{name}: exit code 0", code == 0, str(code))
    samples = read_samples(capture)
    check(f"{name}: silent", not any(samples), f"{len(samples) // 2} frames captured")


def main():
    program, module = (os.path.abspath(p) for p in sys.argv[1:3])
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "wmctrl", "import", "openmpt123")

    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        check_music(x, program, module, workdir)

        beside = os.path.join(workdir, "program-dir")
        elsewhere = os.path.join(workdir, "elsewhere")
        os.mkdir(beside)
        os.mkdir(elsewhere)
        shutil.copy2(program, os.path.join(beside, "tessarine"))
        shutil.copyfile(module, os.path.join(beside, "hahaha.xm"))
        check_silent(x, os.path.join(beside, "tessarine"), "module beside the program only", elsewhere, workdir)

        empty = os.path.join(workdir, "empty")
        os.mkdir(empty)
        check_silent(x, program, "no module", empty, workdir)

    return finish()


if __name__ == "__main__":
    sys.exit(main())
