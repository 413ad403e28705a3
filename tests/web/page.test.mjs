// The demo's web page as a visitor meets it, the same checks in Debian's chromium
// (CDP) and firefox-esr (WebDriver BiDi), and all that W3C WebDriver can drive in
// WebKit's MiniBrowser (a check it cannot do prints why): the window and its moving scene, the click, tap and key that
// open the box (a held key once), the activation that starts the music (never
// Tab), a press while the program loads, axe-core's view of the page, each file
// downloaded once, the whole window on a phone and zoomed, a quick start with a
// slow module, a module too big to read, a page without its module, the error box
// of a failing handler, the page's Pause and Mute by keyboard with reduced motion
// asked for, the page where hosts and browsers put it (plain http on a host name,
// a strict Content Security Policy, a file opened from disk) and where it cannot
// start, the first frame over a slow link, and the music as a private sound
// server hears it while the page's thread is kept busy. A --cases name that is
// no case is refused, with the list.
//
// Usage: node page.test.mjs --site DIR --error-site DIR --reference RAW [--music-calls DIR] [--shots DIR]
//                           [--browsers chromium,firefox,webkit] [--cases windowAndBox,music,...]
//   RAW: openmpt123's render of the site's module, 44100 Hz, 16-bit stereo,
//   looped, at least 40 s long; --music-calls: the folder of the program that
//   makes the four sound calls one by one (tests/web/music_calls.cpp).
// Ends each browser with "web page (BROWSER): N passed, N failed (S s)"; exits
// non-zero on any failure.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import {createRequire} from 'node:module';
import {parseArgs} from 'node:util';

import puppeteer from 'puppeteer-core';

import {findGlitches, mono} from './lib/alignment.mjs';
import {BOX_CAPTION, BOX_TEXT, CLIENT, MODULE_NAME, TITLE} from './lib/facts.mjs';
import {firstSound, lastSound, startPulse, RATE} from './lib/pulse.mjs';
import {DEADLINE, eventually, HANG, sleep, Stopped, Suite} from './lib/report.mjs';
import {serve} from './lib/server.mjs';
import {startDriver, startXvfb} from './lib/webdriver.mjs';

const BOX = {caption: BOX_CAPTION, text: BOX_TEXT, buttons: ['OK'], icon: false, modal: true};
const BLOCK = {ms: 300, every: 2000, seconds: 20}; // how the music's robustness is tried
// A host name other than localhost, so a page served under it is no secure context.
const PLAIN_HOST = 'tessarine.test';
// A slow link, both ways, as Chromium emulates it; and the first frame's time over
// it that means the page has regressed (about 3.5 s here when it was written).
const SLOW_LINK = {kbps: 400, latency: 400, firstFrameBound: 10_000};
const STRICT_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
// axe-core, run inside the page as it is.
const AXE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The largest module the page downloads, as the build wrote it into the page's script.
function moduleCap(site) {
  const page = {};
  vm.runInNewContext(fs.readFileSync(path.join(site, 'capped-download.js'), 'utf8'), page);
  return page.TessarineDownload.limit;
}

const BROWSERS = {
  chromium: {
    browser: 'chrome',
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless=new',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      `--host-resolver-rules=MAP ${PLAIN_HOST} 127.0.0.1`,
    ],
    // The default mutes the audio, which the sound server is here to hear.
    ignoreDefaultArgs: ['--mute-audio'],
  },
  firefox: {
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    args: [],
    extraPrefsFirefox: {'network.dns.localDomains': PLAIN_HOST},
  },
  // Safari's engine, as Debian's WebKitGTK builds it: its MiniBrowser driven over
  // W3C WebDriver on a private X display. The page's hooks come in a script the
  // test server puts first in the page (WebDriver has no other way in). `skip`:
  // the cases it cannot run, each with the reason the run prints.
  webkit: {
    driver: '/usr/bin/WebKitWebDriver',
    capabilities: {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        args: ['--automation'],
      },
    },
    skip: {
      screens: 'WebDriver emulates neither a phone (touch, device pixels) nor zoom',
      pressWhileLoading: "WebDriver's navigation returns only once the page has loaded, which this case holds back",
    },
  },
};

// What every document gets before its own scripts: the hooks the backend calls
// (see platform/web/Form.cpp), a count of every way of drawing on a canvas,
// every audio context the page makes, the start-up's long tasks, every breach of
// the page's security policy, the page's errors and printed lines (kept for
// WebDriver, which hears no console), and events for the test sent over the
// console (and kept in hooks.sent, where WebDriver reads them), since reading the
// page from the test (page.evaluate) counts as a user gesture and must wait
// until the test has made the real one. Where the browser cannot emulate a
// preference for reduced motion, options.reducedMotion answers the page's
// question for it; options.noWebAudio takes the browser's Web Audio away.
// `options`: the source of an expression giving them.
const HOOKS = (options) => `
(() => {
  const options = ${options};
  const send = (event, data) => {
    hooks.sent[event] = hooks.sent[event] || {event, ...data};
    console.debug('tessarine-test ' + JSON.stringify({event, ...data}));
  };
  const clientRect = () => {
    const r = document.querySelector('canvas.client').getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  };
  // A browser without Web Audio, where a case asks for one.
  if (options.noWebAudio) for (const name of ['AudioContext', 'webkitAudioContext']) delete window[name];
  const hooks = window.tessarineTestHooks = {
    frames: 0, lastFrame: null, frameTimes: [], ticks: [], tickTimes: [], draws: {}, contexts: [], longTasks: [],
    gaps: [], violations: [], inputs: [], sent: {}, errors: [], lines: [],
    frameDrawn(hash) {
      this.frames++;
      this.lastFrame = hash;
      this.frameTimes.push(performance.now());
      if (this.frames === 1) send('first-frame', {at: performance.now()});
      if (this.frames === 3) send('ready', {rect: clientRect()});
    },
    tickTimed(ms) { this.ticks.push(ms); this.tickTimes.push(performance.now()); },
    // What the music renders, counted (see music/audio-start.js): blocks, frames, and
    // frames with sound; a case that does not read it leaves it out, and the
    // worklet then posts nothing to the page.
    audio: options.record === false ? undefined : {
      blocks: 0, frames: 0, sounding: 0, rate: 0,
      record(samples, rate) {
        this.blocks++;
        this.rate = rate;
        this.frames += samples.length / 2;
        for (let i = 0; i < samples.length; i += 2) if (samples[i] || samples[i + 1]) this.sounding++;
      },
    },
  };
  // Each key and pointer release once the page's own handlers have had it (the
  // window hears it last), as "keydown a", "pointerup".
  for (const type of ['keydown', 'keyup', 'pointerup']) {
    addEventListener(type, (e) => hooks.inputs.push(e.key !== undefined ? \`\${type} \${e.key}\` : type));
  }
  addEventListener('error', (e) => { if (e.target === window) hooks.errors.push('page error: ' + e.message); });
  addEventListener('unhandledrejection', (e) => hooks.errors.push('page error: ' + e.reason));
  const consoleError = console.error;
  console.error = (...args) => {
    hooks.errors.push(args.map(String).join(' '));
    consoleError.apply(console, args);
  };
  const consoleLog = console.log;
  console.log = (...args) => {
    hooks.lines.push(args.map(String).join(' '));
    consoleLog.apply(console, args);
  };
  document.addEventListener('securitypolicyviolation',
                            (e) => hooks.violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + e.sample));
  if (options.reducedMotion) {
    const matchMedia = window.matchMedia;
    window.matchMedia = (query) => /prefers-reduced-motion: *reduce/.test(query)
      ? {matches: true, media: query, addEventListener() {}, removeEventListener() {}}
      : matchMedia.call(window, query);
  }
  for (const name of ['putImageData', 'drawImage', 'fillRect', 'strokeRect', 'fill', 'stroke', 'fillText',
                      'clearRect']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      hooks.draws[name] = (hooks.draws[name] || 0) + 1;
      return draw.apply(this, args);
    };
  }
  // Every context the page makes, whoever makes it; a case may ask for one that
  // runs at another rate than the page asks for, as some devices do.
  const Context = window.AudioContext;
  if (Context) {
    window.AudioContext = class extends Context {
      constructor(settings = {}) {
        super(options.contextRate ? {...settings, sampleRate: options.contextRate} : settings);
        hooks.contexts.push(this);
      }
    };
  }
  // Long tasks where the browser reports them; everywhere, the longest wait of a
  // chain of timeouts over the first seconds (a task that long held the thread).
  if ((PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) hooks.longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
    }).observe({type: 'longtask', buffered: true});
  } else {
    hooks.longTasks = null;
  }
  let last = performance.now();
  const probe = () => {
    const now = performance.now();
    hooks.gaps.push([Math.round(last), Math.round(now - last)]);
    last = now;
    if (now < 5000) setTimeout(probe, 0);
  };
  setTimeout(probe, 0);
  // The window's likeness, once the page shows it while the program loads.
  const placeholder = () => {
    const r = document.querySelector('.window.placeholder')?.getBoundingClientRect();
    // Laid out by the style sheet: as tall as the window will be.
    if (!r || r.height < 100) return setTimeout(placeholder, 20);
    send('placeholder', {at: performance.now(), rect: {x: r.x, y: r.y, width: r.width, height: r.height}});
  };
  setTimeout(placeholder, 0);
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
})();
`;

// ---- one page of a case ----

// The "what: N" lines among `lines`, as {what: N}.
const answersIn = (lines) =>
  Object.fromEntries(
    lines
      .map((l) => /^([A-Za-z0-9 ]+): (\d+)$/.exec(l))
      .filter(Boolean)
      .map((m) => [m[1], Number(m[2])]),
  );

