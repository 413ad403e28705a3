"""A throwaway X session for end-to-end tests: Xvfb on a display it picks itself,
a runtime folder of its own, a window manager, a D-Bus session when the test reads
the accessibility tree, and the X tools a user's eyes and hands stand in for.
Everything it starts dies with it, and with the test."""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

from testkit import processes, xlib
from testkit.report import DEADLINE, READY, eventually


def require_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise SystemExit("missing tools: " + " ".join(missing))


def read_line(fd, timeout, what):
    """One line from a pipe a child writes its address to, or RuntimeError at the deadline."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"{what} did not start within {timeout:.0f} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} ended before it started")
        data += chunk
    return data.decode().strip()


def session_bus(env, what, config=None):
    """(the bus daemon, its address): a D-Bus bus of the caller's own, a session
    bus or, with `config`, the bus that configuration file describes."""
    read_fd, write_fd = os.pipe()
    try:
        proc = processes.start(
            [
                "dbus-daemon",
                f"--config-file={config}" if config else "--session",
                "--nofork",
                "--nopidfile",
                f"--print-address={write_fd}",
            ],
            env=env,
            pass_fds=(write_fd,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_fd)
        write_fd = None
        try:
            return proc, read_line(read_fd, DEADLINE, what)
        except BaseException:
            processes.stop(proc)  # a bus that did not come up is no one's to stop later
            raise
    finally:
        os.close(read_fd)
        if write_fd is not None:
            os.close(write_fd)


def wait_managed(display_name, ended, who):
    """Returns once a window manager manages windows on the X server: it answers
    queries (wmctrl -m) well before, and on a machine whose font caches are still
    being rebuilt a window mapped in between stays unmanaged and unseen for
    seconds. A managed window carries WM_STATE, which only the window manager
    sets. Returns early when ended() says the window manager has ended."""
    with xlib.Display(display_name) as display:
        probe = display.map_window()
        eventually(lambda: ended() or display.has_property(probe, "WM_STATE"), READY, f"{who} to manage a window")


def wm_round_trip(run, wid, state):
    """Returns once the window manager has handled what reached it before the
    call. It handles its events and requests in order, so a request of its own
    whose answer shows (a state, such as "above", it sets on window `wid`, then
    takes off again) is answered after all of them. `run` runs an X tool on the
    window's X server."""
    atom = "_NET_WM_STATE_" + state.upper()
    for action in ("add", "remove"):
        run(["wmctrl", "-i", "-r", str(wid), "-b", f"{action},{state}"])
        eventually(
            lambda: (atom in run(["xprop", "-id", str(wid), "_NET_WM_STATE"]).stdout) == (action == "add"),
            DEADLINE,
            f"the window manager to {action} a state, after the requests before it",
            quiet=True,
        )


