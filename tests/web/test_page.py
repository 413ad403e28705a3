"""The demo's web page as a visitor meets it, in headless Chromium: the window and
its moving scene, the click and its box, the music after the first press, a page
without its module or with one slow or too large, the four sound calls one by one,
and the error box of a failing handler.

Usage: test_page.py --site DIR --error-site DIR --music-calls DIR --reference RAW [--shots DIR]
  DIR: a built web folder (--music-calls: the music calls program's tessarine.js and
  .wasm alone); RAW: openmpt123's render of the site's hahaha.xm
  (44100 Hz, 16-bit stereo, native byte order).
Ends with "web page: N passed, N failed (S s)"; exits non-zero on any failure.
"""

import argparse
import base64
import contextlib
import functools
import http.server
import os
import re
import shutil
import sys
import tempfile
import threading
import time

import numpy as np
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from testkit import DEADLINE, check, finish
from testkit.facts import RATE as REFERENCE_RATE, TITLE

AUDIO_SECONDS = 4

# What the page is given before its own scripts run: the hooks the backends call
# (see WebBackend.cpp and music/page-audio.js) and the checker's own FNV-1a.
HOOKS = """
window.tessarineTestHooks = {
  frames: 0, lastFrame: null, ticks: [], firstFrameAt: null, longTasks: [],
  frameDrawn(hash) { this.frames++; this.lastFrame = hash; if (this.firstFrameAt === null) this.firstFrameAt = performance.now(); },
  tickTimed(ms) { this.ticks.push(ms); this.tickTimes.push(performance.now()); },
  tickTimes: [],
  audio: {
    seconds: %(seconds)d, rate: 0, frames: 0, chunks: [],
    record(samples, rate) {
      if (this.rate && this.frames >= this.seconds * this.rate) return;
      this.rate = rate;
      this.chunks.push(Int16Array.from(samples));
      this.frames += samples.length / 2;
    },
  },
  %(extra)s
};
// The page's thread's long tasks (over 50 ms), for the start-up figures.
if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes.includes('longtask')) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries())
      tessarineTestHooks.longTasks.push([Math.round(entry.startTime), Math.round(entry.duration)]);
  }).observe({type: 'longtask', buffered: true});
}
// Every way of drawing on a canvas, counted: a frame should be one putImageData.
tessarineTestHooks.draws = {};
for (const name of ['putImageData', 'drawImage', 'fillRect', 'strokeRect', 'fill', 'stroke', 'fillText',
                    'clearRect']) {
  const draw = CanvasRenderingContext2D.prototype[name];
  CanvasRenderingContext2D.prototype[name] = function (...args) {
    tessarineTestHooks.draws[name] = (tessarineTestHooks.draws[name] || 0) + 1;
    return draw.apply(this, args);
  };
}
// FNV-1a 64 of the canvas's R, G, B bytes, row by row, in four 16-bit limbs.
window.canvasHash = () => {
  const canvas = document.querySelector('canvas.client');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let h0 = 0x2325, h1 = 0x8422, h2 = 0x9ce4, h3 = 0xcbf2;
  for (let i = 0; i < data.length; ++i) {
    if ((i & 3) === 3) continue;
    h0 ^= data[i];
    const t0 = h0 * 0x1b3;
    let t1 = h1 * 0x1b3, t2 = h2 * 0x1b3 + h0 * 0x100, t3 = h3 * 0x1b3 + h1 * 0x100;
    t1 += t0 >>> 16; h0 = t0 & 0xffff;
    t2 += t1 >>> 16; h1 = t1 & 0xffff;
    t3 += t2 >>> 16; h2 = t2 & 0xffff;
    h3 = t3 & 0xffff;
  }
  return [h3, h2, h1, h0].map(v => v.toString(16).padStart(4, '0')).join('');
};
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ModuleServer:
    """How the module is served instead of as a plain file: "held" sends its header and
    then waits for `release` before the body; "announced" claims a body over the 64 MiB
    limit; "endless" sends zeros, with no length, until the browser hangs up. `sent`
    counts the body's bytes that went out."""

    LIMIT = 64 << 20

    def __init__(self, kind, module=b""):
        self.kind, self.module = kind, module
        self.release = threading.Event()
        self.sent = 0
        self.closed = threading.Event()

    def respond(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        if self.kind == "held":
            handler.send_header("Content-Length", str(len(self.module)))
        elif self.kind == "announced":
            handler.send_header("Content-Length", str(self.LIMIT + 1))
        handler.end_headers()
        handler.wfile.flush()
        if self.kind == "held":
            self.release.wait(timeout=120)
        block = b"\0" * 65536
        try:
            if self.kind == "held":
                handler.wfile.write(self.module)
                self.sent = len(self.module)
            else:
                while self.sent < 4 * self.LIMIT:
                    handler.wfile.write(block if self.kind == "endless" else block[:min(65536, self.LIMIT + 1 - self.sent)])
                    self.sent += len(block)
                    if self.kind == "announced":
                        if self.sent > self.LIMIT:
                            break
                        # Slowly (3 MB/s), so the count shows when the page hung up
                        # rather than how much the sockets' buffers hold.
                        time.sleep(0.02)
        except OSError:
            pass
        self.closed.set()


def module_handler(directory, module_server, held):
    class Handler(QuietHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=directory, **kwargs)

        def do_GET(self):
            path = self.path.split("?")[0]
            if path in held:
                held[path].wait(timeout=120)
            if module_server and path == "/hahaha.xm":
                module_server.respond(self)
            else:
                super().do_GET()
    return Handler


@contextlib.contextmanager
def serve(directory, module_server=None, held=None):
    """Serves `directory`; a path in `held` is answered only once its event is set."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), module_handler(directory, module_server, held or {}))
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def browser(hooks_extra="", seconds=AUDIO_SECONDS):
    profile = tempfile.mkdtemp(prefix="tessarine-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 f"--user-data-dir={profile}", "--window-size=900,560"]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": HOOKS % {"seconds": seconds, "extra": hooks_extra}})
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def wait_for(driver, script, timeout=15, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(interval)
    return None


def load(driver, url):
    if url:
        driver.get(url)
    return wait_for(driver, "return tessarineTestHooks.frames >= 2 || tessarineTestHooks.ticks.length >= 2")


def console(driver):
    """The console's entries, split into errors and the rest."""
    entries = driver.get_log("browser")
    errors = [e["message"] for e in entries if e["level"] == "SEVERE"]
    others = [e["message"] for e in entries if e["level"] != "SEVERE"]
    for message in others:
        print(f"   console: {message}")
    return errors


def canvas_and_frame(driver):
    """The canvas's hash and the last composed frame's, read in one go (no tick between)."""
    return driver.execute_script("return [canvasHash(), tessarineTestHooks.lastFrame]")


def canvas_follows_frames(driver, samples=4, gap=0.25):
    seen = []
    for _ in range(samples):
        seen.append(canvas_and_frame(driver))
        time.sleep(gap)
    equal = all(canvas == frame for canvas, frame in seen)
    changing = len({canvas for canvas, _ in seen}) == samples
    return equal, changing, seen


def open_boxes(driver):
    return driver.execute_script("""
        return [...document.querySelectorAll('dialog[open]')].map(d => ({
          caption: d.querySelector('.caption').textContent,
          text: d.querySelector('.text').textContent,
          buttons: [...d.querySelectorAll('button')].map(b => b.textContent),
          icon: !!d.querySelector('.icon.stop'),
          modal: d.matches(':modal'),
        }));""")


def click_canvas(driver):
    ActionChains(driver).move_to_element(driver.find_element(By.CSS_SELECTOR, "canvas.client")).click().perform()


def audio_status(driver):
    return driver.execute_script("return Module.audioStatus()")


def audio_state(driver):
    return audio_status(driver)["context"]


AUDIO_RUNNING = "return Module.audioStatus().context === 'running'"


def recorded_audio(driver):
    """The samples the page rendered first, as interleaved stereo int16, and their rate."""
    wait_for(driver, "const a = tessarineTestHooks.audio; return a.rate && a.frames >= a.seconds * a.rate",
             timeout=AUDIO_SECONDS + 10, interval=0.2)
    data, rate = driver.execute_script("""
        const a = tessarineTestHooks.audio;
        const all = new Int16Array(a.chunks.reduce((n, c) => n + c.length, 0));
        let at = 0;
        for (const c of a.chunks) { all.set(c, at); at += c.length; }
        const bytes = new Uint8Array(all.buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return [btoa(text), a.rate];""")
    return np.frombuffer(base64.b64decode(data), dtype=np.int16).reshape(-1, 2), rate


def without_leading_silence(samples):
    sounding = np.flatnonzero(samples.any(axis=1))
    return samples[sounding[0]:] if len(sounding) else samples[:0]


def correlation(page, page_rate, reference):
    # The worklet plays silence from the first press until the module is there.
    page = without_leading_silence(page).astype(np.float64)
    reference = without_leading_silence(reference)
    if page_rate != REFERENCE_RATE:
        # Back onto the reference's sample times, linearly.
        times = np.arange(int(len(page) * REFERENCE_RATE / page_rate)) * page_rate / REFERENCE_RATE
        page = np.stack([np.interp(times, np.arange(len(page)), page[:, c]) for c in range(2)], axis=1)
    n = min(len(page), len(reference), AUDIO_SECONDS * REFERENCE_RATE)
    return float(np.corrcoef(page[:n].ravel(), reference[:n].astype(np.float64).ravel())[0, 1])


def check_window_and_box(site, reference, shots):
    with serve(site) as url, browser() as driver:
        check("page loads and ticks", load(driver, url))
        first, long_tasks, module_at = driver.execute_script(
            "return [tessarineTestHooks.firstFrameAt, tessarineTestHooks.longTasks, "
            "performance.getEntriesByName(new URL('hahaha.xm', location).href).map(e => e.responseEnd)]")
        print(f"   start-up: first frame at {first:.0f} ms, module downloaded at "
              f"{', '.join(f'{t:.0f}' for t in module_at) or '?'} ms; long tasks (start ms, length ms): {long_tasks}")
        check("page title", driver.title == TITLE, driver.title)
        caption = driver.execute_script("return document.querySelector('.window .caption').textContent")
        check("window caption", caption == TITLE, caption)
        size = driver.execute_script("const c = document.querySelector('canvas.client'); return [c.width, c.height]")
        check("canvas is 650 x 191", size == [650, 191], str(size))
        rendering = driver.execute_script(
            "return getComputedStyle(document.querySelector('canvas.client')).imageRendering")
        check("canvas scales without smoothing", rendering == "pixelated", rendering)
        icon = driver.execute_script(
            "return fetch(document.querySelector('link[rel=icon]').href).then(r => r.status)")
        check("favicon is served", icon == 200, str(icon))

        before = driver.execute_script("return [tessarineTestHooks.frames, {...tessarineTestHooks.draws}]")
        equal, changing, seen = canvas_follows_frames(driver)
        after = driver.execute_script("return [tessarineTestHooks.frames, {...tessarineTestHooks.draws}]")
        frames = after[0] - before[0]
        draws = {k: v - before[1].get(k, 0) for k, v in after[1].items() if v != before[1].get(k, 0)}
        check("each tick puts its frame on the canvas in one putImageData",
              frames > 0 and draws == {"putImageData": frames}, f"{frames} frames, draws {draws}")
        check("canvas changes between ticks", changing, str(seen))
        check("canvas pixels equal the frame the scene composed", equal, str(seen))
        check("no audio context before a user gesture", audio_state(driver) == "none", str(audio_status(driver)))

        # A click is a press and a release both on the canvas; the canvas keeps the
        # mouse after the press, so a release elsewhere still reaches it.
        canvas = driver.find_element(By.CSS_SELECTOR, "canvas.client")
        caption_bar = driver.find_element(By.CSS_SELECTOR, ".window .caption")
        for case, press, release in [("press on the canvas, release off it", canvas, caption_bar),
                                     ("press off the canvas, release on it", caption_bar, canvas)]:
            ActionChains(driver).move_to_element(press).click_and_hold().move_to_element(release).release().perform()
            time.sleep(0.2)
            check(f"no box: {case}", not open_boxes(driver), str(open_boxes(driver)))

        closers = [("OK button", lambda: driver.find_element(By.CSS_SELECTOR, "dialog[open] button").click()),
                   ("Enter", lambda: ActionChains(driver).send_keys(Keys.ENTER).perform()),
                   ("Escape", lambda: ActionChains(driver).send_keys(Keys.ESCAPE).perform())]
        for index, (closer, close) in enumerate(closers):
            click_canvas(driver)
            boxes = open_boxes(driver)
            expected = [{"caption": "Error", "text": "This do not do anything", "buttons": ["OK"], "icon": False,
                         "modal": True}]
            check(f"click opens the box ({closer} case)", boxes == expected, str(boxes))
            if index == 0:
                check("audio runs after the first click", wait_for(driver, AUDIO_RUNNING, timeout=5),
                      str(audio_status(driver)))
                equal, changing, seen = canvas_follows_frames(driver)
                check("scene keeps moving behind the box", changing and equal, str(seen))
                if shots:
                    driver.save_screenshot(os.path.join(shots, "web-box.png"))
            close()
            check(f"{closer} closes the box", wait_for(driver, "return !document.querySelector('dialog')",
                                                       timeout=3), str(open_boxes(driver)))

        page, rate = recorded_audio(driver)
        score = correlation(page, rate, reference)
        check(f"first {AUDIO_SECONDS} s played correlate with openmpt123 (r = {score:.4f}, {rate} Hz)", score >= 0.99)
        if shots:  # by now some snow has fallen
            driver.save_screenshot(os.path.join(shots, "web.png"))
        errors = console(driver)
        check("no console errors", not errors, str(errors))


def check_other_rate_and_key(site, reference):
    """A context that will not run at 44100 Hz: the player resamples; a key press starts it."""
    with serve(site) as url, browser(hooks_extra="contextRate: 48000,") as driver:
        check("page loads and ticks (48000 Hz context)", load(driver, url))
        ActionChains(driver).send_keys("a").perform()
        check("a key press starts the audio", wait_for(driver, AUDIO_RUNNING, timeout=5), str(audio_status(driver)))
        check("a key press opens no box", not open_boxes(driver), str(open_boxes(driver)))
        page, rate = recorded_audio(driver)
        score = correlation(page, rate, reference)
        check(f"played at {rate} Hz, resampled, correlates with openmpt123 (r = {score:.4f})",
              rate == 48000 and score >= 0.99)
        ticks, times = driver.execute_script("return [tessarineTestHooks.ticks, tessarineTestHooks.tickTimes]")
        ticks = np.array(ticks)
        print(f"   CPU per tick in the page: median {np.median(ticks):.3f} ms, mean {ticks.mean():.3f} ms, "
              f"95th percentile {np.percentile(ticks, 95):.3f} ms, max {ticks.max():.3f} ms over {len(ticks)} ticks; "
              f"a tick every {np.diff(times).mean():.1f} ms on average")
        errors = console(driver)
        check("no console errors (48000 Hz context)", not errors, str(errors))


def check_without_module(site):
    """Missing (404) or broken: the page runs silently with the scene unchanged."""
    for case, content in [("missing", None), ("broken", b"Extended Module: \x00truncated")]:
        with tempfile.TemporaryDirectory() as copy:
            for name in os.listdir(site):
                if name != "hahaha.xm":
                    os.symlink(os.path.abspath(os.path.join(site, name)), os.path.join(copy, name))
            if content is not None:
                with open(os.path.join(copy, "hahaha.xm"), "wb") as f:
                    f.write(content)
            with serve(copy) as url, browser(seconds=1) as driver:
                check(f"{case} module: page loads and ticks", load(driver, url))
                equal, changing, seen = canvas_follows_frames(driver, samples=3)
                check(f"{case} module: scene moves as drawn", equal and changing, str(seen))
                click_canvas(driver)
                check(f"{case} module: click still opens the box", len(open_boxes(driver)) == 1)
                page, _ = recorded_audio(driver)
                check(f"{case} module: silent", len(page) > 0 and not page.any(), f"{len(page)} frames")
                errors = console(driver)
                # The browser itself reports the failed request; the page adds nothing.
                expected = [e for e in errors if "hahaha.xm" in e and "404" in e] if content is None else []
                check(f"{case} module: no console error from the page", errors == expected, str(errors))


def module_status(driver):
    return driver.execute_script("return Module.audioStatus().module")


def check_slow_module(site):
    """The scene does not wait for the module; the music waits for both the press and the module."""
    with open(os.path.join(site, "hahaha.xm"), "rb") as f:
        held = ModuleServer("held", f.read())
    with serve(site, held) as url, browser(seconds=1) as driver:
        try:
            check("held module: page loads and ticks before the module arrives", load(driver, url))
            equal, changing, seen = canvas_follows_frames(driver, samples=3)
            check("held module: scene moves as drawn meanwhile", equal and changing, str(seen))
            check("held module: still on its way", module_status(driver) == "downloading", str(audio_status(driver)))
            click_canvas(driver)
            check("held module: a click starts the audio context", wait_for(driver, AUDIO_RUNNING, timeout=30),
                  str(audio_status(driver)))
            check("held module: the worklet runs, silent, and does not play yet",
                  wait_for(driver, "const s = Module.audioStatus(); return s.worklet === 'running' && !s.playing "
                                   "&& tessarineTestHooks.audio.frames > 0", timeout=30), str(audio_status(driver)))
            held.release.set()
            check("held module: plays once it arrives",
                  wait_for(driver, "return Module.audioStatus().playing", timeout=30), str(audio_status(driver)))
            check("held module: the worklet took it", module_status(driver) == "loaded", str(audio_status(driver)))
            started = driver.execute_script("return tessarineTestHooks.audio.frames")
            heard = wait_for(driver, "const a = tessarineTestHooks.audio; return a.chunks.slice(-4).some("
                                     "c => c.some(v => v !== 0))", timeout=30, interval=0.2)
            check("held module: the worklet renders sound", heard, f"{started} frames before")
            errors = console(driver)
            check("held module: no console errors", not errors, str(errors))
            if shots_dir:
                driver.save_screenshot(os.path.join(shots_dir, "web-held.png"))
        finally:
            held.release.set()


def check_press_while_loading(site):
    """A press on the page while the program still loads counts as the first: the music
    starts once the program runs, with no second press."""
    release = threading.Event()
    with serve(site, held={"/tessarine.wasm": release}) as url, browser(seconds=1) as driver:
        try:
            driver.get(url)
            placeholder = driver.find_elements(By.CSS_SELECTOR, ".window.placeholder .caption")
            check("press while loading: the page shows the window's caption before the program runs",
                  [p.text for p in placeholder] == [TITLE], str([p.text for p in placeholder]))
            ActionChains(driver).move_to_element(placeholder[0]).click().perform()
            check("press while loading: no context yet", audio_state(driver) == "none", str(audio_status(driver)))
        finally:
            release.set()
        check("press while loading: page ticks once the program has loaded", load(driver, url=None))
        check("press while loading: the music plays with no second press",
              wait_for(driver, "const s = Module.audioStatus(); return s.playing && s.context === 'running'",
                       timeout=DEADLINE), str(audio_status(driver)))
        errors = console(driver)
        check("press while loading: no console errors", not errors, str(errors))


def check_oversized_module(site):
    """Over 64 MiB: refused by its announced length before its body is read, or cut off
    once the body passes the limit; the page goes on silently."""
    for kind, case in [("announced", "announced as over 64 MiB"), ("endless", "unannounced, endless")]:
        server = ModuleServer(kind)
        with serve(site, server) as url, browser(seconds=1) as driver:
            check(f"{case}: page loads and ticks", load(driver, url))
            refused = wait_for(driver, "return Module.audioStatus().module === 'refused'", timeout=60, interval=0.2)
            server.closed.wait(timeout=30)
            got = driver.execute_script("return Module.audioStatus().bytes")
            print(f"   {case}: the server sent {server.sent} bytes, the page read {got}")
            check(f"{case}: refused", refused, str(audio_status(driver)))
            if kind == "announced":
                check(f"{case}: not read", got == 0, f"{got} bytes read")
                check(f"{case}: the download was dropped at its headers",
                      server.closed.is_set() and server.sent < ModuleServer.LIMIT // 4, f"{server.sent} bytes sent")
            else:
                check(f"{case}: the download stopped at the limit",
                      server.closed.is_set() and server.sent < 2 * ModuleServer.LIMIT, f"{server.sent} bytes sent")
            click_canvas(driver)
            page, _ = recorded_audio(driver)
            check(f"{case}: silent", len(page) > 0 and not page.any(), f"{len(page)} frames")
            errors = console(driver)
            check(f"{case}: no console errors", not errors, str(errors))


def said(driver):
    """What the music calls program printed, as {what: result}."""
    lines = [e["message"] for e in driver.get_log("browser")]
    answers = {}
    for line in lines:
        match = re.search(r'"([A-Za-z0-9 ]+): (\d+)"$', line)
        if match:
            answers[match.group(1)] = int(match.group(2))
    return answers


def check_music_calls(site, calls):
    """The four calls on a page answer as they do on a desktop; BASS_Free stops the worklet
    and closes the context, and a new BASS_Init plays a module from memory again."""
    with tempfile.TemporaryDirectory() as copy:
        for name in os.listdir(site):
            source = calls if name in ("tessarine.js", "tessarine.wasm") else site
            os.symlink(os.path.abspath(os.path.join(source, name)), os.path.join(copy, name))
        with serve(copy) as url, browser(seconds=1000) as driver:
            driver.get(url)
            wait_for(driver, "return Module.calledRun", timeout=DEADLINE)
            answers = said(driver)
            expected = {"load before init": 0, "init at 7999 Hz": 0, "init device 2": 0, "init": 1, "init twice": 0,
                        "load from another site": 0, "load 0 bytes of memory": 0, "load": 1,
                        "play another handle": 0, "play": 1, "play twice": 1}
            for what, result in expected.items():
                check(f"music calls: {what} answers {result}", answers.get(what) == result, str(answers.get(what)))
            ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "main")).click().perform()
            check("music calls: plays after a click", wait_for(driver, "return Module.audioStatus().playing",
                                                               timeout=DEADLINE), str(audio_status(driver)))
            # A page's thread that is busy for a while does not stop the music: the worklet
            # renders on its own thread and its blocks wait in the port until the page reads them.
            before = driver.execute_script("return [tessarineTestHooks.audio.frames, performance.now()]")
            driver.execute_script("const end = performance.now() + 1500; while (performance.now() < end) {}")
            time.sleep(0.3)
            after = driver.execute_script("return [tessarineTestHooks.audio.frames, performance.now()]")
            rendered = (after[0] - before[0]) / 44100
            elapsed = (after[1] - before[1]) / 1000
            print(f"   music calls: {rendered:.2f} s rendered in {elapsed:.2f} s, 1.5 s of which the page's thread was busy")
            check("music calls: the worklet renders on while the page's thread is busy", rendered > 0.5,
                  f"{rendered:.2f} s rendered in {elapsed:.2f} s")
            driver.execute_script("Module._FreeMusic()")
            answers = said(driver)
            for what, result in [("free", 1), ("free again", 0), ("play after free", 0)]:
                check(f"music calls: {what} answers {result}", answers.get(what) == result, str(answers.get(what)))
            check("music calls: BASS_Free releases the worklet and closes the context",
                  wait_for(driver, "const s = Module.audioStatus(); return s.worklet === 'released' && "
                                   "s.context === 'closed' && !s.playing", timeout=DEADLINE), str(audio_status(driver)))
            mark = driver.execute_script("return tessarineTestHooks.audio.chunks.length")
            time.sleep(0.5)
            after = driver.execute_script("return tessarineTestHooks.audio.chunks.length")
            check("music calls: nothing renders after BASS_Free", after == mark, f"{after - mark} blocks")
            driver.execute_script("""
                return fetch('hahaha.xm').then(r => r.arrayBuffer()).then(buffer => {
                  const at = Module._malloc(buffer.byteLength);
                  HEAPU8.set(new Uint8Array(buffer), at);
                  Module._PlayFromMemory(at, buffer.byteLength);
                });""")
            answers = said(driver)
            for what in ["init again", "load from memory", "play from memory"]:
                check(f"music calls: {what} answers 1", answers.get(what) == 1, str(answers.get(what)))
            check("music calls: no context again before the next press", audio_state(driver) == "none",
                  str(audio_status(driver)))
            ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "main")).click().perform()
            check("music calls: the module from memory plays after the next click",
                  wait_for(driver, "const s = Module.audioStatus(); return s.playing && s.module === 'loaded' && "
                                   f"tessarineTestHooks.audio.chunks.slice({mark}).some(c => c.some(v => v !== 0))",
                           timeout=DEADLINE), str(audio_status(driver)))


