// One audio output device, opened for 16-bit interleaved stereo at a given rate.
// The renderer is called from the output's own thread to fill each buffer; the
// output holds its lock around every call, so Lock()/Unlock() from another thread
// keep the renderer from running while shared state changes.
// Backends: AudioOutputSdl.cpp (Linux), AudioOutputWaveOut.cpp (Windows),
// AudioOutputWorklet.cpp (a page's audio worklet, where the library runs on a
// web page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace music {

// Fills the buffer: interleaved stereo frames (left, right, left, right, ...).
using Renderer = std::function<void(std::span<std::int16_t> samples)>;

class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput() { Close(); }

  // device: -1 the system default, 1 the first real device, 2 the second, ...
  // (0, "no sound", never reaches an output). Returns false if it cannot open.
  bool Open(int device, int rate, Renderer renderer);
  // Starts or resumes the callbacks (opened devices start paused).
  void Start();
  void Close() { state_.reset(); }
  void Lock();
  void Unlock();
  // The rate the open device runs at: the one asked for, unless the device can
  // only run at another (a browser's audio context may); the renderer must
  // then fill buffers at this one.
  int Rate() const { return rate_; }

 private:
  // The open device; the backend's deleter closes it, the renderer's last call
  // having returned before it does.
  struct State;
  struct StateDeleter {
    void operator()(State* state) const;
  };
  std::unique_ptr<State, StateDeleter> state_;
  int rate_ = 0;
};

}  // namespace music
