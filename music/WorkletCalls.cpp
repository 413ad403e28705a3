// The library proper on a web page: the four calls made on the page
// (BassPage.cpp) arrive here by message, in the audio worklet's own WebAssembly
// instance, and worklet-processor.js makes them through these. Each returns what
// the call returned.
#include <emscripten.h>

#include "music/Bass.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE BOOL TessarineWorkletInit(int device, DWORD freq) {
  return BASS_Init(device, freq, 0, nullptr, nullptr);
}

EMSCRIPTEN_KEEPALIVE HMUSIC TessarineWorkletLoad(const void* bytes, DWORD length, DWORD flags, DWORD freq) {
  return BASS_MusicLoad(true, bytes, 0, length, flags, freq);
}

EMSCRIPTEN_KEEPALIVE BOOL TessarineWorkletPlay(HMUSIC handle) { return BASS_MusicPlay(handle); }

EMSCRIPTEN_KEEPALIVE BOOL TessarineWorkletFree() { return BASS_Free(); }

}  // extern "C"