class Visit {
  // `prepare(page)`: what a case sets up before the page loads.
  // `waitUntil`: null to go on as soon as the navigation has begun.
  static async open(
    run,
    url,
    {viewport = {width: 900, height: 560}, hooks = {}, touch = false, prepare, waitUntil = 'domcontentloaded'} = {},
  ) {
    if (run.session) return DriverVisit.open(run, url, {hooks});
    const page = await run.browser.newPage();
    const visit = new Visit(run, page);
    await page.setViewport({...viewport, ...(touch ? {hasTouch: true, isMobile: true} : {})});
    await page.evaluateOnNewDocument(HOOKS(JSON.stringify(hooks)));
    if (prepare) await prepare(page);
    page.on('console', (message) => visit.console(message));
    page.on('pageerror', (error) => visit.errors.push(`page error: ${error.message}`));
    const going = page.goto(url, {waitUntil: waitUntil || 'load', timeout: DEADLINE});
    if (waitUntil) await going;
    else going.catch(() => {});
    return visit;
  }

  constructor(run, page) {
    this.run = run;
    this.page = page;
    this.events = new Map();
    this.errors = [];
    this.said = new Set();
    this.lines = [];
  }

  // What the page printed as "what: N" lines, as {what: N}.
  answers() {
    return answersIn(this.lines);
  }

  console(message) {
    const text = message.text();
    this.lines.push(text);
    if (text.startsWith('tessarine-test ')) {
      const event = JSON.parse(text.slice('tessarine-test '.length));
      if (!this.events.has(event.event)) this.events.set(event.event, {...event, seen: performance.now()});
    } else if (message.type() === 'error') {
      const where = message.location()?.url || '';
      this.errors.push(`${text}${where ? ` (${where})` : ''}`);
    } else if (message.type() !== 'debug' && !this.said.has(text) && this.said.size < 3) {
      // What the page says by the way, once, and only its first few lines.
      this.said.add(text);
      this.run.suite.figure(`console: ${text}`);
    }
  }

  // An event the page sent, without reading the page.
  event(name, timeout = DEADLINE) {
    return eventually(() => this.events.get(name), timeout);
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  // The document of the page's one frame, once it has one: {evaluate(fn, ...args)}.
  frame() {
    return eventually(() => this.page.frames().find((f) => f !== this.page.mainFrame()));
  }

  // True once the expression is; waits until the deadline.
  until(fn, timeout = DEADLINE, ...args) {
    return eventually(() => this.page.evaluate(fn, ...args).catch(() => false), timeout);
  }

  async close() {
    await this.page.close().catch(() => {});
  }

  async shot(name) {
    if (this.run.shots) await this.page.screenshot({path: path.join(this.run.shots, `${name}-${this.run.name}.png`)});
  }
}

// The script the test server puts first in every page for a browser driven over
// WebDriver: the hooks, with the options the visit's address carries after its #.
const DRIVER_HOOKS = Buffer.from(HOOKS("JSON.parse(decodeURIComponent(location.hash.slice(1)) || '{}')"));

// A page in a browser driven over W3C WebDriver (lib/webdriver.mjs), with the
// calls of Visit and of puppeteer's page that the cases use; one visit at a time.
class DriverVisit {
  static async open(run, url, {hooks = {}} = {}) {
    const visit = new DriverVisit(run);
    await run.session.navigate(`${url}#${encodeURIComponent(JSON.stringify(hooks))}`);
    return visit;
  }

  constructor(run) {
    this.run = run;
    this.session = run.session;
    this.errors = [];
    const session = this.session;
    let at = [0, 0];
    const move = (x, y) => {
      at = [Math.round(x), Math.round(y)];
      return {type: 'pointerMove', duration: 0, origin: 'viewport', x: at[0], y: at[1]};
    };
    this.page = {
      mouse: {
        click: (x, y) => session.pointer(move(x, y), {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}),
        move: (x, y) => session.pointer(move(x, y)),
        down: () => session.pointer(move(...at), {type: 'pointerDown', button: 0}),
        up: () => session.pointer(move(...at), {type: 'pointerUp', button: 0}),
      },
      keyboard: {
        press: (key) => session.keys(['keyDown', key], ['keyUp', key]),
        down: (key) => session.keyDown(key),
        up: (key) => session.keyUp(key),
      },
      click: (selector) => session.click(selector),
      goto: (address) => session.navigate(address),
      title: () => session.title(),
      mainFrame: () => ({evaluate: (fn, ...args) => this.evaluate(fn, ...args)}),
      screenshot: async ({path: file}) => fs.writeFileSync(file, await session.screenshot()),
    };
  }

  evaluate(fn, ...args) {
    return this.session.execute(fn, ...args);
  }

  frame() {
    return {evaluate: (fn, ...args) => this.session.executeInFrame('iframe', fn, ...args)};
  }

  until(fn, timeout = DEADLINE, ...args) {
    return eventually(() => this.evaluate(fn, ...args).catch(() => false), timeout);
  }

  event(name, timeout = DEADLINE) {
    return eventually(
      () => this.evaluate((n) => window.tessarineTestHooks?.sent[n] || null, name).catch(() => null),
      timeout,
    );
  }

  async answers() {
    return answersIn(await this.evaluate(() => tessarineTestHooks.lines));
  }

  // The page's errors so far, into this.errors.
  async collectErrors() {
    const more = await this.evaluate(() => window.tessarineTestHooks?.errors.splice(0) || []).catch(() => []);
    this.errors.push(...more);
  }

  async close() {
    await this.session.navigate('about:blank').catch(() => {});
  }

