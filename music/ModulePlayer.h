// One loaded tracker module and its playback position: decodes with libopenmpt
// and mixes into an output running at any rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct openmpt_module;

namespace music {

// libopenmpt renders at these rates only.
constexpr int kMinRenderRate = 8000;
constexpr int kMaxRenderRate = 192000;

struct PlayerSettings {
  // Frames per second the module is rendered at, kMinRenderRate to kMaxRenderRate.
  int renderRate = 0;
  bool loopForever = false;
  bool volumeRamping = false;
};

class ModulePlayer {
 public:
  // Returns nullptr when the bytes are not a module libopenmpt can play.
  static std::unique_ptr<ModulePlayer> Load(std::span<const std::byte> data, const PlayerSettings& settings);
  // Whether bytes that begin with `head` (a few KB are enough) and are `length`
  // long in all may be a module libopenmpt plays; false only when they surely are not.
  static bool MightBeModule(std::span<const std::byte> head, std::uint64_t length);
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // Adds interleaved stereo frames at `outputRate` onto `mix`, as many as it holds.
  // Returns false once the module has played to its end.
  bool MixInto(std::span<std::int32_t> mix, int outputRate);
  bool Ended() const { return ended_; }
  void Rewind();

 private:
  ModulePlayer(openmpt_module* module, int renderRate);
  void MixSameRate(std::int32_t* mix, std::size_t frames);
  void MixResampled(std::int32_t* mix, std::size_t frames, int outputRate);
  bool PullFrame(float frame[2]);

  openmpt_module* module_;
  int renderRate_;
  bool ended_ = false;
  // Rendered frames waiting to be consumed, interleaved.
  std::vector<std::int16_t> rendered_;
  std::size_t renderedFrames_ = 0;
  std::size_t nextRendered_ = 0;
  // Linear interpolation between two source frames, `phase_` of the way on.
  bool primed_ = false;
  float previous_[2] = {0, 0};
  float next_[2] = {0, 0};
  double phase_ = 0;
};

}  // namespace music
