// The web backend's windows (Form.cpp; a library for Emscripten's
// --js-library): a frame on the page holds each window's caption and its
// client area, a canvas. The page's own script (web/page.js) makes the frame,
// the one script that knows its shape; this file gives it the canvas and reads
// the visitor's pointer there (and keys.js its keys).
// What Emscripten and the browser give this library, and the other libraries it uses (__deps):
/* global mergeInto, LibraryManager, Module, HEAPU8, UTF8ToString, TessarineKeys, TessarineWindows, _TessarineLeftButtonDown, _TessarineLeftButtonUp, _TessarineCancelMouseCapture, document, ImageData */
mergeInto(LibraryManager.library, {
  // Each window by the id the program gave it: {frame, canvas, context}.
  $TessarineWindows__postset: 'TessarineWindows.all = new Map();',
  $TessarineWindows: {
    all: null,
    get: function (id) {
      return TessarineWindows.all.get(id);
    },
    hideAll: function () {
      for (const w of TessarineWindows.all.values()) w.frame.hidden = true;
    },
  },

  // `id` names the window in the page's table and comes back with each of its events.
  TessarineCreateFrame__deps: ['$TessarineWindows', '$TessarineKeys'],
  TessarineCreateFrame: function (id, caption, label, width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    // A screen reader meets a picture with the words the program gives for it;
    // the keyboard reaches it and presses it as it would a button.
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', UTF8ToString(label) || UTF8ToString(caption));
    canvas.tabIndex = 0;
    const frame = Module['frameWindow'](UTF8ToString(caption), canvas);

    // A client point from an event, whatever the canvas's displayed size.
    const point = (event) => {
      const box = canvas.getBoundingClientRect();
      return [
        Math.floor(((event.clientX - box.left) * canvas.width) / box.width),
        Math.floor(((event.clientY - box.top) * canvas.height) / box.height),
      ];
    };
    canvas.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      if (_TessarineLeftButtonDown(id, ...point(event))) canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointerup', (event) => {
      if (event.button === 0) _TessarineLeftButtonUp(id, ...point(event));
    });
    canvas.addEventListener('pointercancel', () => _TessarineCancelMouseCapture(id));
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    TessarineKeys.reportKeys(canvas, id);

    TessarineWindows.all.set(id, {frame, canvas, context: canvas.getContext('2d')});
  },

  TessarineDestroyFrame__deps: ['$TessarineWindows'],
  TessarineDestroyFrame: function (id) {
    TessarineWindows.get(id).frame.remove();
    TessarineWindows.all.delete(id);
  },

  TessarineSetCanvasSize__deps: ['$TessarineWindows'],
  TessarineSetCanvasSize: function (id, width, height) {
    const canvas = TessarineWindows.get(id).canvas;
    canvas.width = width;
    canvas.height = height;
  },

  TessarineShowFrame__deps: ['$TessarineWindows'],
  TessarineShowFrame: function (id, show) {
    TessarineWindows.get(id).frame.hidden = !show;
  },

  TessarineFrameShown__deps: ['$TessarineWindows'],
  TessarineFrameShown: function (id) {
    return !TessarineWindows.get(id).frame.hidden;
  },

  // `pixels`: width * height RGBA quadruples.
  TessarinePutPixels__deps: ['$TessarineWindows'],
  TessarinePutPixels: function (id, pixels, x, y, width, height) {
    const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    TessarineWindows.get(id).context.putImageData(image, x, y);
  },

  TessarineFrameHookWanted: function () {
    return !!(Module['testHooks'] && Module['testHooks'].frameDrawn);
  },

  TessarineCallFrameHook: function (hash) {
    Module['testHooks'].frameDrawn(UTF8ToString(hash));
  },
});
