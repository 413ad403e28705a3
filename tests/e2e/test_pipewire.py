"""The demo on a desktop whose sound server is PipeWire (a private one, with
WirePlumber and pipewire-pulse: testkit.pipewire), through SDL's default driver
(PulseAudio's protocol, which pipewire-pulse speaks) and its PipeWire driver:

- the music reaches the sound server as openmpt123 renders it, sample for
  sample;
- the stream, as pw-dump reports it, carries the program's name and icon, and
  asks for a latency of at least 1024 frames, so the graph runs at its
  default cycle or a longer one, which its profiler measures;
- with no module, no stream is opened at all;
- a server stopped before the start or mid-play, or killed, leaves the window
  and its scene as they are, and the program ends when asked, with the bounds
  the PulseAudio cases of the slow-sound test have.

Usage: test_pipewire.py PROGRAM MODULE APP_ID
"""

import os
import shutil
import sys
import tempfile
import time
from fractions import Fraction

from testkit import DEADLINE, X11Session, check, finish, require_tools, eventually
from testkit.audio import correlation, from_first_sound, openmpt_render, rms
from testkit.demo import CLOSE, SERVER_CASES, Demo, figure, print_figures, server_case
from testkit.facts import MODULE_NAME, RATE, TITLE
from testkit.glitches import as_rendered
from testkit.pipewire import PipeWireServer
from testkit.processes import sound_threads
from testkit.report import Stopped

# (label, SDL's driver: None for its own choice)
DRIVERS = [("default driver", None), ("PipeWire driver", "pipewire")]
# The shortest latency a stream of background music should ask for: PipeWire's default cycle.
LEAST_LATENCY = 1024
LISTEN_SECONDS = 4.0
PROGRAM_NAME = "tessarine"


def driver_env(pipewire, driver):
    env = pipewire.env(driver or "pulseaudio")
    if driver is None:
        del env["SDL_AUDIODRIVER"]
    return env


def latency_frames(props):
    """node.latency ("frames/rate") as frames at the program's rate."""
    try:
        return Fraction(props.get("node.latency", "")) * RATE
    except (ValueError, ZeroDivisionError):
        return Fraction(0)


def stream_case(x, program, folder, label, driver, app_id):
    """What PipeWire reports of the stream while the demo plays, unheard: nothing
    but the demo then sets the graph's cycle."""
    with PipeWireServer() as pipewire:
        demo = Demo(x, program, folder, driver_env(pipewire, driver))
        try:
            demo.window(label)
            streams = eventually(lambda: pipewire.streams(PROGRAM_NAME), DEADLINE, "its stream at the server")
            figure(label, "stream at the server after", time.monotonic() - demo.started)
            props = streams[0]
            shown = (
                "client.api",
                "application.name",
                "media.name",
                "node.name",
                "application.icon-name",
                "node.latency",
            )
            print(f"     {label}: " + ", ".join(f"{key}={props.get(key)}" for key in shown))
            check(f"{label}: one stream", len(streams) == 1, str(len(streams)))
            check(
                f"{label}: the program and its stream carry its name",
                props.get("application.name") == TITLE and props.get("media.name") == TITLE,
                f"{props.get('application.name')!r} / {props.get('media.name')!r}",
            )
            icon = props.get("application.icon-name") or props.get("application.icon_name")
            check(f"{label}: the stream carries the menu entry's icon name", icon == app_id, repr(icon))
            frames = latency_frames(props)
            check(
                f"{label}: the stream asks for {LEAST_LATENCY} frames or more",
                frames >= LEAST_LATENCY,
                f"node.latency {props.get('node.latency')}, {float(frames):.0f} frames at {RATE} Hz",
            )
            period, quantum = pipewire.cycle()
            print(f"     {label}: the graph cycles every {period} ms ({quantum} frames at {RATE} Hz)")
            check(
                f"{label}: the graph runs at {LEAST_LATENCY} frames or more a cycle",
                quantum is not None and quantum >= LEAST_LATENCY,
                f"{quantum} frames",
            )
            demo.end(label, CLOSE, 0)
        except (Stopped, AssertionError) as e:
            if not isinstance(e, Stopped):
                check(f"{label}: the stream is reported", False, str(e))
        finally:
            demo.stop()


