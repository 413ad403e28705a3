// A window system's side of the class library, and all of it: what a backend
// implements, what it is handed, and what it may call back. One backend is linked
// into each program, the folder platform/${TESSARINE_PLATFORM} (chosen in the top
// CMakeLists.txt): gtk/ (Linux), win32/ (Windows), web/ (WebAssembly), and
// recording/, the headless one the app tests use.
//
// The two sides meet here and nowhere else:
// - The class library (Forms.cpp) calls the functions below. A backend
//   implements every one of them; ShowMainForm and LoadResourceData come
//   ready-made in BackendDefaults.cpp for a window system with no launcher's show
//   request and no resource section.
// - A backend is handed plain data (a form's properties, the pictures it draws)
//   and the events below, which are its only way back into the program: it never
//   sees a form, a timer or the application object. A call a backend needs is
//   added to these events, here.
// What the compiler holds, as tests/platform/contract checks under GCC and clang:
// - A backend (and posix/, which backends share) is compiled with
//   TESSARINE_BACKEND, which the target platform_backend_side gives, and Forms.h
//   refuses to be read there: a form, a timer or the application is unknown to it.
// - This header refuses to be read by anything but the class library (Forms.cpp)
//   and a backend: a program can name the native handles (NativeHandles.h) but
//   not use them, and sees none of the functions below, Destroy included.
// - What the events reach in the class library is private to TCustomForm, TTimer
//   and TCustomApplication, whose friends are the library's own classes, none of
//   them a template. The templates a program may specialise (TForm's reading of a
//   definition, TApplication::CreateForm) are members of the derived TForm and
//   TApplication, and reach only the protected steps of reading and adding a form.
// Access control is what holds the last: a program that breaks the language's
// rules (defining a class of the library a second time) or goes round them (an
// explicit instantiation, which checks no access, naming a private member) is
// not held.
//
// Beside this header a backend may use the portable pieces: TBitmap, TColor and
// RGBColor (Bitmap.h), TBounds and Intersection (Bounds.h), TFormProperties,
// clBtnFace, kDefaultButtonFace and EStartupError (FormProperties.h), Key (Keys.h),
// FrameHash (Fnv1a.h), ReadIconFile (IconFile.h), FindEmbeddedResource
// (EmbeddedResources.h), and on a POSIX system the ending signals (posix/).
//
// The events run the program's handlers, which may open a message box, and so
// come back into the backend, before they return; a handler may even free the
// object that fired it (a timer's), so a backend calls an event from a copy
// where that could happen, and touches nothing of the freed object afterwards.
#pragma once

#if !defined(TESSARINE_BACKEND) && !defined(TESSARINE_CLASS_LIBRARY)
#error "platform/Backend.h is the window system's side of the class library; a program includes platform/Forms.h"
#endif

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/Bounds.h"
#include "platform/FormProperties.h"
#include "platform/Keys.h"
#include "platform/NativeHandles.h"