class X11Session(processes.Fixture):
    def __init__(self, width=1024, height=768, window_manager=True, accessibility=False, openbox_config=None):
        self.size = (width, height)
        self.window_manager = window_manager
        self.accessibility = accessibility
        self.openbox_config = openbox_config
        self.procs = []
        self.runtime = None
        self.screen = None  # this process's own connection, for the screen's pixels

    def _set_up(self):
        began = time.monotonic()
        # Its own runtime folder: the accessibility bus and other per-user sockets
        # of two sessions side by side must not meet.
        self.runtime = tempfile.mkdtemp(prefix="x11session-")
        os.chmod(self.runtime, 0o700)
        read_fd, write_fd = os.pipe()
        try:
            self.procs.append(
                processes.start(
                    [
                        "Xvfb",
                        "-displayfd",
                        str(write_fd),
                        "-screen",
                        "0",
                        f"{self.size[0]}x{self.size[1]}x24",
                        "-nolisten",
                        "tcp",
                    ],
                    pass_fds=(write_fd,),
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL,
                )
            )
            os.close(write_fd)
            number = read_line(read_fd, READY, "Xvfb")
        finally:
            os.close(read_fd)
        self.env = dict(os.environ, DISPLAY=f":{number}", XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("WAYLAND_DISPLAY", None)
        if self.accessibility:
            self._start_session_bus()
        else:
            self.env["NO_AT_BRIDGE"] = "1"
        if self.window_manager:
            self._start_window_manager()
        self.setup_seconds = time.monotonic() - began

    def _start_window_manager(self):
        """openbox, once more should it end at its start; what it said is shown
        when it does not come up."""
        config = ["--config-file", self.openbox_config] if self.openbox_config else []
        for attempt in (1, 2):
            log_path = os.path.join(self.runtime, f"openbox-{attempt}.log")
            with open(log_path, "w") as log:
                wm = processes.start(["openbox", *config], env=self.env, stdout=log, stderr=subprocess.STDOUT)
            self.procs.append(wm)
            try:
                wait_managed(self.env["DISPLAY"], lambda: wm.poll() is not None, "openbox")
            except AssertionError as e:
                raise RuntimeError(f"{e}; openbox said: {open(log_path).read().strip()!r}") from None
            if wm.poll() is None:
                return
            print(
                f"NOTE: openbox ended at its start with exit code {wm.returncode}: "
                f"{open(log_path).read().strip()!r}",
                flush=True,
            )
        raise RuntimeError("the window manager did not start: openbox ended twice")

    def _start_session_bus(self):
        """A session bus of this session's own, on which programs publish their widgets;
        this process talks to it too, to read them."""
        proc, address = session_bus(self.env, "the session bus")
        self.procs.append(proc)
        self.env = processes.accessible(dict(self.env, DBUS_SESSION_BUS_ADDRESS=address))
        for name in ("DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[name] = self.env[name]

    def __exit__(self, *exc):
        self._close_screen()
        # Everything started on this server goes with it, programs under test included.
        for proc in reversed(self.procs):
            processes.stop(proc)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def _close_screen(self):
        # Closed while the server is there: Xlib ends the process that finds its server gone.
        if self.screen is not None:
            self.screen.close()
            self.screen = None

    def kill_server(self):
        """Takes the X server away from under its clients."""
        self._close_screen()
        self.procs[0].kill()
        self.procs[0].wait()

    def run(self, args, check=True, timeout=DEADLINE):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True, timeout=timeout)

    def start(self, args, cwd=None, extra_env=None, **popen):
        """A program on this display, stopped with the session."""
        proc = processes.start(args, cwd=cwd, env=dict(self.env, **(extra_env or {})), **popen)
        self.procs.append(proc)
        return proc

    def find_windows(self, name):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, name, timeout=DEADLINE):
        return eventually(lambda: (self.find_windows(name) or [None])[0], timeout, f"a window named {name!r}")

    def wm_barrier(self, wid):
        """Returns once the window manager has handled every request made before the call."""
        wm_round_trip(self.run, wid, "above")

    def window_name(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)]).stdout.rstrip("\n")

    def geometry(self, wid):
        """Absolute position and size of a window's client area."""
        info = self.run(["xwininfo", "-id", str(wid)]).stdout
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def frame_extents(self, wid):
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]).stdout
        numbers = [int(n) for n in re.findall(r"-?\d+", out.split("=", 1)[-1])] if "=" in out else []
        return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)

    def viewable(self, wid):
        """Whether window wid is on the screen (see xlib.Display.viewable)."""
        return self._connection().viewable(wid)

    def screenshot(self):
        """The whole screen, as RGB, read straight from the X server: a few
        milliseconds, where ImageMagick's import takes most of a second, and on a
        busy machine it has taken over 30."""
        return self._connection().grab(*self.size)

    def _connection(self):
        """This process's own connection to the server, made once."""
        if self.screen is None:
            self.screen = xlib.Display(self.env["DISPLAY"])
        return self.screen

    def grab(self, wid):
        x, y, w, h = self.geometry(wid)
        return self.screenshot().crop((x, y, x + w, y + h))

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def key(self, wid, key):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        self.run(["xdotool", "key", "--clearmodifiers", key])
