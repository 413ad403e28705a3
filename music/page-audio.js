// The sound library's side on the page (BassPage.cpp makes the four calls reach
// it). The page's thread draws the scene and must never wait, so nothing here
// reads, parses or renders a module: the library proper (Bass.cpp over
// libopenmpt) runs in an AudioWorkletNode whose processor is a WebAssembly
// instance of its own (tessarine-worklet.js and .wasm beside the page,
// worklet-processor.js), fed by message. No SharedArrayBuffer: any static host
// serves it.
//
// - open: nothing sounds yet. A browser lets a page make sound only after the
//   visitor's first press of a key or a button, so the AudioContext is made in
//   the first of the GESTURES anywhere on the page (a later one resumes a
//   context the browser kept suspended), or at once when there was one while
//   the program loaded. The worklet's wasm is fetched and compiled at once, off
//   the page's thread, so it is ready by then.
// - loadFile: the download runs in the background, capped at `limit` bytes: a
//   Content-Length over it is refused before the body is read, a stream that
//   passes it is aborted. A file the page already requested (Module.workingFiles,
//   see web/working-directory.js) is taken over rather than asked for again.
// - The module's bytes go to the worklet (transferred, not copied) when both
//   they and the worklet are there; a play call goes after its load. So the
//   music starts when the gesture has happened and the module has arrived,
//   whichever comes last.
// - close: the worklet frees its library and stops; node and context are closed.
//
// For the page's tests (`Module.testHooks`, made only by a test):
// - audio.record(samples, rate): when `audio` exists at the first gesture, the
//   worklet posts what it renders, in order from its first block, silence
//   included, and each batch of 2048 frames comes here as a fresh
//   Int16Array of interleaved stereo, the exact values played (a sample s was
//   played as s / 32768), with the context's rate.
// - audioChanged(status): a copy of Module.audioStatus() on every change.
// - contextRate: the context is made at this rate instead of the one asked for.
// Module.audioStatus() returns {context, rate, worklet, module, playing, bytes}:
// context is 'none' before the first gesture, then the context's own state
// ('suspended', 'running', 'closed'), or 'unavailable'; worklet is 'none',
// 'starting', 'running', 'failed' or 'released'; module (the last one loaded) is
// 'none', 'downloading', 'downloaded', 'refused' (HTTP or network error, or over
// the limit), 'loaded' or 'rejected' (the worklet's libopenmpt cannot play it);
// playing is true once the worklet plays a loaded module; bytes counts the
// download so far.
var TessarineAudio = (() => {
  const status = {context: 'none', rate: 0, worklet: 'none', module: 'none', playing: false, bytes: 0};
  const hooks = () => Module['testHooks'] || {};
  let opened = null;

  // The events in which a browser lets a page start sound. Not pointerdown: a
  // finger's touching down is no permission yet, only its lifting (pointerup,
  // touchend) is; a mouse's press already is, and its click still carries it.
  const GESTURES = ['pointerup', 'click', 'touchend', 'keydown'];
  const listen = (handler) => GESTURES.forEach((name) => document.addEventListener(name, handler, true));
  const unlisten = (handler) => GESTURES.forEach((name) => document.removeEventListener(name, handler, true));

  // A visitor may press something while the program still loads: that press
  // counts as the first, and the context is made as soon as the output opens.
  let pressedWhileLoading = false;
  const earlyPress = () => {
    pressedWhileLoading = true;
  };
  listen(earlyPress);

  function report(changes) {
    let changed = false;
    for (const key of Object.keys(changes)) {
      if (status[key] !== changes[key]) {
        status[key] = changes[key];
        changed = true;
      }
    }
    if (changed && hooks().audioChanged) hooks().audioChanged(Object.assign({}, status));
  }

  function available() {
    return typeof AudioContext === 'function' && typeof AudioWorkletNode === 'function' &&
           typeof WebAssembly === 'object';
  }

  function compileWorklet() {
    const url = locateFile('tessarine-worklet.wasm');
    const bytes = () => fetch(url).then((response) => {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      return response.arrayBuffer();
    }).then((buffer) => WebAssembly.compile(buffer));
    // A server that sends the wasm under another type defeats streaming only.
    const wasm = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch(url)).catch(bytes) : bytes();
    wasm.catch(() => {});
    return wasm;
  }

  function open(rate, device) {
    const output = {rate, device, wasm: compileWorklet(), context: null, node: null, ready: false,
                    modules: new Map()};
    output.gesture = () => {
      if (!output.context) {
        makeContext(output);
      } else if (output.context.state === 'suspended') {
        output.context.resume().catch(() => {});
      }
    };
    listen(output.gesture);
    opened = output;
    report({context: 'none', rate: 0, worklet: 'none', module: 'none', playing: false, bytes: 0});
    unlisten(earlyPress);
    // Out of the program's start-up, which making a context would hold up.
    if (pressedWhileLoading) {
      pressedWhileLoading = false;
      setTimeout(() => {
        if (output === opened && !output.context) makeContext(output);
      }, 0);
    }
  }

  function makeContext(output) {
    let context;
    try {
      context = new AudioContext({sampleRate: hooks().contextRate || output.rate});
    } catch (e) {
      try {
        context = new AudioContext();
      } catch (e) {
        report({context: 'unavailable'});
        return;
      }
    }
    output.context = context;
    // A context closed by close() still reports its closing, unless another has come since.
    context.onstatechange = () => {
      if (output === opened || opened === null) report({context: context.state});
    };
    report({context: context.state, rate: context.sampleRate, worklet: 'starting'});
    const script = context.audioWorklet.addModule(locateFile('tessarine-worklet.js'));
    Promise.all([output.wasm, script]).then((ready) => {
      if (output !== opened) return;
      const wasm = ready[0];
      const node = new AudioWorkletNode(context, 'tessarine', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: {wasm, device: output.device, rate: output.rate, record: !!hooks().audio},
      });
      node.port.onmessage = (event) => received(output, event.data);
      node.onprocessorerror = () => failed(output, 'the processor stopped');
      node.connect(context.destination);
      output.node = node;
    }).catch((error) => failed(output, error.message || String(error)));
  }

  function failed(output, message) {
    if (output !== opened) return;
    report({worklet: 'failed', playing: false});
    console.error('Music: ' + message);
  }

  function received(output, message) {
    if (output !== opened) return;
    switch (message.type) {
      case 'ready':
        output.ready = true;
        report({worklet: 'running'});
        pump(output);
        break;
      case 'failed':
        failed(output, message.message);
        break;
      case 'loaded':
        report({module: message.ok ? 'loaded' : 'rejected'});
        break;
      case 'playing':
        report({playing: true});
        break;
      case 'audio':
        if (hooks().audio) hooks().audio.record(message.samples, output.context.sampleRate);
        break;
    }
  }

  // Hands the worklet every module that has arrived, and the plays asked for.
  function pump(output) {
    if (!output.ready) return;
    for (const handle of output.modules.keys()) {
      const module = output.modules.get(handle);
      if (!module.bytes) continue;
      const bytes = module.bytes;
      module.bytes = null;
      module.sent = true;
      output.node.port.postMessage({type: 'load', handle, bytes, flags: module.flags >>> 0, freq: module.freq >>> 0},
                                 [bytes]);
      if (module.play) output.node.port.postMessage({type: 'play', handle});
    }
  }

  function arrived(output, handle, bytes) {
    output.modules.get(handle).bytes = bytes;
    report({module: 'downloaded'});
    pump(output);
  }

  function add(handle, flags, freq) {
    const module = {flags, freq, bytes: null, sent: false, play: false, abort: null};
    opened.modules.set(handle, module);
    return module;
  }

  function loadMemory(handle, pointer, length, flags, freq) {
    add(handle, flags, freq);
    report({module: 'downloading', bytes: 0});
    arrived(opened, handle, HEAPU8.slice(pointer >>> 0, (pointer >>> 0) + (length >>> 0)).buffer);
  }

  // Only the page's own folder and what lies under it count as the working directory.
  function inWorkingDirectory(name) {
    try {
      const url = new URL(name, document.baseURI);
      return url.origin === location.origin;
    } catch (e) {
      return false;
    }
  }

  function loadFile(handle, name, offset, length, limit, flags, freq) {
    if (!inWorkingDirectory(name)) return false;
    const module = add(handle, flags, freq);
    const output = opened;
    const early = Module['workingFiles'] && Module['workingFiles'].get(name);
    if (early) Module['workingFiles'].delete(name);
    const controller = early ? early.controller : new AbortController();
    module.abort = controller;
    const response = early ? early.response : fetch(name, {signal: controller.signal});
    report({module: 'downloading', bytes: 0});
    download(response, offset >>> 0, length >>> 0, limit, controller)
        .then((bytes) => {
          if (output === opened) arrived(output, handle, bytes);
        })
        .catch(() => {
          if (output === opened) report({module: 'refused'});
        });
    return true;
  }

  function announcedOver(response, limit) {
    const announced = response.headers.get('Content-Length');
    // A compressed body's length says nothing certain of what it unpacks to.
    return announced !== null && !response.headers.get('Content-Encoding') && Number(announced) > limit;
  }

  // The bytes from `offset` on, `length` of them (0: all the rest, at most `limit`).
  async function download(responsePromise, offset, length, limit, controller) {
    const response = await responsePromise;
    if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
    const end = length ? offset + length : offset + limit;
    if (!length && announcedOver(response, end)) {
      controller.abort();
      throw new Error('over the limit');
    }
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const read = await reader.read();
      if (read.done) break;
      chunks.push(read.value);
      got += read.value.length;
      report({bytes: got});
      if (got >= end) {
        if (length) {
          reader.cancel().catch(() => {});
          break;
        }
        if (got > end) {
          controller.abort();
          throw new Error('over the limit');
        }
      }
    }
    if (got <= offset || (length && got < end)) throw new Error('too short');
    const bytes = new Uint8Array(Math.min(got, end) - offset);
    let at = -offset;
    for (const chunk of chunks) {
      const from = Math.max(0, -at);
      const to = Math.min(chunk.length, bytes.length - at);
      if (to > from) bytes.set(chunk.subarray(from, to), at + from);
      at += chunk.length;
    }
    return bytes.buffer;
  }

  function play(handle) {
    const module = opened.modules.get(handle);
    module.play = true;
    if (module.sent) opened.node.port.postMessage({type: 'play', handle});
  }

  function close() {
    const output = opened;
    if (!output) return;
    opened = null;
    unlisten(output.gesture);
    for (const module of output.modules.values()) {
      if (module.abort) module.abort.abort();
    }
    if (output.node) {
      output.node.port.postMessage({type: 'free'});
      output.node.disconnect();
      output.node.port.onmessage = null;
    }
    if (output.context) output.context.close().catch(() => {});
    report({worklet: output.context ? 'released' : 'none', playing: false});
  }

  // A request the page made before the program loaded (web/working-directory.js)
  // that announces more than any module the library takes (kMaxModuleBytes in
  // ModuleBytes.h) is dropped the moment its headers arrive, not when the
  // program gets round to opening it: its body is never downloaded.
  const kLargestModule = 64 * 1024 * 1024;
  for (const early of (Module['workingFiles'] || new Map()).values()) {
    early.response.then((response) => {
      if (announcedOver(response, kLargestModule)) early.controller.abort();
    }, () => {});
  }

  Module['audioStatus'] = () => (Object.assign({}, status));
  return {available, open, loadMemory, loadFile, play, close};
})();
