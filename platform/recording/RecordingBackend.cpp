// Recording backend (see Recording.h). Implements everything in Backend.h.
// The main form is shown as it is and resources are the program's embedded ones
// (BackendDefaults.cpp).
#include "platform/Backend.h"
#include "platform/Forms.h"
#include "platform/recording/Recording.h"

namespace recording {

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

}  // namespace recording

namespace vcl::backend {

using recording::Record;
using recording::TheLog;

struct Application {};
struct Window {
  bool visible = false;
};
struct Timer {};

void ApplicationDeleter::operator()(Application* application) const { delete application; }
void WindowDeleter::operator()(Window* window) const {
  Record("destroy window");
  delete window;
}
void TimerDeleter::operator()(Timer* timer) const {
  Record("stop timer");
  delete timer;
}

ApplicationPtr Connect(TApplication&) { return ApplicationPtr(new Application); }
void SetTitle(Application&, std::string_view title) { Record("title " + std::string(title)); }
void RunLoop(Application&) { Record("loop"); }
void Quit(Application&) { Record("terminate"); }
int MessageBox(Application*, std::string_view text, std::string_view caption, unsigned flags) {
  TheLog().messageBoxes.push_back({std::string(text), std::string(caption), flags});
  return IDOK;
}

WindowPtr CreateWindow(TForm& form) {
  Record("create window " + std::to_string(form.ClientWidth()) + "x" + std::to_string(form.ClientHeight()));
  return WindowPtr(new Window);
}
void SetClientSize(Window&, int width, int height) {
  Record("client " + std::to_string(width) + "x" + std::to_string(height));
}
void Show(Window& window) {
  window.visible = true;
  Record("show");
}
void Hide(Window& window) {
  if (window.visible) Record("hide");
  window.visible = false;
}
bool Showing(const Window& window) { return window.visible; }
void* NativeHandle(const Window& window) { return const_cast<Window*>(&window); }
void Draw(Window&, const TBounds&, int x, int y, const TBitmap& bitmap) {
  recording::Log& log = TheLog();
  log.lastDraw = bitmap;
  log.lastDrawX = x;
  log.lastDrawY = y;
  Record("draw");
}

TimerPtr StartTimer(TTimer& timer, unsigned) {
  Record(timer.Name.empty() ? "arm timer" : "arm timer " + timer.Name);
  return TimerPtr(new Timer);
}

}  // namespace vcl::backend
