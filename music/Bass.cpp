#include "music/Bass.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/Ending.h"
#include "music/AudioOutput.h"
#include "music/Background.h"
#include "music/CallChecks.h"
#include "music/ModuleBytes.h"
#include "music/ModulePlayer.h"
#include "music/Worker.h"

namespace {

using music::ModulePlayer;

// How long BASS_Free waits for the device to close. A healthy device usually
// closes within tens of milliseconds (SDL's PulseAudio output waits for the
// server's next request first, which can take longer); one whose sound server
// has stopped answering never does, and the program that called must still
// end promptly: within the longest wait the program's ending allows a step.
constexpr auto kCloseDeadline = ending::kLongestWait;

// One run of the library, from BASS_Init to BASS_Free: the output and the
// modules. The jobs in the background hold a share of it, so that a device
// given up on by BASS_Free keeps everything its thread may still read.
//
// The device opens when a loaded module first plays, not before: a program
// whose module is missing or did not load adds no work at all to the sound
// server or to the machine, where an open device would render silence.
class Session {
 public:
  Session(int rate, int device) : initRate(rate), device_(device) {}

  // Runs on the output's thread. Should the mix buffer not fit in memory, the
  // block is silence rather than the end of the program.
  void Render(std::span<std::int16_t> samples) noexcept {
    std::lock_guard lock(mutex);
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

  // Whether a module has just begun to play and the device is still to be
  // opened for it: the caller then posts OpenDevice, once it has let go of
  // `mutex` (a worker without a thread runs the job at once). The caller holds `mutex`.
  bool FirstPlay() {
    if (playing.empty() || deviceRequested_ || device_ == BASS_DEVICE_NOSOUND) return false;
    deviceRequested_ = true;
    return true;
  }

  // On the device worker: a sound server that does not answer holds only it.
  void OpenDevice() noexcept {
    try {
      if (!output.Open(device_, initRate, [this](std::span<std::int16_t> samples) { Render(samples); })) return;
      {
        std::lock_guard lock(mutex);
        if (freed) return;  // closed by the job that BASS_Free queued behind this one
        outputRate = output.Rate();
        deviceOpen = true;
      }
      output.Start();
    } catch (...) {
      // No device: the library goes on silently, as with device 0.
    }
  }

  // On the loader: a module whose file was still being read when it was asked
  // to play starts now. Returns whether the device is now to be opened.
  bool Loaded(HMUSIC handle, std::unique_ptr<ModulePlayer> player) {
    std::lock_guard lock(mutex);
    loading.erase(handle);
    const bool play = playWhenLoaded.erase(handle) != 0;
    if (!player || freed) return false;
    ModulePlayer* loaded = player.get();
    modules.emplace(handle, std::move(player));
    if (play) playing.push_back(loaded);
    return FirstPlay();
  }

  const int initRate;
  // Guards everything below but the output. Held around every render on the
  // output's thread and by the background jobs, each on its own; a call takes it
  // only inside SoundLibrary::calls (the order of the two locks is written there).
  std::mutex mutex;
  // The rate the output really runs at: the one asked for unless it could not.
  int outputRate = 0;
  bool deviceOpen = false;
  bool freed = false;
  std::map<HMUSIC, std::unique_ptr<ModulePlayer>> modules;
  std::set<HMUSIC> loading;
  std::set<HMUSIC> playWhenLoaded;
  std::vector<ModulePlayer*> playing;
  std::vector<std::int32_t> mix;
  // Opened and closed on the device worker only. Last, so that it closes, and
  // its thread stops rendering, before the modules go.
  music::AudioOutput output;

 private:
  const int device_;
  bool deviceRequested_ = false;
};

class SoundLibrary {
 public:
  // A program that never called BASS_Free: stop the output's thread before the
  // process ends under it.
  ~SoundLibrary() {
    if (session) Close(std::exchange(session, nullptr));
  }

  // Silences the session at once and closes its device in the background,
  // waiting no longer than the deadline. A device that has not closed by then
  // is given up on: the close job keeps the session alive, and the device's own
  // thread and its connection to the sound server are left to die with the
  // process. Nothing is heard from it meanwhile, as the session renders no
  // module any more.
  void Close(std::shared_ptr<Session> closing) {
    {
      std::lock_guard lock(closing->mutex);
      closing->freed = true;
      closing->playing.clear();
    }
    device.Post([closing] { closing->output.Close(); });
    device.WaitUntilDone(kCloseDeadline);
  }

