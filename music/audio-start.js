// The page's sound output, started the way a browser allows: the audio context
// is made in the visitor's first activation (a click or a tap, Enter or Space on
// the window's picture: Module.isActivation, web/page.js; a later one resumes a
// context the browser kept suspended), or taken over from the page's
// own script when the press came while the program loaded (web/page.js). The
// sound library renders into it through a node of its own, with its own
// WebAssembly instance (tessarine-worklet.js and .wasm, worklet-processor.js):
// - an AudioWorkletNode, on the browser's audio thread, wherever the browser
//   offers worklets (a secure page: https, localhost, a file). A busy page
//   does not reach it.
// - elsewhere (plain http on another host name, an old browser), a
//   ScriptProcessorNode on the page's thread, whose blocks are long enough that
//   the scene's ticks do not starve it.
// Its wasm is downloaded as the output opens, so it is there by the first press,
// and compiled only then: a visitor who never asks for sound never pays for it,
// and the page's start-up does not. The music goes through a gain node that the
// page's Mute control closes (Module.muted, web/page.js).
//
// For the page's tests: with Module.testHooks.audio (audio-status.js), the
// library posts what it renders, in order from its first block, silence
// included, and each batch of 2048 frames comes to audio.record(samples, rate)
// as a fresh Int16Array of interleaved stereo, the exact values played (a
// sample s was played as s / 32768), with the context's rate.
var TessarineAudioStart = (() => {
  const status = TessarineAudioStatus;
  // Frames per block on the page's thread: 186 ms at 44100 Hz.
  const kPageBlockFrames = 8192;
  let current = null;

  function available() {
    return typeof AudioContext === 'function' && typeof WebAssembly === 'object';
  }

  function listen(output, on) {
    for (const name of Module['pressEvents']) {
      if (on) document.addEventListener(name, output.press, true);
      else document.removeEventListener(name, output.press, true);
    }
  }

  // The output for a library asking for `rate` on `device`; `received(message)`
  // hears the library's messages (worklet-processor.js) once it runs, and
  // `output.post(message, transfer)` reaches it.
  function open(rate, device, received) {
    const output = {
      rate,
      device,
      received,
      download: Module['downloadWasm']('tessarine-worklet.wasm'),
      wasm: null,
      context: null,
      gain: null,
      node: null,
      post: null,
    };
    output.download.catch(() => {});
    output.press = (event) => {
      if (!Module['isActivation'](event)) return;
      if (!output.context) {
        makeContext(output, null);
      } else if (output.context.state === 'suspended') {
        output.context.resume().catch(() => {});
      }
    };
    current = output;
    status.report({context: 'none', rate: 0, output: 'none', worklet: 'none'});
    listen(output, true);
    const early = Module['takeEarlyPress'] ? Module['takeEarlyPress']() : {pressed: false, context: null};
    if (early.pressed) {
      // Out of the program's start-up, which making a context would hold up.
      setTimeout(() => {
        if (output === current && !output.context) makeContext(output, early.context);
        else if (early.context) early.context.close().catch(() => {});
      }, 0);
    }
    return output;
  }

  // A context at the rate the library asked for: the one made in an early press
  // where it runs at that rate, else a new one (the press has already let sound start).
  function newContext(output, early) {
    if (early && early.sampleRate === output.rate) return early;
    if (early) early.close().catch(() => {});
    for (const settings of [{sampleRate: output.rate}, undefined]) {
      try {
        return new AudioContext(settings);
      } catch (e) {
        // the browser's own rate, then
      }
    }
    return null;
  }

  function makeContext(output, early) {
    const context = newContext(output, early);
    if (!context) {
      status.report({context: 'unavailable'});
      Module['showSoundNote'](
        'No music: the browser would not open a sound output; ' + 'check the sound settings, then reload.',
      );
      return;
    }
    output.context = context;
    // A context closed by close() still reports its closing, unless another has come since.
    context.onstatechange = () => {
      if (output === current || current === null) status.report({context: context.state});
    };
    const worklet = typeof AudioWorkletNode === 'function' && !!context.audioWorklet;
    status.report({
      context: context.state,
      rate: context.sampleRate,
      output: worklet ? 'worklet' : 'page',
      worklet: 'starting',
    });
    output.gain = context.createGain();
    output.gain.gain.value = Module['muted'] ? 0 : 1;
    output.gain.connect(context.destination);
    output.wasm = output.download.then((blob) => Module['compileDownloaded'](blob));
    (worklet ? startWorklet : startOnPage)(output).catch((error) => failed(output, error.message || String(error)));
  }

  async function startWorklet(output) {
    const context = output.context;
    const [wasm] = await Promise.all([output.wasm, context.audioWorklet.addModule('tessarine-worklet.js')]);
    if (output !== current) return;
    const node = new AudioWorkletNode(context, 'tessarine', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: {wasm, device: output.device, rate: output.rate, record: !!status.recorder()},
    });
    node.port.onmessage = (event) => deliver(output, event.data);
    node.onprocessorerror = () => failed(output, 'the processor stopped');
    node.connect(output.gain);
    output.node = node;
    output.post = (message, transfer) => node.port.postMessage(message, transfer || []);
  }

  // The player's script, loaded once into the page (it declares classes of its own).
  let playerScript = null;
  function loadPlayer() {
    if (!playerScript) {
      playerScript = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'tessarine-worklet.js';
        script.onload = resolve;
        script.onerror = () => reject(new Error('tessarine-worklet.js did not load'));
        document.head.append(script);
      });
      playerScript.catch(() => {
        playerScript = null;
      });
    }
    return playerScript;
  }

  async function startOnPage(output) {
    const [wasm] = await Promise.all([output.wasm, loadPlayer()]);
    if (output !== current) return;
    const context = output.context;
    // Messages go both ways as tasks, as they would between threads.
    const player = new TessarinePlayer(
      {wasm, device: output.device, rate: output.rate, record: !!status.recorder()},
      context.sampleRate,
      (message) => setTimeout(() => deliver(output, message), 0),
    );
    const node = context.createScriptProcessor(kPageBlockFrames, 0, 2);
    node.onaudioprocess = (event) => {
      const block = event.outputBuffer;
      player.render([block.getChannelData(0), block.getChannelData(1)]);
    };
    node.connect(output.gain);
    output.node = node;
    output.post = (message) => setTimeout(() => player.received(message), 0);
  }

  function failed(output, message) {
    if (output !== current) return;
    status.report({worklet: 'failed', playing: false});
    console.error('Music: ' + message);
    Module['showSoundNote'](`No music: the sound library did not start (${message}); reload the page.`);
  }

  function deliver(output, message) {
    if (output !== current) return;
    switch (message.type) {
      case 'ready':
        status.report({worklet: 'running'});
        break;
      case 'failed':
        failed(output, message.message);
        return;
      case 'audio': {
        const recorder = status.recorder();
        if (recorder) recorder.record(message.samples, output.context.sampleRate);
        return;
      }
    }
    output.received(message);
  }

  // The library is told to free itself; node and context are closed.
  function close(output) {
    if (output !== current) return;
    current = null;
    listen(output, false);
    if (output.post) output.post({type: 'free'});
    if (output.node) {
      output.node.disconnect();
      if (output.node.port) output.node.port.onmessage = null;
    }
    if (output.context) output.context.close().catch(() => {});
    status.report({worklet: output.context ? 'released' : 'none', playing: false});
  }

  function applyMuted() {
    const muted = !!Module['muted'];
    if (current && current.gain) {
      const context = current.context;
      // A short fade, so the cut makes no click.
      current.gain.gain.setTargetAtTime(muted ? 0 : 1, context.currentTime, 0.01);
    }
    status.report({muted});
  }
  Module['onMutedChanged'] = applyMuted;
  status.report({muted: !!Module['muted']});

  return {available, open, close};
})();
