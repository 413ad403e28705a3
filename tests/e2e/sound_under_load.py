"""The demo's music recorded through a private PipeWire while CPU burners keep
the machine busy, against openmpt123's render of the same module: how many gaps
and skips each run has, through SDL's PulseAudio driver and its PipeWire driver,
for each build of the program given (one per output latency). The builds take
turns, round after round, so that whatever else loads the machine meanwhile
falls on all of them alike. A stress figure, printed: nothing here fails on a
count, only on a run that could not be made.

Usage: sound_under_load.py MODULE SECONDS ROUNDS LABEL=PROGRAM [LABEL=PROGRAM...]
(SECONDS of music per run; every build and driver is run ROUNDS times)
"""

import os
import shutil
import subprocess
import sys
import tempfile

from testkit import DEADLINE, X11Session, check, finish, require_tools, eventually
from testkit import processes
from testkit.audio import from_first_sound, openmpt_render
from testkit.demo import CLOSE, Demo
from testkit.facts import MODULE_NAME, RATE
from testkit.glitches import glitches
from testkit.pipewire import PipeWireServer
from testkit.report import Stopped

DRIVERS = ("pulseaudio", "pipewire")
BURNERS = 4


def run(x, program, folder, driver, seconds, reference, label):
    """One recording under load; prints and returns (gaps, skips, frames lost, frames let in)."""
    with PipeWireServer() as pipewire:
        heard = pipewire.record(latency_ms=2000)
        demo = Demo(x, program, folder, pipewire.env(driver))
        try:
            demo.window(label)
            streams = eventually(lambda: pipewire.streams("tessarine"), DEADLINE, "its stream at the server")
            latency = streams[0].get("node.latency")
            eventually(lambda: heard.first_sound_at, DEADLINE, "sound at the server")
            eventually(
                lambda: len(from_first_sound(heard.samples())) >= seconds * RATE * 2,
                seconds + DEADLINE,
                f"{seconds:.0f} s of sound at the server",
                interval=0.5,
            )
            period, quantum = pipewire.cycle(1.0)
            demo.end(label, CLOSE, 0)
        except (Stopped, AssertionError) as e:
            check(f"{label}: recorded", False, str(e))
            return None
        finally:
            demo.stop()
            heard.stop()
    music = from_first_sound(heard.samples())[: int(seconds * RATE) * 2]
    gaps, skips, unmatched = glitches(music, reference)
    let_in, lost = sum(n for _, n in gaps), sum(n for _, n in skips)
    check(
        f"{label}: {seconds:.0f} s recorded",
        len(music) >= int(seconds * RATE) * 2 * 0.9,
        f"{len(music) / 2 / RATE:.1f} s",
    )
    print(
        f"     {label}: node.latency {latency}, graph cycle {period} ms ({quantum} frames): "
        f"{len(gaps)} gaps ({let_in} frames), {len(skips)} skips ({lost} frames), "
        f"{unmatched:.2f} s unmatched",
        flush=True,
    )
    for at, frames in gaps[:10]:
        print(f"       gap of {frames} frames at {at:.2f} s")
    for at, frames in skips[:10]:
        print(f"       skip of {frames} frames at {at:.2f} s")
    return len(gaps), len(skips), let_in, lost, latency, quantum


def main():
    module, seconds, rounds = os.path.abspath(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    builds = [arg.split("=", 1) for arg in sys.argv[4:]]
    require_tools(
        "Xvfb",
        "openbox",
        "openmpt123",
        "pipewire",
        "wireplumber",
        "pipewire-pulse",
        "pw-dump",
        "pw-profiler",
        "parec",
        "stress-ng",
    )
    results = []
    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        folder = os.path.join(workdir, "ours")
        os.mkdir(folder)
        shutil.copyfile(module, os.path.join(folder, MODULE_NAME))
        reference = from_first_sound(openmpt_render(module, seconds + 30, workdir))
        burners = processes.start(
            ["stress-ng", "--cpu", str(BURNERS), "--timeout", "3h", "--quiet"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        try:
            for turn in range(1, rounds + 1):
                for label, program in builds:
                    for driver in DRIVERS:
                        name = f"{label}, SDL's {driver} driver"
                        result = run(
                            x, os.path.abspath(program), folder, driver, seconds, reference, f"{name}, round {turn}"
                        )
                        results.append((name, turn, result))
        finally:
            processes.stop(burners)
    print(f"gaps and skips in {seconds:.0f} s of music per round under stress-ng --cpu {BURNERS}:")
    print(
        f"  {'build and driver':<60} {'round':>5} {'node.latency':>13} {'cycle':>6} {'gaps':>5} {'skips':>6} "
        f"{'let in':>8} {'lost':>8}"
    )
    for name, turn, result in sorted(results, key=lambda r: (r[0], r[1])):
        if result:
            gaps, skips, let_in, lost, latency, quantum = result
            print(f"  {name:<60} {turn:>5} {latency:>13} {quantum:>6} {gaps:>5} {skips:>6} {let_in:>8} {lost:>8}")
        else:
            print(f"  {name:<60} {turn:>5} no recording")
    return finish("sound-under-load")


if __name__ == "__main__":
    sys.exit(main())
