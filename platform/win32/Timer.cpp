// Win32 backend of the class library, timer part.
// Implements: StartTimer, the timer's Destroy.
//
// Each timer has a hidden message-only window of its own holding a window timer,
// so ticks come through whatever message loop runs: the main one, a message box's
// or the system's while the window is moved. Window timers never queue more than
// one WM_TIMER and do not make up missed ticks, which is the behaviour we promise.
#include "platform/win32/Win32.h"

#include <utility>

namespace vcl::backend {

struct NativeTimer {
  TimerEvent fire;
  HWND window = nullptr;
};

namespace {

constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    auto* timer = reinterpret_cast<NativeTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!timer) return 0;
    const TimerEvent fire = timer->fire;  // the handler may free `timer`
    fire();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void Destroy(NativeTimer* timer) {
  KillTimer(timer->window, kTimerId);
  DestroyWindow(timer->window);
  delete timer;
}

TimerPtr StartTimer(std::string_view, unsigned interval, TimerEvent fire) {
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineTimer", TimerWindowProc);
  TimerPtr timer(new NativeTimer{std::move(fire)}, &Destroy);
  timer->window = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::Instance(), nullptr);
  SetWindowLongPtrW(timer->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(timer.get()));
  SetTimer(timer->window, kTimerId, interval, nullptr);
  return timer;
}

}  // namespace vcl::backend
