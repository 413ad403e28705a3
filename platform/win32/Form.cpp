// Win32 backend of the class library, window part.
// Implements: CreateFormWindow, SetClientSize, Show, Hide, Showing, ButtonFace,
// NativeHandle, Draw, the window's Destroy.
//
// A form is one top-level window owned by the application window. WM_PAINT shows
// only what the form's PaintBackground event gives: whatever a paint box had drawn is gone
// after a repaint until it draws again. Paint boxes draw straight onto the window
// through GetDC, outside any paint request.
//
// On a scaled screen (a factor above 1, win32.h's Scale) the form keeps its own
// pixels: sizes, places and clicks are multiplied or divided by the factor here,
// and every copy is enlarged pixel for pixel. Each window has its factor: moved to
// a monitor of another scale, it is told the monitor's DPI (WM_DPICHANGED), takes
// its whole factor and the size that goes with it, at the place Windows suggests.
//
// The window has the keyboard focus when active, and reports its keys. A form with a ClientLabel
// shows screen readers its client area as a graphic of that name (Accessible.cpp).
#include "platform/win32/Win32.h"

#include <windowsx.h>

#include <optional>
#include <string>
#include <utility>

namespace vcl::backend {

struct NativeWindow {
  TFormProperties properties;
  WindowEvents events;
  HWND hwnd = nullptr;
  std::wstring clientLabel = win32::Widen(properties.ClientLabel);
  int scale = win32::Scale();
  // The client area in our pixels, as the form has it.
  int clientWidth = 0;
  int clientHeight = 0;
  bool releasingCapture = false;  // our own ReleaseCapture, not a capture taken away
};

namespace {

DWORD FormStyle(const TFormProperties& properties) {
  DWORD style = WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  style |= properties.BorderStyle == TBorderStyle::bsSingle ? WS_BORDER : WS_THICKFRAME;
  if (properties.BorderIcons & biSystemMenu) {
    style |= WS_SYSMENU;
    if (properties.BorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
    if (properties.BorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

// The outer size of a window of this style with the given client size, its frame
// as wide as on a screen of `dpi` (Windows 10 from 1607 on scales the frame of a
// window aware of its monitor to the monitor; older Windows know only the system's).
SIZE FrameSize(HWND hwnd, DWORD style, int clientWidth, int clientHeight, UINT dpi = 0) {
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT rect{0, 0, clientWidth, clientHeight};
  const DWORD exStyle = hwnd ? static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)) : 0;
  if (dpi != 0 && adjustForDpi) {
    adjustForDpi(&rect, style, FALSE, exStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

BITMAPINFO TopDownInfo(const TBitmap& bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bitmap.Width();
  info.bmiHeader.biHeight = -bitmap.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // our XRGB words are a 32-bit BI_RGB DIB's pixels
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Our pixels to screen pixels, and a screen size back to the whole pixels of ours that cover it.
int ToScreen(int scale, int length) { return length * scale; }
int FromScreen(int scale, int length) { return (length + scale - 1) / scale; }

// X and Y in our pixels.
void CopyToDevice(HDC dc, int scale, int x, int y, const TBitmap& bitmap) {
  const BITMAPINFO info = TopDownInfo(bitmap);
  if (scale == 1) {
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap.Width()), static_cast<DWORD>(bitmap.Height()), 0, 0, 0,
                      static_cast<UINT>(bitmap.Height()), bitmap.Pixels().data(), &info, DIB_RGB_COLORS);
    return;
  }
  // COLORONCOLOR keeps whole pixels: each becomes a Scale x Scale block.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, x * scale, y * scale, bitmap.Width() * scale, bitmap.Height() * scale, 0, 0, bitmap.Width(),
                bitmap.Height(), bitmap.Pixels().data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void OnPaint(NativeWindow& window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window.hwnd, &paint);
  RECT client;
  GetClientRect(window.hwnd, &client);
  if (client.right > 0 && client.bottom > 0) {
    TBitmap background(FromScreen(window.scale, client.right), FromScreen(window.scale, client.bottom));
    window.events.PaintBackground(background);
    CopyToDevice(dc, window.scale, 0, 0, background);
  }
  EndPaint(window.hwnd, &paint);
}

// A press goes to the topmost control under it, so a paint box takes a click only
// where no visible picture covers it; the mouse is ours until the release.
void OnLeftButtonDown(NativeWindow& window, POINT point) {
  if (window.events.LeftButtonDown(point.x, point.y)) SetCapture(window.hwnd);
}

void OnLeftButtonUp(NativeWindow& window, POINT point) {
  if (GetCapture() == window.hwnd) {
    window.releasingCapture = true;
    ReleaseCapture();
    window.releasingCapture = false;
  }
  window.events.LeftButtonUp(point.x, point.y);
}

// A mouse message's point, in our pixels: the one whose block holds it.
POINT FormPoint(int scale, LPARAM lParam) {
  const auto down = [scale](int screen) { return screen >= 0 ? screen / scale : -((-screen + scale - 1) / scale); };
  return {down(GET_X_LPARAM(lParam)), down(GET_Y_LPARAM(lParam))};
}

// Moved to a monitor of another scale: the whole factor of its DPI, the client
// area that goes with it, at the top-left corner Windows suggests (where the
// window is, when the message comes from elsewhere than Windows, with none).
void OnDpiChanged(NativeWindow& window, UINT dpi, const RECT* suggested) {
  window.scale = win32::ScaleForDpi(static_cast<int>(dpi));
  RECT now;
  GetWindowRect(window.hwnd, &now);
  const POINT corner = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_STYLE));
  const int width = ToScreen(window.scale, window.clientWidth);
  const int height = ToScreen(window.scale, window.clientHeight);
  const SIZE frame = FrameSize(window.hwnd, style, width, height, dpi);
  SetWindowPos(window.hwnd, nullptr, corner.x, corner.y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // A system that draws the frame at another scale than the monitor's (one that
  // scales no frame per monitor) leaves the client area off by the difference.
  RECT client;
  GetClientRect(window.hwnd, &client);
  if (client.right != width || client.bottom != height) {
    SetWindowPos(window.hwnd, nullptr, 0, 0, frame.cx + width - client.right, frame.cy + height - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window.hwnd, nullptr, FALSE);
}

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
  const WindowEvents& events = window->events;
  switch (message) {
    case WM_PAINT:
      OnPaint(*window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_SIZE:
      // The window's real client size is the form's: it differs from the designed
      // one when the launcher asked for a maximised window.
      if (wParam != SIZE_MINIMIZED) {
        window->clientWidth = FromScreen(window->scale, LOWORD(lParam));
        window->clientHeight = FromScreen(window->scale, HIWORD(lParam));
        events.ClientResized(window->clientWidth, window->clientHeight);
      }
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(*window, FormPoint(window->scale, lParam));
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(*window, FormPoint(window->scale, lParam));
      return 0;
    case WM_KEYDOWN:
      events.KeyDown(win32::KeyOf(wParam), win32::KeyWasDown(lParam));
      return 0;
    case WM_KEYUP:
      events.KeyUp(win32::KeyOf(wParam));
      return 0;
    case WM_KILLFOCUS:
      events.FocusLost();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(*window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETOBJECT:
      // A screen reader asks for the client area; the rest is the system's.
      if (static_cast<LONG>(lParam) == OBJID_CLIENT && !window->clientLabel.empty()) {
        if (const LRESULT picture = win32::PictureObject(hwnd, wParam, window->clientLabel)) return picture;
      }
      break;
    case WM_CAPTURECHANGED:
      if (!window->releasingCapture) events.CancelMouseCapture();
      return 0;
    case WM_CLOSE:
      events.Close();
      return 0;  // the close box, the system menu's Close, Alt+F4
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void Destroy(NativeWindow* window) {
  win32::FormWindowGoing(*window);
  if (window->hwnd) DestroyWindow(window->hwnd);
  delete window;
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineForm", FormWindowProc);
  const DWORD style = FormStyle(properties);
  // The window procedure needs the NativeWindow from the first message on, so it
  // exists before the window does.
  WindowPtr window(new NativeWindow{properties, std::move(events)}, &Destroy);
  window->clientWidth = properties.ClientWidth;
  window->clientHeight = properties.ClientHeight;
  const int scale = window->scale;
  const SIZE frame =
      FrameSize(nullptr, style, ToScreen(scale, properties.ClientWidth), ToScreen(scale, properties.ClientHeight));
  window->hwnd = CreateWindowExW(0, name, win32::Widen(properties.Caption).c_str(), style,
                                 ToScreen(scale, properties.Left), ToScreen(scale, properties.Top), frame.cx, frame.cy,
                                 win32::ApplicationWindow(), nullptr, win32::Instance(), window.get());
  win32::SetMainIcons(window->hwnd);
  win32::FormWindowMade(*window);
  return window;
}

// Keeps the frame's top-left corner where it is: a form is never moved by a resize.
void SetClientSize(NativeWindow& window, int width, int height) {
  window.clientWidth = width;
  window.clientHeight = height;
  if (!window.hwnd) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_STYLE));
  const SIZE frame = FrameSize(window.hwnd, style, ToScreen(window.scale, width), ToScreen(window.scale, height));
  SetWindowPos(window.hwnd, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(NativeWindow& window) { ShowWindow(window.hwnd, SW_SHOWNORMAL); }
void Hide(NativeWindow& window) { ShowWindow(window.hwnd, SW_HIDE); }
bool Showing(const NativeWindow& window) { return IsWindowVisible(window.hwnd); }
void* NativeHandle(const NativeWindow& window) { return window.hwnd; }

std::optional<TColor> ButtonFace(NativeWindow&) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return RGBColor(GetRValue(face), GetGValue(face), GetBValue(face));
}

void Draw(NativeWindow& window, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
  // GetDC's device context is already clipped to what is visible of the window.
  HDC dc = GetDC(window.hwnd);
  const int scale = window.scale;
  IntersectClipRect(dc, ToScreen(scale, clip.Left), ToScreen(scale, clip.Top), ToScreen(scale, clip.Left + clip.Width),
                    ToScreen(scale, clip.Top + clip.Height));
  CopyToDevice(dc, scale, x, y, bitmap);
  ReleaseDC(window.hwnd, dc);
}

}  // namespace vcl::backend
