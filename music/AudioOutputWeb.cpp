// Web Audio backend of AudioOutput: an audio context whose one ScriptProcessor
// node pulls each buffer from the renderer. The node's callback runs on the
// page's own thread, between timer ticks and input events, so nothing else can
// run during a render and Lock()/Unlock() have nothing to do.
//
// The context is asked for the rate the caller wants; a browser that cannot run
// one at that rate gets its own, which Rate() then reports. Browsers start a
// context suspended until the user interacts with the page: the first press of
// a mouse button or a key anywhere on it resumes the context, and the press goes
// on to do whatever it does anyway.
//
// For the page's tests, `Module.testHooks.audio` (when the page made it) keeps
// the first samples rendered, and `Module.testHooks.contextRate` makes the
// context run at that rate instead of the one asked for.
#include "music/AudioOutput.h"

#include <emscripten.h>

#include <memory>
#include <span>
#include <vector>

#include "music/OutputDevice.h"

namespace music {
namespace {

// About 46 ms at 44100 Hz: the node runs on the page's thread, which a tick
// can hold for a few milliseconds.
constexpr int kFramesPerBuffer = 2048;

}  // namespace

struct AudioOutput::State {
  Renderer renderer;
  std::vector<std::int16_t> buffer = std::vector<std::int16_t>(kFramesPerBuffer * 2);
  bool contextOpen = false;
};

}  // namespace music

// The node's callback: fills `frames` frames of `buffer`.
extern "C" EMSCRIPTEN_KEEPALIVE void TessarineRenderAudio(const music::Renderer* renderer, std::int16_t* buffer,
                                                          int frames) {
  (*renderer)(std::span<std::int16_t>(buffer, static_cast<std::size_t>(frames) * 2));
}

namespace music {
namespace {

// `output` names the output in the page's table; returns the context's rate, or
// 0 when the page has no Web Audio.
EM_JS(int, OpenContext, (int rate, const void* output, const Renderer* renderer, std::int16_t* buffer, int frames), {
  const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (!Context) return 0;
  const hooks = Module.testHooks || {};
  let context;
  try {
    context = new Context({sampleRate : hooks.contextRate || rate});
  } catch (e) {
    try {
      context = new Context();
    } catch (e) {
      return 0;
    }
  }
  const node = context.createScriptProcessor(frames, 0, 2);
  node.onaudioprocess = (event) => {
    const out = event.outputBuffer;
    _TessarineRenderAudio(renderer, buffer, out.length);
    const samples = HEAP16.subarray(buffer >> 1, (buffer >> 1) + out.length * 2);
    const left = out.getChannelData(0);
    const right = out.getChannelData(1);
    for (let i = 0; i < out.length; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    if (hooks.audio) hooks.audio.record(samples, context.sampleRate);
  };
  const resume = () => {
    if (context.state === 'suspended') context.resume();
  };
  document.addEventListener('pointerdown', resume, true);
  document.addEventListener('keydown', resume, true);
  Module.audioOutputs = Module.audioOutputs || new Map();
  Module.audioOutputs.set(output, {context, node, resume});
  return context.sampleRate;
});

EM_JS(void, StartContext, (const void* output), {
  const opened = Module.audioOutputs.get(output);
  opened.node.connect(opened.context.destination);
});

EM_JS(void, CloseContext, (const void* output), {
  const opened = Module.audioOutputs.get(output);
  Module.audioOutputs.delete(output);
  document.removeEventListener('pointerdown', opened.resume, true);
  document.removeEventListener('keydown', opened.resume, true);
  opened.node.onaudioprocess = null;
  opened.node.disconnect();
  opened.context.close();
});

}  // namespace

bool AudioOutput::Open(int device, int rate, Renderer renderer) {
  Close();
  // The page has one output: its audio context's destination.
  if (!ChooseOutputDevice(device, 1).valid) return false;
  std::unique_ptr<State, StateDeleter> state(new State{std::move(renderer)});
  const int contextRate = OpenContext(rate, state.get(), &state->renderer, state->buffer.data(), kFramesPerBuffer);
  if (contextRate == 0) return false;
  state->contextOpen = true;
  state_ = std::move(state);
  rate_ = contextRate;
  return true;
}

void AudioOutput::Start() {
  if (state_ != nullptr) StartContext(state_.get());
}

// The node's callback is gone before the state it renders from.
void AudioOutput::StateDeleter::operator()(State* state) const {
  if (state->contextOpen) CloseContext(state);
  delete state;
}

void AudioOutput::Lock() {}
void AudioOutput::Unlock() {}

}  // namespace music