def music_case(x, program, folder, workdir, label, driver):
    """The music as it reaches the server's sink, against openmpt123's render. The
    recorder asks for a latency that leaves the graph's cycle to the program, as on
    a desktop where nothing else needs a short one."""
    with PipeWireServer() as pipewire:
        heard = pipewire.record(latency_ms=100)
        demo = Demo(x, program, folder, driver_env(pipewire, driver))
        try:
            demo.window(label)
            demo.scene_moves(label)
            eventually(lambda: heard.first_sound_at, DEADLINE, "sound at the server")
            figure(label, "first sound at the server after", demo.since_start(heard.first_sound_at))
            eventually(
                lambda: len(from_first_sound(heard.samples())) >= LISTEN_SECONDS * RATE * 2,
                DEADLINE,
                f"{LISTEN_SECONDS:.0f} s of music at the server",
                interval=0.25,
            )
            demo.end(label, CLOSE, 0)
        except Stopped:
            return
        except AssertionError as e:
            check(f"{label}: the music is heard", False, str(e))
            return
        finally:
            demo.stop()
            heard.stop()
    music = from_first_sound(heard.samples())[: int(LISTEN_SECONDS * RATE) * 2]
    reference = from_first_sound(openmpt_render(os.path.join(folder, MODULE_NAME), LISTEN_SECONDS + 10, workdir))
    n = min(len(music), len(reference))
    score = correlation(music[:n], reference[:n])
    print(
        f"     {label}: correlation {score:.6f} with openmpt123's render over {n / 2 / RATE:.2f} s, "
        f"rms {rms(music[:n]):.0f}"
    )
    matched, found = as_rendered(music, reference, LISTEN_SECONDS - 1)
    check(
        f"{label}: what reached the server is openmpt123's render, sample for sample, most of it",
        matched,
        found,
    )


def silent_case(x, program, folder, label, driver):
    """No module: the program opens no stream at all, so it adds no work to the server."""
    with PipeWireServer() as pipewire:
        demo = Demo(x, program, folder, driver_env(pipewire, driver))
        try:
            demo.window(label)
            demo.scene_moves(label)
            # No module is found at the load call, which comes before the window
            # shows: the sound library is given no job, so its threads never start
            # and no stream can come later.
            threads = sound_threads(demo.proc.pid)
            check(f"{label}: the sound library is given nothing to do", not threads, f"its threads {threads}")
            streams = pipewire.streams(PROGRAM_NAME)
            check(f"{label}: no stream while nothing plays", not streams, str(streams))
            demo.end(label, CLOSE, 0)
        except Stopped:
            pass
        finally:
            demo.stop()


def main():
    program, module = (os.path.abspath(p) for p in sys.argv[1:3])
    app_id = sys.argv[3]
    require_tools(
        "Xvfb",
        "openbox",
        "xdotool",
        "xwininfo",
        "wmctrl",
        "openmpt123",
        "pipewire",
        "wireplumber",
        "pipewire-pulse",
        "pw-dump",
        "pw-profiler",
        "parec",
        "pactl",
        "dbus-daemon",
    )
    with tempfile.TemporaryDirectory() as workdir, X11Session() as x:
        ours = os.path.join(workdir, "ours")
        empty = os.path.join(workdir, "empty")
        os.mkdir(ours)
        os.mkdir(empty)
        shutil.copyfile(module, os.path.join(ours, MODULE_NAME))
        for label, driver in DRIVERS:
            stream_case(x, program, ours, f"{label}: the stream", driver, app_id)
            music_case(x, program, ours, workdir, f"{label}: the music", driver)
            silent_case(x, program, empty, f"{label}: no module", driver)
            for case in SERVER_CASES:
                if case[1] is None:
                    continue  # the music case has the server answering
                for how in case[3]:
                    server_case(
                        x,
                        program,
                        ours,
                        case,
                        how,
                        PipeWireServer(),
                        lambda pipewire: driver_env(pipewire, driver),
                        f"{label}: ",
                    )
    print_figures()
    return finish("e2e.pipewire")


if __name__ == "__main__":
    sys.exit(main())
