"""KDE's window manager on an X server of the test's own (Xvfb), as a Plasma user
has it: kwin_x11 managing the X server's windows, or KWin's Wayland session
(kwin_wayland) drawing into a window of the X server, with its XWayland for X11
programs. Either runs as root and needs no seat: nested, KWin takes the X
server's pointer and keys as its seat's, so xdotool's clicks reach its windows as
a user's would. Each has a session bus, configuration and runtime folder of its
own, and everything it starts dies with it, and with the test.

Both offer the same few things: `start` a program on the desktop, `x11` an X tool
on the X server the program's windows are on, and `click` at, and `grab` a part
of, that server's screen."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from testkit import processes, xlib
from testkit.report import DEADLINE, READY, eventually
from testkit.x11 import X11Session, read_line


def unavailable(session):
    """Why the session cannot run here, or None: its program is not installed."""
    program = {"x11": "kwin_x11", "wayland": "kwin_wayland"}[session]
    return None if shutil.which(program) else f"{program} is not installed (Debian: kwin-x11, kwin-wayland)"


class _KWin(processes.Fixture):
    def __init__(self, width=1024, height=768):
        self.size = (width, height)
        self.host = None
        self.procs = []
        self.runtime = None
        self.kwin = None

    def _kwin_env(self):
        """KWin's configuration, caches and runtime folder are the test's, never
        the machine user's."""
        self.runtime = tempfile.mkdtemp(prefix="kwin-")
        os.chmod(self.runtime, 0o700)
        env = {k: v for k, v in self.host.env.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(
            XDG_RUNTIME_DIR=self.runtime,
            HOME=self.runtime,
            XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
            XDG_CACHE_HOME=os.path.join(self.runtime, "cache"),
            XDG_DATA_HOME=os.path.join(self.runtime, "data"),
        )
        self.log = os.path.join(self.runtime, "kwin.log")
        return env

    def kwin_log(self):
        try:
            return open(self.log, errors="replace").read()[-3000:]
        except OSError:
            return ""

    def _start_kwin(self, args, env):
        """KWin, on a session bus of its own, which it asks for its global
        shortcuts service; both are this process's children, so both go with it
        (dbus-run-session would leave KWin running when it is ended itself)."""
        read_fd, write_fd = os.pipe()
        try:
            self.procs.append(
                processes.start(
                    ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_fd}"],
                    env=env,
                    pass_fds=(write_fd,),
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL,
                )
            )
            os.close(write_fd)
            env = dict(env, DBUS_SESSION_BUS_ADDRESS=read_line(read_fd, DEADLINE, "KWin's session bus"))
        finally:
            os.close(read_fd)
        with open(self.log, "w") as log:
            self.kwin = processes.start(args, env=env, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(self.kwin)

    def _ended(self):
        return self.kwin.poll() is not None

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            processes.stop(proc)
        if self.host is not None:
            self.host.__exit__(*exc)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def start(self, args, cwd=None, extra_env=None, **popen):
        """A program on this desktop, stopped with it."""
        proc = processes.start(args, cwd=cwd, env=dict(self.env, **(extra_env or {})), **popen)
        self.procs.append(proc)
        return proc

    def x11(self, args, check=True):
        """An X tool on the X server the programs' windows are on."""
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True, timeout=DEADLINE)

    def grab(self, box):
        """What the screen shows of (left, top, width, height) of the programs' X screen."""
        left, top = self.origin
        x, y, width, height = box
        return self.host.screenshot().crop((left + x, top + y, left + x + width, top + y + height))

    def click(self, x, y):
        """A click at (x, y) of the programs' X screen."""
        left, top = self.origin
        self.host.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"])


