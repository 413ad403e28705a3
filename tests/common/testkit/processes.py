"""Programs a test starts: each dies with the test, however the test ends (a
failed set-up, an exception, CTest's timeout killing it), so nothing is left
holding the test's output pipe; and each is stopped when the test is done."""

import atexit
import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_started = []


def _die_with(parent):
    def prepare():
        # The kernel sends SIGKILL when the test goes; if it went already, go now.
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:
            os._exit(1)

    return prepare


def start(args, cwd=None, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen):
    """A child that dies with the test; text-mode pipes unless told otherwise."""
    popen.setdefault("text", True)
    proc = subprocess.Popen(
        args, cwd=cwd, env=env, stdin=stdin, stdout=stdout, stderr=stderr, preexec_fn=_die_with(os.getpid()), **popen
    )
    _started.append(proc)
    return proc


def accessible(env):
    """`env` for a desktop whose programs publish their widgets to a screen reader.
    GTK's accessibility code then runs, and memory it keeps for good is forgiven
    by name in tests/leak-suppressions.txt; GTK has no frame pointers, so under
    AddressSanitizer only the slow unwinder sees those names on the stack."""
    env = {k: v for k, v in env.items() if k != "NO_AT_BRIDGE"}
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
    return env


def stop(proc, grace=5.0):
    """Asks a child to end, then makes it."""
    if proc.poll() is None:
        try:
            proc.terminate()
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def end_group(leader):
    """Ends what is left of the process group `leader` led (started with
    start_new_session=True): what it started itself and did not end."""
    try:
        os.killpg(leader.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def wait_exit(proc, timeout):
    """(exit code, seconds taken), or (None, seconds) after killing a child that did not end."""
    began = time.monotonic()
    try:
        code = proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        code = None
    return code, time.monotonic() - began


def thread_names(pid):
    """The names of a process's threads, as the kernel has them; empty once it has ended."""
    names = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return names
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass  # a thread that has just ended
    return names


def sound_threads(pid):
    """The threads of the program's sound library, which start with the first job
    it has for them (a module to read, a device to open): none while it has had
    nothing to do."""
    return sorted(name for name in thread_names(pid) if name in ("sound-loader", "sound-device"))


def stderr_of(proc):
    """All the child said on stderr, once it has ended (empty when not piped or read already)."""
    if proc.stderr is None or proc.stderr.closed:
        return ""
    if proc.poll() is None:
        stop(proc)
    text = proc.stderr.read()
    proc.stderr.close()
    return text


def show_stderr(proc, name="the program"):
    """Prints a failed child's stderr in full, indented."""
    text = stderr_of(proc)
    if text.strip():
        print(
            f"    stderr of {name}:\n" + "\n".join("      " + line for line in text.rstrip().splitlines()), flush=True
        )
    return text


@atexit.register
def _stop_all():
    for proc in reversed(_started):
        stop(proc, grace=2.0)


class Fixture:
    """A `with` fixture whose set-up starts children. `with` calls __exit__ only
    once __enter__ has returned, so a set-up that fails half-way cleans up what it
    started before it raises: nothing is left holding the test's output open.
    A subclass writes _set_up and __exit__."""

    def __enter__(self):
        try:
            self._set_up()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self
