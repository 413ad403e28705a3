// The web backend's windows: a form is a frame on the page, its client area a
// canvas (window.js). The frame is placed by the page's style sheet, not at the
// form's designed position, and has no close box, since a page cannot close its
// tab; the main form is shown as it is and resources are the program's embedded
// ones (BackendDefaults.cpp).
//
// The client area is a focusable picture for the keyboard and screen readers:
// role img, labelled with the form's ClientLabel (what the program says it
// shows) or else the caption; it reports its keys (keys.js).
//
// What a repaint shows: a canvas keeps what was put on it, so a Draw stays until
// the client size changes; a resized canvas is cleared and shows the form's
// background, as an uncovered window would.
//
// For the page's tests: `Module.testHooks` (made only by a test) may hold
// frameDrawn(hash), called after each Draw with the FNV-1a 64 hash of the pixels
// drawn (R, G, B, row by row, as scene-replay prints it), and tickTimed(ms)
// (timer.js). What a test can see of the music is described at the top of
// music/audio-status.js.
#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Fnv1a.h"
#include "platform/web/Page.h"

namespace vcl::backend {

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
    TessarinePutPixels(this, rgba.data(), part.Left, part.Top, part.Width, part.Height);
  }
};

void Destroy(NativeWindow* window) {
  TessarineDestroyFrame(window);
  delete window;
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  WindowPtr window(new NativeWindow{properties, std::move(events), properties.ClientWidth, properties.ClientHeight, {}},
                   &Destroy);
  TessarineCreateFrame(window.get(), std::string(properties.Caption).c_str(),
                       std::string(properties.ClientLabel).c_str(), window->width, window->height);
  window->PaintBackground();
  return window;
}

void SetClientSize(NativeWindow& window, int width, int height) {
  window.width = width;
  window.height = height;
  TessarineSetCanvasSize(&window, width, height);
  window.PaintBackground();
}

void Show(NativeWindow& window) { TessarineShowFrame(&window, true); }
void Hide(NativeWindow& window) { TessarineShowFrame(&window, false); }

bool Showing(const NativeWindow& window) { return TessarineFrameShown(&window); }

void* NativeHandle(const NativeWindow& window) { return const_cast<NativeWindow*>(&window); }

std::optional<TColor> ButtonFace(NativeWindow&) { return std::nullopt; }

void Draw(NativeWindow& window, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
  const TBounds part =
      Intersection(Intersection(clip, {x, y, bitmap.Width(), bitmap.Height()}), {0, 0, window.width, window.height});
  if (part.Empty()) return;
  window.Put(bitmap, part, x, y);

  if (!TessarineFrameHookWanted()) return;
  const std::uint64_t hash = FrameHash(bitmap, {part.Left - x, part.Top - y, part.Width, part.Height});
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  TessarineCallFrameHook(text);
}

}  // namespace vcl::backend

// ---- what window.js calls: the pointer, and the keys (keys.js) ----

using vcl::backend::NativeWindow;

extern "C" {

EMSCRIPTEN_KEEPALIVE int TessarineLeftButtonDown(NativeWindow* window, int x, int y) {
  return window->events.LeftButtonDown(x, y);
}

EMSCRIPTEN_KEEPALIVE void TessarineLeftButtonUp(NativeWindow* window, int x, int y) {
  window->events.LeftButtonUp(x, y);
}

EMSCRIPTEN_KEEPALIVE void TessarineCancelMouseCapture(NativeWindow* window) { window->events.CancelMouseCapture(); }

EMSCRIPTEN_KEEPALIVE void TessarineKeyDown(NativeWindow* window, int key, int repeat) {
  window->events.KeyDown(vcl::backend::web::KeyOf(key), repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void TessarineKeyUp(NativeWindow* window, int key) {
  window->events.KeyUp(vcl::backend::web::KeyOf(key));
}

EMSCRIPTEN_KEEPALIVE void TessarineFocusLost(NativeWindow* window) { window->events.FocusLost(); }

}  // extern "C"