  // Serialises the four calls, and guards lastHandle and session. The one lock
  // order: `calls` first, then a session's `mutex`, never the other way round.
  // The output's thread and the background jobs take a session's mutex alone,
  // never `calls`, so a call that waits with `calls` held (BASS_Free, for a
  // device to close) never holds up a render or a job; and it waits without
  // the session's mutex, which the closing device's last render may need.
  std::mutex calls;
  HMUSIC lastHandle = 0;
  // Opens and closes the output, one device at a time.
  music::Worker device{"sound-device"};
  // Reads and decodes module files, beside the device opening.
  music::Worker loader{"sound-loader"};
  // Null while the library is not initialised.
  std::shared_ptr<Session> session;
};

SoundLibrary& Library() {
  static SoundLibrary library;
  return library;
}

BOOL Init(int device, DWORD freq) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (library.session || !music::IsRenderRate(freq) || device < BASS_DEVICE_DEFAULT) return false;
  auto session = std::make_shared<Session>(static_cast<int>(freq), device);
  session->outputRate = static_cast<int>(freq);
  library.session = std::move(session);
  return true;
}

HMUSIC AddModule(Session& session, HMUSIC handle, std::unique_ptr<ModulePlayer> player) {
  if (!player) return 0;
  Library().lastHandle = handle;
  std::lock_guard lock(session.mutex);
  session.modules.emplace(handle, std::move(player));
  return handle;
}

HMUSIC MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  const std::shared_ptr<Session> session = library.session;
  if (!session || file == nullptr) return 0;
  if (freq != 0 && !music::IsRenderRate(freq)) return 0;
  const HMUSIC handle = music::NextHandle(library.lastHandle);
  if (handle == 0) return 0;
  const music::PlayerSettings settings{
      .renderRate = freq == 0 ? session->initRate : static_cast<int>(freq),
      .loopForever = (flags & BASS_MUSIC_LOOP) != 0,
      .volumeRamping = (flags & BASS_MUSIC_RAMP) != 0,
  };
  if (mem) {
    // Memory has no end we could find, so the caller must say how much there
    // is; and the memory is the caller's only until we return.
    const auto memory = music::ModuleMemory(file, offset, length);
    return memory ? AddModule(*session, handle, ModulePlayer::Load(*memory, settings)) : 0;
  }
  // What costs little is checked now, so that a missing file or plainly no
  // module fails here; the rest of the file is read and decoded by the loader,
  // since a large module takes seconds, and the handle plays once it is ready.
  auto opened = music::OpenModuleFile(static_cast<const char*>(file), offset, length, ModulePlayer::MightBeModule);
  if (!opened) return 0;
  library.lastHandle = handle;
  {
    std::lock_guard lock(session->mutex);
    session->loading.insert(handle);
  }
  auto pending = std::make_shared<music::OpenedModuleFile>(std::move(*opened));
  library.loader.Post([session, handle, settings, pending] {
    std::unique_ptr<ModulePlayer> player;
    try {
      const auto bytes = music::ReadRest(std::move(*pending));
      if (bytes) player = ModulePlayer::Load(*bytes, settings);
    } catch (...) {
      // Out of memory while reading or decoding: a failed load.
    }
    if (session->Loaded(handle, std::move(player))) Library().device.Post([session] { session->OpenDevice(); });
  });
  return handle;
}

BOOL MusicPlay(HMUSIC handle) {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.session) return false;
  const std::shared_ptr<Session> session = library.session;
  {
    std::lock_guard lock(session->mutex);
    if (session->loading.contains(handle)) {
      session->playWhenLoaded.insert(handle);
      return true;
    }
    const auto found = session->modules.find(handle);
    if (found == session->modules.end()) return false;
    ModulePlayer* player = found->second.get();
    if (std::find(session->playing.begin(), session->playing.end(), player) == session->playing.end()) {
      if (player->Ended()) player->Rewind();
      session->playing.push_back(player);
    }
    if (!session->FirstPlay()) return true;
  }
  library.device.Post([session] { session->OpenDevice(); });
  return true;
}

BOOL Free() {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.session) return false;
  library.Close(std::exchange(library.session, nullptr));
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

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq) {
  return Guarded<HMUSIC>(0, [&] { return MusicLoad(mem, file, offset, length, flags, freq); });
}

BOOL BASS_MusicPlay(HMUSIC handle) {
  return Guarded<BOOL>(false, [&] { return MusicPlay(handle); });
}

BOOL BASS_Free() {
  return Guarded<BOOL>(false, [] { return Free(); });
}

namespace music {

bool SettleBackgroundWork(std::chrono::milliseconds timeout) {
  SoundLibrary& library = Library();
  return library.device.WaitUntilDone(timeout) && library.loader.WaitUntilDone(timeout);
}

bool DeviceOpen() {
  SoundLibrary& library = Library();
  std::lock_guard calls(library.calls);
  if (!library.session) return false;
  std::lock_guard lock(library.session->mutex);
  return library.session->deviceOpen;
}

}  // namespace music
