#!/usr/bin/python3
"""scene-replay built for WebAssembly, run under Node, against the native one: the
same columns in give the same lines out, bad input ends both the same way (the
lines so far, one error line, status 2), and the figure of how much slower the
scene runs in WebAssembly: 20000 ticks printing only the last one, the best of
two runs each way, less Node's own start.

Usage: check_replay.py NATIVE WASM_JS
Ends with "scene replay: N passed, N failed (S s)"; exits 1 on any failure."""

import subprocess
import sys
import time

from testkit import check, finish
from testkit.facts import CLIENT

# (width, height, ticks): a client narrower than the logo, and the program's own.
SAME_LINES = [(13, 40, 3000), (*CLIENT, 3000)]
TIMED_TICKS = 20000
RUN_BOUND = 300  # seconds: far beyond any run; reached only by a hang


def columns(ticks, width):
    """The flakes' columns, spread over the client in a fixed pattern."""
    return "".join(f"{(t * 37 + t // 7) % width}\n" for t in range(ticks))


def replay(program, args, text, stderr=subprocess.PIPE):
    return subprocess.run(
        program + args, input=text, stdout=subprocess.PIPE, stderr=stderr, text=True, timeout=RUN_BOUND
    )


def best_time(program, args, text):
    """(the shorter of two runs in seconds, their output; None when a run failed)."""
    times, outputs = [], set()
    for _ in range(2):
        began = time.perf_counter()
        result = replay(program, args, text)
        times.append(time.perf_counter() - began)
        outputs.add(result.stdout if result.returncode == 0 else None)
    return min(times), outputs.pop() if len(outputs) == 1 else None


def main():
    native, wasm = [sys.argv[1]], ["node", sys.argv[2]]
    for width, height, ticks in SAME_LINES:
        size = ["--width", str(width), "--height", str(height)]
        ours, theirs = (replay(p, size, columns(ticks, width)) for p in (native, wasm))
        same = (
            ours.returncode == 0
            and theirs.returncode == 0
            and ours.stdout == theirs.stdout
            and theirs.stdout.count("\n") == ticks + 1
        )
        check(
            f"{ticks} ticks on a {width} x {height} client print the same lines",
            same,
            ""
            if same
            else f"exit {ours.returncode} and {theirs.returncode}, {ours.stdout.count(chr(10))} and "
            f"{theirs.stdout.count(chr(10))} lines; {theirs.stderr.strip()[-300:]}",
        )

    # With no size given, the client is the program's: its width is one column past the edge.
    ours, theirs = (replay(p, [], f"5\n{CLIENT[0]}\n", stderr=subprocess.STDOUT) for p in (native, wasm))
    same = ours.returncode == theirs.returncode == 2 and ours.stdout == theirs.stdout
    check(
        "a column past the edge is rejected the same way",
        same,
        "" if same else f"exit {ours.returncode} and {theirs.returncode}: {ours.stdout!r} and {theirs.stdout!r}",
    )

    long = columns(TIMED_TICKS, CLIENT[0])
    native_s, native_last = best_time(native, ["--print", "last"], long)
    wasm_s, wasm_last = best_time(wasm, ["--print", "last"], long)
    same = native_last is not None and native_last == wasm_last
    check(
        f"{TIMED_TICKS} ticks, only the last printed, end the same",
        same,
        "" if same else f"{native_last!r} and {wasm_last!r}",
    )
    if native_last and wasm_last:
        # Node's own start and the module's compilation, timed on no ticks, are not the scene's.
        began = time.perf_counter()
        replay(wasm, ["--print", "last"], "")
        node_s = time.perf_counter() - began
        print(
            f"   {TIMED_TICKS} ticks of the {CLIENT[0]} x {CLIENT[1]} scene: native {native_s:.2f} s, WebAssembly under Node "
            f"{wasm_s:.2f} s ({node_s:.2f} s of it starting): {(wasm_s - node_s) / native_s:.2f} times native"
        )
    return finish("scene replay")


if __name__ == "__main__":
    sys.exit(main())
