// Win32 backend of the class library, window part.
// Implements: CreateFormWindow, SetClientSize, Show, Hide, Showing, NativeHandle,
// Draw, the window's deleter.
//
// A form is one top-level window owned by the application window. WM_PAINT shows
// only what the form's PaintBackground event gives: whatever a paint box had drawn is gone
// after a repaint until it draws again. Paint boxes draw straight onto the window
// through GetDC, outside any paint request.
//
// On a scaled screen (win32::Scale() above 1) the form keeps its own pixels:
// sizes, places and clicks are multiplied or divided by the factor here, and
// every copy is enlarged pixel for pixel.
#include "platform/win32/Win32.h"

#include <windowsx.h>

#include <utility>

namespace vcl::backend {

struct NativeWindow {
  TFormProperties properties;
  WindowEvents events;
  HWND hwnd = nullptr;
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

// The outer size of a window of this style with the given client size.
SIZE FrameSize(HWND hwnd, DWORD style, int clientWidth, int clientHeight) {
  RECT rect{0, 0, clientWidth, clientHeight};
  const DWORD exStyle = hwnd ? static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)) : 0;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// System colours (clBtnFace and its kind) are looked up now, so a change of the
// desktop's colours shows at the next repaint.
TColor ResolveColor(TColor color) {
  if ((color & 0xFF000000u) == 0) return color;
  const COLORREF system = GetSysColor(static_cast<int>(color & 0xFFu));
  return RGBColor(GetRValue(system), GetGValue(system), GetBValue(system));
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
int ToScreen(int length) { return length * win32::Scale(); }
int FromScreen(int length) { return (length + win32::Scale() - 1) / win32::Scale(); }

// X and Y in our pixels.
void CopyToDevice(HDC dc, int x, int y, const TBitmap& bitmap) {
  const BITMAPINFO info = TopDownInfo(bitmap);
  if (win32::Scale() == 1) {
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap.Width()), static_cast<DWORD>(bitmap.Height()), 0, 0, 0,
                      static_cast<UINT>(bitmap.Height()), bitmap.Pixels().data(), &info, DIB_RGB_COLORS);
    return;
  }
  // COLORONCOLOR keeps whole pixels: each becomes a Scale x Scale block.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, ToScreen(x), ToScreen(y), ToScreen(bitmap.Width()), ToScreen(bitmap.Height()), 0, 0, bitmap.Width(),
                bitmap.Height(), bitmap.Pixels().data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void OnPaint(NativeWindow& window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window.hwnd, &paint);
  RECT client;
  GetClientRect(window.hwnd, &client);
  if (client.right > 0 && client.bottom > 0) {
    TBitmap background(FromScreen(client.right), FromScreen(client.bottom));
    window.events.PaintBackground(background, ResolveColor(window.properties.Color));
    CopyToDevice(dc, 0, 0, background);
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
POINT FormPoint(LPARAM lParam) {
  const auto down = [](int screen) {
    return screen >= 0 ? screen / win32::Scale() : -((-screen + win32::Scale() - 1) / win32::Scale());
  };
  return {down(GET_X_LPARAM(lParam)), down(GET_Y_LPARAM(lParam))};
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
      if (wParam != SIZE_MINIMIZED) events.ClientResized(FromScreen(LOWORD(lParam)), FromScreen(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(*window, FormPoint(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(*window, FormPoint(lParam));
      return 0;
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

void NativeDeleter::operator()(NativeWindow* window) const {
  win32::FormWindowGoing(*window);
  if (window->hwnd) DestroyWindow(window->hwnd);
  delete window;
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineForm", FormWindowProc);
  const DWORD style = FormStyle(properties);
  const SIZE frame = FrameSize(nullptr, style, ToScreen(properties.ClientWidth), ToScreen(properties.ClientHeight));
  // The window procedure needs the NativeWindow from the first message on, so it
  // exists before the window does.
  WindowPtr window(new NativeWindow{properties, std::move(events)});
  window->hwnd = CreateWindowExW(0, name, win32::Widen(properties.Caption).c_str(), style, ToScreen(properties.Left),
                                 ToScreen(properties.Top), frame.cx, frame.cy, win32::ApplicationWindow(), nullptr,
                                 win32::Instance(), window.get());
  win32::SetMainIcons(window->hwnd);
  win32::FormWindowMade(*window);
  return window;
}

// Keeps the frame's top-left corner where it is: a form is never moved by a resize.
void SetClientSize(NativeWindow& window, int width, int height) {
  if (!window.hwnd) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_STYLE));
  const SIZE frame = FrameSize(window.hwnd, style, ToScreen(width), ToScreen(height));
  SetWindowPos(window.hwnd, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(NativeWindow& window) { ShowWindow(window.hwnd, SW_SHOWNORMAL); }
void Hide(NativeWindow& window) { ShowWindow(window.hwnd, SW_HIDE); }
bool Showing(const NativeWindow& window) { return IsWindowVisible(window.hwnd); }
void* NativeHandle(const NativeWindow& window) { return window.hwnd; }

void Draw(NativeWindow& window, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
  // GetDC's device context is already clipped to what is visible of the window.
  HDC dc = GetDC(window.hwnd);
  IntersectClipRect(dc, ToScreen(clip.Left), ToScreen(clip.Top), ToScreen(clip.Left + clip.Width),
                    ToScreen(clip.Top + clip.Height));
  CopyToDevice(dc, x, y, bitmap);
  ReleaseDC(window.hwnd, dc);
}

}  // namespace vcl::backend
