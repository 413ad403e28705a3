// Recording backend (see Recording.h). Implements everything in Backend.h; the main
// form is shown as it is and resources are the program's embedded ones
// (BackendDefaults.cpp).
#include <algorithm>
#include <utility>

#include "platform/Backend.h"
#include "platform/recording/Recording.h"

namespace vcl::backend {

struct NativeApplication {
  ApplicationEvents events;
  bool quitting = false;
};
struct NativeWindow {
  WindowEvents events;
  bool visible = false;
};
struct NativeTimer {
  std::string name;
  TimerEvent fire;
};

}  // namespace vcl::backend

namespace recording {

using vcl::backend::NativeTimer;
using vcl::backend::NativeWindow;

namespace {

// What the program made and has not freed, oldest first, for a test to act on.
struct Made {
  std::vector<NativeWindow*> windows;
  std::vector<NativeTimer*> timers;
};

Made& TheMade() {
  static Made made;
  return made;
}

void Hold(vcl::Key key, bool down) {
  if (key == vcl::Key::Enter) TheLog().enterDown = down;
  if (key == vcl::Key::Space) TheLog().spaceDown = down;
}

// Tells whoever takes the focus of the keys already down.
template <class KeyDown>
void ReportHeld(const KeyDown& keyDown) {
  if (TheLog().enterDown) keyDown(vcl::Key::Enter, true);
  if (TheLog().spaceDown) keyDown(vcl::Key::Space, true);
}

MessageBoxCall* OpenBox() {
  auto& boxes = TheLog().messageBoxes;
  const auto open = std::find_if(boxes.rbegin(), boxes.rend(), [](const MessageBoxCall& box) { return box.open; });
  return open == boxes.rend() ? nullptr : &*open;
}

// The events of the first window made, which has the focus when no box has it;
// empty when there is no window.
vcl::backend::WindowEvents FirstWindow() {
  return TheMade().windows.empty() ? vcl::backend::WindowEvents{} : TheMade().windows.front()->events;
}

void GiveBackFocus() {
  const vcl::backend::WindowEvents events = FirstWindow();
  if (events.KeyDown) ReportHeld(events.KeyDown);
}

}  // namespace

Log& TheLog() {
  static Log log;
  return log;
}

void Record(std::string event) {
  Log& log = TheLog();
  if (log.watch) {
    if (auto seen = log.watch()) log.events.push_back(std::move(*seen));
  }
  log.events.push_back(std::move(event));
}

bool FireTimer(std::string_view name) {
  const auto& timers = TheMade().timers;
  const auto found = std::find_if(timers.begin(), timers.end(), [&](NativeTimer* t) { return t->name == name; });
  if (found == timers.end()) return false;
  const vcl::backend::TimerEvent fire = (*found)->fire;  // the handler may free the timer
  fire();
  return true;
}

bool Click(int x, int y) {
  if (TheMade().windows.empty()) return false;
  const vcl::backend::WindowEvents events = TheMade().windows.front()->events;
  if (events.LeftButtonDown(x, y)) events.LeftButtonUp(x, y);
  return true;
}

void KeyDown(vcl::Key key, bool repeat) {
  Hold(key, true);
  if (MessageBoxCall* box = OpenBox()) {
    if (!box->keyDown(key, repeat)) return;
    box->open = false;
    if (!OpenBox()) GiveBackFocus();
    return;
  }
  const vcl::backend::WindowEvents events = FirstWindow();
  if (events.KeyDown) events.KeyDown(key, repeat);
}

void KeyUp(vcl::Key key) {
  Hold(key, false);
  if (MessageBoxCall* box = OpenBox()) {
    box->keyUp(key);
    return;
  }
  const vcl::backend::WindowEvents events = FirstWindow();
  if (events.KeyUp) events.KeyUp(key);
}

vcl::TBitmap Repaint(int width, int height) {
  vcl::TBitmap target;
  const vcl::backend::WindowEvents events = FirstWindow();
  if (!events.PaintBackground) return target;
  target.SetSize(width, height);
  events.PaintBackground(target);
  return target;
}

void FocusLost() {
  const vcl::backend::WindowEvents events = FirstWindow();
  if (!events.FocusLost) return;
  events.FocusLost();
  GiveBackFocus();
}

}  // namespace recording

namespace vcl::backend {

using recording::Record;
using recording::TheLog;
using recording::TheMade;

void Destroy(NativeApplication* application) { delete application; }
void Destroy(NativeWindow* window) {
  Record("destroy window");
  std::erase(TheMade().windows, window);
  delete window;
}
void Destroy(NativeTimer* timer) {
  Record("stop timer");
  std::erase(TheMade().timers, timer);
  delete timer;
}

ApplicationPtr Connect(ApplicationEvents events) {
  return ApplicationPtr(new NativeApplication{std::move(events)}, &Destroy);
}
void SetTitle(NativeApplication&, std::string_view title) { Record("title " + std::string(title)); }
void RunLoop(NativeApplication& application) {
  if (!application.quitting) Record("loop");
  application.events.LoopEnded();
}
void Quit(NativeApplication& application) {
  application.quitting = true;
  Record("terminate");
}
void ShowMessageBox(NativeApplication*, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events) {
  if (!recording::OpenBox()) {
    const WindowEvents window = recording::FirstWindow();
    if (window.FocusLost) window.FocusLost();
  }
  TheLog().messageBoxes.push_back(
      {std::string(text), std::string(caption), icon == MessageIcon::Stop, true, events.KeyDown, events.KeyUp});
  recording::ReportHeld(events.KeyDown);
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  Record("create window " + std::to_string(properties.ClientWidth) + "x" + std::to_string(properties.ClientHeight));
  WindowPtr window(new NativeWindow{std::move(events)}, &Destroy);
  TheMade().windows.push_back(window.get());
  return window;
}
void SetClientSize(NativeWindow&, int width, int height) {
  Record("client " + std::to_string(width) + "x" + std::to_string(height));
}
void Show(NativeWindow& window) {
  window.visible = true;
  Record("show");
}
void Hide(NativeWindow& window) {
  if (window.visible) Record("hide");
  window.visible = false;
}
bool Showing(const NativeWindow& window) { return window.visible; }
void* NativeHandle(const NativeWindow& window) { return const_cast<NativeWindow*>(&window); }
std::optional<TColor> ButtonFace(NativeWindow&) { return TheLog().buttonFace; }
void Draw(NativeWindow&, const TBounds&, int x, int y, const TBitmap& bitmap) {
  recording::Log& log = TheLog();
  log.lastDraw = bitmap;
  log.lastDrawX = x;
  log.lastDrawY = y;
  Record("draw");
}

TimerPtr StartTimer(std::string_view name, unsigned, TimerEvent fire) {
  Record(name.empty() ? "arm timer" : "arm timer " + std::string(name));
  TimerPtr timer(new NativeTimer{std::string(name), std::move(fire)}, &Destroy);
  TheMade().timers.push_back(timer.get());
  return timer;
}

}  // namespace vcl::backend
