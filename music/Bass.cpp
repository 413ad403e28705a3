#include "music/Bass.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "music/AudioOutput.h"
#include "music/ModuleBytes.h"
#include "music/ModulePlayer.h"

namespace {

using music::ModulePlayer;

class SoundLibrary {
 public:
  // A program that never called BASS_Free: stop the output's thread before
  // the modules it reads go.
  ~SoundLibrary() { output.Close(); }

  // Runs on the output's thread with the output locked. Should the mix buffer
  // not fit in memory, the block is silence rather than the end of the program.
  void Render(std::span<std::int16_t> samples) noexcept {
    try {
      mix.assign(samples.size(), 0);
    } catch (const std::bad_alloc&) {
      std::fill(samples.begin(), samples.end(), std::int16_t{0});
      return;
    }
    std::erase_if(playing, [&](ModulePlayer* player) { return !player->MixInto(mix, outputRate); });
    for (std::size_t i = 0; i < mix.size(); ++i)
      samples[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
  }

  std::mutex calls;
  bool initialised = false;
  // The rate BASS_Init was given, which modules render at unless told otherwise,
  // and the rate the output really runs at (the same, unless it could not).
  int initRate = 0;
  int outputRate = 0;
  HMUSIC lastHandle = 0;
  // The output's thread reads these: change them only with the output locked.
  std::map<HMUSIC, std::unique_ptr<ModulePlayer>> modules;
  std::vector<ModulePlayer*> playing;
  std::vector<std::int32_t> mix;
  music::AudioOutput output;
};

SoundLibrary& Library() {
  static SoundLibrary library;
  return library;
}

class OutputLock {
 public:
  explicit OutputLock(music::AudioOutput& output) : output_(output) { output_.Lock(); }
  ~OutputLock() { output_.Unlock(); }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  music::AudioOutput& output_;
};

bool IsRenderRate(DWORD rate) {
  return rate >= static_cast<DWORD>(music::kMinRenderRate) &&
         rate <= static_cast<DWORD>(music::kMaxRenderRate);
}

HMUSIC LoadFrom(std::span<const std::byte> data, DWORD flags, DWORD freq) {
  SoundLibrary& library = Library();
  const music::PlayerSettings settings{
      .renderRate = freq == 0 ? library.initRate : static_cast<int>(freq),
      .loopForever = (flags & BASS_MUSIC_LOOP) != 0,
      .volumeRamping = (flags & BASS_MUSIC_RAMP) != 0,
  };
  auto player = ModulePlayer::Load(data, settings);
  if (!player) return 0;
  OutputLock lock(library.output);
  const HMUSIC handle = ++library.lastHandle;
  library.modules.emplace(handle, std::move(player));
  return handle;
}

BOOL Init(int device, DWORD freq) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (library.initialised || !IsRenderRate(freq)) return false;
  library.initRate = library.outputRate = static_cast<int>(freq);
  if (device != BASS_DEVICE_NOSOUND) {
    auto render = [&library](std::span<std::int16_t> samples) { library.Render(samples); };
    if (!library.output.Open(device, static_cast<int>(freq), render)) return false;
    // Set before the output starts: its thread reads it.
    library.outputRate = library.output.Rate();
    library.output.Start();
  }
  library.initialised = true;
  return true;
}

HMUSIC MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.initialised || file == nullptr) return 0;
  if (freq != 0 && !IsRenderRate(freq)) return 0;
  if (library.lastHandle == std::numeric_limits<HMUSIC>::max()) return 0;
  if (mem) {
    // Memory has no end we could find, so the caller must say how much there is.
    const auto memory = music::ModuleMemory(file, offset, length);
    return memory ? LoadFrom(*memory, flags, freq) : 0;
  }
  const auto bytes =
      music::ReadModuleFile(static_cast<const char*>(file), offset, length, ModulePlayer::MightBeModule);
  return bytes ? LoadFrom(*bytes, flags, freq) : 0;
}

BOOL MusicPlay(HMUSIC handle) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  const auto found = library.modules.find(handle);
  if (found == library.modules.end()) return false;
  ModulePlayer* player = found->second.get();
  OutputLock lock(library.output);
  if (std::find(library.playing.begin(), library.playing.end(), player) == library.playing.end()) {
    if (player->Ended()) player->Rewind();
    library.playing.push_back(player);
  }
  return true;
}

BOOL Free() {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.initialised) return false;
  library.output.Close();
  library.playing.clear();
  library.modules.clear();
  library.initialised = false;
  return true;
}

// Whatever goes wrong inside a call, running out of memory included, comes back
// as the call's failure value, never as an exception in the caller's code.
template <class Result, class Call>
Result Guarded(Result failure, Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
  return Guarded<BOOL>(false, [&] { return Init(device, freq); });
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags,
                      DWORD freq) {
  return Guarded<HMUSIC>(0, [&] { return MusicLoad(mem, file, offset, length, flags, freq); });
}

BOOL BASS_MusicPlay(HMUSIC handle) {
  return Guarded<BOOL>(false, [&] { return MusicPlay(handle); });
}

BOOL BASS_Free() {
  return Guarded<BOOL>(false, [] { return Free(); });
}
