// The four sound calls on a web page, driven by the page's test: main() makes
// the calls whose answers do not wait for anything and prints each answer as
// "what: result"; the test then calls FreeMusic() and PlayFromMemory() from the
// page, which print theirs the same way.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppFacts.h"
#include "music/Bass.h"

namespace {

constexpr DWORD kLoopAndRamp = BASS_MUSIC_LOOP | BASS_MUSIC_RAMP;

void Say(const char* what, unsigned long result) { std::printf("%s: %lu\n", what, result); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void FreeMusic() {
  Say("free", BASS_Free());
  Say("free again", BASS_Free());
  Say("play after free", BASS_MusicPlay(1));
}

// `bytes` came from malloc; they are freed before the music plays, so only the
// library's own copy can play.
EMSCRIPTEN_KEEPALIVE void PlayFromMemory(void* bytes, DWORD length) {
  Say("init again", BASS_Init(1, 44100, 0, nullptr, nullptr));
  const HMUSIC music = BASS_MusicLoad(true, bytes, 0, length, kLoopAndRamp, 0);
  std::free(bytes);
  Say("load from memory", music != 0);
  Say("play from memory", BASS_MusicPlay(music));
}

}  // extern "C"

int main() {
  Say("load before init", BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0));
  Say("init at 7999 Hz", BASS_Init(1, 7999, 0, nullptr, nullptr));
  Say("init device 2", BASS_Init(2, 44100, 0, nullptr, nullptr));
  Say("init", BASS_Init(1, 44100, 0, nullptr, nullptr));
  Say("init twice", BASS_Init(1, 44100, 0, nullptr, nullptr));
  const std::string elsewhere = std::string("https://example.invalid/") + app_facts::kModuleName;
  Say("load from another site", BASS_MusicLoad(false, elsewhere.c_str(), 0, 0, kLoopAndRamp, 0));
  static const char some[] = "Extended Module: ";
  Say("load 0 bytes of memory", BASS_MusicLoad(true, some, 0, 0, kLoopAndRamp, 0));
  const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
  Say("load", music);
  Say("play another handle", BASS_MusicPlay(music + 1));
  Say("play", BASS_MusicPlay(music));
  Say("play twice", BASS_MusicPlay(music));
  return 0;
}
