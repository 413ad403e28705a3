// Browser backend of the class library (WebAssembly). Implements everything in
// Backend.h on the page the program was loaded into: a form is a frame element
// with its caption and a canvas for its client area, a timer is the browser's
// setTimeout, a message box is an HTML <dialog> shown modally; the main form is
// shown as it is and resources are the program's embedded ones (BackendDefaults.cpp).
//
// What a browser cannot give, and what happens instead:
// - No nested message loop. ShowMessageBox shows its dialog and returns at
//   once; the dialog stays open until OK, Enter or Escape closes it, and the
//   page's timers go on ticking behind it as they do behind a modal box anywhere.
// - No loop to run. RunLoop hands the page back to the browser and keeps the
//   runtime (and so every object main() made) alive; it never returns, so
//   nothing after it runs. The loop ends with the page instead: when the page
//   goes away (pagehide: the tab closed, another page opened, a reload) the
//   forms are told (their destroy handlers release the music) and destroyed,
//   as a desktop program's are when its window closes. A page the browser
//   kept to show again (its back-forward cache) is loaded afresh when it is.
//   Quit closes the open dialogs, stops the timers and hides the windows, and
//   the loop's end follows once the handler that asked has returned. The frame
//   has no close box, since a page cannot close its tab.
// - No window manager. A frame is placed by the page's style sheet, not at the
//   form's designed position; there is no taskbar, so SetTitle names the page.
// - Timers the visitor pauses. The page's Pause control stops every timer;
//   pressed again, it starts them one interval on, the missed ticks not made up.
// - Timers in a hidden tab. Browsers slow them down (to once a second, or
//   less after a few minutes); when the tab is shown again the next tick comes
//   when its timeout falls due and the ticks go on every 100 ms from there,
//   with the missed ones not made up.
//
// The client area is a focusable picture for the keyboard and screen readers:
// role img, labelled with the form's ClientLabel (what the program says it
// shows) or else the caption; it reports its keys.
//
// What a repaint shows: a canvas keeps what was put on it, so a Draw stays until
// the client size changes; a resized canvas is cleared and shows the form's
// background, as an uncovered window would.
//
// For the page's tests: `Module.testHooks` (made only by a test) may hold
// frameDrawn(hash), called after each Draw with the FNV-1a 64 hash of the pixels
// drawn (R, G, B, row by row, as scene-replay prints it), and tickTimed(ms),
// called after each timer tick with the time it took. What a test can see of the
// music is described at the top of music/audio-status.js.

#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Fnv1a.h"

namespace vcl::backend {

// ---- the page's side ----

namespace {

// clang-format would split the !== of a one-line EM_JS with no parameters.
// clang-format off
EM_JS(int, PageAvailable, (), { return typeof document !== 'undefined'; });
// clang-format on

EM_JS(void, SetPageTitle, (const char* title), { document.title = UTF8ToString(title); });

// `id` names the window in the page's table and comes back with each of its events.
EM_JS(void, CreateFrame, (const void* id, const char* caption, const char* label, int width, int height), {
  const canvas = document.createElement('canvas');
  canvas.className = 'client';
  canvas.width = width;
  canvas.height = height;
  // A screen reader meets a picture with the words the program gives for it; the
  // keyboard reaches it and presses it as it would a button.
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', UTF8ToString(label) || UTF8ToString(caption));
  canvas.tabIndex = 0;
  // The page shows a likeness of the window while the program loads; the first
  // window made becomes it, its caption kept as it stands where the words agree
  // (a browser then sees no new text to paint).
  const desktop = Module.desktop || document.body;
  let frame = desktop.querySelector('.window.placeholder');
  if (frame) {
    frame.classList.remove('placeholder');
    frame.removeAttribute('aria-busy');
    frame.querySelector('.client').replaceWith(canvas);
  } else {
    frame = document.createElement('section');
    frame.className = 'window';
    const captionBar = document.createElement('div');
    captionBar.className = 'caption';
    frame.append(captionBar, canvas);
    desktop.append(frame);
  }
  const captionBar = frame.querySelector('.caption');
  if (captionBar.textContent !== UTF8ToString(caption)) captionBar.textContent = UTF8ToString(caption);
  frame.hidden = true;

  // A client point from an event, whatever the canvas's displayed size.
  const point = (event) => {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - box.left) * canvas.width / box.width),
            Math.floor((event.clientY - box.top) * canvas.height / box.height)];
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    if (_TessarineLeftButtonDown(id, ...point(event))) canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointerup', (event) => {
    if (event.button === 0) _TessarineLeftButtonUp(id, ...point(event));
  });
  canvas.addEventListener('pointercancel', () => _TessarineCancelMouseCapture(id));
  // The keys (as KeyOf in C++ reads their index); Enter and Space are the picture's.
  canvas.addEventListener('keydown', (event) => {
    const key = ['Enter', ' '].indexOf(event.key);
    if (key >= 0) event.preventDefault();
    _TessarineKeyDown(id, key, event.repeat);
  });
  canvas.addEventListener('keyup', (event) => {
    const key = ['Enter', ' '].indexOf(event.key);
    if (key >= 0) event.preventDefault();
    _TessarineKeyUp(id, key);
  });
  canvas.addEventListener('blur', () => _TessarineFocusLost(id));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  Module.webWindows = Module.webWindows || new Map();
  Module.webWindows.set(id, {frame, canvas, context : canvas.getContext('2d')});
});