class KWinX11(_KWin):
    """kwin_x11 on the test's Xvfb."""

    name = "kwin_x11"

    def _set_up(self):
        began = time.monotonic()
        self.host = X11Session(*self.size, window_manager=False).__enter__()
        env = self._kwin_env()
        # No compositing: the stacking of windows, which is what the tests look at,
        # is the same, and the CPU renderer's frames would only load a busy machine.
        env.update(QT_QPA_PLATFORM="xcb", KWIN_COMPOSE="N")
        self._start_kwin(["kwin_x11", "--replace"], env)
        # Ready once it manages windows: a managed window carries WM_STATE, which
        # only the window manager sets.
        try:
            with xlib.Display(self.host.env["DISPLAY"]) as display:
                probe = display.map_window()
                eventually(
                    lambda: self._ended() or display.has_property(probe, "WM_STATE"),
                    READY,
                    "kwin_x11 to manage a window",
                )
        except AssertionError as e:
            raise RuntimeError(f"{e}; it said: {self.kwin_log()!r}") from None
        if self._ended():
            raise RuntimeError(f"kwin_x11 ended at its start: {self.kwin_log()!r}")
        self.env = self.host.env
        self.origin = (0, 0)
        self.setup_seconds = time.monotonic() - began


class KWinWayland(_KWin):
    """KWin's Wayland session in a window of the test's Xvfb, its output width x
    height, with XWayland. Debian's kwin_wayland carries a file capability
    (cap_sys_resource) that a container may refuse to grant ("Operation not
    permitted"); a copy of the binary, which has none, runs anywhere."""

    name = "KWin's Wayland session"
    SOCKET = "wayland-kwin-test"

    def _set_up(self):
        began = time.monotonic()
        self.host = X11Session(*self.size, window_manager=False).__enter__()
        env = self._kwin_env()
        program = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), program)
        # The software renderer: there is no GPU to draw with.
        env.update(KWIN_COMPOSE="Q")
        # KWin starts the programs it is given once Wayland and XWayland are up,
        # with DISPLAY naming the XWayland: this one says which display that is.
        # (Each program is one argument, a command line KWin splits itself.)
        said = os.path.join(self.runtime, "xwayland-display")
        script = os.path.join(self.runtime, "say-display.sh")
        with open(script, "w") as f:
            f.write(f'echo "$DISPLAY" > {said}.part && mv {said}.part {said}\n')
        width, height = self.size
        self._start_kwin(
            [
                program,
                "--x11-display",
                self.host.env["DISPLAY"],
                f"--width={width}",
                f"--height={height}",
                "--xwayland",
                f"--socket={self.SOCKET}",
                "--",
                f"sh {script}",
            ],
            env,
        )
        try:
            eventually(lambda: self._ended() or os.path.exists(said), READY, "KWin's XWayland to start")
            window = eventually(lambda: self._ended() or self._output_window(), READY, "KWin's output window to show")
        except AssertionError as e:
            raise RuntimeError(f"{e}; it said: {self.kwin_log()!r}") from None
        if self._ended():
            raise RuntimeError(f"kwin_wayland ended at its start: {self.kwin_log()!r}")
        self.origin = self.host.geometry(window)[:2]
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(
            WAYLAND_DISPLAY=self.SOCKET,
            XDG_RUNTIME_DIR=self.runtime,
            DISPLAY=open(said).read().strip(),
            NO_AT_BRIDGE="1",
        )
        self.setup_seconds = time.monotonic() - began

    def _output_window(self):
        """KWin's window on the X server, named in _NET_WM_NAME alone (which
        xdotool's search does not read)."""
        tree = self.host.run(["xwininfo", "-root", "-children"], check=False).stdout
        found = re.search(r"^\s*(0x[0-9a-f]+) \"KDE Wayland Compositor", tree, re.MULTILINE)
        return int(found.group(1), 16) if found else None


def stacking(desktop):
    """The X windows the window manager manages, bottom to top (_NET_CLIENT_LIST_STACKING)."""
    out = desktop.x11(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def transient_for(desktop, wid):
    """The window `wid` is transient for (WM_TRANSIENT_FOR), or None."""
    out = desktop.x11(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], check=False).stdout
    found = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(found.group(1), 16) if found else None
