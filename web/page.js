// The page's own script, run before any other. (The page has no inline script
// or style, so that a strict Content Security Policy runs it.) It makes the
// program's Module, takes a press made while the program still loads, says why
// the program could not start, and runs the page's two controls.
//
// What the program (tessarine.js) and its music (the music scripts) find on Module:
// - frameWindow(caption, client): a window's frame on the page, with `caption`
//   in its caption bar and `client` (the program's canvas) as its client area,
//   returned hidden: the window's likeness that the page shows while the
//   program loads, for the first window, else a new frame on the desktop. The
//   one script that knows the frame's shape (index.html, page.css).
// - instantiateWasm: the program's WebAssembly, compiled as it arrives.
// - downloadWasm(name), then compileDownloaded(blob): the compiled WebAssembly
//   module `name` from this folder, in two steps: the download at once, the
//   compiling (the costly part) when it is wanted. Where the browser can
//   inflate gzip, `name`.gz is fetched (the folder holds both), so a host that
//   compresses nothing still sends it small; whatever the host did to it, a
//   body that is gzip is inflated here. The program's own is fetched the same way.
// - pressEvents, isActivation(event): the events that may ask for sound, and
//   whether one of them does: a click or a tap anywhere, Enter or Space on the
//   window's picture (which the program takes as a click). Tab and every other
//   key only move about the page, so they start nothing.
// - takeEarlyPress(): {pressed, context}: whether the visitor made such a press
//   before the music opened its output, and the AudioContext made in that
//   press, since a browser lets sound start there (null where none could be
//   made). From then on the page leaves presses to the music.
// - scenePaused, onScenePausedChanged(): the Pause control's state, and what the
//   program does when it changes. A visitor who prefers reduced motion starts
//   with it paused.
// - muted, onMutedChanged(): the same for the Mute control.
// - showSoundNote(text): one line under the window saying why there is no music.
// - testHooks: what a test put there before the page loaded (tessarineTestHooks).
'use strict';

// The style sheet shows the line that says the scripts did not run unless this ran.
document.documentElement.classList.add('scripted');

