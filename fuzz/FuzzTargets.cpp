#include "FuzzTargets.h"

#include <cstdlib>
#include <vector>

#include "music/Bass.h"
#include "music/ModulePlayer.h"
#include "platform/Bitmap.h"
#include "platform/IconFile.h"

namespace fuzz {
namespace {

// A broken promise of the reader's: as much a fault as a crash.
void Require(bool promise) {
  if (!promise) std::abort();
}

// A few thousand frames at the module's own rate, then as many resampled for an
// output at another rate, from the start again.
void Render(std::span<const std::byte> module) {
  constexpr int kRenderRate = 44100;
  constexpr std::size_t kFrames = 4096;
  const auto player = music::ModulePlayer::Load(module, {kRenderRate, true, true});
  if (!player) return;
  std::vector<std::int32_t> mix(kFrames * 2);
  player->MixInto(mix, kRenderRate);
  player->Rewind();
  player->MixInto(mix, 48000);
}

}  // namespace

bool Bmp(std::span<const std::uint8_t> input) {
  try {
    const vcl::TBitmap bitmap = vcl::TBitmap::FromBmp(input);
    Require(bitmap.Width() > 0 && bitmap.Height() > 0);
    Require(bitmap.Pixels().size() ==
            static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()));
    return true;
  } catch (const vcl::EInvalidGraphic&) {
    return false;
  }
}

bool Icon(std::span<const std::uint8_t> input) {
  try {
    for (const vcl::TIconImage& image : vcl::ReadIconFile(input)) {
      Require(image.width >= 1 && image.width <= 256 && image.height >= 1 && image.height <= 256);
      Require(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    }
    return true;
  } catch (const vcl::EInvalidGraphic&) {
    return false;
  }
}

bool Module(std::span<const std::uint8_t> input) {
  Require(BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr));
  const HMUSIC music =
      BASS_MusicLoad(true, input.data(), 0, static_cast<DWORD>(input.size()), BASS_MUSIC_LOOP | BASS_MUSIC_RAMP, 0);
  Require(BASS_MusicPlay(music) == (music != 0));
  Require(BASS_Free());
  if (music == 0) return false;
  Render(std::as_bytes(input));
  return true;
}

}  // namespace fuzz
