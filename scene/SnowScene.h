// The snow scene: a swaying logo and white flakes that fall one pixel a tick and
// pile up where they land. Portable: it draws into its own back buffer and hands
// the finished frame to whoever asks for it; it knows nothing of windows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Bitmap.h"

namespace scene {

// Draws a random integer in 0..range-1, uniformly.
using RandomSource = std::function<int(int range)>;
// Puts the finished frame on screen (or wherever the caller wants it).
using FramePresenter = std::function<void(const vcl::TBitmap& frame)>;

class TSnowScene {
 public:
  // Set-up: empty flake lists, phase 0, every ground column at clientHeight - flake height,
  // a client-sized white back buffer, and the random generator seeded from the clock.
  void SetUp(int clientWidth, int clientHeight, const vcl::TBitmap& flake);

  // One timer tick: logo, phase, flakes, present, new flake. The client size is read
  // afresh on every tick. The first overload draws new flakes from the scene's own
  // generator; the second from the given source (tests, replays).
  void Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth, int clientHeight,
            const FramePresenter& present);
  void Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth, int clientHeight,
            const FramePresenter& present, const RandomSource& random);

  // Tear-down: frees the flake lists and the back buffer.
  void TearDown();

  const vcl::TBitmap& BackBuffer() const;
};

}  // namespace scene