  async shot(name) {
    if (this.run.shots) await this.page.screenshot({path: path.join(this.run.shots, `${name}-${this.run.name}.png`)});
  }
}

// The open boxes, each as BOX is written (its keys in that order, whatever order
// the browser's protocol sent them in).
const openBoxes = async (visit) =>
  (
    await visit.evaluate(() =>
      [...document.querySelectorAll('dialog[open]')].map((d) => ({
        caption: d.querySelector('.caption').textContent,
        text: d.querySelector('.text').textContent,
        buttons: [...d.querySelectorAll('button')].map((b) => b.textContent),
        icon: !!d.querySelector('.icon.stop'),
        modal: d.matches(':modal'),
      })),
    )
  ).map(({caption, text, buttons, icon, modal}) => ({caption, text, buttons, icon, modal}));

// The boxes open once one has opened (an input's handlers may still be running on
// a busy machine), or none when none opens before the hang bound.
const boxesOpened = async (visit) => {
  await visit.until(() => document.querySelector('dialog[open]') !== null, HANG);
  return openBoxes(visit);
};

const boxClosed = (visit) => visit.until(() => !document.querySelector('dialog'), HANG);

const contextStates = (visit) => visit.evaluate(() => tessarineTestHooks.contexts.map((c) => c.state));

const running = (visit) => visit.until(() => tessarineTestHooks.contexts.some((c) => c.state === 'running'));

// The music's side as the page reports it (music/audio-status.js), for the details of a failure.
const status = (visit) => visit.evaluate(() => JSON.stringify(Module.audioStatus()));

const statusIs = (visit, wanted, timeout = DEADLINE) =>
  visit.until(
    (w) => {
      const now = Module.audioStatus();
      return Object.entries(w).every(([k, v]) => now[k] === v);
    },
    timeout,
    wanted,
  );

// Rendered frames with sound, counted by the page's audio hook since `from`.
const rendered = (visit) => visit.evaluate(() => ({...tessarineTestHooks.audio}));

const centre = (rect) => [rect.x + rect.width / 2, rect.y + rect.height / 2];

// The canvas's hash and the last composed frame's, read in one go (no tick
// between), at `samples` frames one after another.
async function canvasFollowsFrames(visit, samples = 4) {
  const seen = [];
  for (let i = 0; i < samples; ++i) {
    const [canvas, frame, frames] = await visit.evaluate(() => [
      canvasHash(),
      tessarineTestHooks.lastFrame,
      tessarineTestHooks.frames,
    ]);
    seen.push([canvas, frame]);
    if (i + 1 < samples) await visit.until((n) => tessarineTestHooks.frames > n, HANG, frames);
  }
  const equal = seen.every(([canvas, frame]) => canvas === frame);
  const changing = new Set(seen.map(([canvas]) => canvas)).size === samples;
  return {equal, changing, seen: JSON.stringify(seen)};
}

// Sound reached the sound server since `mark`: the number of frames before it, or null.
async function soundSince(run, mark, timeout = DEADLINE) {
  const found = await eventually(
    () => {
      const at = firstSound(run.pulse.since(mark), 1);
      return at >= 0 ? {at} : null;
    },
    timeout,
    100,
  );
  return found ? found.at : null;
}

// How many inputs the page has had (see HOOKS), and a wait until it has had
// `input` after the first `from` of them: the page's handlers are done with it.
const inputsSeen = (visit) => visit.evaluate(() => tessarineTestHooks.inputs.length);
const inputReached = (visit, from, input) =>
  visit.until((f, i) => tessarineTestHooks.inputs.slice(f).includes(i), HANG, from, input);

// Silence at the sound server proven while the music plays on: a stretch of a
// second with no sound at the end of the recording since `mark`, while the
// library rendered two seconds of sounding frames (so at least one of them fell
// in that stretch, whatever the output's latency). Null at the deadline.
async function silentWhilePlaying(run, visit, mark) {
  const from = (await rendered(visit)).sounding;
  return eventually(async () => {
    const samples = run.pulse.since(mark);
    const trailing = samples.length / 2 - (lastSound(samples, 8) + 1);
    const sounding = (await rendered(visit)).sounding - from;
    return trailing >= RATE && sounding >= 2 * RATE ? {trailing, sounding} : null;
  });
}

// A silent page proven by what it renders: its output runs and has rendered a
// second of frames since `mark`, none of them sounding, and the sound server
// heard none. {frames, sounding, heard} once a second is rendered, or null.
async function silentOutput(run, visit, mark) {
  const from = (await rendered(visit)).frames;
  const done = await eventually(async () => {
    const now = await rendered(visit);
    return now.frames - from >= RATE && now.rate ? now : null;
  });
  return done && {frames: done.frames - from, sounding: done.sounding, heard: firstSound(run.pulse.since(mark), 1)};
}

async function ownErrors(visit, allowed = () => false) {
  if (visit.collectErrors) await visit.collectErrors();
  return visit.errors.filter((e) => !allowed(e));
}

// ---- the cases ----

async function windowAndBox(run) {
  const {suite} = run;
  const visit = await Visit.open(run, run.url);
  try {
    const ready = await visit.event('ready');
    suite.require('page loads and draws', ready);
    const mark = run.pulse.mark();
    // Before anything reads the page: the first gesture is the test's own click.
    const [x, y] = centre(ready.rect);
    await visit.page.mouse.click(x, y);
    const boxes = await boxesOpened(visit);
    suite.check('a click opens the box', JSON.stringify(boxes) === JSON.stringify([BOX]), JSON.stringify(boxes));
    suite.check(
      'the first click starts the audio context',
      await running(visit),
      JSON.stringify(await contextStates(visit)),
    );
    const heard = await soundSince(run, mark);
    suite.check(
      'the first click starts the music: the sound server hears it',
      heard !== null,
      heard !== null ? `first sound ${((heard / RATE) * 1000).toFixed(0)} ms after the click` : 'silence',
    );
    suite.check(
      'the page plays the module',
      await statusIs(visit, {playing: true, module: 'loaded'}),
      await status(visit),
    );
    const samples = await visit.until(() => tessarineTestHooks.audio.sounding > 0);
    suite.check('the worklet renders sound', samples, JSON.stringify(await rendered(visit)));
    const behind = await canvasFollowsFrames(visit);
    suite.check('the scene keeps moving behind the box', behind.changing && behind.equal, behind.seen);
    await visit.shot('web-box');
    await visit.page.click('dialog[open] button');
    suite.check('OK closes the box', await boxClosed(visit));

    suite.check('page title', (await visit.page.title()) === TITLE, await visit.page.title());
    const facts = await visit.evaluate(() => {
      const canvas = document.querySelector('canvas.client');
      return {
        caption: document.querySelector('.window .caption').textContent,
        size: [canvas.width, canvas.height],
        rendering: getComputedStyle(canvas).imageRendering,
        role: canvas.getAttribute('role'),
        label: canvas.getAttribute('aria-label') || '',
        tabIndex: canvas.tabIndex,
        description: document.querySelector('meta[name=description]')?.content || '',
      };
    });
    facts.icon = await visit.evaluate(() => fetch(document.querySelector('link[rel=icon]').href).then((r) => r.status));
    suite.check('window caption', facts.caption === TITLE, facts.caption);
    suite.check(
      `canvas is ${CLIENT.join(' x ')}`,
      JSON.stringify(facts.size) === JSON.stringify(CLIENT),
      JSON.stringify(facts.size),
    );
    suite.check('canvas scales without smoothing', facts.rendering === 'pixelated', facts.rendering);
    suite.check(
      'canvas is a labelled picture the keyboard reaches',
      facts.role === 'img' && /snow/i.test(facts.label) && facts.tabIndex === 0,
      `role ${facts.role}, tabindex ${facts.tabIndex}, label "${facts.label}"`,
    );
    suite.check('page has a description', facts.description.length >= 50, `"${facts.description}"`);
    suite.check('favicon is served', facts.icon === 200, String(facts.icon));

    const before = await visit.evaluate(() => [tessarineTestHooks.frames, {...tessarineTestHooks.draws}]);
    const follows = await canvasFollowsFrames(visit);
    const after = await visit.evaluate(() => [tessarineTestHooks.frames, {...tessarineTestHooks.draws}]);
    const frames = after[0] - before[0];
    const draws = Object.fromEntries(
      Object.entries(after[1])
        .filter(([k, v]) => v !== (before[1][k] || 0))
        .map(([k, v]) => [k, v - (before[1][k] || 0)]),
    );
    suite.check(
      'each tick puts its frame on the canvas in one putImageData',
      frames > 0 && JSON.stringify(draws) === JSON.stringify({putImageData: frames}),
      `${frames} frames, draws ${JSON.stringify(draws)}`,
    );
    suite.check('the canvas changes between ticks', follows.changing, follows.seen);
    suite.check('the canvas pixels hash to the frame the program composed', follows.equal, follows.seen);

    // A click is a press and a release both on the canvas; the canvas keeps the
    // pointer after the press, so a release elsewhere still reaches it.
    const caption = await visit.evaluate(() => {
      const r = document.querySelector('.window .caption').getBoundingClientRect();
      return {x: r.x, y: r.y, width: r.width, height: r.height};
    });
    for (const [name, from, to] of [
      ['press on the canvas, release off it', ready.rect, caption],
      ['press off the canvas, release on it', caption, ready.rect],
    ]) {
      const seen = await inputsSeen(visit);
      await visit.page.mouse.move(...centre(from));
      await visit.page.mouse.down();
      await visit.page.mouse.move(...centre(to), {steps: 3});
      await visit.page.mouse.up();
      suite.require(`the page has the release (${name})`, await inputReached(visit, seen, 'pointerup'));
      const none = await openBoxes(visit);
      suite.check(`no box: ${name}`, none.length === 0, JSON.stringify(none));
    }
    const closers = [
      ['Enter', () => visit.page.keyboard.press('Enter')],
      ['Escape', () => visit.page.keyboard.press('Escape')],
    ];
    for (const [name, close] of closers) {
      await visit.page.mouse.click(x, y);
      suite.check(`a click opens the box again (${name} case)`, (await boxesOpened(visit)).length === 1);
      await close();
      suite.check(`${name} closes the box`, await boxClosed(visit), JSON.stringify(await openBoxes(visit)));
    }
    const errors = await ownErrors(visit);
    suite.check('no console errors', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
  }
}

async function keyboard(run) {
  const {suite} = run;
  const visit = await Visit.open(run, run.url);
  try {
    suite.require('page loads and draws (keyboard)', await visit.event('ready'));
    const mark = run.pulse.mark();
    await visit.page.keyboard.press('Tab');
    const focused = await visit.evaluate(() => document.activeElement?.matches('canvas.client'));
    suite.require('Tab reaches the canvas', focused);
    const seen = await inputsSeen(visit);
    await visit.page.keyboard.press('a');
    suite.require('the page has the other key', await inputReached(visit, seen, 'keyup a'));
    suite.check('another key opens no box', (await openBoxes(visit)).length === 0);
    // Tab and another key move about the page: neither is a request to play.
    const before = await visit.evaluate(() => [Module.audioStatus().context, tessarineTestHooks.contexts.length]);
    suite.check(
      'Tab and another key start no music: no audio context is made',
      JSON.stringify(before) === '["none",0]',
      `context ${before[0]}, ${before[1]} made`,
    );
    const KEYS = {Enter: 'Enter', Escape: 'Escape', Space: ' '};
    for (const [key, close] of [
      ['Enter', 'Enter'],
      ['Space', 'Escape'],
      ['Enter', 'Space'],
    ]) {
      await visit.page.keyboard.press(KEYS[key]);
      if (key === 'Enter' && close === 'Enter') {
        const heard = await soundSince(run, mark);
        suite.check(
          'Enter on the picture starts the music: the sound server hears it',
          heard !== null,
          heard !== null ? `first sound ${((heard / RATE) * 1000).toFixed(0)} ms after the Tab` : 'silence',
        );
      }
      const boxes = await boxesOpened(visit);
      suite.check(
        `${key} on the canvas opens the box`,
        JSON.stringify(boxes) === JSON.stringify([BOX]),
        JSON.stringify(boxes),
      );
      const onOk = await visit.evaluate(() => document.activeElement?.matches('dialog[open] button'));
      suite.check(`the box has the keyboard (${key} case)`, onOk);
      await visit.page.keyboard.press(KEYS[close]);
      suite.check(`${close} closes the box`, await boxClosed(visit));
      const back = await visit.evaluate(() => document.activeElement?.matches('canvas.client'));
      suite.check(`the keyboard is back on the canvas (${close} case)`, back);
    }
    // A held key repeats its press (the protocols mark a second press of a key
    // still down as a repeat): the box opens once, and the repeats that reach it
    // once it has the keyboard leave it open.
    for (const key of ['Enter', 'Space']) {
      for (let i = 0; i < 6; ++i) {
        const seen = await inputsSeen(visit);
        await visit.page.keyboard.down(KEYS[key]);
        await inputReached(visit, seen, `keydown ${KEYS[key]}`);
      }
      const seen = await inputsSeen(visit);
      await visit.page.keyboard.up(KEYS[key]);
      suite.require(`${key} held: the page has its release`, await inputReached(visit, seen, `keyup ${KEYS[key]}`));
      const held = await openBoxes(visit);
      suite.check(`${key} held: the box opens once and stays open`, held.length === 1, JSON.stringify(held));
      await visit.page.keyboard.press('Escape');
      await boxClosed(visit);
    }
    suite.check(
      'a key press starts the audio context',
      await running(visit),
      JSON.stringify(await contextStates(visit)),
    );
    const errors = await ownErrors(visit);
    suite.check('no console errors (keyboard)', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
  }
}

// A phone held upright, and desktop windows at 200 % zoom (their CSS pixels are
// halved, the device's doubled).
const SCREENS = [
  {name: 'a 375 x 667 phone', viewport: {width: 375, height: 667, deviceScaleFactor: 2}, touch: true},
  {name: '1280 x 720 at 200 %', viewport: {width: 640, height: 360, deviceScaleFactor: 2}},
  {name: '1296 x 720 at 200 %', viewport: {width: 648, height: 360, deviceScaleFactor: 2}},
];

async function screens(run) {
  const {suite} = run;
  for (const screen of SCREENS) {
    const visit = await Visit.open(run, run.url, screen);
    try {
      const ready = await visit.event('ready');
      suite.require(`page loads and draws on ${screen.name}`, ready);
      if (screen.touch) {
        const mark = run.pulse.mark();
        await visit.page.touchscreen.tap(...centre(ready.rect));
        const boxes = await boxesOpened(visit);
        suite.check('a tap opens the box', JSON.stringify(boxes) === JSON.stringify([BOX]), JSON.stringify(boxes));
        suite.check(
          'the first tap starts the audio context',
          await running(visit),
          JSON.stringify(await contextStates(visit)),
        );
        const heard = await soundSince(run, mark);
        suite.check(
          'the first tap starts the music: the sound server hears it',
          heard !== null,
          heard !== null ? `first sound ${((heard / RATE) * 1000).toFixed(0)} ms after the tap` : 'silence',
        );
        await visit.shot('web-phone');
        await visit.page.touchscreen.tap(
          ...(await visit.evaluate(() => {
            const r = document.querySelector('dialog[open] button').getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2];
          })),
        );
        suite.check('a tap on OK closes the box', await boxClosed(visit));
      }
      const layout = await visit.evaluate(() => {
        const frame = document.querySelector('.window').getBoundingClientRect();
        const canvas = document.querySelector('canvas.client').getBoundingClientRect();
        return {
          frame: [frame.left, frame.top, frame.right, frame.bottom].map(Math.round),
          canvas: [canvas.width, canvas.height],
          view: [innerWidth, innerHeight],
          scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        };
      });
      const [left, top, right, bottom] = layout.frame;
      const [width, height] = layout.view;
      const ratio = layout.canvas[0] / layout.canvas[1];
      suite.check(
        `the whole window is in view on ${screen.name}`,
        left >= 0 && top >= 0 && right <= width && bottom <= height && layout.scroll[0] <= width,
        `window at ${layout.frame.join(', ')} in ${width} x ${height}, page ${layout.scroll.join(' x ')}`,
      );
      suite.check(
        `the client keeps its shape on ${screen.name}`,
        Math.abs(ratio - CLIENT[0] / CLIENT[1]) < 0.02,
        `${layout.canvas.map((v) => v.toFixed(1)).join(' x ')}`,
      );
      const errors = await ownErrors(visit);
      suite.check(`no console errors on ${screen.name}`, errors.length === 0, errors.join(' | '));
    } finally {
      await visit.close();
    }
  }
}

// The module comes slowly: the window draws before it has arrived, and the music
// waits for both the first press and the module.
async function quickStart(run) {
  const {suite} = run;
  const module = fs.readFileSync(path.join(run.site, MODULE_NAME));
  const server = await run.serve(run.site, {[MODULE_NAME]: {body: module, holdFrom: module.length >> 1}});
  const visit = await Visit.open(run, server.url);
  try {
    const first = await visit.event('first-frame');
    const arrived = server.sent(MODULE_NAME);
    suite.check(
      'the first frame is drawn before the module has arrived',
      first && arrived < module.length,
      first
        ? `at ${first.at.toFixed(0)} ms, ${arrived} of ${module.length} bytes sent`
        : `no frame while the module was held back`,
    );
    const ready = await visit.event('ready');
    suite.require('held module: the page draws on', ready);
    const follows = await canvasFollowsFrames(visit, 3);
    suite.check('held module: the scene moves as drawn meanwhile', follows.changing && follows.equal, follows.seen);
    suite.check(
      'held module: still on its way',
      await statusIs(visit, {module: 'downloading'}, 0),
      await status(visit),
    );
    await visit.page.mouse.click(...centre(ready.rect));
    suite.check(
      'held module: a click starts the audio context',
      await statusIs(visit, {context: 'running'}),
      await status(visit),
    );
    suite.check(
      'held module: the worklet runs, silent, and does not play yet',
      (await statusIs(visit, {worklet: 'running', playing: false})) && (await rendered(visit)).sounding === 0,
      await status(visit),
    );
    const mark = run.pulse.mark();
    server.release();
    suite.check(
      'held module: plays once it arrives',
      await statusIs(visit, {playing: true, module: 'loaded'}),
      await status(visit),
    );
    const heard = await soundSince(run, mark);
    suite.check(
      'held module: the sound server hears it',
      heard !== null,
      heard !== null ? `${((heard / RATE) * 1000).toFixed(0)} ms after the module's last byte` : 'silence',
    );

    const [longTasks, gaps] = await visit.evaluate(() => [tessarineTestHooks.longTasks, tessarineTestHooks.gaps]);
    const startup = gaps.filter(([at]) => at < first.at + 1000);
    const longest = startup.reduce((a, g) => (g[1] > a[1] ? g : a), [0, 0]);
    suite.figure(
      `start-up: first frame at ${first.at.toFixed(0)} ms; the main thread's longest wait until ` +
        `a second after it: ${longest[1]} ms (at ${longest[0]} ms)`,
    );
    if (longTasks) {
      // Up to the click: the gesture makes the audio context, which takes a while in Chromium.
      const over = longTasks.filter(([at, d]) => d > 50 && at < first.at + 1000);
      // A task's length on a busy machine is the machine's as much as the page's:
      // a figure, flagged when over 50 ms, never a failure.
      suite.figure(
        `start-up: ${over.length} long task(s) over 50 ms` +
          (over.length ? ` (${over.map(([at, d]) => `${d} ms at ${at}`).join(', ')}) - OVER BUDGET` : ''),
      );
    }
    const errors = await ownErrors(visit);
    suite.check('held module: no console errors', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
    await server.close();
  }
}

// A press while the program itself still downloads counts as the first: the
// page's own script makes the audio context in it, and the music starts once the
// program runs, with no second press. The press does not open the box later:
// it was made before there was a window to press.
async function pressWhileLoading(run) {
  const {suite} = run;
  const program = fs.readFileSync(path.join(run.site, 'tessarine.js'));
  const server = await run.serve(run.site, {'tessarine.js': {body: program, holdFrom: 0}});
  // The page is not read before the press: reading it counts as a press of its own.
  const visit = await Visit.open(run, server.url, {waitUntil: null});
  try {
    const shown = await visit.event('placeholder');
    suite.require('press while loading: the page shows the window before the program runs', shown);
    const mark = run.pulse.mark();
    await visit.page.mouse.click(...centre(shown.rect));
    const made = await visit.until(() => tessarineTestHooks.contexts.length > 0, HANG);
    suite.check(
      'press while loading: the press makes the audio context',
      made,
      JSON.stringify(await contextStates(visit)),
    );
    const loaded = await visit.evaluate(() => typeof Module._main === 'function');
    suite.check('press while loading: the program was still on its way', !loaded);
    server.release();
    suite.require('press while loading: the page draws once the program has loaded', await visit.event('ready'));
    suite.check(
      'press while loading: the music plays with no second press',
      await statusIs(visit, {playing: true, context: 'running'}),
      await status(visit),
    );
    const heard = await soundSince(run, mark);
    suite.check(
      'press while loading: the sound server hears it',
      heard !== null,
      heard !== null ? `first sound ${((heard / RATE) * 1000).toFixed(0)} ms after the press` : 'silence',
    );
    suite.figure(`press while loading (${run.name}): contexts made ${JSON.stringify(await contextStates(visit))}`);
    // The program has run its start-up and its music, so the press, had it been
    // passed on to the window, would have opened the box by now.
    const boxes = await openBoxes(visit);
    suite.check('press while loading: the early press opens no box', boxes.length === 0, JSON.stringify(boxes));
    const errors = await ownErrors(visit);
    suite.check('press while loading: no console errors', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
    await server.close();
  }
}

// A module over the cap: refused by its announced length before its body is read,
// or cut off once a body without a length passes the cap; the page goes on silently.
async function hugeModule(run) {
  const {suite} = run;
  const cap = moduleCap(run.site);
  for (const [name, answer] of [
    ['announced one byte over the cap', {size: cap + 1, length: true}],
    ['streamed without a length', {size: 2 * cap, length: false}],
  ]) {
    const server = await run.serve(run.site, {[MODULE_NAME]: answer});
    const visit = await Visit.open(run, server.url);
    try {
      const ready = await visit.event('ready');
      suite.require(`huge module ${name}: page loads and draws`, ready);
      suite.check(`huge module ${name}: refused`, await statusIs(visit, {module: 'refused'}), await status(visit));
      const read = await visit.evaluate(() => Module.audioStatus().bytes);
      const sent = server.sent(MODULE_NAME);
      const amounts =
        `${(sent / 2 ** 20).toFixed(1)} of ${(answer.size / 2 ** 20).toFixed(1)} MiB sent, ` +
        `${(read / 2 ** 20).toFixed(1)} MiB read`;
      if (run.session && !answer.length) {
        // WebKit's network process takes a stream from this machine's server as
        // fast as it comes, far ahead of what the page reads, and may take it
        // whole though the page cancels its reader at the cap.
        suite.figure(`huge module ${name}: ${amounts} (how much is sent is ${run.name}'s own)`);
      } else {
        suite.check(`huge module ${name}: not downloaded whole`, sent < answer.size, amounts);
      }
      if (answer.length) suite.check(`huge module ${name}: not read at all`, read === 0, `${read} bytes read`);
      const follows = await canvasFollowsFrames(visit, 3);
      suite.check(`huge module ${name}: the scene moves`, follows.changing && follows.equal, follows.seen);
      const mark = run.pulse.mark();
      await visit.page.mouse.click(...centre(ready.rect));
      const quiet = await silentOutput(run, visit, mark);
      suite.check(
        `huge module ${name}: silent (the output renders, nothing sounds)`,
        quiet && quiet.sounding === 0 && quiet.heard < 0,
        `${JSON.stringify(quiet)}; ${await status(visit)}`,
      );
      const errors = await ownErrors(visit);
      suite.check(`huge module ${name}: no console errors`, errors.length === 0, errors.join(' | '));
    } finally {
      await visit.close();
      await server.close();
    }
  }
}

// The four sound calls one by one (tests/web/music_calls.cpp in the page's place):
// they answer as on a desktop; BASS_Free stops the worklet and closes the context,
// and a new BASS_Init plays a module from memory after the next press.
async function musicCalls(run) {
  const {suite} = run;
  if (!run.musicCalls) return;
  const program = Object.fromEntries(
    ['tessarine.js', 'tessarine.wasm', 'tessarine.wasm.gz'].map((name) => [
      name,
      {body: fs.readFileSync(path.join(run.musicCalls, name))},
    ]),
  );
  const server = await run.serve(run.site, program);
  const visit = await Visit.open(run, server.url);
  try {
    const expected = {
      'load before init': 0,
      'init at 7999 Hz': 0,
      'init device 2': 0,
      init: 1,
      'init twice': 0,
      'load from another site': 0,
      'load 0 bytes of memory': 0,
      load: 1,
      'play another handle': 0,
      play: 1,
      'play twice': 1,
    };
    // The program's answers, once `last` is among them.
    const answered = (last, timeout = DEADLINE) =>
      eventually(async () => {
        const answers = await visit.answers();
        return last in answers && answers;
      }, timeout);
    const said = await answered('play twice');
    for (const [what, result] of Object.entries(expected)) {
      suite.check(`music calls: ${what} answers ${result}`, said && said[what] === result, String(said?.[what]));
    }
    await visit.page.mouse.click(100, 20);
    suite.check('music calls: plays after a click', await statusIs(visit, {playing: true}), await status(visit));
    await visit.evaluate(() => Module._FreeMusic());
    const freed = await answered('play after free', HANG);
    for (const [what, result] of [
      ['free', 1],
      ['free again', 0],
      ['play after free', 0],
    ]) {
      suite.check(`music calls: ${what} answers ${result}`, freed && freed[what] === result, String(freed?.[what]));
    }
    suite.check(
      'music calls: BASS_Free releases the worklet and closes the context',
      await statusIs(visit, {worklet: 'released', context: 'closed', playing: false}),
      await status(visit),
    );
    const blocks = (await rendered(visit)).blocks;
    // Half a second of the sound server's time, in which a running output would render.
    const waited = run.pulse.mark();
    await eventually(() => run.pulse.mark() >= waited + RATE / 2);
    const after = (await rendered(visit)).blocks;
    suite.check('music calls: nothing renders after BASS_Free', after === blocks, `${after - blocks} blocks`);
    await visit.evaluate(
      (name) =>
        fetch(name)
          .then((r) => r.arrayBuffer())
          .then((buffer) => {
            const at = Module._malloc(buffer.byteLength);
            HEAPU8.set(new Uint8Array(buffer), at);
            Module._PlayFromMemory(at, buffer.byteLength);
          }),
      MODULE_NAME,
    );
    const again = await answered('play from memory', HANG);
    for (const what of ['init again', 'load from memory', 'play from memory']) {
      suite.check(`music calls: ${what} answers 1`, again && again[what] === 1, String(again?.[what]));
    }
    suite.check(
      'music calls: no context again before the next press',
      await statusIs(visit, {context: 'none'}, 0),
      await status(visit),
    );
    const sounding = (await rendered(visit)).sounding;
    await visit.page.mouse.click(100, 20);
    suite.check(
      'music calls: the module from memory plays after the next click',
      (await statusIs(visit, {playing: true, module: 'loaded'})) &&
        (await visit.until((n) => tessarineTestHooks.audio.sounding > n, DEADLINE, sounding)),
      await status(visit),
    );
  } finally {
    await visit.close();
    await server.close();
  }
}

// Missing (404) or broken: the page runs silently with the scene unchanged.
async function withoutModule(run) {
  const {suite} = run;
  for (const [name, answer] of [
    ['missing', {status: 404}],
    ['broken', {body: Buffer.from('Extended Module: \0truncated', 'binary')}],
  ]) {
    const server = await run.serve(run.site, {[MODULE_NAME]: answer});
    const visit = await Visit.open(run, server.url);
    try {
      const ready = await visit.event('ready');
      suite.require(`${name} module: page loads and draws`, ready);
      const follows = await canvasFollowsFrames(visit, 3);
      suite.check(`${name} module: the scene moves as drawn`, follows.changing && follows.equal, follows.seen);
      const mark = run.pulse.mark();
      await visit.page.mouse.click(...centre(ready.rect));
      suite.check(`${name} module: a click still opens the box`, (await boxesOpened(visit)).length === 1);
      suite.check(
        `${name} module: the page says it is ${answer.status ? 'refused' : 'rejected'}`,
        await statusIs(visit, {module: answer.status ? 'refused' : 'rejected'}),
        await status(visit),
      );
      const quiet = await silentOutput(run, visit, mark);
      suite.check(
        `${name} module: silent (the output renders, nothing sounds)`,
        quiet && quiet.sounding === 0 && quiet.heard < 0,
        `${JSON.stringify(quiet)}; ${await status(visit)}`,
      );
      // The browser itself may report the failed request; the page adds nothing.
      const errors = await ownErrors(visit, (e) => answer.status === 404 && e.includes(MODULE_NAME) && /404/.test(e));
      suite.check(`${name} module: no console error from the page`, errors.length === 0, errors.join(' | '));
    } finally {
      await visit.close();
      await server.close();
    }
  }
}

async function errorBox(run) {
  const {suite} = run;
  const server = await run.serve(run.errorSite);
  const visit = await Visit.open(run, server.url);
  try {
    const first = await visit.until(() => document.querySelector('dialog[open]') !== null);
    const boxes = await openBoxes(visit);
    suite.check(
      'a failing handler shows the error box',
      first &&
        JSON.stringify(boxes) ===
          JSON.stringify([
            {caption: 'Error box check', text: 'Tick failed.', buttons: ['OK'], icon: true, modal: true},
          ]),
      JSON.stringify(boxes),
    );
    await visit.page.click('dialog[open] button');
    const second = await visit.until(() => document.querySelector('dialog[open]') !== null);
    const texts = (await openBoxes(visit)).map((b) => b.text);
    suite.check(
      'the timer goes on: the second failure shows its own box',
      second && JSON.stringify(texts) === '["Tick failed again!"]',
      JSON.stringify(texts),
    );
    const errors = await ownErrors(visit, (e) => e.includes(MODULE_NAME));
    suite.check('error box page: no console error but the absent module', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
    await server.close();
  }
}

// What the sound server hears, found in openmpt123's render: with the page's
// thread blocked again and again, and from a context at 48000 Hz. A machine busy
// with other work makes an output glitch now and then whatever the page does, so
// every glitch is counted and printed, and the blocked case fails only when the
// blocks show in the music clearly more than stretches of the same length halfway
// between them do: at half the blocks or more, and at a quarter of them more than
// in those stretches. A renderer on the page's own thread glitches at every block.
// The page's thread waits in a synchronous request where the browser lets the
// music go on meanwhile (Chromium), so the block takes no core from the audio
// thread; Firefox suspends a page's audio while it waits in one, so there the
// block is a busy loop, as a long task would be.
async function music(run) {
  const {suite} = run;
  for (const [name, hooks, seconds, block] of [
    [
      `with the page's thread blocked ${BLOCK.ms} ms every ${BLOCK.every / 1000} s`,
      {record: false},
      BLOCK.seconds,
      true,
    ],
    ['from a 48000 Hz context', {contextRate: 48000}, 4, false],
  ]) {
    const visit = await Visit.open(run, run.url, {hooks});
    try {
      const ready = await visit.event('ready');
      suite.require(`music ${name}: page loads and draws`, ready);
      const mark = run.pulse.mark();
      const markedAt = performance.timeOrigin + performance.now();
      await visit.page.mouse.click(...centre(ready.rect));
      const heard = await soundSince(run, mark);
      suite.require(`music ${name}: the sound server hears it`, heard !== null);
      const rate = await visit.evaluate(() => tessarineTestHooks.contexts.map((c) => c.sampleRate));
      if (block) {
        await visit.evaluate(
          (ms, every, waiting) => {
            tessarineTestHooks.blocks = [];
            tessarineTestHooks.blockLengths = [];
            setInterval(() => {
              const start = performance.now();
              tessarineTestHooks.blocks.push(performance.timeOrigin + start);
              if (waiting) {
                const request = new XMLHttpRequest();
                request.open('GET', 'sleep', false);
                request.send();
              }
              while (performance.now() < start + ms);
              tessarineTestHooks.blockLengths.push(performance.now() - start);
            }, every);
          },
          BLOCK.ms,
          BLOCK.every,
          run.name === 'chromium',
        );
      }
      // The recording's own length is what is waited for.
      await eventually(() => run.pulse.mark() >= mark + heard + seconds * RATE + RATE / 2, seconds * 1000 + DEADLINE);
      const samples = run.pulse.since(mark);
      if (run.shots) {
        const file = path.join(run.shots, `music-${block ? 'blocked' : hooks.contextRate}-${run.name}.s16`);
        fs.writeFileSync(file, samples);
      }
      // The first second is the output's: it may still be finding its latency.
      const found = findGlitches(mono(samples).subarray(0, heard + seconds * RATE), run.reference, {settleSeconds: 1});
      if (found.error) {
        suite.check(`music ${name}: found in the render`, false, found.error);
        continue;
      }
      const {repeated, skipped, silent, unmatched} = found.counts;
      const glitches = repeated + skipped + silent + unmatched;
      suite.figure(
        `music ${name}: context at ${rate.join(', ')} Hz; ${found.windows} windows of 50 ms; ` +
          `median correlation ${found.score.toFixed(3)}; lag ${((found.firstLag / RATE) * 1000).toFixed(1)} ms ` +
          `-> ${((found.lastLag / RATE) * 1000).toFixed(1)} ms; glitches: ${repeated} repeated, ` +
          `${skipped} skipped, ${silent} silent, ${unmatched} unmatched`,
      );
      if (found.startup.length) {
        suite.figure(
          `music ${name}: in the first second: ` +
            found.startup.map((g) => `${g.kind} at ${g.second.toFixed(2)} s`).join(', '),
        );
      }
      suite.check(`music ${name}: plays the module (median correlation ${found.score.toFixed(3)})`, found.score >= 0.9);
      if (block) {
        // A block shows where a glitch falls between its start and the output's
        // latency after its end (the recording's seconds count from the mark).
        const blocks = (await visit.evaluate(() => tessarineTestHooks.blocks))
          .map((at) => (at - markedAt) / 1000)
          .filter((at) => at < heard / RATE + seconds - 1);
        const within = (g, at) => g.second >= at - 0.05 && g.second <= at + BLOCK.ms / 1000 + 0.4;
        const showing = (starts) => starts.filter((at) => found.stretches.some((g) => within(g, at)));
        const shown = showing(blocks);
        const controls = showing(blocks.map((at) => at + BLOCK.every / 2000));
        for (const g of found.stretches.slice(0, 12)) {
          const during = blocks.some((at) => within(g, at));
          suite.figure(
            `  ${g.kind} at ${g.second.toFixed(2)} s${g.ms ? ` (${g.ms.toFixed(0)} ms)` : ''}` +
              (during ? ', during a block' : ''),
          );
        }
        const lengths = await visit.evaluate(() => tessarineTestHooks.blockLengths);
        suite.figure(
          `music ${name}: blocks of ${Math.min(...lengths).toFixed(0)} to ` +
            `${Math.max(...lengths).toFixed(0)} ms (${run.name === 'chromium' ? 'waiting' : 'busy'}); ` +
            `${glitches} glitch(es) in all; ${shown.length} of ${blocks.length} blocks show in the music, ` +
            `${controls.length} of the stretches between them`,
        );
        const clearlyMore = shown.length >= blocks.length / 2 && shown.length > controls.length + blocks.length / 4;
        suite.check(
          `music ${name}: the blocks do not show in the music (a glitch at ${shown.length} of ` +
            `${blocks.length}, at ${controls.length} stretches between them)`,
          blocks.length >= 5 && !clearlyMore,
        );
        const ticks = await visit.evaluate(() => tessarineTestHooks.ticks);
        const sorted = [...ticks].sort((x, y) => x - y);
        const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(3);
        suite.figure(
          `CPU per tick in the page: median ${at(0.5)} ms, 95th percentile ${at(0.95)} ms, ` +
            `max ${sorted.at(-1).toFixed(3)} ms over ${sorted.length} ticks`,
        );
      } else {
        for (const g of found.stretches.slice(0, 8)) {
          suite.figure(`  ${g.kind} at ${g.second.toFixed(2)} s${g.ms ? ` (${g.ms.toFixed(0)} ms)` : ''}`);
        }
      }
      const errors = await ownErrors(visit);
      suite.check(`music ${name}: no console errors`, errors.length === 0, errors.join(' | '));
    } finally {
      await visit.close();
    }
  }
}

// The page runs fully as a visitor meets it: it draws, and a click opens the box
// and starts the music that the sound server hears (through `output`, when given).
async function runsFully(run, visit, label, output) {
  const {suite} = run;
  const ready = await visit.event('ready');
  suite.require(`${label}: page loads and draws`, ready);
  const mark = run.pulse.mark();
  await visit.page.mouse.click(...centre(ready.rect));
  const boxes = await boxesOpened(visit);
  suite.check(
    `${label}: a click opens the box`,
    JSON.stringify(boxes) === JSON.stringify([BOX]),
    JSON.stringify(boxes),
  );
  const heard = await soundSince(run, mark);
  suite.check(
    `${label}: the click starts the music: the sound server hears it`,
    heard !== null,
    heard !== null ? `first sound ${((heard / RATE) * 1000).toFixed(0)} ms after the click` : 'silence',
  );
  suite.check(
    `${label}: the page plays the module${output ? ` on the ${output}'s output` : ''}`,
    await statusIs(visit, {playing: true, module: 'loaded', ...(output ? {output} : {})}),
    await status(visit),
  );
}

// Where hosts and browsers put the page: plain http under a host name (no secure
// context, so no audio worklet: the music plays on the page's thread), a strict
// Content Security Policy, a file opened from disk, which Chromium will not let
// load the program (the page says so) while Firefox runs it, and a browser with
// no sound at all, where the page says so under a window that works as ever.
async function wherePagesGo(run) {
  const {suite} = run;
  const mute = await Visit.open(run, run.url, {hooks: {noWebAudio: true}});
  try {
    const ready = await mute.event('ready');
    suite.require('no Web Audio: page loads and draws', ready);
    await mute.page.mouse.click(...centre(ready.rect));
    suite.check('no Web Audio: a click opens the box', (await boxesOpened(mute)).length === 1);
    const note = await mute.evaluate(() => {
      const line = document.getElementById('sound-note');
      return {text: line.textContent, shown: line.getClientRects().length > 0};
    });
    suite.figure(`no Web Audio: "${note.text}"`);
    suite.check(
      'no Web Audio: a line under the window says there is no music, and why',
      note.shown && /No music: .*Web Audio/.test(note.text),
      JSON.stringify(note),
    );
    const errors = await ownErrors(mute);
    suite.check('no Web Audio: no page error', errors.length === 0, errors.join(' | '));
  } finally {
    await mute.close();
  }

  if (run.session) {
    suite.figure(
      `plain http under a host name: not in ${run.name}, which has no setting that points a host name at this machine`,
    );
  } else {
    const plain = await Visit.open(run, run.url.replace('127.0.0.1', PLAIN_HOST));
    try {
      const secure = await plain.evaluate(() => isSecureContext);
      suite.require('plain http under a host name: no secure context', secure === false, String(secure));
      await runsFully(run, plain, 'plain http under a host name', 'page');
      const errors = await ownErrors(plain);
      suite.check('plain http under a host name: no page error', errors.length === 0, errors.join(' | '));
    } finally {
      await plain.close();
    }
  }

  const server = await run.serve(run.site, {}, {headers: {'Content-Security-Policy': STRICT_POLICY}});
  const strict = await Visit.open(run, server.url);
  try {
    await runsFully(run, strict, 'strict policy', 'worklet');
    const violations = await strict.evaluate(() => tessarineTestHooks.violations);
    const errors = await ownErrors(strict);
    suite.check(
      `strict policy (${STRICT_POLICY}): no violation, no console error`,
      violations.length === 0 && errors.length === 0,
      [...violations, ...errors].join(' | '),
    );
  } finally {
    await strict.close();
    await server.close();
  }

  if (run.session) {
    suite.figure(
      `opened from disk: not in ${run.name}: the test's hooks come from its server, which a file never meets`,
    );
    return;
  }
  const fromDisk = await Visit.open(run, `file://${path.resolve(run.site)}/index.html`);
  try {
    if (run.name === 'chromium') {
      const said = await failureShown(fromDisk.page.mainFrame());
      suite.figure(`opened from disk: "${said?.text}"`);
      suite.check(
        'opened from disk: the page says the browser blocks it and how to serve it',
        said && said.alert && !said.busy && /from disk.*serve the folder/i.test(said.text),
        JSON.stringify(said),
      );
    } else {
      await runsFully(run, fromDisk, 'opened from disk');
    }
  } finally {
    await fromDisk.close();
  }
}

// The line the window's likeness shows when the program cannot start, once one
// is visible: {text, alert, busy}; null when none shows before the hang bound.
function failureShown(frame) {
  return eventually(
    () =>
      frame
        .evaluate(() => {
          const line = [...document.querySelectorAll('.window.placeholder .failure')].find(
            (p) => p.getClientRects().length > 0 && getComputedStyle(p).visibility === 'visible',
          );
          if (!line) return null;
          return {
            text: line.textContent,
            alert: line.getAttribute('role') === 'alert',
            busy: line.closest('.window').getAttribute('aria-busy') === 'true',
          };
        })
        .catch(() => null),
    HANG,
  );
}

// Where the program cannot start, the window's likeness says why and what to do,
// as an alert, no longer busy: a file missing, scripts refused for their type, a
// policy that forbids WebAssembly, a damaged program, a sandbox without an origin.
const START_FAILURES = [
  {
    name: "the program's WebAssembly missing",
    says: /tessarine\.wasm did not download \(HTTP 404\)/,
    answers: {'tessarine.wasm': {status: 404}, 'tessarine.wasm.gz': {status: 404}},
  },
  {name: "the program's script missing", says: /tessarine\.js did not load/, answers: {'tessarine.js': {status: 404}}},
  {
    name: 'scripts sent as text/plain with nosniff',
    says: /scripts did not run/,
    options: {types: {'.js': 'text/plain'}, headers: {'X-Content-Type-Options': 'nosniff'}},
  },
  {
    name: 'a policy without wasm-unsafe-eval',
    says: /Content Security Policy forbids WebAssembly/,
    options: {headers: {'Content-Security-Policy': "default-src 'self'"}},
  },
  {
    name: 'a damaged program',
    says: /tessarine\.wasm does not compile/,
    answers: {'tessarine.wasm.gz': {body: zlib.gzipSync(Buffer.from('\0asm\x01\0\0\0 not a program'))}},
  },
  {name: 'a sandboxed frame without its own origin', says: /allow-same-origin/, framed: 'allow-scripts'},
];

async function startFailures(run) {
  const {suite} = run;
  for (const {name, says, answers = {}, options = {}, framed} of START_FAILURES) {
    const frameAnswer = framed && {
      'frame.html': {
        body: Buffer.from(
          `<!doctype html><title>A frame</title><iframe sandbox="${framed}" src="index.html" width="720" height="300">` +
            '</iframe>',
        ),
      },
    };
    const server = await run.serve(run.site, {...answers, ...frameAnswer}, options);
    const visit = await Visit.open(run, server.url + (framed ? 'frame.html' : ''));
    try {
      const frame = framed ? await visit.frame() : visit.page.mainFrame();
      const said = frame && (await failureShown(frame));
      suite.figure(`start-up failure, ${name}: "${said?.text}"`);
      suite.check(
        `start-up failure, ${name}: one line says why, as an alert, no longer busy`,
        said && said.alert && !said.busy && says.test(said.text),
        JSON.stringify(said),
      );
      const offered =
        frame &&
        (await frame.evaluate(() =>
          [...document.querySelectorAll('.controls button')]
            .filter((b) => b.getClientRects().length > 0)
            .map((b) => b.id),
        ));
      suite.check(
        `start-up failure, ${name}: Pause and Mute are not offered`,
        offered?.length === 0,
        JSON.stringify(offered),
      );
    } finally {
      await visit.close();
      await server.close();
    }
  }
}

// Pause and Mute, by keyboard alone, for a visitor who asked for reduced motion:
// the scene shows its first frame and waits until Pause is pressed again, then
// goes on one tick at a time, with the ticks missed meanwhile not made up; Mute
// silences the music and unmuting brings it back. Firefox cannot emulate the
// preference, so there the page's question is answered for it.
async function controls(run) {
  const {suite} = run;
  const reduced =
    run.name === 'chromium'
      ? {prepare: (page) => page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}])}
      : {hooks: {reducedMotion: true}};
  const visit = await Visit.open(run, run.url, reduced);
  const frames = () => visit.evaluate(() => tessarineTestHooks.frames);
  const pressed = (id) => visit.evaluate((i) => document.getElementById(i).getAttribute('aria-pressed'), id);
  const focused = () => visit.evaluate(() => document.activeElement?.id || document.activeElement?.className);
  // The page's own word that no tick can come: its timers have fired and none is armed.
  const stopped = () => visit.until(() => Module.timersArmed() === 0, HANG);
  try {
    suite.require('reduced motion: the first frame is drawn', await visit.event('first-frame'));
    suite.check(
      'reduced motion: no tick after the first frame until Pause is pressed again',
      (await stopped()) && (await frames()) === 1,
      `${await frames()} frames`,
    );
    const names = await visit.evaluate(() =>
      [...document.querySelectorAll('.controls button')].map(
        (b) => `${b.textContent}:${b.getAttribute('aria-pressed')}`,
      ),
    );
    suite.check(
      'reduced motion: Pause shows pressed, Mute not',
      JSON.stringify(names) === '["Pause:true","Mute:false"]',
      JSON.stringify(names),
    );

    await visit.page.keyboard.press('Tab');
    await visit.page.keyboard.press('Tab');
    suite.require('Tab reaches Pause after the window', (await focused()) === 'pause', await focused());
    await visit.page.keyboard.press('Enter');
    const before = await visit.evaluate(() => tessarineTestHooks.ticks.length);
    const pressedAt = performance.now();
    const moved = await visit.until((n) => tessarineTestHooks.ticks.length >= n + 5, DEADLINE, before);
    suite.figure(`Pause pressed again: 5 ticks in ${(performance.now() - pressedAt).toFixed(0)} ms`);
    // When each tick began: a timer never fires early, and ticks made up would come back to back.
    const starts = await visit.evaluate(() =>
      tessarineTestHooks.tickTimes.map((t, i) => t - tessarineTestHooks.ticks[i]),
    );
    const gaps = starts.slice(before).map((t, i, all) => (i ? t - all[i - 1] : Infinity));
    suite.check(
      'Enter on Pause plays: the scene moves, one tick at a time (no ticks made up)',
      (await pressed('pause')) === 'false' && moved && Math.min(...gaps) >= 90,
      `${starts.length - before} ticks, shortest gap ${Math.min(...gaps).toFixed(0)} ms`,
    );
    await visit.page.keyboard.press(' ');
    const paused = await frames();
    suite.check(
      'Space on Pause pauses again',
      (await pressed('pause')) === 'true' && (await stopped()) && (await frames()) <= paused + 1,
      `${(await frames()) - paused} frames since`,
    );

    await visit.page.keyboard.press('Tab');
    suite.require('Tab reaches Mute', (await focused()) === 'mute', await focused());
    suite.require(
      'the music plays (the first key press started it)',
      await statusIs(visit, {playing: true}),
      await status(visit),
    );
    suite.require('the sound server hears it', (await soundSince(run, run.pulse.mark())) !== null);
    const muting = run.pulse.mark();
    await visit.page.keyboard.press('Enter');
    const quiet =
      (await pressed('mute')) === 'true' &&
      (await statusIs(visit, {muted: true, playing: true})) &&
      (await silentWhilePlaying(run, visit, muting));
    suite.check(
      'Enter on Mute silences the music (a second of silence while it plays on)',
      quiet,
      `${JSON.stringify(quiet)}; ${await status(visit)}`,
    );
    const back = run.pulse.mark();
    await visit.page.keyboard.press(' ');
    suite.check(
      'Space on Mute brings it back',
      (await pressed('mute')) === 'false' && (await soundSince(run, back)) !== null,
      await status(visit),
    );
    const errors = await ownErrors(visit);
    suite.check('controls: no console errors', errors.length === 0, errors.join(' | '));
  } finally {
    await visit.close();
  }
}

// The first frame over a slow link from a host that compresses nothing (the
// test's own server), as Chromium emulates it, with a click on the window's
// likeness as soon as it shows: what the first frame waited for, and when that
// click's music came.
async function slowLink(run) {
  const {suite} = run;
  if (run.name !== 'chromium') {
    suite.figure(`slow link: not in ${run.name}, which cannot slow its own network as Chromium does`);
    return;
  }
  const server = await run.serve(run.site);
  const rate = (SLOW_LINK.kbps * 1000) / 8;
  const visit = await Visit.open(run, server.url, {
    waitUntil: null,
    prepare: async (page) => {
      await page.setCacheEnabled(false);
      await page.emulateNetworkConditions({download: rate, upload: rate, latency: SLOW_LINK.latency});
    },
  });
  try {
    const link = `${SLOW_LINK.kbps} kbit/s, ${SLOW_LINK.latency} ms`;
    const shown = await visit.event('placeholder', 4 * DEADLINE);
    suite.require(`slow link: the window's likeness shows`, shown);
    const mark = run.pulse.mark();
    await visit.page.mouse.click(...centre(shown.rect));
    const first = await visit.event('first-frame', 4 * DEADLINE);
    suite.require('slow link: the first frame comes', first);
    const files = await visit.evaluate(
      (at) =>
        performance
          .getEntriesByType('navigation')
          .concat(performance.getEntriesByType('resource'))
          .filter((e) => e.responseEnd <= at)
          .map((e) => [new URL(e.name).pathname.slice(1) || 'index.html', e.encodedBodySize]),
      first.at,
    );
    const sent = files.reduce((sum, [, bytes]) => sum + bytes, 0);
    const gzipped = files.reduce((sum, [name]) => {
      const file = path.join(run.site, name);
      return sum + (fs.existsSync(file) ? zlib.gzipSync(fs.readFileSync(file), {level: 9}).length : 0);
    }, 0);
    suite.figure(
      `slow link (${link}): the page shows its likeness at ${(shown.at / 1000).toFixed(1)} s and is ` +
        `clicked there; first frame at ${(first.at / 1000).toFixed(1)} s after ${sent} bytes as sent ` +
        `(${gzipped} if the host gzipped each file): ${files.map(([n, b]) => `${n} ${b}`).join(', ')}`,
    );
    suite.check(
      `slow link (${link}): first frame within ${SLOW_LINK.firstFrameBound / 1000} s`,
      first.at <= SLOW_LINK.firstFrameBound,
      `${(first.at / 1000).toFixed(1)} s`,
    );
    const heard = await soundSince(run, mark, 8 * DEADLINE);
    suite.check(
      `slow link (${link}): the early click's music plays`,
      heard !== null,
      heard !== null ? `heard ${(heard / RATE).toFixed(1)} s after the click` : 'silence',
    );
  } finally {
    await visit.close();
    await server.close();
  }
}

// Leaving the page ends the program as closing its window ends it on a desktop:
// the form's destroy handler runs, and with it BASS_Free, which releases the
// worklet. The page reports that on its way out; the report is kept in the tab's
// session storage and read back on the next page of the same site.
async function pageHide(run) {
  const {suite} = run;
  const server = await run.serve(run.site, {'next.html': {body: Buffer.from('<!doctype html><title>next</title>')}});
  const visit = await Visit.open(run, server.url);
  try {
    const ready = await visit.event('ready');
    suite.require('leaving: page loads and draws', ready);
    await visit.page.mouse.click(5, 5); // a gesture outside the window: the music starts, no box opens
    suite.require(
      'leaving: the worklet plays first',
      await statusIs(visit, {worklet: 'running', playing: true}),
      await status(visit),
    );
    await visit.evaluate(() => {
      tessarineTestHooks.audioChanged = (now) =>
        sessionStorage.setItem('tessarine-leaving', JSON.stringify({...now, at: Date.now()}));
    });
    const asked = Date.now();
    await visit.page.goto(new URL('next.html', server.url).href, {waitUntil: 'domcontentloaded', timeout: DEADLINE});
    const left = await visit.evaluate(() => JSON.parse(sessionStorage.getItem('tessarine-leaving')));
    suite.check(
      'leaving the page releases the worklet (the destroy handler ran)',
      left?.worklet === 'released' && left?.playing === false,
      JSON.stringify(left),
    );
    if (left?.worklet === 'released')
      suite.figure(`leaving: released ${left.at - asked} ms after the next page was asked for`);
  } finally {
    await visit.close();
    await server.close();
  }
}

// What axe-core finds wrong with the page as it stands, as "rule (impact): where"
// lines, and what it makes of the window's picture: {violations, picture}.
async function axeCheck(evaluate) {
  await evaluate(`${AXE}; 0`);
  return evaluate(`(async () => {
    const result = await axe.run(document, {resultTypes: ['violations']});
    const violations = result.violations.map((v) =>
      v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
    axe.setup(document);
    const canvas = document.querySelector('canvas.client');
    const node = canvas && axe.utils.getNodeFromTree(canvas);
    const picture = node ? {role: axe.commons.aria.getRole(node), name: axe.commons.text.accessibleTextVirtual(node),
                            focusable: axe.commons.dom.isFocusable(canvas)} : null;
    axe.teardown();
    return {violations, picture};
  })()`);
}

// axe-core finds nothing wrong with the page, with the box closed and open; what
// a screen reader is given for the window's picture is printed.
async function accessibility(run) {
  const {suite} = run;
  const visit = await Visit.open(run, run.url);
  try {
    const ready = await visit.event('ready');
    suite.require('accessibility: page loads and draws', ready);
    await visit.page.mouse.click(...centre(ready.rect));
    suite.require('accessibility: a click opens the box', (await boxesOpened(visit)).length === 1);
    const open = await axeCheck((code) => visit.evaluate(code));
    suite.check('axe-core: no violation with the box open', open.violations.length === 0, open.violations.join(' | '));
    await visit.page.keyboard.press('Escape');
    suite.require('accessibility: Escape closes the box', await boxClosed(visit));
    const closed = await axeCheck((code) => visit.evaluate(code));
    suite.check(
      'axe-core: no violation with the box closed',
      closed.violations.length === 0,
      closed.violations.join(' | '),
    );
    suite.figure(`axe-core sees the picture as ${JSON.stringify(closed.picture)}`);
    suite.check(
      'axe-core: the picture is a focusable image named by what it shows',
      closed.picture?.role === 'img' && /snow/i.test(closed.picture.name) && closed.picture.focusable,
      JSON.stringify(closed.picture),
    );
  } finally {
    await visit.close();
  }
}

// Every file the page needs comes once, in one request, from a host that
// compresses nothing, over a link as slow as SLOW_LINK's (the test server's own
// pacing, so every engine meets the same link); what the first frame waited for
// and when it came are printed.
async function downloads(run) {
  const {suite} = run;
  const server = await run.serve(run.site, {}, {link: (SLOW_LINK.kbps * 1000) / 8});
  const visit = await Visit.open(run, server.url);
  try {
    const first = await visit.event('first-frame', 4 * DEADLINE);
    suite.require('downloads: the first frame is drawn', first);
    const before = server.counts();
    const ready = await visit.event('ready');
    suite.require('downloads: page loads and draws', ready);
    await visit.page.mouse.click(...centre(ready.rect));
    suite.require(
      'downloads: the music plays',
      await statusIs(visit, {playing: true, worklet: 'running'}, 4 * DEADLINE),
      await status(visit),
    );
    const counts = server.counts();
    const bytes = Object.values(before).reduce((sum, [, b]) => sum + b, 0);
    suite.figure(
      `downloads (${run.name}, ${SLOW_LINK.kbps} kbit/s): first frame at ${(first.at / 1000).toFixed(1)} s ` +
        `after ${bytes} bytes: ` +
        Object.entries(before)
          .map(([name, [, b]]) => `${name} ${b}`)
          .join(', '),
    );
    suite.figure(
      `downloads (${run.name}): requests per file: ` +
        Object.entries(counts)
          .map(([name, [n]]) => `${name} ${n}`)
          .join(', '),
    );
    // The icon is the browser's own request, which Chromium may make twice of a
    // file the host forbids it to keep (no-store); every other file is the page's.
    const again = Object.entries(counts).filter(([name, [n]]) => n > 1 && name !== 'favicon.ico');
    suite.check(
      'downloads: each file requested once',
      again.length === 0 && 'tessarine.wasm.gz' in counts,
      JSON.stringify(counts),
    );
  } finally {
    await visit.close();
    await server.close();
  }
}

const CASES = [
  windowAndBox,
  keyboard,
  accessibility,
  downloads,
  controls,
  screens,
  quickStart,
  pressWhileLoading,
  hugeModule,
  withoutModule,
  errorBox,
  musicCalls,
  pageHide,
  wherePagesGo,
  startFailures,
  slowLink,
  music,
];

// The browser `name` started, hearing through `pulse`: {browser} for puppeteer,
// {session, version, stop} for one driven over WebDriver.
async function launch(name, pulse) {
  const settings = BROWSERS[name];
  if (!settings.driver) {
    const browser = await puppeteer.launch({
      ...settings,
      headless: true,
      timeout: DEADLINE,
      protocolTimeout: 2 * DEADLINE,
      env: {...process.env, PULSE_SERVER: pulse.server},
    });
    return {
      browser,
      version: await browser.version(),
      stop: async () => {
        await Promise.race([browser.close(), sleep(HANG)]);
        browser.process()?.kill('SIGKILL');
      },
    };
  }
  const x = await startXvfb();
  try {
    const driver = await startDriver(settings.driver, {DISPLAY: x.display, PULSE_SERVER: pulse.server});
    try {
      const session = await driver.session(settings.capabilities);
      await session.setWindowRect({width: 900, height: 640});
      const {browserName, browserVersion} = session.capabilities;
      return {
        session,
        version: `${browserName} ${browserVersion}`,
        stop: async () => {
          await Promise.race([session.quit().catch(() => {}), sleep(HANG)]);
          driver.stop();
          x.stop();
        },
      };
    } catch (error) {
      driver.stop();
      throw error;
    }
  } catch (error) {
    x.stop();
    throw error;
  }
}

async function runBrowser(name, options, pulse) {
  const suite = new Suite(`web page (${name})`);
  let browser;
  try {
    browser = await launch(name, pulse);
  } catch (error) {
    suite.check(`${name} starts`, false, error.message.split('\n')[0]);
    return suite.finish();
  }
  // A browser driven over WebDriver gets the page's hooks from the test's servers.
  const inject = browser.session ? DRIVER_HOOKS : null;
  const run = {
    suite,
    browser: browser.browser,
    session: browser.session,
    name,
    pulse,
    site: options.site,
    errorSite: options.errorSite,
    musicCalls: options.musicCalls,
    reference: options.reference,
    shots: options.shots,
    serve: (folder, answers, settings = {}) => serve(folder, answers, {...settings, inject}),
  };
  // The music case's synchronous requests wait on `sleep`.
  const site = await run.serve(options.site, {sleep: {delay: BLOCK.ms}});
  run.url = site.url;
  suite.figure(`${name}: ${browser.version}`);
  const skip = BROWSERS[name].skip || {};
  for (const test of CASES.filter((c) => !options.cases || options.cases.includes(c.name))) {
    if (skip[test.name]) {
      suite.figure(`${test.name}: not in ${name}: ${skip[test.name]}`);
      continue;
    }
    try {
      await test(run);
    } catch (error) {
      // One broken case must not hide the others' results.
      if (!(error instanceof Stopped)) {
        suite.check(`${test.name} ran without an exception`, false, String(error.stack || error).slice(0, 500));
      }
    }
  }
  await site.close();
  await browser.stop();
  return suite.finish();
}

async function main() {
  const {values} = parseArgs({
    options: {
      site: {type: 'string'},
      'error-site': {type: 'string'},
      'music-calls': {type: 'string'},
      reference: {type: 'string'},
      shots: {type: 'string'},
      browsers: {type: 'string', default: 'chromium,firefox,webkit'},
      cases: {type: 'string'},
    },
  });
  if (!values.site || !values['error-site'] || !values.reference) {
    console.error(
      'usage: node page.test.mjs --site DIR --error-site DIR --reference RAW [--shots DIR] [--browsers LIST]',
    );
    return 2;
  }
  const raw = fs.readFileSync(values.reference);
  const names = CASES.map((c) => c.name);
  const unknown = (values.cases?.split(',') || []).filter((c) => !names.includes(c));
  if (unknown.length) {
    console.error(`no such case: ${unknown.join(', ')}; the cases are: ${names.join(', ')}`);
    return 2;
  }
  const options = {
    site: values.site,
    errorSite: values['error-site'],
    shots: values.shots,
    cases: values.cases?.split(','),
    musicCalls: values['music-calls'],
    reference: mono(new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1)),
  };
  if (options.shots) fs.mkdirSync(options.shots, {recursive: true});
  const pulse = await startPulse();
  let ok = true;
  try {
    for (const name of values.browsers.split(',')) {
      if (!BROWSERS[name]) throw new Error(`no such browser: ${name}`);
      ok = (await runBrowser(name, options, pulse)) && ok;
    }
  } finally {
    pulse.stop();
  }
  return ok ? 0 : 1;
}

process.exitCode = await main();
process.exit();
