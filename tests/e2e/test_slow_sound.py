"""Nothing slow freezes the demo: a sound server that hangs or goes away, a module
of the largest size the program takes, a signal while something is stuck, its
window destroyed by another client on a busy machine. In each, the window shows
the moving scene, and the program ends when asked, with the exit code of how it
was asked: 0 for its close box, 128 + N for signal N.

The sound server is a private PulseAudio (testkit.pulse) that the test freezes
with SIGSTOP or kills; the largest module is written by the test and heard
through SDL's disk driver against openmpt123's render of the same file.

Waits run to deadlines sized for a slow, busy machine; a case fails only at a
bound that means a hang. How fast things were is printed, case by case, and in
a table at the end: time to window, to first sound, and to the end.

Usage: test_slow_sound.py PROGRAM MODULE [CASE...]
MODULE is our own module. Naming cases (or any part of their names) runs only those;
a name that matches no case is refused (exit status 2) with the list of cases.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, cases, check, finish, require_tools, eventually
from testkit import processes
from testkit.audio import CaptureWatch, correlation, from_first_sound, openmpt_render, read_samples, rms
from testkit.facts import MODULE_CAP, MODULE_NAME, RATE, TITLE
from testkit.demo import (
    CLOSE,
    SERVER_CASES,
    X_ERROR,
    Demo,
    describe,
    exit_code,
    figure,
    print_figures,
    print_stderr,
    server_case,
)
from testkit.pulse import PulseServer
from testkit.report import Stopped
from testkit.xm import write_sized_module

# A valid module this much under the size limit: the largest we take.
BIG_MODULE = MODULE_CAP - 4096
DESTROY_RUNS = 20
DESTROYED = "window destroyed by another client"


def module_folder(workdir, name, module):
    folder = os.path.join(workdir, name)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(module, os.path.join(folder, MODULE_NAME))
    return folder


# ---- Signals while the program is stuck ------------------------------------------
# (name, the signals, sent one after the other once the close box was pressed with
# the server stopped mid-play, and the exit code they end it with)
TEARDOWN_CASES = [
    ("SIGTERM during a stuck teardown", (signal.SIGTERM,)),
    ("a second SIGINT during a stuck teardown", (signal.SIGINT, signal.SIGINT)),
]


def teardown_case(x, program, folder, case):
    name, how = case
    with PulseServer() as pulse:
        heard = pulse.record()
        demo = Demo(x, program, folder, pulse.env())
        try:
            demo.window(name)
            eventually(lambda: heard.first_sound_at, DEADLINE, "sound at the server")
            pulse.stop()
            closed = time.monotonic()
            x.run(["wmctrl", "-c", TITLE], check=False)
            # The window goes at once, while closing the sound output is still stuck;
            # the signals go then. The teardown gives up on the sound output after
            # 750 ms, so the window's going is seen on a connection of the test's
            # own, not by starting a tool each time.
            try:
                eventually(lambda: demo.proc.poll() is not None or not x.viewable(demo.wid), HANG, "the window to go")
                figure(name, "window gone after the close box", time.monotonic() - closed)
                ended = demo.proc.poll() is not None
                check(
                    f"{name}: the window goes before the stuck teardown ends",
                    not ended,
                    f"the program ended first, exit code {demo.proc.returncode}" if ended else "",
                )
            except AssertionError as e:
                # Stuck with its window up: the signals are still to end it.
                check(f"{name}: the window goes before the stuck teardown ends", False, str(e))
                ended = False
            if not ended:
                demo.end(name, how, 128 + how[-1])
        except Stopped:
            pass
        except AssertionError as e:
            check(f"{name}: the music is heard", False, str(e))
        finally:
            demo.stop()
            heard.stop()
        text = demo.stderr()
        check(f"{name}: no X error", X_ERROR not in text)
        if demo.proc.returncode not in (0, 128 + how[-1]):
            print_stderr(text)


# ---- Our module, and the largest one ------------------------------------------------
# (name, which module, how the program is ended: by its close box after listening
# to the music, or by a signal while the module is being read)
OURS, BIG = "ours", "the largest"
MODULE_CASES = [
    ("our module plays", OURS, "listen"),
    ("64 MiB module plays", BIG, "listen"),
    ("SIGTERM while the 64 MiB module loads", BIG, (signal.SIGTERM,)),
]
LISTEN_SECONDS = 3.0


def module_open(pid, path, loaded):
    """The clock time the program is first seen with the file open; None when it ended,
    or loaded() says it was done with the file before it was seen."""

    def seen():
        """(the clock time it is seen with the file open, or None once there is no more to see)."""
        if loaded():
            return (None,)
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                        return (time.monotonic(),)
                except OSError:
                    pass
            status = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return (None,)
        return (None,) if status == "Z" else None

    # Looked for every millisecond: the file is open for a moment only.
    try:
        return eventually(seen, DEADLINE, "the module open, read or gone", interval=0.001, quiet=True)[0]
    except AssertionError:
        return None


def module_case(x, program, folder, workdir, case):
    name, _, how = case
    capture = os.path.join(workdir, f"capture-{len(os.listdir(workdir))}.raw")
    demo = Demo(x, program, folder, {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
    watch = CaptureWatch(capture)
    try:
        if how != "listen":
            # The signal goes the moment the program is seen holding the module open,
            # reading it: the load is under way.
            seen = module_open(demo.proc.pid, os.path.join(folder, MODULE_NAME), lambda: watch.first_sound_at)
            print(
                f"     {name}: the signal went "
                + (
                    f"{seen - demo.started:.2f} s after the start, with the module " "open"
                    if seen
                    else "once the program had ended or read its module unseen"
                )
            )
            demo.end(name, how, exit_code(how))
            return
        demo.window(name)
        shown = time.monotonic()
        demo.scene_moves(name)
        try:
            eventually(lambda: watch.first_sound_at, DEADLINE, "sound in the capture")
        except AssertionError as e:
            check(f"{name}: the music plays", False, str(e))
            raise Stopped(name)
        figure(name, "first sound after", demo.since_start(watch.first_sound_at))
        print(
            f"     {name}: the window came {abs(watch.first_sound_at - shown):.2f} s "
            f"{'before' if shown < watch.first_sound_at else 'after'} the first sound"
        )
        eventually(
            lambda: len(from_first_sound(read_samples(capture))) >= LISTEN_SECONDS * RATE * 2,
            DEADLINE,
            f"{LISTEN_SECONDS:.0f} s of music in the capture",
            interval=0.25,
        )
        demo.end(name, CLOSE, 0)
    except Stopped:
        return
    finally:
        watch.stop()
        demo.stop()
        if how == "listen" or demo.proc.returncode != exit_code(how):
            demo.quiet(name)

    music = from_first_sound(read_samples(capture))
    reference = from_first_sound(
        openmpt_render(os.path.join(folder, MODULE_NAME), len(music) / 2 / RATE + 1, workdir, repeat=True)
    )
    n = min(len(music), len(reference))
    score = correlation(music[:n], reference[:n])
    check(
        f"{name}: the music matches openmpt123's render (correlation >= 0.99)",
        n > RATE and score >= 0.99,
        f"correlation {score:.6f} over {n / 2 / RATE:.2f} s, rms {rms(music[:n]):.0f}",
    )


# ---- The window destroyed by another client, on a busy machine ----------------------
def destroyed_case(x, program, folder):
    """The window destroyed with XDestroyWindow (xdotool's windowclose) from another
    client, at moments from at once to half a second after it shows, while CPU
    burners load the machine: every run ends with 0, and no X error is printed."""
    name = f"{DESTROYED}, {DESTROY_RUNS} runs under load"
    moments = [0.0, 0.02, 0.05, 0.1, 0.2, 0.5]
    codes, x_errors, took = [], [], []
    burners = processes.start(
        ["stress-ng", "--cpu", "2", "--timeout", "600", "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
    )
    try:
        with PulseServer() as pulse:
            for run in range(DESTROY_RUNS):
                demo = Demo(x, program, folder, pulse.env())
                try:
                    wid = x.wait_window(f"^{TITLE}$", DEADLINE)
                    # The time from the window's showing to its destruction is what
                    # varies from run to run: the sleep is the case, not a wait.
                    time.sleep(moments[run % len(moments)])
                    x.run(["xdotool", "windowclose", str(wid)], check=False)
                    code, seconds = processes.wait_exit(demo.proc, HANG)
                except AssertionError as e:
                    code, seconds = f"no window ({e})", None
                demo.stop()
                text = demo.stderr()
                codes.append(code)
                took.append(seconds)
                if X_ERROR in text:
                    x_errors.append(run)
                if X_ERROR in text or code != 0:
                    print(f"    run {run}: exit code {code}", flush=True)
                    print_stderr(text)
    finally:
        processes.stop(burners)
    ended = [t for t in took if t is not None]
    if ended:
        figure(name, "slowest end after the destroy", max(ended))
    check(f"{name}: exit code 0 every time", all(c == 0 for c in codes), ", ".join(str(c) for c in codes))
    check(f"{name}: never an X error", not x_errors, f"in runs {x_errors}" if x_errors else "")


def main():
    program, module = (os.path.abspath(p) for p in sys.argv[1:3])
    names = (
        [f"{case[0]}, ended by {describe(how)}" for case in SERVER_CASES for how in case[3]]
        + [case[0] for case in TEARDOWN_CASES]
        + [case[0] for case in MODULE_CASES]
        + [DESTROYED]
    )
    picked = set(cases.choose("e2e.slow_sound", names, sys.argv[3:]))
    require_tools(
        "Xvfb", "openbox", "xdotool", "xwininfo", "wmctrl", "openmpt123", "pulseaudio", "parec", "pactl", "stress-ng"
    )
    chosen = picked.__contains__

    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        ours = module_folder(workdir, "ours", module)
        for case in SERVER_CASES:
            for how in case[3]:
                if chosen(f"{case[0]}, ended by {describe(how)}"):
                    server_case(x, program, ours, case, how, PulseServer(), lambda pulse: pulse.env())
        for case in TEARDOWN_CASES:
            if chosen(case[0]):
                teardown_case(x, program, ours, case)
        folders = {OURS: ours}
        for case in MODULE_CASES:
            if chosen(case[0]):
                if case[1] not in folders:
                    folders[BIG] = os.path.join(workdir, "big")
                    os.mkdir(folders[BIG])
                    write_sized_module(os.path.join(folders[BIG], MODULE_NAME), BIG_MODULE)
                module_case(x, program, folders[case[1]], workdir, case)
        if chosen(DESTROYED):
            destroyed_case(x, program, ours)

    print_figures()
    return finish("e2e.slow_sound")


if __name__ == "__main__":
    sys.exit(main())