EM_JS(void, DestroyFrame, (const void* id), {
  Module.webWindows.get(id).frame.remove();
  Module.webWindows.delete(id);
});

EM_JS(void, SetCanvasSize, (const void* id, int width, int height), {
  const canvas = Module.webWindows.get(id).canvas;
  canvas.width = width;
  canvas.height = height;
});

EM_JS(void, ShowFrame, (const void* id, int show), { Module.webWindows.get(id).frame.hidden = !show; });
EM_JS(int, FrameShown, (const void* id), { return !Module.webWindows.get(id).frame.hidden; });

// `pixels`: width * height RGBA quadruples.
EM_JS(void, PutPixels, (const void* id, const void* pixels, int x, int y, int width, int height), {
  const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
  Module.webWindows.get(id).context.putImageData(image, x, y);
});

EM_JS(int, FrameHookWanted, (), { return !!(Module.testHooks && Module.testHooks.frameDrawn); });
EM_JS(void, CallFrameHook, (const char* hash), { Module.testHooks.frameDrawn(UTF8ToString(hash)); });

// `keys` is asked before the dialog acts on a key, and freed as it closes.
EM_JS(void, OpenDialog, (const void* keys, const char* text, const char* caption, int stopIcon), {
  const dialog = document.createElement('dialog');
  dialog.className = 'message-box';
  dialog.setAttribute('aria-label', UTF8ToString(caption));
  const captionBar = document.createElement('div');
  captionBar.className = 'caption';
  captionBar.textContent = UTF8ToString(caption);
  const body = document.createElement('div');
  body.className = 'body';
  if (stopIcon) {
    const icon = document.createElement('span');
    icon.className = 'icon stop';
    icon.setAttribute('role', 'img');
    icon.setAttribute('aria-label', 'Stop');
    body.append(icon);
  }
  const message = document.createElement('p');
  message.className = 'text';
  message.textContent = UTF8ToString(text);
  body.append(message);
  const form = document.createElement('form');
  form.method = 'dialog';
  const ok = document.createElement('button');
  ok.textContent = 'OK';
  ok.value = 'ok';
  form.append(ok);
  dialog.append(captionBar, body, form);
  // Enter answers OK wherever the focus is; Escape cancels the dialog, which
  // closes it, as the browser does by itself. Either only where the class library
  // lets the dialog act on the key: the Enter that opened the box, still held,
  // must not close it.
  let refused = false;
  dialog.addEventListener('keydown', (event) => {
    const key = ['Enter', ' '].indexOf(event.key);
    refused = !_TessarineBoxKeyDown(keys, key, event.repeat);
    if (refused) {
      event.preventDefault();
    } else if (key === 0) {
      event.preventDefault();
      dialog.close('ok');
    }
  });
  dialog.addEventListener('keyup', (event) => {
    refused = !_TessarineBoxKeyUp(keys, ['Enter', ' '].indexOf(event.key));
    if (refused) event.preventDefault();
  });
  dialog.addEventListener('cancel', (event) => {
    if (refused) event.preventDefault();
  });
  Module.webDialogs = Module.webDialogs || new Set();
  Module.webDialogs.add(dialog);
  dialog.addEventListener('close', () => {
    Module.webDialogs.delete(dialog);
    dialog.remove();
    _TessarineBoxClosed(keys);
  });
  document.body.append(dialog);
  dialog.showModal();
  ok.focus();
});

