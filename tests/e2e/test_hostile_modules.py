"""Whatever the file the demo opens as its module (MODULE_NAME) turns out to be,
the demo starts as usual: its window shows the scene at once, nothing is heard
(no sound device is even opened: the file is refused at the load call, before
the window shows, so the sound library's threads never start), closing ends it
with exit code 0, and nothing is printed. Each case runs the real program under
Xvfb with SDL's disk
driver, which writes what was played to a file.

Prints how long each start took to show its window, and how many bytes the
program read: a file too big to take or without end must be refused unread.
SDL's disk driver announces itself on stderr; those two lines are the test's
own instrument speaking and are left out of the stderr check.

Usage: test_hostile_modules.py PROGRAM MODULE [CASE...]
MODULE is one of our modules (it plays: the check that sound is caught at all).
Naming cases runs only those.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, eventually
from testkit.audio import captured_seconds, holds_sound, read_samples
from testkit.processes import show_stderr, sound_threads, wait_exit
from testkit.facts import LOGO_GREY, MODULE_CAP as CAP, MODULE_NAME, TITLE

# The program's start reads a few MB of its own (fonts, icon theme, caches);
# reading a refused file would add hundreds of MB.
READ_BUDGET = 64 << 20
AS_ROOT = os.geteuid() == 0
DISK_DRIVER_NOTICE = re.compile(
    r"^CRITICAL: (You are using the SDL disk i/o audio driver!|" r" Writing to file \[.*\]\.)$"
)


def sparse(size):
    def make(path, module):
        with open(path, "wb") as f:
            f.truncate(size)

    return make


def copy_of(module_bytes_from):
    def make(path, module):
        with open(module, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(module_bytes_from(data))

    return make


def unreadable(path, module):
    shutil.copyfile(module, path)
    os.chmod(path, 0)


def noise(data):
    return random.Random(7).randbytes(len(data))


# What the program makes of its module file: music; a module it loads that holds no
# sound (the output opens, and plays silence); or nothing to play at all, so no
# sound device even opens.
MUSIC, SILENCE, NOTHING = "music", "silence", "nothing"
# (name, how the module file is made, what it plays, whether it must stay unread)
CASES = [
    ("our module", copy_of(lambda data: data), MUSIC, False),
    ("missing", lambda path, module: None, NOTHING, False),
    ("a directory", lambda path, module: os.mkdir(path), NOTHING, False),
    ("a FIFO", lambda path, module: os.mkfifo(path), NOTHING, True),
    ("/dev/zero through a symlink", lambda path, module: os.symlink("/dev/zero", path), NOTHING, True),
    # Under the limit, but plainly no module from its first bytes.
    ("sparse, one byte under the size limit", sparse(CAP - 1), NOTHING, True),
    ("sparse, one byte over the size limit", sparse(CAP + 1), NOTHING, True),
    ("sparse, 30 GB", sparse(30 << 30), NOTHING, True),
    # Root reads a file whatever its mode, so there the module plays as any other.
    ("unreadable (mode 000)", unreadable, MUSIC if AS_ROOT else NOTHING, False),
    ("random bytes", copy_of(noise), NOTHING, False),
    # libopenmpt takes what is left of the header for a module without a note.
    ("cut short in its header", copy_of(lambda data: data[:200]), SILENCE, False),
]


def bytes_read(pid):
    try:
        with open(f"/proc/{pid}/io") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))
    except (OSError, StopIteration):
        return None


def shows_scene(image):
    pixels = list(image.getdata())
    grey = sum(1 for p in pixels if p == LOGO_GREY)
    dark = sum(1 for p in pixels if max(p) < 100)
    return grey > len(pixels) // 2 and dark > 500


def silent(path):
    samples = read_samples(path)
    return not samples.any(), len(samples) // 2


def run_case(x, program, module, workdir, case):
    name, make, plays, unread = case
    folder = tempfile.mkdtemp(dir=workdir)
    make(os.path.join(folder, MODULE_NAME), module)
    capture = os.path.join(workdir, f"capture-{len(os.listdir(workdir))}.raw")

    started = time.monotonic()
    proc = x.start([program], cwd=folder, extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
    try:
        wid = x.wait_window(f"^{TITLE}$")
        to_window = time.monotonic() - started
        read = bytes_read(proc.pid)
        # The window shows its button face until the first tick draws, 100 ms after
        # it is shown; a screenshot taken at once may come before that.
        try:
            scene = eventually(lambda: shows_scene(x.grab(wid)), DEADLINE, "the scene")
        except AssertionError:
            scene = False
        to_scene = time.monotonic() - started
        # Music reaches the capture as soon as it plays; silence runs into it as
        # long. With nothing to play the file is refused at the load call, which
        # comes before the window shows: the sound library is then given no job,
        # so its threads never start, and no device can open later.
        threads = sound_threads(proc.pid)
        try:
            if plays == MUSIC:
                eventually(lambda: holds_sound(capture), DEADLINE, "sound in the capture")
            elif plays == SILENCE:
                eventually(lambda: captured_seconds(capture) >= 1, DEADLINE, "a second of the output running")
        except AssertionError as e:
            check(f"{name}: the sound output runs", False, str(e))
        x.run(["wmctrl", "-c", TITLE])
        code, took = wait_exit(proc, HANG)
        if code is None:
            raise AssertionError(f"closing did not end it within {HANG:.0f} s")
    except (AssertionError, subprocess.TimeoutExpired) as e:
        check(f"{name}: starts, shows its window and closes", False, str(e))
        show_stderr(proc)
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    err = "".join(line for line in proc.stderr.read().splitlines(True) if not DISK_DRIVER_NOTICE.match(line))

    print(
        f"     {name}: window after {to_window:.2f} s, scene seen after {to_scene:.2f} s, "
        f"{read / 1e6:.1f} MB read by the window"
    )
    check(f"{name}: the window shows the scene", scene)
    if unread:
        check(f"{name}: refused unread", read is not None and read < READ_BUDGET, f"{read} bytes read")
    quiet, frames = silent(capture)
    if plays == MUSIC:
        check(f"{name}: music plays", not quiet, f"{frames} frames captured")
    else:
        check(f"{name}: silent", quiet, f"{frames} frames captured")
    if plays == NOTHING:
        check(
            f"{name}: refused at once, the sound library given nothing to do",
            not threads,
            f"its threads {threads} when the window showed",
        )
        check(f"{name}: no sound device opened", not os.path.exists(capture))
    check(f"{name}: exit code 0 on close", code == 0, f"code {code} after {took:.2f} s")
    if not check(f"{name}: nothing on stderr", err.strip() == ""):
        print("    stderr of the program:\n" + "\n".join("      " + line for line in err.rstrip().splitlines()))
    return to_window


def main():
    program, module = (os.path.abspath(p) for p in sys.argv[1:3])
    wanted = sys.argv[3:]
    unknown = [n for n in wanted if n not in [c[0] for c in CASES]]
    if unknown:
        raise SystemExit(f"no such case: {unknown}")
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "wmctrl")
    if AS_ROOT:
        print("NOTE: running as root, who may read a file of mode 000: that module plays")

    starts = []
    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        for case in CASES:
            if not wanted or case[0] in wanted:
                starts.append(run_case(x, program, module, workdir, case))
    starts = sorted(s for s in starts if s is not None)
    if starts:
        print(f"start to window: at most {starts[-1]:.2f} s, median {starts[len(starts) // 2]:.2f} s")
    return finish("e2e.hostile_modules")


if __name__ == "__main__":
    sys.exit(main())
