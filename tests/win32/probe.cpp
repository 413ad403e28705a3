// A window inspector for the end-to-end tests: run under the same Wine as the demo,
// it reports what the window system knows about the demo's windows, which the X
// side cannot tell (owners, styles, a message box's text and controls), and sends the
// messages a taskbar would. Prints one JSON object per line.
//
//   probe windows TITLE        every top-level window with that title
//   probe dialog CAPTION       the message box with that caption, with its controls
//   probe syscommand HWND CMD  posts WM_SYSCOMMAND (close, minimize, restore), as a taskbar does
//   probe dpichanged HWND DPI  sends WM_DPICHANGED, as Windows does when a window moves to a
//                              monitor of another scale (with no suggested rectangle: a pointer
//                              of this process would mean nothing in the window's)
//   probe accessible HWND [again]  what a screen reader is told the window's client area
//                              is: its accessible object's name and role (MSAA); with
//                              `again`, asked once more, of the same object, after a line on stdin
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Text(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return Utf8(buffer);
}

std::string ClassName(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return Utf8(buffer);
}

std::string Rect(const RECT& r) {
  char out[96];
  std::snprintf(out, sizeof out, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return out;
}

std::string Handle(HWND hwnd) { return std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)); }

void PrintWindow(HWND hwnd) {
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(hwnd, &process);
  // Where its thread sends the keys: the window with the keyboard focus.
  GUITHREADINFO input{};
  input.cbSize = sizeof input;
  const bool focused = GetGUIThreadInfo(thread, &input) && input.hwndFocus == hwnd;
  std::printf(
      "{\"hwnd\":%s,\"class\":%s,\"title\":%s,\"style\":%lu,\"exstyle\":%lu,\"owner\":%s,"
      "\"visible\":%d,\"enabled\":%d,\"iconic\":%d,\"zoomed\":%d,\"window\":%s,\"client\":%s,"
      "\"client_origin\":[%ld,%ld],\"pid\":%lu,\"foreground\":%d,\"focus\":%d}\n",
      Handle(hwnd).c_str(), Json(ClassName(hwnd)).c_str(), Json(Text(hwnd)).c_str(),
      static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)),
      static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)), Handle(GetWindow(hwnd, GW_OWNER)).c_str(),
      IsWindowVisible(hwnd) ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0,
      Rect(window).c_str(), Rect(client).c_str(), origin.x, origin.y, static_cast<unsigned long>(process),
      GetForegroundWindow() == hwnd ? 1 : 0, focused ? 1 : 0);
}

struct Search {
  std::wstring title;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectByTitle(HWND hwnd, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  if (search->title == buffer) search->found.push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND hwnd, LPARAM) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  std::printf("{\"child\":%s,\"class\":%s,\"text\":%s,\"style\":%lu,\"visible\":%d,\"screen\":%s}\n",
              Handle(hwnd).c_str(), Json(ClassName(hwnd)).c_str(), Json(Text(hwnd)).c_str(),
              static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)), IsWindowVisible(hwnd) ? 1 : 0,
              Rect(r).c_str());
  return TRUE;
}

std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
  out.resize(static_cast<std::size_t>(length) - 1);
  return out;
}

std::vector<HWND> TopLevel(const char* title) {
  Search search{Wide(title), {}};
  EnumWindows(CollectByTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What the object says it is: its name and role, or the failure of asking.
void PrintReading(IAccessible* accessible) {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  const HRESULT named = accessible->get_accName(self, &text);
  const std::string name = SUCCEEDED(named) && text ? Json(Utf8(text)) : "null";
  SysFreeString(text);
  VARIANT role;
  VariantInit(&role);
  const HRESULT told = accessible->get_accRole(self, &role);
  const long roleValue = SUCCEEDED(told) && role.vt == VT_I4 ? role.lVal : -1;
  VariantClear(&role);
  std::printf("{\"name\":%s,\"role\":%ld,\"hresult\":%ld}\n", name.c_str(), roleValue,
              static_cast<long>(FAILED(named) ? named : told));
  std::fflush(stdout);
}

// The client area's accessible object, reached as a screen reader reaches it, from
// another process through the window's answer to WM_GETOBJECT. Held on to (`again`),
// it is asked once more after a line comes on stdin: by then the window may be gone.
int PrintAccessible(HWND hwnd, bool again) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IAccessible* accessible = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&accessible));
  if (FAILED(found) || !accessible) {
    std::printf("{\"name\":null,\"role\":-1,\"hresult\":%ld}\n", static_cast<long>(found));
  } else {
    PrintReading(accessible);
    if (again) {
      char line[16];
      if (std::fgets(line, sizeof line, stdin)) PrintReading(accessible);
    }
    accessible->Release();
  }
  CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Sizes and places in screen pixels, as the X side sees them, on a scaled screen too.
  SetProcessDPIAware();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "windows" && argc == 3) {
    for (HWND hwnd : TopLevel(argv[2])) PrintWindow(hwnd);
    return 0;
  }
  if (command == "dialog" && argc == 3) {
    for (HWND hwnd : TopLevel(argv[2])) {
      if (ClassName(hwnd) != "#32770") continue;
      PrintWindow(hwnd);
      EnumChildWindows(hwnd, PrintChild, 0);
    }
    return 0;
  }
  if (command == "syscommand" && argc == 4) {
    auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    const std::string which = argv[3];
    const WPARAM code = which == "close" ? SC_CLOSE : which == "minimize" ? SC_MINIMIZE : SC_RESTORE;
    return PostMessageW(hwnd, WM_SYSCOMMAND, code, 0) ? 0 : 1;
  }
  if (command == "dpichanged" && argc == 4) {
    auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    const auto dpi = static_cast<WORD>(std::strtoul(argv[3], nullptr, 10));
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
    return 0;
  }
  if (command == "accessible" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "again"))) {
    auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    return PrintAccessible(hwnd, argc == 4);
  }
  std::fprintf(stderr,
               "usage: probe windows TITLE | dialog CAPTION | syscommand HWND close|minimize|restore"
               " | dpichanged HWND DPI | accessible HWND [again]\n");
  return 2;
}
