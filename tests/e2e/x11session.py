"""A throwaway X session for end-to-end tests: Xvfb on a display it picks itself, a
window manager, and the small set of X tools a user's eyes and hands stand in for;
every program started on it is stopped when it ends. Both the Linux and the Wine
tests use it, with one way of checking: check() records a named result and goes
on, require() stops the case when it fails, wait_for() polls until a deadline."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from PIL import Image


class X11Session:
    def __init__(self, width=1024, height=768, window_manager=True, accessibility=False, openbox_config=None):
        self.size = (width, height)
        self.window_manager = window_manager
        self.accessibility = accessibility
        self.openbox_config = openbox_config
        self.procs = []

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.env.pop("WAYLAND_DISPLAY", None)
        if self.accessibility:
            # Programs publish their widgets on the session bus (run under dbus-run-session).
            self.env.pop("NO_AT_BRIDGE", None)
            os.environ["DISPLAY"] = self.env["DISPLAY"]
        else:
            self.env["NO_AT_BRIDGE"] = "1"
        if self.window_manager:
            config = ["--config-file", self.openbox_config] if self.openbox_config else []
            self.procs.append(subprocess.Popen(["openbox", *config], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
            self.wait_for(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0, 10,
                          "window manager did not start")
        return self

    def __exit__(self, *exc):
        # Everything started on this server goes with it, programs under test included.
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def kill_server(self):
        """Takes the X server away from under its clients."""
        self.procs[0].kill()
        self.procs[0].wait()

    def run(self, args, check=True, timeout=20):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True, timeout=timeout)

    def start(self, args, cwd=None, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(proc)
        return proc

    @staticmethod
    def wait_for(predicate, timeout, message, interval=0.05):
        return wait_for(predicate, timeout, message, interval)

    def find_windows(self, name):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, name, timeout=10):
        return self.wait_for(lambda: (self.find_windows(name) or [None])[0], timeout,
                             f"no window named {name!r} appeared")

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

    def screenshot(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "shot.png")
            self.run(["import", "-window", "root", path])
            return Image.open(path).convert("RGB")

    def grab(self, wid):
        x, y, w, h = self.geometry(wid)
        return self.screenshot().crop((x, y, x + w, y + h))

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def key(self, wid, key):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        self.run(["xdotool", "key", "--clearmodifiers", key])


def wait_for(predicate, timeout, message, interval=0.05):
    """The first true value of predicate(); AssertionError(message) at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(message)
        time.sleep(interval)


_failures = []


def check(name, condition, detail=""):
    """One named check of a run: printed as it happens, counted for finish()."""
    print(("ok   " if condition else "FAIL ") + name + (f": {detail}" if detail else ""), flush=True)
    if not condition:
        _failures.append(name)
    return bool(condition)


def require(name, condition, detail=""):
    """A check the rest of the case cannot do without: a failure ends the case."""
    if not check(name, condition, detail):
        raise AssertionError(name)


def failure_count():
    return len(_failures)


def finish():
    """The exit code for the whole run, after saying which checks failed."""
    if _failures:
        print("failed: " + ", ".join(_failures))
        return 1
    return 0


def require_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise SystemExit("missing tools: " + " ".join(missing))


def accessible_tree(root):
    """(role, name, accessible) for every node under root, depth first."""
    found = []

    def walk(node):
        try:
            found.append((node.getRoleName(), node.name, node))
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            return
        for child in children:
            walk(child)

    walk(root)
    return found


def find_accessible_box():
    """The tree of the first message box (an alert or dialog) of any program on the bus."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        for j in range(app.childCount if app else 0):
            window = app.getChildAtIndex(j)
            if window and window.getRoleName() in ("alert", "dialog"):
                return accessible_tree(window)
    return None


def centre_of(accessible):
    import pyatspi
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2
