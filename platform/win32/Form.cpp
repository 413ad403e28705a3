// Win32 backend of the class library, form part.
// Implements: TForm::Handle, Showing, Show, Hide, CreateHandle, DestroyHandle,
// UpdateClientSize; TPaintBox::Draw.
//
// A form is one top-level window owned by the application window. WM_PAINT shows
// only what TForm::PaintBackground gives: whatever a paint box had drawn is gone
// after a repaint until it draws again. Paint boxes draw straight onto the window
// through GetDC, outside any paint request.
#include "platform/win32/Win32.h"

#include <windowsx.h>

namespace vcl {

struct TForm::Native {
  HWND window = nullptr;
  TPaintBox* pressed = nullptr;  // the paint box that took the left press, while captured

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static void OnPaint(TForm& form, HWND hwnd);
  static void OnSize(TForm& form, UINT state, int width, int height);
  static void OnLeftButtonDown(TForm& form, HWND hwnd, POINT point);
  static void OnLeftButtonUp(TForm& form, POINT point);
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

void CopyToDevice(HDC dc, int x, int y, const TBitmap& bitmap) {
  const BITMAPINFO info = TopDownInfo(bitmap);
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap.Width()), static_cast<DWORD>(bitmap.Height()), 0, 0, 0,
                    static_cast<UINT>(bitmap.Height()), bitmap.Pixels().data(), &info, DIB_RGB_COLORS);
}

bool Contains(const TBounds& bounds, POINT point) {
  return point.x >= bounds.Left && point.x < bounds.Left + bounds.Width && point.y >= bounds.Top &&
         point.y < bounds.Top + bounds.Height;
}

}  // namespace

void TForm::Native::OnPaint(TForm& form, HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  if (client.right > 0 && client.bottom > 0) {
    TBitmap background(client.right, client.bottom);
    form.PaintBackground(background, ResolveColor(form.properties_.Color));
    CopyToDevice(dc, 0, 0, background);
  }
  EndPaint(hwnd, &paint);
}

// The window's real client size is the form's: it differs from the designed one
// when the launcher asked for a maximised window.
void TForm::Native::OnSize(TForm& form, UINT state, int width, int height) {
  if (state == SIZE_MINIMIZED) return;
  form.clientWidth_ = width;
  form.clientHeight_ = height;
  form.RealignControls();
}

// A press goes to the topmost control under it, so a paint box takes a click only
// where no visible picture covers it.
void TForm::Native::OnLeftButtonDown(TForm& form, HWND hwnd, POINT point) {
  form.native_->pressed = dynamic_cast<TPaintBox*>(form.ControlAt(point.x, point.y));
  if (form.native_->pressed) SetCapture(hwnd);
}

void TForm::Native::OnLeftButtonUp(TForm& form, POINT point) {
  TPaintBox* box = form.native_->pressed;
  form.native_->pressed = nullptr;
  if (!box) return;
  ReleaseCapture();
  if (Contains(box->Bounds(), point)) box->Click();
}

LRESULT CALLBACK TForm::Native::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form || !form->native_) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: OnPaint(*form, hwnd); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers the whole client area
    case WM_SIZE: OnSize(*form, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLeftButtonDown(*form, hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP: OnLeftButtonUp(*form, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_CAPTURECHANGED: form->native_->pressed = nullptr; return 0;
    case WM_CLOSE: form->Close(); return 0;  // the close box, the system menu's Close, Alt+F4
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void* TForm::Handle() const { return native_ ? native_->window : nullptr; }

bool TForm::Showing() const { return native_ && IsWindowVisible(native_->window); }

void TForm::Show() {
  if (native_) ShowWindow(native_->window, SW_SHOWNORMAL);
}

void TForm::Hide() {
  if (native_) ShowWindow(native_->window, SW_HIDE);
}

void TForm::CreateHandle() {
  if (native_) return;
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineForm", Native::WindowProc, true);
  const DWORD style = FormStyle(properties_);
  const SIZE frame = FrameSize(nullptr, style, clientWidth_, clientHeight_);
  native_ = new Native;
  // The window procedure needs native_ from the first message on, so it exists
  // before the window does.
  native_->window = CreateWindowExW(0, name, win32::Widen(caption_).c_str(), style, properties_.Left,
                                    properties_.Top, frame.cx, frame.cy, win32::ApplicationWindow(), nullptr,
                                    win32::Instance(), this);
  SendMessageW(native_->window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(win32::LoadMainIcon(false)));
  SendMessageW(native_->window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(win32::LoadMainIcon(true)));
}

void TForm::DestroyHandle() {
  if (!native_) return;
  HWND window = native_->window;
  native_->window = nullptr;
  DestroyWindow(window);
  delete native_;
  native_ = nullptr;
}

// Keeps the frame's top-left corner where it is: a form is never moved by a resize.
void TForm::UpdateClientSize() {
  if (!native_ || !native_->window) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(native_->window, GWL_STYLE));
  const SIZE frame = FrameSize(native_->window, style, clientWidth_, clientHeight_);
  SetWindowPos(native_->window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPaintBox::Draw(int x, int y, const TBitmap& bitmap) {
  HWND hwnd = static_cast<HWND>(Parent().Handle());
  if (!hwnd || bitmap.Width() == 0 || bitmap.Height() == 0) return;
  // GetDC's device context is already clipped to what is visible of the window.
  HDC dc = GetDC(hwnd);
  IntersectClipRect(dc, bounds_.Left, bounds_.Top, bounds_.Left + bounds_.Width, bounds_.Top + bounds_.Height);
  CopyToDevice(dc, bounds_.Left + x, bounds_.Top + y, bitmap);
  ReleaseDC(hwnd, dc);
}

}  // namespace vcl