var Module = (() => {
  const kProgram = 'tessarine';
  // The events in which a browser lets a page start sound. Not pointerdown: a
  // finger's touching down is no permission yet, only its lifting (pointerup,
  // touchend) is; a mouse's press already is, and its click still carries it.
  // Space acts on the picture as it comes up, but keyup lets no sound start, so
  // its keydown is the one that counts.
  const kPressEvents = ['pointerup', 'click', 'touchend', 'keydown'];
  const page = {
    testHooks: globalThis.tessarineTestHooks,
  };

  // ---- the program's start-up and what can stop it ----

  const whenParsed = (then) => {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', then, {once: true});
    else then();
  };
  // The program has not shown its window yet.
  const starting = () => document.readyState === 'loading' || document.querySelector('.window.placeholder') !== null;
  let failed = false;

  // One line in the window's place, announced as an alert; the console has the
  // detail. Pause and Mute go (page.css), as they have nothing to act on.
  function failure(text, detail) {
    if (failed) return;
    failed = true;
    console.error(`Tessarine did not start: ${text}`, detail !== undefined ? detail : '');
    document.documentElement.classList.add('failed');
    whenParsed(() => {
      const placeholder = document.querySelector('.window.placeholder');
      if (!placeholder) return;
      const line = document.createElement('p');
      line.className = 'failure';
      line.setAttribute('role', 'alert');
      line.textContent = text;
      placeholder.querySelector('.client').replaceChildren(line);
      placeholder.removeAttribute('aria-busy');
    });
  }

  whenParsed(() => {
    const placeholder = document.querySelector('.window.placeholder');
    if (placeholder && !failed) placeholder.setAttribute('aria-busy', 'true');
  });

  class HttpError extends Error {
    constructor(name, status) {
      super(`${name}: HTTP ${status}`);
      this.status = status;
    }
  }

  let policyForbidsWasm = false;
  document.addEventListener('securitypolicyviolation', (event) => {
    if (event.blockedURI === 'wasm-eval' || /wasm/i.test(event.sample || '')) policyForbidsWasm = true;
  });

  // What failed while `file` was being fetched, compiled or started, and what to do.
  function whatFailed(file, error) {
    if (error instanceof HttpError) return `${file} did not download (HTTP ${error.status}): put it beside this page.`;
    if (typeof WebAssembly !== 'object') return 'This browser cannot run WebAssembly: use a current browser.';
    if (error instanceof WebAssembly.CompileError || error instanceof WebAssembly.RuntimeError) {
      if (policyForbidsWasm || /Content.Security|CSP|unsafe-eval/i.test(error.message)) {
        return "The site's Content Security Policy forbids WebAssembly: allow 'wasm-unsafe-eval' in its script-src.";
      }
      return `${file} does not compile here: reload, or use a current browser.`;
    }
    if (error instanceof WebAssembly.LinkError) {
      return `${kProgram}.js and ${kProgram}.wasm are from different builds: put both of one build beside this page.`;
    }
    if (location.protocol === 'file:') {
      return (
        'Opened from disk, this browser blocks the program: serve the folder (python3 -m http.server in it) ' +
        'and open http://localhost:8000/.'
      );
    }
    if (self.origin === 'null') {
      return 'In a sandboxed frame without its own origin the program cannot load: the frame needs allow-same-origin.';
    }
    return `${file} did not download: check the connection, then reload.`;
  }

  async function fetchOk(name) {
    const response = await fetch(name, {credentials: 'same-origin'});
    if (!response.ok) throw new HttpError(name, response.status);
    return response;
  }

  // A wasm body as it comes, inflated where it is gzip (told by its first two
  // bytes, so a host's own Content-Encoding changes nothing).
  async function wasmBody(stream) {
    const reader = stream.getReader();
    let head = new Uint8Array(0);
    while (head.length < 2) {
      const read = await reader.read();
      if (read.done) break;
      const joined = new Uint8Array(head.length + read.value.length);
      joined.set(head);
      joined.set(read.value, head.length);
      head = joined;
    }
    const body = new ReadableStream({
      start(controller) {
        if (head.length) controller.enqueue(head);
      },
      async pull(controller) {
        const read = await reader.read();
        if (read.done) controller.close();
        else controller.enqueue(read.value);
      },
      cancel(reason) {
        return reader.cancel(reason);
      },
    });
    const gzip = head[0] === 0x1f && head[1] === 0x8b && typeof DecompressionStream === 'function';
    return gzip ? body.pipeThrough(new DecompressionStream('gzip')) : body;
  }

  async function fetchWasm(name) {
    if (typeof WebAssembly !== 'object') throw new Error('no WebAssembly');
    if (typeof DecompressionStream === 'function') {
      // A folder without the compressed copy still has the plain one.
      const response = await fetchOk(`${name}.gz`).catch((error) => {
        if (error instanceof HttpError) return null;
        throw error;
      });
      if (response) return response;
    }
    return fetchOk(name);
  }

  // Compiled as it comes, off the page's thread where the browser can.
  async function compileStream(stream) {
    const wasm = new Response(await wasmBody(stream), {headers: {'Content-Type': 'application/wasm'}});
    if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(wasm);
    return WebAssembly.compile(await wasm.arrayBuffer());
  }

  page.downloadWasm = async (name) => (await fetchWasm(name)).blob();
  page.compileDownloaded = (blob) => compileStream(blob.stream());

  // The program's own WebAssembly is asked for at once (this script runs first, in
  // the page's head), so its download overlaps those of the other scripts. The
  // fetch is the page's one request for it: a preload link would not be reused by
  // it in every engine, and WebKit would download the file twice.
  const programFile = `${kProgram}.wasm`;
  const programDownload = fetchWasm(programFile);
  programDownload.catch(() => {});

  page.instantiateWasm = (imports, started) => {
    const file = programFile;
    programDownload
      .then((response) => compileStream(response.body))
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => [instance, module]))
      .then(
        ([instance, module]) => {
          started(instance, module);
        },
        (error) => failure(whatFailed(file, error), error),
      );
    return {};
  };

  // A script of the page that did not load (missing, or refused for its type or by
  // a policy): the program's own stops the start; any other is the music's.
  window.addEventListener(
    'error',
    (event) => {
      const script = event.target;
      if (!(script instanceof HTMLScriptElement)) return;
      const file = new URL(script.src, document.baseURI).pathname.split('/').pop();
      if (file === `${kProgram}.js`) {
        failure(`${file} did not load: put it beside this page, served as text/javascript.`);
      } else {
        page.showSoundNote(`No music: ${file} did not load; put it beside this page.`);
      }
    },
    true,
  );

  // Whatever else goes wrong before the window shows.
  window.addEventListener('error', (event) => {
    if (event.target === window && starting()) {
      failure(`The program failed while starting (${event.message}): reload the page.`, event.error);
    }
  });
  let lastError = '';
  page.printErr = (text) => {
    lastError = String(text);
    console.warn(text);
  };
  page.onAbort = (what) => {
    if (starting()) failure(`The program failed while starting (${what}): reload the page.`);
  };
  page.onExit = (status) => {
    if (status !== 0 && starting()) {
      const what = lastError.replace(/^[a-z]+: /, '');
      failure(`The program stopped while starting${what ? ` (${what})` : ''}: reload the page.`);
    }
  };

  // ---- the windows' frames ----

  // The program runs only once the page has been parsed (tessarine.js is a
  // deferred script), so the likeness and the desktop are there.
  page.frameWindow = (caption, client) => {
    client.classList.add('client');
    let frame = document.querySelector('.window.placeholder');
    if (frame) {
      // Its caption is kept as it stands where the words agree (a browser then sees no new text to paint).
      frame.classList.remove('placeholder');
      frame.removeAttribute('aria-busy');
      frame.querySelector('.client').replaceWith(client);
    } else {
      frame = document.createElement('section');
      frame.className = 'window';
      const bar = document.createElement('div');
      bar.className = 'caption';
      frame.append(bar, client);
      (document.getElementById('desktop') || document.body).append(frame);
    }
    const bar = frame.querySelector('.caption');
    if (bar.textContent !== caption) bar.textContent = caption;
    frame.hidden = true;
    return frame;
  };

  // ---- a press before the music opens ----

  page.pressEvents = kPressEvents;
  page.isActivation = (event) =>
    event.type !== 'keydown' ||
    ((event.key === 'Enter' || event.key === ' ') &&
      event.target instanceof Element &&
      event.target.matches('canvas.client'));

  const early = {pressed: false, context: null};
  const earlyPress = (event) => {
    if (!page.isActivation(event)) return;
    early.pressed = true;
    if (early.context || typeof AudioContext !== 'function') return;
    try {
      early.context = new AudioContext();
    } catch (e) {
      early.context = null;
    }
  };
  kPressEvents.forEach((name) => document.addEventListener(name, earlyPress, true));
  page.takeEarlyPress = () => {
    kPressEvents.forEach((name) => document.removeEventListener(name, earlyPress, true));
    const taken = Object.assign({}, early);
    early.pressed = false;
    early.context = null;
    return taken;
  };

  // ---- the controls outside the window ----

  page.scenePaused = matchMedia('(prefers-reduced-motion: reduce)').matches;
  page.muted = false;

  page.showSoundNote = (text) =>
    whenParsed(() => {
      const note = document.getElementById('sound-note');
      if (note) note.textContent = text;
    });

  whenParsed(() => {
    const toggle = (id, key, changed) => {
      const button = document.getElementById(id);
      if (!button) return;
      button.setAttribute('aria-pressed', String(page[key]));
      button.addEventListener('click', () => {
        page[key] = !page[key];
        button.setAttribute('aria-pressed', String(page[key]));
        if (page[changed]) page[changed]();
      });
    };
    toggle('pause', 'scenePaused', 'onScenePausedChanged');
    toggle('mute', 'muted', 'onMutedChanged');
  });

  return page;
})();
