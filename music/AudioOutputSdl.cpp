// SDL2 backend of AudioOutput: only SDL's audio subsystem is used, since the
// window belongs to GTK. SDL already holds the device lock around each
// callback, so Lock()/Unlock() are SDL's own device lock.
#include "music/AudioOutput.h"

#include <SDL.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "music/OutputDevice.h"

namespace music {

struct AudioOutput::State {
  SDL_AudioDeviceID device = 0;
  Renderer renderer;
};

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own errors on stderr, and on a machine with no sound card
// SDL's probing of it fills the terminal; the demo must fail quietly. SDL
// loads libasound at run time, so we reach its one global handler the same way.
void QuietenAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  static const bool quietened = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return false;
    auto* setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(IgnoreAlsaError);
    return setHandler != nullptr;  // the library stays loaded: it holds our handler
  }();
  static_cast<void>(quietened);
}

// SDL keeps data for each thread that calls it (its last error, for one) and
// frees it only for the threads it made itself. The sound library opens and
// closes the device on a thread of its own, so each of these lets go of that
// data as it returns, and nothing of SDL's outlives the thread.
struct ReleaseThreadData {
  ReleaseThreadData() = default;
  ReleaseThreadData(const ReleaseThreadData&) = delete;
  ReleaseThreadData& operator=(const ReleaseThreadData&) = delete;
  ~ReleaseThreadData() { SDL_TLSCleanup(); }
};

// The output's latency. Background music that nobody plays along with needs no
// low latency, and a sound server runs all its streams at the shortest latency
// any of them asks for: SDL's usual blocks of 1024 frames would have PipeWire
// wake every program's sound every 6 ms for as long as the demo runs, and let a
// busy machine put gaps into the music (scripts/stress-sound.sh compares the two).
//
// Blocks of 2048 frames, about 46 ms at 44100 Hz (the build sets the numbers):
// SDL's PipeWire output asks for that latency, a cycle of 2048 frames, longer
// than PipeWire's default. SDL's PulseAudio output (PipeWire's pipewire-pulse
// included, which desktops run and SDL prefers) asks the server to hold a single
// block and writes the next only once a whole one fits, so the server would
// hold next to nothing; PulseAudio's client library takes the latency from the
// environment instead, where it asks for half a second, as the library we stand
// in for buffers by default: the server then holds nearly half a second ahead,
// and cycles as slowly as it likes. The first blocks are written as soon as the
// device opens, so the music starts no later for it; closing drops what the
// server holds, so it ends no later either.
constexpr Uint16 kFramesPerBlock = TESSARINE_SOUND_BLOCK_FRAMES;
constexpr int kServerBufferMilliseconds = TESSARINE_SOUND_BUFFER_MS;

// What sound mixers show for the stream: the program's name, as its window and
// menu entry show it, and its icon, by the name its menu entry gives it. SDL
// names the stream and its program from hints.
void NameTheStream() {
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, TESSARINE_APP_NAME);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, TESSARINE_APP_NAME);
}

// The icon, and PulseAudio's buffer, go through what each sound server's client
// library reads from the environment: set here, before main() starts any thread,
// and never over what the user set.
[[maybe_unused]] const bool environmentSet = [] {
  setenv("PULSE_PROP_application.icon_name", TESSARINE_APP_ID, 0);
  setenv("PIPEWIRE_PROPS", "{ application.icon-name = " TESSARINE_APP_ID " }", 0);
  if (kServerBufferMilliseconds > 0) setenv("PULSE_LATENCY_MSEC", std::to_string(kServerBufferMilliseconds).c_str(), 0);
  return true;
}();

}  // namespace

bool AudioOutput::Open(int device, int rate, Renderer renderer) {
  Close();
  const ReleaseThreadData release;
  QuietenAlsa();
  // SDL would take SIGINT and SIGTERM for a quit event that only its own event
  // loop reads; the program's main loop handles them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  NameTheStream();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

  const OutputDeviceChoice choice = ChooseOutputDevice(device, SDL_GetNumAudioDevices(0));
  const char* name = nullptr;
  if (choice.valid && !choice.systemDefault) name = SDL_GetAudioDeviceName(choice.listIndex, 0);
  if (!choice.valid || (!choice.systemDefault && name == nullptr)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }

  std::unique_ptr<State, StateDeleter> state(new State{0, std::move(renderer)});
  SDL_AudioSpec wanted{};
  wanted.freq = rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kFramesPerBlock;
  wanted.callback = [](void* userdata, Uint8* stream, int length) {
    const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    static_cast<State*>(userdata)->renderer({reinterpret_cast<std::int16_t*>(stream), samples});
  };
  wanted.userdata = state.get();
  SDL_AudioSpec obtained{};
  state->device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  if (state->device == 0) return false;
  state_ = std::move(state);
  rate_ = rate;  // SDL converts whatever the device runs at
  return true;
}

void AudioOutput::Start() {
  if (state_ != nullptr) SDL_PauseAudioDevice(state_->device, 0);
}

// Closing waits for a running callback to finish, so the renderer is never called
// again once this returns. Each state stands for one start of the audio subsystem.
void AudioOutput::StateDeleter::operator()(State* state) const {
  const ReleaseThreadData release;
  if (state->device != 0) SDL_CloseAudioDevice(state->device);
  delete state;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::Lock() {
  if (state_ != nullptr) SDL_LockAudioDevice(state_->device);
}

void AudioOutput::Unlock() {
  if (state_ != nullptr) SDL_UnlockAudioDevice(state_->device);
}

}  // namespace music
