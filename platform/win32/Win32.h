// What the Win32 backend's files share: the one place that includes <windows.h>,
// and the helpers one part lends another. No name of the contract is one of
// <windows.h>'s macros, so the two headers go in either order.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Backend.h"

namespace vcl::backend::win32 {

HINSTANCE Instance();

// Our strings are UTF-8; the window system takes UTF-16.
std::wstring Widen(std::string_view text);

// The application's hidden owner window: owner of every form and message box.
HWND ApplicationWindow();
// The program's icon at the system's big or small size, owned by the application.
HICON MainIcon(bool small);
// Gives a window the program's icons.
void SetMainIcons(HWND window);
// A form's window made or going: the application minimises and restores it with
// itself.
void FormWindowMade(NativeWindow& window);
void FormWindowGoing(NativeWindow& window);

// A key as the class library knows it.
Key KeyOf(WPARAM key);
// Whether a key message's key was down already (bit 30 of its flags): a repeat,
// wherever the key went down.
bool KeyWasDown(LPARAM flags);

// While one lives, the system's message box asks `events` before it acts on a
// key: one made around MessageBoxW. A box the window system says was opened with
// a key held (the Enter that opened it, repeating) then ignores that key.
class BoxKeys {
 public:
  explicit BoxKeys(const MessageBoxEvents& events);
  ~BoxKeys();
  BoxKeys(const BoxKeys&) = delete;
  BoxKeys& operator=(const BoxKeys&) = delete;

 private:
  const MessageBoxEvents* outer_;  // the box this one opened over, or null
};

// How many screen pixels a pixel of ours takes each way on a screen of `dpi`:
// its scale (the DPI over 96) rounded to a whole factor, halves up, so a picture
// is enlarged pixel for pixel and never smoothed.
int ScaleForDpi(int dpi);
// The factor at start: the system's DPI, the one of the monitor the program
// starts on. 1 where the program is not DPI aware (no manifest says so), since
// Windows then reports 96 and scales it. A window moved to a monitor of another
// scale is told its DPI (WM_DPICHANGED) and takes that monitor's factor.
int Scale();

// Registers a window class once per process; returns its name.
const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure);

// What a window answers WM_GETOBJECT with (`flags` being its wParam) when screen
// readers ask for its client area and it is one picture: the system's own
// accessible object for the client area, but named `label` and called a graphic.
// 0 when it cannot be made; the window then leaves the request to the system.
LRESULT PictureObject(HWND window, WPARAM flags, const std::wstring& label);

}  // namespace vcl::backend::win32
