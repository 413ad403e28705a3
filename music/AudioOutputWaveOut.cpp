// waveOut backend of AudioOutput (Windows): three buffers go round between the
// device and a feeder thread of ours. The device signals an event each time it
// hands a buffer back; the thread refills every returned buffer, oldest first, and
// queues it again, so the device always has the other two to play meanwhile.
// Lock()/Unlock() take the critical section the thread holds while it renders.
#include "music/AudioOutput.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <vector>

#include "music/OutputDevice.h"

namespace music {

namespace {

// 2048 frames are about 46 ms at 44100 Hz: three of them ride out a busy desktop
// without the delay becoming noticeable.
constexpr std::size_t kBufferCount = 3;
constexpr std::size_t kFramesPerBuffer = 2048;

// The device sets WHDR_DONE from its own thread.
bool IsDone(const WAVEHDR& header) { return (*static_cast<const volatile DWORD*>(&header.dwFlags) & WHDR_DONE) != 0; }

}  // namespace

struct AudioOutput::State {
  HWAVEOUT device = nullptr;
  HANDLE bufferDone = nullptr;  // auto-reset, signalled by the device
  HANDLE feeder = nullptr;
  bool prepared = false;  // the headers are prepared for the device
  CRITICAL_SECTION lock;
  Renderer renderer;
  std::atomic<bool> stopping{false};
  std::array<WAVEHDR, kBufferCount> headers{};
  std::array<std::vector<std::int16_t>, kBufferCount> samples;
  std::size_t next = 0;  // the buffer the device hands back next

  void Fill(WAVEHDR& header, std::vector<std::int16_t>& buffer) {
    EnterCriticalSection(&lock);
    renderer(std::span(buffer.data(), kFramesPerBuffer * 2));
    LeaveCriticalSection(&lock);
    waveOutWrite(device, &header, sizeof header);
  }

  // The device returns buffers in the order they were queued, so we look at them
  // in that order and stop at the first still playing.
  void FeedReturnedBuffers() {
    while (!stopping && IsDone(headers[next])) {
      Fill(headers[next], samples[next]);
      next = (next + 1) % kBufferCount;
    }
  }

  static DWORD WINAPI Feed(void* parameter) {
    auto* state = static_cast<State*>(parameter);
    while (!state->stopping) {
      WaitForSingleObject(state->bufferDone, INFINITE);
      state->FeedReturnedBuffers();
    }
    return 0;
  }
};

bool AudioOutput::Open(int device, int rate, Renderer renderer) {
  Close();
  const OutputDeviceChoice choice = ChooseOutputDevice(device, static_cast<int>(waveOutGetNumDevs()));
  if (!choice.valid) return false;
  const UINT id = choice.systemDefault ? WAVE_MAPPER : static_cast<UINT>(choice.listIndex);

  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;

  std::unique_ptr<State, StateDeleter> state(new State);
  InitializeCriticalSection(&state->lock);
  state->renderer = std::move(renderer);
  state->bufferDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (waveOutOpen(&state->device, id, &format, reinterpret_cast<DWORD_PTR>(state->bufferDone), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    state->device = nullptr;
    return false;
  }
  // Opened devices start paused: nothing plays before Start().
  waveOutPause(state->device);
  for (std::size_t i = 0; i < kBufferCount; ++i) {
    state->samples[i].assign(kFramesPerBuffer * 2, 0);
    WAVEHDR& header = state->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(state->samples[i].data());
    header.dwBufferLength = static_cast<DWORD>(kFramesPerBuffer * 2 * sizeof(std::int16_t));
    waveOutPrepareHeader(state->device, &header, sizeof header);
    // Marked done, so that the first round of the feeder fills every buffer.
    header.dwFlags |= WHDR_DONE;
  }
  state->prepared = true;
  state_ = std::move(state);
  rate_ = rate;
  return true;
}

void AudioOutput::Start() {
  if (state_ == nullptr || state_->feeder != nullptr) return;
  state_->FeedReturnedBuffers();
  state_->feeder = CreateThread(nullptr, 0, State::Feed, state_.get(), 0, nullptr);
  waveOutRestart(state_->device);
}

void AudioOutput::StateDeleter::operator()(State* state) const {
  // The feeder ends first, so the renderer is never called once this returns and
  // no buffer is queued again while the device gives them all back.
  state->stopping = true;
  if (state->feeder != nullptr) {
    SetEvent(state->bufferDone);
    WaitForSingleObject(state->feeder, INFINITE);
    CloseHandle(state->feeder);
  }
  if (state->device != nullptr) {
    waveOutReset(state->device);
    if (state->prepared) {
      for (WAVEHDR& header : state->headers) waveOutUnprepareHeader(state->device, &header, sizeof header);
    }
    waveOutClose(state->device);
  }
  if (state->bufferDone != nullptr) CloseHandle(state->bufferDone);
  DeleteCriticalSection(&state->lock);
  delete state;
}

void AudioOutput::Lock() {
  if (state_ != nullptr) EnterCriticalSection(&state_->lock);
}

void AudioOutput::Unlock() {
  if (state_ != nullptr) LeaveCriticalSection(&state_->lock);
}

}  // namespace music
