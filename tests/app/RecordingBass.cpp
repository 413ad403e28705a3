// The four sound calls for the app tests: each is written down in the recording
// backend's log, in order with what the window system was asked, and succeeds.
#include <string>

#include "music/Bass.h"
#include "platform/recording/Recording.h"

namespace {
HMUSIC lastHandle = 0;
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND, const void* clsid) {
  recording::Record("BASS_Init " + std::to_string(device) + " " + std::to_string(freq) + " " + std::to_string(flags) +
                    (clsid ? " clsid" : ""));
  return true;
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq) {
  recording::Record("BASS_MusicLoad " + std::string(mem ? "memory" : static_cast<const char*>(file)) + " " +
                    std::to_string(offset) + " " + std::to_string(length) + " " + std::to_string(flags) + " " +
                    std::to_string(freq));
  return ++lastHandle;
}

BOOL BASS_MusicPlay(HMUSIC handle) {
  recording::Record("BASS_MusicPlay " + std::to_string(handle));
  return true;
}

BOOL BASS_Free() {
  recording::Record("BASS_Free");
  return true;
}