// `application` comes back with the loop's end, once the handler that asked has returned.
EM_JS(void, EndPage, (const void* application), {
  for (const dialog of Module.webDialogs || []) dialog.close();
  for (const timer of (Module.webTimers || new Map()).values()) clearTimeout(timer.timeout);
  Module.webEnded = true;
  for (const w of (Module.webWindows || new Map()).values()) w.frame.hidden = true;
  setTimeout(() => _TessarineLoopEnded(application), 0);
});

// `application` comes back with the loop's end when the page goes away.
EM_JS(void, EndWithPage, (const void* application), {
  addEventListener('pagehide', () => _TessarineLoopEnded(application));
  addEventListener('pageshow', (event) => {
    if (event.persisted) location.reload();
  });
});

// Armed again before the tick runs, so a tick that takes longer than the
// interval leaves one timeout due, never a queue of them.
//
// The page's Pause control (Module.scenePaused, web/page.js) stops the timers
// where they stand; pressed again, it arms them afresh, so the next tick comes
// one interval later and none are made up. A timer paused before its first
// tick still gives that tick: a scene paused from the start shows its first frame.
EM_JS(void, ArmTimer, (const void* id, unsigned interval), {
  Module.webTimers = Module.webTimers || new Map();
  if (Module.webEnded) return;
  const timer = {interval, timeout : null, fired : false};
  timer.fire = () => {
    timer.fired = true;
    timer.timeout = Module.scenePaused ? null : setTimeout(timer.fire, interval);
    const start = performance.now();
    _TessarineTimerFire(id);
    if (Module.testHooks && Module.testHooks.tickTimed) Module.testHooks.tickTimed(performance.now() - start);
  };
  timer.timeout = setTimeout(timer.fire, interval);
  Module.webTimers.set(id, timer);
  Module.onScenePausedChanged = () => {
    for (const t of Module.webTimers.values()) {
      if (!t.fired || Module.webEnded) continue;
      clearTimeout(t.timeout);
      t.timeout = Module.scenePaused ? null : setTimeout(t.fire, t.interval);
    }
  };
});

EM_JS(void, DisarmTimer, (const void* id), {
  clearTimeout(Module.webTimers.get(id).timeout);
  Module.webTimers.delete(id);
});

// A key as the page names it, by its index in ['Enter', ' '] (-1: any other).
Key KeyOf(int index) {
  if (index == 0) return Key::Enter;
  if (index == 1) return Key::Space;
  return Key::Other;
}

}  // namespace

// ---- the application ----

struct NativeApplication {
  ApplicationEvents events;
  bool quitting = false;
  bool ended = false;
};

void Destroy(NativeApplication* application) { delete application; }

ApplicationPtr Connect(ApplicationEvents events) {
  if (!PageAvailable()) throw EStartupError("no web page to show windows in");
  return ApplicationPtr(new NativeApplication{std::move(events)}, &Destroy);
}

void SetTitle(NativeApplication&, std::string_view title) { SetPageTitle(std::string(title).c_str()); }

void RunLoop(NativeApplication& application) {
  if (application.quitting) {
    application.ended = true;
    application.events.LoopEnded();
    return;
  }
  EndWithPage(&application);
  emscripten_exit_with_live_runtime();
}

void Quit(NativeApplication& application) {
  application.quitting = true;
  EndPage(&application);
}

void ShowMessageBox(NativeApplication* application, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events) {
  if (application && application->quitting) return;
  OpenDialog(new MessageBoxEvents(std::move(events)), std::string(text).c_str(), std::string(caption).c_str(),
             icon == MessageIcon::Stop);
}

// ---- windows ----

struct NativeWindow {
  TFormProperties properties;
  WindowEvents events;
  int width;
  int height;
  std::vector<std::uint32_t> rgba;  // the last copy, as the canvas takes it

  // A cleared canvas shows what a repaint would.
  void PaintBackground() {
    TBitmap background(width, height);
    events.PaintBackground(background);
    Put(background, {0, 0, width, height}, 0, 0);
  }

  void Put(const TBitmap& bitmap, const TBounds& part, int x, int y) {
    rgba.resize(static_cast<std::size_t>(part.Width) * part.Height);
    std::uint32_t* out = rgba.data();
    for (int row = part.Top; row < part.Top + part.Height; ++row) {
      const TColor* in = bitmap.Row(row - y) + (part.Left - x);
      for (int col = 0; col < part.Width; ++col) {
        const TColor c = in[col];
        // 0x00RRGGBB to the bytes R, G, B, 255 in memory.
        *out++ = 0xff000000u | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
      }
    }
    PutPixels(this, rgba.data(), part.Left, part.Top, part.Width, part.Height);
  }
};

