// Win32 backend of the class library, timer part.
// Implements: TTimer::UpdateTimer, TTimer::StopTimer.
//
// Each timer has a hidden message-only window of its own holding a window timer,
// so ticks come through whatever message loop runs: the main one, a message box's
// or the system's while the window is moved. Window timers never queue more than
// one WM_TIMER and do not make up missed ticks, which is the behaviour we promise.
#include "platform/win32/Win32.h"

namespace vcl {

struct TTimer::Native {
  HWND window = nullptr;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (timer) timer->Fire();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

namespace {
constexpr UINT_PTR kTimerId = 1;
}

void TTimer::UpdateTimer() {
  if (!native_) {
    const wchar_t* name = win32::RegisterClassOnce(L"TessarineTimer", Native::WindowProc, false);
    HWND window = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::Instance(), nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    native_ = new Native{window};
  }
  KillTimer(native_->window, kTimerId);
  if (enabled_ && interval_ != 0 && onTimer_) SetTimer(native_->window, kTimerId, interval_, nullptr);
}

void TTimer::StopTimer() {
  if (!native_) return;
  KillTimer(native_->window, kTimerId);
  DestroyWindow(native_->window);
  delete native_;
  native_ = nullptr;
}

}  // namespace vcl
