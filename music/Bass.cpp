#include "Bass.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AudioOutput.h"
#include "ModulePlayer.h"

namespace {

using music::ModulePlayer;

class SoundLibrary {
 public:
  // A program that never called BASS_Free: stop the output's thread before
  // the modules it reads go.
  ~SoundLibrary() { output.Close(); }

  // Runs on the output's thread with the output locked.
  void Render(std::span<std::int16_t> samples) {
    mix.assign(samples.size(), 0);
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

// The bytes from `offset` on, `length` of them or all the rest when it is 0;
// nothing when the file cannot be read or the range lies beyond its end.
std::optional<std::vector<std::byte>> ReadFileRange(const char* name, DWORD offset, DWORD length) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(name, error);
  if (error || size > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  std::ifstream file(name, std::ios::binary);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!file || static_cast<std::uintmax_t>(file.gcount()) != size) return std::nullopt;
  const std::size_t end = length == 0 ? bytes.size() : std::size_t{offset} + length;
  if (offset >= bytes.size() || end > bytes.size()) return std::nullopt;
  bytes.resize(end);
  bytes.erase(bytes.begin(), bytes.begin() + offset);
  return bytes;
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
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

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags,
                      DWORD freq) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.initialised || file == nullptr) return 0;
  if (freq != 0 && !IsRenderRate(freq)) return 0;
  if (library.lastHandle == std::numeric_limits<HMUSIC>::max()) return 0;

  std::vector<std::byte> fileBytes;
  std::span<const std::byte> data;
  if (mem) {
    // Memory has no end we could find, so the caller must say how much there is.
    if (length == 0) return 0;
    data = {static_cast<const std::byte*>(file) + offset, length};
  } else {
    auto read = ReadFileRange(static_cast<const char*>(file), offset, length);
    if (!read) return 0;
    fileBytes = std::move(*read);
    data = fileBytes;
  }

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

BOOL BASS_MusicPlay(HMUSIC handle) {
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

BOOL BASS_Free() {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.initialised) return false;
  library.output.Close();
  library.playing.clear();
  library.modules.clear();
  library.initialised = false;
  return true;
}