void Destroy(NativeWindow* window) {
  DestroyFrame(window);
  delete window;
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  WindowPtr window(new NativeWindow{properties, std::move(events), properties.ClientWidth, properties.ClientHeight, {}},
                   &Destroy);
  CreateFrame(window.get(), std::string(properties.Caption).c_str(), std::string(properties.ClientLabel).c_str(),
              window->width, window->height);
  window->PaintBackground();
  return window;
}

void SetClientSize(NativeWindow& window, int width, int height) {
  window.width = width;
  window.height = height;
  SetCanvasSize(&window, width, height);
  window.PaintBackground();
}

void Show(NativeWindow& window) { ShowFrame(&window, true); }
void Hide(NativeWindow& window) { ShowFrame(&window, false); }

bool Showing(const NativeWindow& window) { return FrameShown(&window); }

void* NativeHandle(const NativeWindow& window) { return const_cast<NativeWindow*>(&window); }

std::optional<TColor> ButtonFace(NativeWindow&) { return std::nullopt; }

void Draw(NativeWindow& window, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
  const TBounds part =
      Intersection(Intersection(clip, {x, y, bitmap.Width(), bitmap.Height()}), {0, 0, window.width, window.height});
  if (part.Empty()) return;
  window.Put(bitmap, part, x, y);

  if (!FrameHookWanted()) return;
  const std::uint64_t hash = FrameHash(bitmap, {part.Left - x, part.Top - y, part.Width, part.Height});
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  CallFrameHook(text);
}

// ---- timers ----

struct NativeTimer {
  TimerEvent fire;
};

void Destroy(NativeTimer* timer) {
  DisarmTimer(timer);
  delete timer;
}

TimerPtr StartTimer(std::string_view, unsigned interval, TimerEvent fire) {
  TimerPtr timer(new NativeTimer{std::move(fire)}, &Destroy);
  ArmTimer(timer.get(), interval);
  return timer;
}

}  // namespace vcl::backend

// ---- what the page calls ----

using vcl::backend::MessageBoxEvents;
using vcl::backend::NativeApplication;
using vcl::backend::NativeTimer;
using vcl::backend::NativeWindow;

extern "C" {

// The handler may free the timer: its event is called from a copy.
EMSCRIPTEN_KEEPALIVE void TessarineTimerFire(NativeTimer* timer) {
  const vcl::backend::TimerEvent fire = timer->fire;
  fire();
}

EMSCRIPTEN_KEEPALIVE int TessarineLeftButtonDown(NativeWindow* window, int x, int y) {
  return window->events.LeftButtonDown(x, y);
}

EMSCRIPTEN_KEEPALIVE void TessarineLeftButtonUp(NativeWindow* window, int x, int y) {
  window->events.LeftButtonUp(x, y);
}

EMSCRIPTEN_KEEPALIVE void TessarineCancelMouseCapture(NativeWindow* window) { window->events.CancelMouseCapture(); }

EMSCRIPTEN_KEEPALIVE void TessarineKeyDown(NativeWindow* window, int key, int repeat) {
  window->events.KeyDown(vcl::backend::KeyOf(key), repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void TessarineKeyUp(NativeWindow* window, int key) {
  window->events.KeyUp(vcl::backend::KeyOf(key));
}

EMSCRIPTEN_KEEPALIVE void TessarineFocusLost(NativeWindow* window) { window->events.FocusLost(); }

EMSCRIPTEN_KEEPALIVE int TessarineBoxKeyDown(const MessageBoxEvents* box, int key, int repeat) {
  return box->KeyDown(vcl::backend::KeyOf(key), repeat != 0);
}

EMSCRIPTEN_KEEPALIVE int TessarineBoxKeyUp(const MessageBoxEvents* box, int key) {
  return box->KeyUp(vcl::backend::KeyOf(key));
}

EMSCRIPTEN_KEEPALIVE void TessarineBoxClosed(const MessageBoxEvents* box) { delete box; }

// The loop is over, once.
EMSCRIPTEN_KEEPALIVE void TessarineLoopEnded(NativeApplication* application) {
  if (std::exchange(application->ended, true)) return;
  application->events.LoopEnded();
}

}  // extern "C"
