// Built, never run: a file may include <windows.h> and the sound library's header
// together, in either order, since both declare DWORD, BOOL and HWND.
#include <windows.h>

#include "music/Bass.h"

static_assert(sizeof(DWORD) == 4);

int main() {
  HWND window = GetDesktopWindow();
  return BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, window, nullptr) ? 0 : 1;
}
