"""The real program driven as the end-to-end tests drive it: started in a folder
holding the module it is to play, its window waited for and its scene watched,
ended by its close box or by signals with the exit code each means, and what it
said on stderr; and the figures of how fast all that was, printed as they come
and in a table at the end.

The cases of a sound server that hangs or goes away are here too, for every
sound server the tests run (testkit.pulse, testkit.pipewire)."""

import re
import signal
import time

from testkit import DEADLINE, HANG, check, eventually
from testkit import processes
from testkit.audio import from_first_sound, rms
from testkit.facts import LOGO_GREY, RATE, TITLE
from testkit.report import Stopped

DISK_DRIVER_NOTICE = re.compile(
    r"^CRITICAL: (You are using the SDL disk i/o audio driver!|" r" Writing to file \[.*\]\.)$"
)
X_ERROR = "X Window System error"
CLOSE = "close"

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
            first = eventually(scene, DEADLINE, "the scene")
            eventually(lambda: self.x.grab(self.wid).tobytes() != first.tobytes(), DEADLINE, "the scene to move")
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
                    eventually(
                        lambda: self.proc.poll() is not None or not pending(self.proc.pid, number),
                        DEADLINE,
                        f"{signal.Signals(number).name} to be taken",
                    )
                except AssertionError as e:
                    check(f"{case}: {describe(how)} ends it with exit code {expected}", False, str(e))
                    return None, None
            self.proc.send_signal(how[-1])
        code, took = processes.wait_exit(self.proc, HANG)
        figure(case, f"{describe(how)} to the end", took)
        check(
            f"{case}: {describe(how)} ends it with exit code {expected}",
            code == expected,
            f"exit code {code} after {took:.2f} s" + ("" if code is not None else " (killed: hung)"),
        )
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
        print(
            f"    stderr of {name}:\n" + "\n".join("      " + line for line in text.rstrip().splitlines()), flush=True
        )


def describe(how):
    if how == CLOSE:
        return "the close box"
    names = [signal.Signals(n).name for n in how]
    return names[0] if len(names) == 1 else "a second " + names[-1]


def exit_code(how):
    return 0 if how == CLOSE else 128 + how[-1]


# ---- A sound server that hangs or goes away ----
# (name, what happens to the server and when, how the program is ended)
BEFORE, MID_PLAY = "before the start", "mid-play"
SERVER_CASES = [
    ("server answering", None, None, (CLOSE,)),
    ("server stopped before the start", "stop", BEFORE, (CLOSE, (signal.SIGTERM,))),
    ("server stopped mid-play", "stop", MID_PLAY, (CLOSE, (signal.SIGTERM,))),
    ("server killed mid-play", "kill", MID_PLAY, (CLOSE,)),
]


def server_case(x, program, folder, case, how, server, env, label=""):
    """One of SERVER_CASES: the program played through `server` (a fresh PulseServer
    or PipeWireServer, entered here) with `env` from it; `label` names the server."""
    name, action, when, _ = case
    case_name = f"{label}{name}, ended by {describe(how)}"
    with server as pulse:
        heard = pulse.record()
        if when == BEFORE:
            pulse.stop()
        demo = Demo(x, program, folder, env(pulse))
        try:
            demo.window(case_name)
            if when != BEFORE:
                try:
                    eventually(lambda: heard.first_sound_at, DEADLINE, "sound at the server")
                    figure(case_name, "first sound at the server after", demo.since_start(heard.first_sound_at))
                    # Judged on half a second of it: the first chunk heard may hold only
                    # the first few frames, quieter than the music.
                    (music,) = eventually(
                        lambda: (m := from_first_sound(heard.samples()))[RATE:].size and (m,),
                        DEADLINE,
                        "half a second of music at the server",
                        interval=0.1,
                    )
                    check(f"{case_name}: the music is heard", rms(music) > 100, f"rms {rms(music):.0f}")
                except AssertionError as e:
                    check(f"{case_name}: the music is heard", False, str(e))
            if when == MID_PLAY:
                (pulse.stop if action == "stop" else pulse.kill)()
            demo.scene_moves(
                case_name,
                "the window shows the scene, and it moves"
                if action is None
                else f"the scene moves with the server {'stopped' if action == 'stop' else 'gone'}",
            )
            if action == "kill":
                check(
                    f"{case_name}: the program goes on without the server",
                    demo.proc.poll() is None,
                    f"exit code {demo.proc.returncode}",
                )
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


def print_figures():
    print("figures (the program means to show its window and to end within about 2 s):")
    for case, what, seconds in figures:
        print(f"  {case:<58} {what:<32} {'-' if seconds is None else f'{seconds:6.2f} s'}")
