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
MODULE is our own module. Naming cases (or any part of their names) runs only those.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from testkit import DEADLINE, HANG, X11Session, check, finish, require_tools, wait_for
from testkit import processes
from testkit.audio import CaptureWatch, correlation, from_first_sound, openmpt_render, read_samples, rms
from testkit.facts import LOGO_GREY, MODULE_CAP, MODULE_NAME, RATE, TITLE
from testkit.pulse import PulseServer
from testkit.report import Stopped
from testkit.xm import write_sized_module

DISK_DRIVER_NOTICE = re.compile(r"^CRITICAL: (You are using the SDL disk i/o audio driver!|"
                                r" Writing to file \[.*\]\.)$")
X_ERROR = "X Window System error"
CLOSE = "close"
# A valid module this much under the size limit: the largest we take.
BIG_MODULE = MODULE_CAP - 4096
DESTROY_RUNS = 20

figures = []  # (case, what, seconds), printed together at the end


def figure(case, what, seconds):
    figures.append((case, what, seconds))
    print(f"     {case}: {what} {'-' if seconds is None else f'{seconds:.2f} s'}", flush=True)


class Demo:
    """One start of the program in a folder holding the module it is to play."""

    def __init__(self, x, program, folder, env):
        self.x = x
        self.started = time.monotonic()
        self.proc = x.start([program], cwd=folder, extra_env=env)
        self.wid = None

    def since_start(self, moment=None):
        return None if moment is None else moment - self.started

    def window(self, case):
        """Waits for the window; its time from the start is printed."""
        try:
            self.wid = self.x.wait_window(f"^{TITLE}$", DEADLINE)
        except AssertionError as e:
            check(f"{case}: the window appears", False, str(e))
            raise Stopped(case)
        figure(case, "window after", time.monotonic() - self.started)
        return self.wid

    def scene_moves(self, case, label="the window shows the scene, and it moves"):
        """A frame showing the scene (the window shows its plain face until the first
        tick draws), then another one that differs from it."""
        def scene():
            image = self.x.grab(self.wid)
            pixels = list(image.getdata())
            return image if sum(1 for p in pixels if p == LOGO_GREY) > len(pixels) // 2 else None
        try:
            first = wait_for(scene, DEADLINE, "no scene")
            wait_for(lambda: self.x.grab(self.wid).tobytes() != first.tobytes(), DEADLINE, "the scene stood still")
            return check(f"{case}: {label}", True)
        except AssertionError as e:
            return check(f"{case}: {label}", False, str(e))

    def end(self, case, how, expected):
        """Ends the program by its close box or by signals, sent one after the other;
        checks the exit code, and the time from the last request to the end."""
        if self.proc.poll() is not None:
            gone = f"it had ended already, exit code {self.proc.returncode}"
            check(f"{case}: {describe(how)} ends it with exit code {expected}", False, gone)
            return self.proc.returncode, 0.0
        if how == CLOSE:
            self.x.run(["wmctrl", "-c", TITLE], check=False)
        else:
            for number in how[:-1]:
                # The next one goes once this one is taken: two of a kind still
                # pending would merge into one.
                self.proc.send_signal(number)
                try:
                    wait_for(lambda: self.proc.poll() is not None or not pending(self.proc.pid, number), DEADLINE,
                             f"{signal.Signals(number).name} was never taken")
                except AssertionError as e:
                    check(f"{case}: {describe(how)} ends it with exit code {expected}", False, str(e))
                    return None, None
            self.proc.send_signal(how[-1])
        code, took = processes.wait_exit(self.proc, HANG)
        figure(case, f"{describe(how)} to the end", took)
        check(f"{case}: {describe(how)} ends it with exit code {expected}", code == expected,
              f"exit code {code} after {took:.2f} s" + ("" if code is not None else " (killed: hung)"))
        return code, took

    def stderr(self):
        """What the program said on stderr, less the disk driver's own notice."""
        text = processes.stderr_of(self.proc)
        return "".join(line for line in text.splitlines(True) if not DISK_DRIVER_NOTICE.match(line))

    def quiet(self, case):
        """Nothing on stderr; all of it printed when something was."""
        text = self.stderr()
        if not check(f"{case}: nothing on stderr", not text.strip()):
            print_stderr(text)
        return text

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def pending(pid, number):
    """Whether signal `number` waits, sent to the process and not yet taken by any thread."""
    try:
        with open(f"/proc/{pid}/status") as f:
            mask = next(int(line.split()[1], 16) for line in f if line.startswith("ShdPnd:"))
    except (OSError, StopIteration):
        return False
    return bool(mask >> (number - 1) & 1)


def print_stderr(text, name="the program"):
    if text.strip():
        print(f"    stderr of {name}:\n" + "\n".join("      " + line for line in text.rstrip().splitlines()),
              flush=True)


def describe(how):
    if how == CLOSE:
        return "the close box"
    names = [signal.Signals(n).name for n in how]
    return names[0] if len(names) == 1 else "a second " + names[-1]


def exit_code(how):
    return 0 if how == CLOSE else 128 + how[-1]


def module_folder(workdir, name, module):
    folder = os.path.join(workdir, name)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(module, os.path.join(folder, MODULE_NAME))
    return folder


# ---- A sound server that hangs or goes away --------------------------------------
# (name, what happens to the server and when, how the program is ended)
BEFORE, MID_PLAY = "before the start", "mid-play"
SERVER_CASES = [
    ("server answering", None, None, (CLOSE,)),
    ("server stopped before the start", "stop", BEFORE, (CLOSE, (signal.SIGTERM,))),
    ("server stopped mid-play", "stop", MID_PLAY, (CLOSE, (signal.SIGTERM,))),
    ("server killed mid-play", "kill", MID_PLAY, (CLOSE,)),
]


