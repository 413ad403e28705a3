#include "music/ModulePlayer.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>

namespace music {
namespace {

// libopenmpt reports load problems on stderr unless told otherwise; the demo
// must stay silent whatever the file holds.
void SwallowLogMessage(const char*, void*) {}

constexpr std::size_t kRenderChunkFrames = 1024;

}  // namespace

std::unique_ptr<ModulePlayer> ModulePlayer::Load(std::span<const std::byte> data, const PlayerSettings& settings) {
  if (data.empty() || settings.renderRate < kMinRenderRate || settings.renderRate > kMaxRenderRate) return nullptr;
  openmpt_module* module =
      openmpt_module_create_from_memory2(data.data(), data.size(), SwallowLogMessage, nullptr,
                                         openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
  if (module == nullptr) return nullptr;
  openmpt_module_set_repeat_count(module, settings.loopForever ? -1 : 0);
  // Strength -1 is libopenmpt's normal ramping, 0 none at all.
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  settings.volumeRamping ? -1 : 0);
  // Without dither noise the same module always renders to the same samples,
  // which is what lets a capture be checked sample for sample.
  openmpt_module_ctl_set_integer(module, "dither", 0);
  return std::unique_ptr<ModulePlayer>(new ModulePlayer(module, settings.renderRate));
}

bool ModulePlayer::MightBeModule(std::span<const std::byte> head, std::uint64_t length) {
  return openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), head.size(), length,
                                   SwallowLogMessage, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                   nullptr) != OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE;
}

ModulePlayer::ModulePlayer(openmpt_module* module, int renderRate)
    : module_(module), renderRate_(renderRate), rendered_(kRenderChunkFrames * 2) {}

ModulePlayer::~ModulePlayer() { openmpt_module_destroy(module_); }

void ModulePlayer::Rewind() {
  openmpt_module_set_position_seconds(module_, 0.0);
  ended_ = false;
  renderedFrames_ = nextRendered_ = 0;
  primed_ = false;
  phase_ = 0;
}

bool ModulePlayer::MixInto(std::span<std::int32_t> mix, int outputRate) {
  if (ended_) return false;
  if (outputRate == renderRate_) {
    MixSameRate(mix.data(), mix.size() / 2);
  } else {
    MixResampled(mix.data(), mix.size() / 2, outputRate);
  }
  return !ended_;
}

void ModulePlayer::MixSameRate(std::int32_t* mix, std::size_t frames) {
  while (frames > 0 && !ended_) {
    const std::size_t wanted = std::min(frames, kRenderChunkFrames);
    const std::size_t got = openmpt_module_read_interleaved_stereo(module_, renderRate_, wanted, rendered_.data());
    for (std::size_t i = 0; i < got * 2; ++i) mix[i] += rendered_[i];
    mix += got * 2;
    frames -= got;
    ended_ = got == 0;
  }
}

bool ModulePlayer::PullFrame(float frame[2]) {
  if (nextRendered_ == renderedFrames_) {
    renderedFrames_ =
        openmpt_module_read_interleaved_stereo(module_, renderRate_, kRenderChunkFrames, rendered_.data());
    nextRendered_ = 0;
    if (renderedFrames_ == 0) {
      frame[0] = frame[1] = 0;
      return false;
    }
  }
  frame[0] = rendered_[nextRendered_ * 2];
  frame[1] = rendered_[nextRendered_ * 2 + 1];
  ++nextRendered_;
  return true;
}

// Linear interpolation: the module was asked for a rate of its own, so it
// must keep its pitch and tempo on an output running at another.
void ModulePlayer::MixResampled(std::int32_t* mix, std::size_t frames, int outputRate) {
  if (!primed_) {
    PullFrame(previous_);
    PullFrame(next_);
    primed_ = true;
  }
  const double step = static_cast<double>(renderRate_) / outputRate;
  bool sourceLeft = true;
  for (std::size_t i = 0; i < frames && sourceLeft; ++i) {
    const auto weight = static_cast<float>(phase_);
    for (int channel = 0; channel < 2; ++channel) {
      const float value = previous_[channel] + (next_[channel] - previous_[channel]) * weight;
      mix[i * 2 + channel] += static_cast<std::int32_t>(std::lrint(value));
    }
    for (phase_ += step; phase_ >= 1.0 && sourceLeft; phase_ -= 1.0) {
      previous_[0] = next_[0];
      previous_[1] = next_[1];
      sourceLeft = PullFrame(next_);
    }
  }
  ended_ = !sourceLeft;
}

}  // namespace music
