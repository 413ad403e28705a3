// Win32 backend of the class library: the system's keys as the class library
// knows them, and the keys of an open message box.
#include "platform/win32/Win32.h"

#include <utility>

namespace vcl::backend::win32 {

namespace {

// The keys of the innermost open box; null while none is open.
thread_local const MessageBoxEvents* openBox = nullptr;
thread_local HHOOK filter = nullptr;

// The system's box hands each message of its loop to the thread's message filter
// before its dialog manager sees it (MSGF_DIALOGBOX); a message the filter takes
// never reaches the box.
LRESULT CALLBACK BoxKeyFilter(int code, WPARAM flags, LPARAM message) {
  if (code == MSGF_DIALOGBOX && openBox) {
    const MSG& msg = *reinterpret_cast<const MSG*>(message);
    if (msg.message == WM_KEYDOWN && !openBox->KeyDown(KeyOf(msg.wParam), KeyWasDown(msg.lParam))) return 1;
    if (msg.message == WM_KEYUP && !openBox->KeyUp(KeyOf(msg.wParam))) return 1;
  }
  return CallNextHookEx(nullptr, code, flags, message);
}

}  // namespace

Key KeyOf(WPARAM key) {
  if (key == VK_RETURN) return Key::Enter;
  if (key == VK_SPACE) return Key::Space;
  return Key::Other;
}

bool KeyWasDown(LPARAM flags) { return (flags & (LPARAM{1} << 30)) != 0; }

BoxKeys::BoxKeys(const MessageBoxEvents& events) : outer_(std::exchange(openBox, &events)) {
  // One filter for all the boxes open, nested or not: it asks the innermost.
  if (!filter) filter = SetWindowsHookExW(WH_MSGFILTER, BoxKeyFilter, nullptr, GetCurrentThreadId());
}

BoxKeys::~BoxKeys() {
  openBox = outer_;
  if (!openBox && filter) {
    UnhookWindowsHookEx(filter);
    filter = nullptr;
  }
}

}  // namespace vcl::backend::win32