namespace vcl::backend {

// ---- what the class library hands a backend ----

// The application's events.
struct ApplicationEvents {
  // The message loop is over: every form is hidden, told it is going (its destroy
  // handler) and destroyed. Called once: by RunLoop before it returns, or where it
  // never returns (a web page), when the page goes away or after a Quit.
  std::function<void()> LoopEnded;
  // A quit from outside the program's windows (the taskbar's Close, a signal):
  // as closing the main form.
  std::function<void()> Terminate;
  // What the process ends with once the loop is over; 0 unless a backend says
  // otherwise (128 + a signal's number, say).
  std::function<void(int exitCode)> SetExitCode;
};

// A form's window's events, in client coordinates.
struct WindowEvents {
  // The close box, the system menu's Close, the close keystroke, the window gone.
  std::function<void()> Close;
  // A left press; true when a paint box took it: the backend then keeps the mouse
  // until the release (the capture).
  std::function<bool(int x, int y)> LeftButtonDown;
  // The release: a click for the paint box that took the press, if still over it.
  std::function<void(int x, int y)> LeftButtonUp;
  // The capture was taken away: the press makes no click.
  std::function<void()> CancelMouseCapture;
  // The window's client area got another size (a window started maximised).
  std::function<void(int width, int height)> ClientResized;
  // What a repaint shows, painted into `target`, client-sized: the form's colour
  // (clBtnFace being ButtonFace's) and its visible pictures, the same on every backend.
  std::function<void(TBitmap& target)> PaintBackground;
  // The keyboard, while the window has its focus: a key went down, `repeat` when
  // the window system says the key was down already (a key held down, or one that
  // went down before the window had the focus and is down still: a backend reports
  // such a key as a repeat as soon as it learns of it, at the latest when the
  // window takes the focus). What the keys do is the class library's business.
  std::function<void(Key key, bool repeat)> KeyDown;
  std::function<void(Key key)> KeyUp;
  // The window lost the keyboard focus: the keys down on it come up elsewhere.
  std::function<void()> FocusLost;
};

// A message box's keyboard, for a box whose keys the backend sees: whether the box
// may act on a key (press its button, close), as the class library decides. A key
// the box found down as it opened is reported as a repeat before any other.
struct MessageBoxEvents {
  // A key went down in the box (`repeat` as for WindowEvents::KeyDown); false: the
  // box ignores it.
  std::function<bool(Key key, bool repeat)> KeyDown;
  // It came up; false: the box ignores it.
  std::function<bool(Key key)> KeyUp;
};

// A timer's event: it fell due.
using TimerEvent = std::function<void()>;

// ---- the application ----
// Below each call, what each backend does with it.

// Each releases what Connect, CreateFormWindow or StartTimer made; the pointers
// those return carry it (NativeHandles.h), and the class library calls it through
// them, nowhere else.
void Destroy(NativeApplication* application);
void Destroy(NativeWindow* window);
void Destroy(NativeTimer* timer);

// Connects to the window system and makes the application's hidden owner window;
// throws EStartupError when there is no window system to connect to.
//   gtk:       GTK on a Wayland session's compositor (drawn at its scale), else on
//              X11; the ending signals (SIGINT, SIGTERM, SIGHUP) become Terminate.
//   win32:     a hidden owner window that carries the taskbar entry.
//   web:       the page the program was loaded into.
//   recording: always connects.
ApplicationPtr Connect(ApplicationEvents events);
// The text of the program's taskbar entry.
//   gtk: the application's name and the owner window's title. win32: the taskbar
//   entry. web: the page's title. recording: written down.
void SetTitle(NativeApplication& application, std::string_view title);
// Shows the main form's window, as the launcher asked where the window system
// passes such a request on.
//   win32: as the launcher asked: minimised, maximised or as designed. The others:
//   as designed (BackendDefaults.cpp).
void ShowMainForm(NativeApplication& application, NativeWindow& window);
// Runs the message loop until Quit (not at all if Quit came first), then calls
// LoopEnded, and returns; a window system that has no loop to run calls
// LoopEnded later and never returns.
//   gtk: gtk_main; then, after LoopEnded, an ending signal that came during the
//   teardown still sets the exit code. win32: GetMessage and DispatchMessage.
//   web: never returns; the loop ends with the page (pagehide) or after a Quit.
//   recording: returns at once.
void RunLoop(NativeApplication& application);
// Like a posted quit message: the loop ends once the handler that asked has
// returned. Message boxes still open are closed as if dismissed.
//   gtk: an idle quit of the loop. win32: PostQuitMessage. web: the timers stop,
//   the windows hide, the dialogs close. recording: written down.
void Quit(NativeApplication& application);
enum class MessageIcon { None, Stop };
// A modal message box with one OK button, owned by the application (null: before
// it connected). Timers go on ticking while it is open. It returns once the box is
// dismissed, where the window system has a nested loop to run it in; without one
// (a page) the box stays open and the call returns at once.
// The box asks `events` before it acts on a key, for as long as it is open.
//   gtk: a GtkMessageDialog run in a nested loop, the child of the window it belongs
//   to (a box still open, else the active window of ours, else one on the screen;
//   the hidden owner window where there is none): transient for it on X11, its
//   parent on Wayland, so every window manager keeps it above that window, over
//   which it opens; its keys are asked. win32: MessageBoxW, every window of ours
//   disabled meanwhile; its keys are asked through the thread's message filter. web: a modal <dialog>;
//   returns at once, the dialog staying open; its keys are asked. recording:
//   written down, answered at once.
void ShowMessageBox(NativeApplication* application, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events);

// ---- windows ----

// A form's window, hidden, made from the form's properties at the client size
// they give. `properties` (its texts included) stays valid while the window lives.
// A ClientLabel says the client area is one picture and what it shows: screen
// readers meet a picture of that name; without one, the client area is left as
// the window system makes it.
//   gtk, win32: at Left and Top (gtk on Wayland: where the compositor puts it), a
//        frame with the border icons asked for. The window takes the keyboard
//        focus, and its keys are reported. win32: moved to a monitor of another
//        scale, it takes that monitor's whole factor.
//        The picture: gtk, the drawing area's ATK object, role image, with the
//        label as its name; the drawing area takes the keyboard focus whenever
//        the window has it, so a screen reader says the name. win32, the client
//        area's accessible object (its answer to WM_GETOBJECT, through COM), role
//        graphic, with the label as its name; the rest (place, focus, parent) is
//        the system's standard client object's.
//   web: a frame element in the page with its caption; the page's style places it.
//        The first one takes over the likeness of the window the page shows while
//        loading. The picture: the canvas, role img, with the label as its
//        aria-label (the caption where there is no label); it takes the keyboard
//        focus, and its keys are reported.
//   recording: its client size written down.
WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events);
// The client size the program set; the frame grows or shrinks round it.
void SetClientSize(NativeWindow& window, int width, int height);
void Show(NativeWindow& window);
// Sent to the screen at once: what follows a hide may take a while.
void Hide(NativeWindow& window);
bool Showing(const NativeWindow& window);
// The window system's button face now, which clBtnFace stands for; none where it
// has no colours of its own, and the class library then takes kDefaultButtonFace.
//   gtk: the theme's window background. win32: GetSysColor, so a change of the
//   desktop's colours shows at the next repaint. web, recording: none.
std::optional<TColor> ButtonFace(NativeWindow& window);
// The window system's own handle, for libraries that ask for one.
//   gtk: the GtkWindow. win32: the HWND. web, recording: the native window itself.
void* NativeHandle(const NativeWindow& window);
// Copies the bitmap onto the window now, its top-left corner at (x, y) of the
// client area, clipped to `clip` and to what is visible of the window. It stays
// until the window system asks for a repaint, which shows PaintBackground.
//   gtk: kept and put on screen at GTK's next frame. win32: through GetDC, on
//   screen when it returns. web: putImageData on the canvas. recording: the last
//   copy is kept for the test.
void Draw(NativeWindow& window, const TBounds& clip, int x, int y, const TBitmap& bitmap);

// ---- timers ----

// Calls `fire` from the message loop every `interval` ms at the earliest; never
// more than one tick pending, missed ticks not made up, and ticks go on inside
// message boxes, the error box raised by a tick included. `name` is for logs.
//   gtk: one-shot GLib timeouts below redraw priority. win32: a window timer on a
//   message-only window. web: setTimeout; the page's Pause control holds every
//   timer and pressed again arms it afresh (a timer's first tick comes even so).
//   recording: never by itself; a test fires it by name.
TimerPtr StartTimer(std::string_view name, unsigned interval, TimerEvent fire);

// ---- resources ----

// Named data travelling inside the program ("MAINICON", a definition's pictures);
// empty when there is no such resource.
//   win32: the program's RT_RCDATA resources. The others: compiled-in arrays
//   (BackendDefaults.cpp).
std::span<const std::uint8_t> LoadResourceData(std::string_view name);

}  // namespace vcl::backend
