// What a window-system backend implements, and all it implements. The portable
// class library (Forms.h) calls only these. One backend is linked into each
// program, the folder platform/${TESSARINE_PLATFORM} (chosen in the top
// CMakeLists.txt): gtk/ (Linux), win32/ (Windows), web/ (WebAssembly), and the
// recording one the app tests use.
//
// Every backend implements everything below; ShowMainForm and LoadResourceData
// come ready-made in BackendDefaults.cpp for a window system with no launcher's
// show request and no resource section. What the window system cannot give is
// said in the comment at the top of that backend's file (a browser, for instance,
// has no nested message loop).
//
// What a backend may call in the portable core, and nothing else of it:
//   reading a form      TForm::Properties (Left, Top, BorderStyle, BorderIcons,
//                       Caption, Color), Caption, ClientWidth, ClientHeight,
//                       Handle, Showing, PaintBackground
//   telling a form      TForm::Show (the main form), Close (close box, system menu,
//                       window gone), LeftButtonDown, LeftButtonUp,
//                       CancelMouseCapture, ClientResized
//   timers              TTimer::Fire (the timer fell due), TTimer::Name
//   the application     TApplication::Title, MainForm, Forms, Terminate (a quit
//                       from outside: a signal, the taskbar), SetExitCode
//   portable pieces     TBitmap, TBounds and Intersection, RGBColor, clBtnFace,
//                       FrameHash (Fnv1a.h), ReadIconFile (IconFile.h),
//                       FindEmbeddedResource (EmbeddedResources.h)
//   what it may throw   EStartupError from Connect
// The calls into the core run the program's handlers, which may open a message
// box, and so come back into this backend, before they return.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/Bounds.h"

namespace vcl {

class TApplication;
class TForm;
class TTimer;

namespace backend {

// Native state of each kind, owned by the portable object through these pointers
// and released by the backend's own deleter.
struct Application;
struct Window;
struct Timer;
struct ApplicationDeleter {
  void operator()(Application* application) const;
};
struct WindowDeleter {
  void operator()(Window* window) const;
};
struct TimerDeleter {
  void operator()(Timer* timer) const;
};
using ApplicationPtr = std::unique_ptr<Application, ApplicationDeleter>;
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;
using TimerPtr = std::unique_ptr<Timer, TimerDeleter>;

// ---- the application ----

// Connects to the window system for `application` and makes its hidden owner
// window; throws EStartupError when there is no window system to connect to.
ApplicationPtr Connect(TApplication& application);
// The text of the program's taskbar entry.
void SetTitle(Application& application, std::string_view title);
// Shows the main form, honouring the launcher's show request where there is one.
void ShowMainForm(Application& application, TForm& form);
// Runs the message loop until Quit; returns at once if Quit came first.
void RunLoop(Application& application);
// Like a posted quit message: the loop ends once the handler that asked has
// returned. Message boxes still open are closed as if dismissed.
void Quit(Application& application);
// A modal message box owned by the application (null: before it connected).
// Timers go on ticking while it is open. Returns the button pressed (IDOK).
int MessageBox(Application* application, std::string_view text, std::string_view caption, unsigned flags);

// ---- windows ----

// The form's window, hidden, made from form.Properties() at the form's client size.
WindowPtr CreateWindow(TForm& form);
void SetClientSize(Window& window, int width, int height);
void Show(Window& window);
void Hide(Window& window);
bool Showing(const Window& window);
// The window system's own handle (HWND, GtkWindow*, ...), for libraries that ask for one.
void* NativeHandle(const Window& window);
// Copies the bitmap onto the window now, its top-left corner at (x, y) of the
// client area, clipped to `clip` and to what is visible of the window. It stays
// until the window system asks for a repaint, which shows TForm::PaintBackground.
void Draw(Window& window, const TBounds& clip, int x, int y, const TBitmap& bitmap);

// ---- timers ----

// Calls timer.Fire() from the message loop every `interval` ms at the earliest;
// never more than one tick pending, missed ticks not made up, and ticks go on
// inside message boxes, the error box raised by a tick included.
TimerPtr StartTimer(TTimer& timer, unsigned interval);

// ---- resources ----

// Named data travelling inside the program ("MAINICON", a definition's pictures);
// empty when there is no such resource.
std::span<const std::uint8_t> LoadResourceData(std::string_view name);

}  // namespace backend
}  // namespace vcl
