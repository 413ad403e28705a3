// Win32 backend of the class library, timer part.
// Implements: StartTimer, the timer's deleter.
//
// Each timer has a hidden message-only window of its own holding a window timer,
// so ticks come through whatever message loop runs: the main one, a message box's
// or the system's while the window is moved. Window timers never queue more than
// one WM_TIMER and do not make up missed ticks, which is the behaviour we promise.
#include "platform/win32/Win32.h"

namespace vcl::backend {

struct Timer {
  TTimer* timer = nullptr;
  HWND window = nullptr;
};

namespace {

constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    auto* timer = reinterpret_cast<Timer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (timer) timer->timer->Fire();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void TimerDeleter::operator()(Timer* timer) const {
  KillTimer(timer->window, kTimerId);
  DestroyWindow(timer->window);
  delete timer;
}

TimerPtr StartTimer(TTimer& timer, unsigned interval) {
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineTimer", TimerWindowProc);
  TimerPtr native(new Timer{&timer});
  native->window = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::Instance(), nullptr);
  SetWindowLongPtrW(native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native.get()));
  SetTimer(native->window, kTimerId, interval, nullptr);
  return native;
}

}  // namespace vcl::backend