shots_dir = None


def check_error_box(error_site):
    with serve(error_site) as url, browser() as driver:
        driver.get(url)
        first = wait_for(driver, "return document.querySelector('dialog[open]') !== null", timeout=10)
        boxes = open_boxes(driver)
        check("failing handler shows the error box",
              first and boxes == [{"caption": "Error box check", "text": "Tick failed.", "buttons": ["OK"],
                                   "icon": True, "modal": True}], str(boxes))
        driver.find_element(By.CSS_SELECTOR, "dialog[open] button").click()
        second = wait_for(driver, "return document.querySelector('dialog[open]') !== null", timeout=DEADLINE)
        boxes = open_boxes(driver)
        check("timer goes on: the second failure shows its own box",
              second and [b["text"] for b in boxes] == ["Tick failed again!"], str(boxes))
        errors = console(driver)
        check("error box page: no console error but the absent module",
              all("hahaha.xm" in e for e in errors), str(errors))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--error-site", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--music-calls", required=True)
    parser.add_argument("--shots")
    args = parser.parse_args()
    reference = np.fromfile(args.reference, dtype=np.int16).reshape(-1, 2)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    global shots_dir
    shots_dir = args.shots
    for part in [lambda: check_window_and_box(args.site, reference, args.shots),
                 lambda: check_other_rate_and_key(args.site, reference),
                 lambda: check_without_module(args.site),
                 lambda: check_slow_module(args.site),
                 lambda: check_press_while_loading(args.site),
                 lambda: check_oversized_module(args.site),
                 lambda: check_music_calls(args.site, args.music_calls),
                 lambda: check_error_box(args.error_site)]:
        try:
            part()
        except Exception as error:  # one broken part must not hide the others' results
            check(f"ran without an exception ({type(error).__name__})", False, str(error)[:500])
    return finish("web page")


if __name__ == "__main__":
    sys.exit(main())