def server_case(x, program, folder, case, how):
    name, action, when, _ = case
    case_name = f"{name}, ended by {describe(how)}"
    with PulseServer() as pulse:
        heard = pulse.record()
        if when == BEFORE:
            pulse.stop()
        demo = Demo(x, program, folder, pulse.env())
        try:
            demo.window(case_name)
            if when != BEFORE:
                try:
                    wait_for(lambda: heard.first_sound_at, DEADLINE, "no sound reached the server")
                    figure(case_name, "first sound at the server after", demo.since_start(heard.first_sound_at))
                    music = from_first_sound(heard.samples())
                    check(f"{case_name}: the music is heard", rms(music) > 100, f"rms {rms(music):.0f}")
                except AssertionError as e:
                    check(f"{case_name}: the music is heard", False, str(e))
            if when == MID_PLAY:
                (pulse.stop if action == "stop" else pulse.kill)()
            demo.scene_moves(case_name, "the window shows the scene, and it moves" if action is None else
                             f"the scene moves with the server {'stopped' if action == 'stop' else 'gone'}")
            if action == "kill":
                check(f"{case_name}: the program goes on without the server", demo.proc.poll() is None,
                      f"exit code {demo.proc.returncode}")
            demo.end(case_name, how, exit_code(how))
        except Stopped:
            pass
        finally:
            demo.stop()
            heard.stop()
        text = demo.stderr()
        check(f"{case_name}: no X error", X_ERROR not in text)
        if demo.proc.returncode != exit_code(how):
            print_stderr(text)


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
            wait_for(lambda: heard.first_sound_at, DEADLINE, "no sound reached the server")
            pulse.stop()
            closed = time.monotonic()
            x.run(["wmctrl", "-c", TITLE], check=False)
            # The window goes at once, while closing the sound output is still stuck;
            # the signals go then.
            try:
                wait_for(lambda: demo.proc.poll() is not None or not x.find_windows(f"^{TITLE}$"), HANG,
                         "the window stayed")
                figure(name, "window gone after the close box", time.monotonic() - closed)
                ended = demo.proc.poll() is not None
                check(f"{name}: the window goes before the stuck teardown ends", not ended,
                      f"the program ended first, exit code {demo.proc.returncode}" if ended else "")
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
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline and not loaded():
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                        return time.monotonic()
                except OSError:
                    pass
            status = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return None
        if status == "Z":
            return None
        time.sleep(0.001)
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
            print(f"     {name}: the signal went " + (f"{seen - demo.started:.2f} s after the start, with the module "
                  "open" if seen else "once the program had ended or read its module unseen"))
            demo.end(name, how, exit_code(how))
            return
        demo.window(name)
        shown = time.monotonic()
        demo.scene_moves(name)
        try:
            wait_for(lambda: watch.first_sound_at, DEADLINE, "no sound")
        except AssertionError as e:
            check(f"{name}: the music plays", False, str(e))
            raise Stopped(name)
        figure(name, "first sound after", demo.since_start(watch.first_sound_at))
        print(f"     {name}: the window came {abs(watch.first_sound_at - shown):.2f} s "
              f"{'before' if shown < watch.first_sound_at else 'after'} the first sound")
        wait_for(lambda: time.monotonic() - watch.first_sound_at > LISTEN_SECONDS, DEADLINE, "")
        demo.end(name, CLOSE, 0)
    except Stopped:
        return
    finally:
        watch.stop()
        demo.stop()
        if how == "listen" or demo.proc.returncode != exit_code(how):
            demo.quiet(name)

    music = from_first_sound(read_samples(capture))
    reference = from_first_sound(openmpt_render(os.path.join(folder, MODULE_NAME), len(music) / 2 / RATE + 1,
                                                workdir, repeat=True))
    n = min(len(music), len(reference))
    score = correlation(music[:n], reference[:n])
    check(f"{name}: the music matches openmpt123's render (correlation >= 0.99)", n > RATE and score >= 0.99,
          f"correlation {score:.6f} over {n / 2 / RATE:.2f} s, rms {rms(music[:n]):.0f}")


# ---- The window destroyed by another client, on a busy machine ----------------------
def destroyed_case(x, program, folder):
    """The window destroyed with XDestroyWindow (xdotool's windowclose) from another
    client, at moments from at once to half a second after it shows, while CPU
    burners load the machine: every run ends with 0, and no X error is printed."""
    name = f"window destroyed by another client, {DESTROY_RUNS} runs under load"
    moments = [0.0, 0.02, 0.05, 0.1, 0.2, 0.5]
    codes, x_errors, took = [], [], []
    burners = processes.start(["stress-ng", "--cpu", "2", "--timeout", "600", "--quiet"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with PulseServer() as pulse:
            for run in range(DESTROY_RUNS):
                demo = Demo(x, program, folder, pulse.env())
                try:
                    wid = x.wait_window(f"^{TITLE}$", DEADLINE)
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
    wanted = sys.argv[3:]
    require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "wmctrl", "import", "openmpt123", "pulseaudio",
                  "parec", "pactl", "stress-ng")
    chosen = lambda name: not wanted or any(w in name for w in wanted)

    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        ours = module_folder(workdir, "ours", module)
        for case in SERVER_CASES:
            for how in case[3]:
                if chosen(f"{case[0]}, ended by {describe(how)}"):
                    server_case(x, program, ours, case, how)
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
        if chosen("window destroyed by another client"):
            destroyed_case(x, program, ours)

    print("figures (the program means to show its window and to end within about 2 s):")
    for case, what, seconds in figures:
        print(f"  {case:<58} {what:<32} {'-' if seconds is None else f'{seconds:6.2f} s'}")
    return finish("e2e.slow_sound")


if __name__ == "__main__":
    sys.exit(main())
