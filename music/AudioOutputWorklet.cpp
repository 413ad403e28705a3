// Web Audio backend of AudioOutput, in the sound library's own WebAssembly
// instance (tessarine-worklet): the device is the node the page made, an
// AudioWorkletNode on the audio thread or, where the browser offers no
// worklet, a ScriptProcessorNode on the page's thread, whose player
// (worklet-processor.js) calls TessarineWorkletRender for each block it must
// fill. Messages from the page and the blocks take turns on the one thread
// either runs on, so Lock()/Unlock() have nothing to do.
//
// The node runs at its context's rate, which the page asked to be the one the
// caller wants; a browser that cannot run that rate gives its own, which Rate()
// reports.
#include "music/AudioOutput.h"

#include <emscripten.h>

#include <algorithm>

#include "music/OutputDevice.h"

namespace music {

struct AudioOutput::State {
  Renderer renderer;
};

namespace {

// The context's rate, as the player made this instance with it.
EM_JS(int, ContextRate, (), { return Module['contextRate']; });

// This instance plays through its one node: what the open output renders with.
struct NodeOutput {
  const Renderer* renderer = nullptr;
  bool started = false;
} node;

}  // namespace

bool AudioOutput::Open(int device, int, Renderer renderer) {
  Close();
  if (!ChooseOutputDevice(device, 1).valid) return false;
  state_.reset(new State{std::move(renderer)});
  node = {&state_->renderer, false};
  rate_ = ContextRate();
  return true;
}

void AudioOutput::Start() {
  if (state_ != nullptr) node.started = true;
}

void AudioOutput::StateDeleter::operator()(State* state) const {
  if (node.renderer == &state->renderer) node = {};
  delete state;
}

void AudioOutput::Lock() {}
void AudioOutput::Unlock() {}

}  // namespace music

// Fills `frames` interleaved stereo frames at `buffer`: silence until the output starts.
extern "C" EMSCRIPTEN_KEEPALIVE void TessarineWorkletRender(std::int16_t* buffer, int frames) {
  const std::span samples(buffer, static_cast<std::size_t>(frames) * 2);
  if (music::node.renderer != nullptr && music::node.started) {
    (*music::node.renderer)(samples);
  } else {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
  }
}
