// The four calls on a web page. The page's thread draws the scene and may never
// wait, so these calls check their arguments as Bass.cpp does and hand the work
// to the page's music scripts (page-audio.js and those it uses), which pass it
// by message to the library proper: Bass.cpp and libopenmpt, in an output of its
// own (WorkletCalls.cpp), on the browser's audio thread where the browser
// offers audio worklets, else on the page's thread.
//
// What a page cannot do as a desktop does, and what happens instead:
// - BASS_Init opens no device yet: a browser lets a page sound only after the
//   visitor's first key or button press, so the output is made then (or at once
//   when the press came while the program loaded). It fails where the page has
//   no Web Audio at all, or its music scripts did not load.
// - BASS_MusicLoad with a file name cannot read it at once: the file is
//   downloaded from the page's folder in the background and the handle comes
//   back at once. A file that turns out missing, over 64 MiB or no module leaves
//   its handle silent, as a failed load leaves the desktop program silent. A
//   name outside the page's own site is refused at once. From memory, the bytes
//   are copied, so the caller may free them when the call returns.
// - BASS_MusicPlay plays the module once it has arrived and the visitor has
//   pressed something, whichever comes last.
// With device 0 (no sound) nothing is downloaded and nothing plays; the handles
// are handed out all the same.
#include <emscripten.h>

#include <new>
#include <set>

#include "music/Bass.h"
#include "music/CallChecks.h"
#include "music/ModuleBytes.h"
#include "music/OutputDevice.h"

namespace {

// clang-format would split the !== of a one-line EM_JS.
// clang-format off
EM_JS(int, OpenPageAudio, (int rate, int device), {
  return typeof TessarineAudio === 'object' && TessarineAudio.open(rate, device);
});
// clang-format on
EM_JS(void, LoadFromMemory, (HMUSIC handle, const void* bytes, DWORD length, DWORD flags, DWORD freq), {
  TessarineAudio.loadMemory(handle, HEAPU8.slice(bytes >>> 0, (bytes >>> 0) + (length >>> 0)).buffer, flags, freq);
});
EM_JS(int, LoadFromFile, (HMUSIC handle, const char* name, DWORD offset, DWORD length, DWORD flags, DWORD freq),
      { return TessarineAudio.loadFile(handle, UTF8ToString(name), offset, length, flags, freq); });
EM_JS(void, PlayOnPage, (HMUSIC handle), { TessarineAudio.play(handle); });
EM_JS(void, ClosePageAudio, (), { TessarineAudio.close(); });

struct PageLibrary {
  bool initialised = false;
  bool sounding = false;
  HMUSIC lastHandle = 0;
  std::set<HMUSIC> handles;
};

PageLibrary library;

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
  if (library.initialised || !music::IsRenderRate(freq)) return false;
  if (device != BASS_DEVICE_NOSOUND) {
    // The page has one output: its audio context's destination.
    if (!music::ChooseOutputDevice(device, 1).valid || !OpenPageAudio(static_cast<int>(freq), device)) return false;
    library.sounding = true;
  }
  library.initialised = true;
  return true;
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq) try {
  if (!library.initialised || file == nullptr) return 0;
  if (freq != 0 && !music::IsRenderRate(freq)) return 0;
  const HMUSIC handle = music::NextHandle(library.lastHandle);
  if (handle == 0) return 0;
  if (mem) {
    const auto memory = music::ModuleMemory(file, offset, length);
    if (!memory) return 0;
    if (library.sounding) LoadFromMemory(handle, memory->data(), length, flags, freq);
  } else if (library.sounding && !LoadFromFile(handle, static_cast<const char*>(file), offset, length, flags, freq)) {
    return 0;
  }
  library.handles.insert(handle);
  library.lastHandle = handle;
  return handle;
} catch (const std::bad_alloc&) {
  return 0;
}

BOOL BASS_MusicPlay(HMUSIC handle) {
  if (!library.handles.contains(handle)) return false;
  if (library.sounding) PlayOnPage(handle);
  return true;
}

BOOL BASS_Free() {
  if (!library.initialised) return false;
  if (library.sounding) ClosePageAudio();
  library.handles.clear();
  library.initialised = library.sounding = false;
  return true;
}
