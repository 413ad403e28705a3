// What the Win32 backend's files share: the one place that includes <windows.h>,
// after our class library, so that its macros cannot rename our members.
#pragma once

#include "platform/Forms.h"

#include <windows.h>

// <windows.h> maps MessageBox to MessageBoxW; TApplication has a member by that name.
#undef MessageBox

#include <string>
#include <string_view>

namespace vcl::win32 {

HINSTANCE Instance();

// Our strings are UTF-8; the window system takes UTF-16.
std::wstring Widen(std::string_view text);

// The program's icon at the size the system uses for big or small icons.
HICON LoadMainIcon(bool small);

// The application's hidden owner window: owner of every form and message box.
HWND ApplicationWindow();

// Registers a window class once per process; returns its name.
const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure, bool withIcon);

}  // namespace vcl::win32
