// Win32 backend of the class library, application part.
// Implements: TApplication::Initialize, Terminate, MessageBox, RunMessageLoop,
// ShowMainForm, UpdateTitle, ReleaseNative; vcl::LoadResourceData (RT_RCDATA of
// the program's own module); the helpers of Win32.h.
//
// The application owns a hidden window of its own, as the original class library
// did: it carries the taskbar entry with the title, owns the forms (so they get no
// taskbar entry of their own) and every message box, and minimising it minimises
// the whole program.
#include "platform/win32/Win32.h"

#include <vector>

namespace vcl {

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

HICON LoadMainIcon(bool small) {
  const int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  return static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure, bool withIcon) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(Instance(), name, &wc)) return name;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  if (withIcon) {
    wc.hIcon = LoadMainIcon(false);
    wc.hIconSm = LoadMainIcon(true);
  }
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return name;
}

}  // namespace win32

std::span<const std::uint8_t> LoadResourceData(std::string_view name) {
  const std::wstring wide = win32::Widen(name);
  HRSRC resource = FindResourceW(win32::Instance(), wide.c_str(), RT_RCDATA);
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(win32::Instance(), resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const std::uint8_t*>(data), SizeofResource(win32::Instance(), resource)};
}

struct TApplication::Native {
  HWND window = nullptr;
  // Forms hidden because the application was minimised, shown again on restore.
  std::vector<HWND> hiddenForms;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static void Minimize(TApplication& app);
  static void Restore(TApplication& app);
};

HWND win32::ApplicationWindow() {
  if (!Application || !Application->NativeApplication()) return nullptr;
  return Application->NativeApplication()->window;
}

namespace {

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

}  // namespace

void TApplication::Native::Minimize(TApplication& app) {
  Native& native = *app.native_;
  if (IsIconic(native.window)) return;
  for (const auto& form : app.forms_) {
    HWND hwnd = static_cast<HWND>(form->Handle());
    if (hwnd && IsWindowVisible(hwnd)) {
      native.hiddenForms.push_back(hwnd);
      ShowWindow(hwnd, SW_HIDE);
    }
  }
  ShowWindow(native.window, SW_MINIMIZE);
}

void TApplication::Native::Restore(TApplication& app) {
  Native& native = *app.native_;
  ShowWindow(native.window, SW_RESTORE);
  for (HWND hwnd : native.hiddenForms) ShowWindow(hwnd, SW_SHOW);
  native.hiddenForms.clear();
  if (app.mainForm_ && !app.mainForm_->Showing()) app.mainForm_->Show();
}

LRESULT CALLBACK TApplication::Native::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TApplication* app = Application;
  if (!app || !app->native_ || app->native_->window != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:  // Close on the taskbar entry
      if (app->mainForm_) app->mainForm_->Close();
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(*app); return 0;
        case SC_RESTORE: Restore(*app); return 0;
      }
      break;
    case WM_ACTIVATE:
      // Activating the taskbar entry hands the focus on to the main form.
      if (LOWORD(wParam) != WA_INACTIVE && app->mainForm_ && app->mainForm_->Showing() && IsWindowEnabled(hwnd)) {
        SetActiveWindow(static_cast<HWND>(app->mainForm_->Handle()));
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TApplication::Initialize() {
  if (native_) return;
  const wchar_t* name = win32::RegisterClassOnce(L"TessarineApplication", Native::WindowProc, true);
  // A zero-sized popup at the screen's centre: present for the taskbar, invisible on screen.
  HWND window = CreateWindowExW(0, name, win32::Widen(title_).c_str(),
                                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                nullptr, nullptr, win32::Instance(), nullptr);
  if (!window) throw EStartupError("cannot create the application window");
  native_ = new Native{window, {}};
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(win32::LoadMainIcon(false)));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(win32::LoadMainIcon(true)));
}

void TApplication::UpdateTitle() {
  if (native_) SetWindowTextW(native_->window, win32::Widen(title_).c_str());
}

void TApplication::ShowMainForm() {
  const WORD show = LauncherShowRequest();
  HWND form = static_cast<HWND>(mainForm_->Handle());
  if (IsMinimizeRequest(show)) {
    ShowWindow(native_->window, SW_SHOWMINNOACTIVE);
    return;
  }
  ShowWindow(native_->window, SW_SHOWNOACTIVATE);
  if (show == SW_SHOWMAXIMIZED) {
    ShowWindow(form, SW_SHOWMAXIMIZED);
  } else {
    mainForm_->Show();
  }
  SetForegroundWindow(form);
}

void TApplication::RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  terminated_ = true;
}

void TApplication::Terminate() { PostQuitMessage(0); }

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&disabled));
  const int result = MessageBoxW(native_ ? native_->window : nullptr, win32::Widen(text).c_str(),
                                 win32::Widen(caption).c_str(), flags);
  for (HWND hwnd : disabled) EnableWindow(hwnd, TRUE);
  if (active) SetActiveWindow(active);
  return result;
}

void TApplication::ReleaseNative() {
  if (!native_) return;
  DestroyWindow(native_->window);
  delete native_;
  native_ = nullptr;
}

}  // namespace vcl
