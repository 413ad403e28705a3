// What the page's music is doing, as the page's tests read it. The other music
// scripts (audio-start.js, page-audio.js) report each change here.
//
// Module.audioStatus() returns {context, rate, output, worklet, muted, module,
// playing, bytes}:
// - context: 'none' before the output is made, then the audio context's own
//   state ('suspended', 'running', 'closed'), or 'unavailable' when the browser
//   would not make one; rate: its sample rate.
// - output: where the sound library renders: 'none', 'worklet' (an
//   AudioWorkletNode, on the audio thread) or 'page' (on the page's thread,
//   where the browser offers no worklet).
// - worklet: the sound library's own state there: 'none', 'starting',
//   'running', 'failed' or 'released'.
// - muted: whether the page's Mute control holds the music silent.
// - module (the last one loaded): 'none', 'downloading', 'downloaded',
//   'refused' (HTTP or network error, or over the size limit), 'loaded' or
//   'rejected' (the library cannot play it); playing: true once the library
//   plays a loaded module; bytes: the download so far.
//
// Module.testHooks (made only by a test) may hold audioChanged(status), called
// with a copy of the status on every change, and audio.record(samples, rate)
// (see audio-start.js).
var TessarineAudioStatus = (() => {
  const status = {
    context: 'none',
    rate: 0,
    output: 'none',
    worklet: 'none',
    muted: false,
    module: 'none',
    playing: false,
    bytes: 0,
  };
  const hooks = () => (typeof Module === 'object' && Module['testHooks']) || {};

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

  // What a test records of the music, or null when no test asked.
  function recorder() {
    return hooks().audio || null;
  }

  Module['audioStatus'] = () => Object.assign({}, status);
  return {report, recorder};
})();
