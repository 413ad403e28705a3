// Win32 backend of the class library, application part.
// Implements: Connect, SetTitle, ShowMainForm, RunLoop, Quit, ShowMessageBox,
// LoadResourceData (RT_RCDATA of the program's own module), the application's
// Destroy; the helpers of Win32.h.
//
// The application owns a hidden window of its own, as the original class library
// did: it carries the taskbar entry with the title, owns the forms (so they get no
// taskbar entry of their own) and every message box, and minimising it minimises
// the whole program. It also owns the icons every window of ours shows.
//
// The program's thread is a COM apartment (single-threaded, served by the message
// loop), since screen readers reach the forms' pictures through COM.
#include "platform/win32/Win32.h"

#include <objbase.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vcl::backend {

struct NativeApplication {
  ApplicationEvents events;
  HWND window = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  // The forms' windows, oldest first; the main form's once it is shown.
  std::vector<NativeWindow*> forms;
  NativeWindow* mainForm = nullptr;
  // Forms hidden because the application was minimised, shown again on restore.
  std::vector<HWND> hiddenForms;
  bool quitting = false;
  bool comStarted = false;  // CoInitializeEx succeeded, so CoUninitialize is owed
};

namespace {

// The window procedure's way to the application: Windows hands it no data of ours.
NativeApplication* theApplication = nullptr;

HICON LoadMainIcon(bool small) {
  const int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  return static_cast<HICON>(LoadImageW(win32::Instance(), L"MAINICON", IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

bool IsMinimizeRequest(WORD show) {
  return show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE;
}

// The launcher's show request: STARTUPINFO when it carries one, else the default.
WORD LauncherShowRequest() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : WORD{SW_SHOWDEFAULT};
}

// While a message box is open every visible window of ours is disabled, so the
// main window takes no clicks and cannot be closed behind it.
BOOL CALLBACK DisableTaskWindow(HWND hwnd, LPARAM list) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  }
  return TRUE;
}

void Minimize(NativeApplication& application) {
  if (IsIconic(application.window)) return;
  for (NativeWindow* form : application.forms) {
    HWND hwnd = static_cast<HWND>(NativeHandle(*form));
    if (hwnd && IsWindowVisible(hwnd)) {
      application.hiddenForms.push_back(hwnd);
      ShowWindow(hwnd, SW_HIDE);
    }
  }
  ShowWindow(application.window, SW_MINIMIZE);
}

void Restore(NativeApplication& application) {
  ShowWindow(application.window, SW_RESTORE);
  for (HWND hwnd : application.hiddenForms) ShowWindow(hwnd, SW_SHOW);
  application.hiddenForms.clear();
  NativeWindow* main = application.mainForm;
  if (main && !Showing(*main)) Show(*main);
}

LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  NativeApplication* application = theApplication;
  if (!application || application->window != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  NativeWindow* main = application->mainForm;
  switch (message) {
    case WM_CLOSE:  // Close on the taskbar entry: as closing the main form
      application->events.Terminate();
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize(*application);
          return 0;
        case SC_RESTORE:
          Restore(*application);
          return 0;
      }
      break;
    case WM_ACTIVATE:
      // Activating the taskbar entry hands the focus on to the main form.
      if (LOWORD(wParam) != WA_INACTIVE && main && Showing(*main) && IsWindowEnabled(hwnd)) {
        SetActiveWindow(static_cast<HWND>(NativeHandle(*main)));
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

namespace win32 {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

HWND ApplicationWindow() { return theApplication ? theApplication->window : nullptr; }

int ScaleForDpi(int dpi) { return std::max(1, (dpi + USER_DEFAULT_SCREEN_DPI / 2) / USER_DEFAULT_SCREEN_DPI); }

int Scale() {
  static const int scale = [] {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
    if (screen) ReleaseDC(nullptr, screen);
    return ScaleForDpi(dpi);
  }();
  return scale;
}

HICON MainIcon(bool small) {
  if (!theApplication) return nullptr;
  return small ? theApplication->smallIcon : theApplication->bigIcon;
}

void SetMainIcons(HWND window) {
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(MainIcon(false)));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(MainIcon(true)));
}

void FormWindowMade(NativeWindow& window) {
  if (theApplication) theApplication->forms.push_back(&window);
}

void FormWindowGoing(NativeWindow& window) {
  if (!theApplication) return;
  std::erase(theApplication->forms, &window);
  if (theApplication->mainForm == &window) theApplication->mainForm = nullptr;
}

const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(Instance(), name, &wc)) return name;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return name;
}

}  // namespace win32

void Destroy(NativeApplication* application) {
  if (application->window) DestroyWindow(application->window);
  if (application->bigIcon) DestroyIcon(application->bigIcon);
  if (application->smallIcon) DestroyIcon(application->smallIcon);
  if (theApplication == application) theApplication = nullptr;
  if (application->comStarted) CoUninitialize();
  delete application;
}

ApplicationPtr Connect(ApplicationEvents events) {
  ApplicationPtr application(new NativeApplication, &Destroy);
  application->events = std::move(events);
  application->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  application->bigIcon = LoadMainIcon(false);
  application->smallIcon = LoadMainIcon(true);
  theApplication = application.get();
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineApplication", ApplicationWindowProc);
  // A zero-sized popup at the screen's centre: present for the taskbar, invisible
  // on screen. Its title comes with SetTitle.
  application->window =
      CreateWindowExW(0, name, L"", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                      win32::Instance(), nullptr);
  if (!application->window) throw EStartupError("cannot create the application window");
  win32::SetMainIcons(application->window);
  return application;
}

void SetTitle(NativeApplication& application, std::string_view title) {
  SetWindowTextW(application.window, win32::Widen(title).c_str());
}

void ShowMainForm(NativeApplication& application, NativeWindow& form) {
  application.mainForm = &form;
  const WORD show = LauncherShowRequest();
  HWND hwnd = static_cast<HWND>(NativeHandle(form));
  if (IsMinimizeRequest(show)) {
    ShowWindow(application.window, SW_SHOWMINNOACTIVE);
    return;
  }
  ShowWindow(application.window, SW_SHOWNOACTIVATE);
  if (show == SW_SHOWMAXIMIZED) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  } else {
    Show(form);
  }
  SetForegroundWindow(hwnd);
}

// A Quit before the loop ends it before it starts.
void RunLoop(NativeApplication& application) {
  if (!application.quitting) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  application.events.LoopEnded();
}

// The quit message also ends the message boxes open in the loop.
void Quit(NativeApplication& application) {
  application.quitting = true;
  PostQuitMessage(0);
}

// The system's box keeps its keys to itself: `events` goes unasked.
void ShowMessageBox(NativeApplication* application, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events) {
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&disabled));
  const UINT style = MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : 0);
  const win32::BoxKeys keys(events);
  MessageBoxW(application ? application->window : nullptr, win32::Widen(text).c_str(), win32::Widen(caption).c_str(),
              style);
  for (HWND hwnd : disabled) EnableWindow(hwnd, TRUE);
  if (active) SetActiveWindow(active);
}

std::span<const std::uint8_t> LoadResourceData(std::string_view name) {
  const std::wstring wide = win32::Widen(name);
  HRSRC resource = FindResourceW(win32::Instance(), wide.c_str(), RT_RCDATA);
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(win32::Instance(), resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const std::uint8_t*>(data), SizeofResource(win32::Instance(), resource)};
}

}  // namespace vcl::backend
