// The sound library's calls on the page (BassPage.cpp makes the four calls reach
// them). The page's thread draws the scene and must never wait, so nothing here
// reads, parses or renders a module: the library proper (Bass.cpp over
// libopenmpt) runs in the output that audio-start.js makes, fed by message. No
// SharedArrayBuffer: any static host serves it.
//
// - open: nothing sounds yet; the output is made at the visitor's first press
//   (audio-start.js). False where the browser has no Web Audio at all.
// - loadFile: the download from the page's folder runs in the background,
//   capped (capped-download.js); loadMemory: the caller's bytes, copied.
// - The module's bytes go to the library (transferred, not copied) once both
//   they and the library are there; a play call goes after its load. So the
//   music starts when the press has happened and the module has arrived,
//   whichever comes last.
// - close: the library frees itself and the output closes.
var TessarineAudio = (() => {
  const status = TessarineAudioStatus;
  let opened = null;

  function open(rate, device) {
    if (!TessarineAudioStart.available()) {
      Module['showSoundNote']('No music: this browser offers no Web Audio; a current one does.');
      return false;
    }
    const library = {modules: new Map(), ready: false, output: null};
    opened = library;
    status.report({module: 'none', playing: false, bytes: 0});
    library.output = TessarineAudioStart.open(rate, device, (message) => received(library, message));
    return true;
  }

  function received(library, message) {
    if (library !== opened) return;
    switch (message.type) {
      case 'ready':
        library.ready = true;
        pump(library);
        break;
      case 'loaded':
        status.report({module: message.ok ? 'loaded' : 'rejected'});
        break;
      case 'playing':
        status.report({playing: true});
        break;
    }
  }

  // Hands the library every module that has arrived, and the plays asked for.
  function pump(library) {
    if (!library.ready) return;
    for (const [handle, module] of library.modules) {
      if (!module.bytes) continue;
      const bytes = module.bytes;
      module.bytes = null;
      module.sent = true;
      library.output.post({type: 'load', handle, bytes, flags: module.flags >>> 0, freq: module.freq >>> 0}, [bytes]);
      if (module.play) library.output.post({type: 'play', handle});
    }
  }

  function add(handle, flags, freq) {
    const module = {flags, freq, bytes: null, sent: false, play: false, abort: null};
    opened.modules.set(handle, module);
    return module;
  }

  function arrived(library, handle, bytes) {
    library.modules.get(handle).bytes = bytes;
    status.report({module: 'downloaded'});
    pump(library);
  }

  // `bytes`: an ArrayBuffer of the module's own.
  function loadMemory(handle, bytes, flags, freq) {
    add(handle, flags, freq);
    status.report({module: 'downloading', bytes: 0});
    arrived(opened, handle, bytes);
  }

  // False, at once, for a name outside the page's own folder.
  function loadFile(handle, name, offset, length, flags, freq) {
    if (!TessarineDownload.inWorkingDirectory(name)) return false;
    const module = add(handle, flags, freq);
    const library = opened;
    module.abort = new AbortController();
    status.report({module: 'downloading', bytes: 0});
    TessarineDownload.download(name, offset >>> 0, length >>> 0, module.abort, (bytes) => {
      if (library === opened) status.report({bytes});
    }).then(
      (bytes) => {
        if (library === opened) arrived(library, handle, bytes);
      },
      () => {
        if (library === opened) status.report({module: 'refused'});
      },
    );
    return true;
  }

  function play(handle) {
    const module = opened.modules.get(handle);
    module.play = true;
    if (module.sent) opened.output.post({type: 'play', handle});
  }

  function close() {
    const library = opened;
    if (!library) return;
    opened = null;
    for (const module of library.modules.values()) {
      if (module.abort) module.abort.abort();
    }
    TessarineAudioStart.close(library.output);
  }

  return {open, loadMemory, loadFile, play, close};
})();
