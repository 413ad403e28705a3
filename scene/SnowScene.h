// The snow scene: a swaying logo and white flakes that fall one pixel a tick and
// pile up where they land. Portable: it draws into its own back buffer and hands
// the finished frame to whoever asks for it; it knows nothing of windows.
//
// The tick's cost does not grow with the time the program has run. A flake that
// has landed never moves again, so once every older flake has landed too it is
// folded into a settled layer: its picture into a static image, its ground
// levels into a per-column table, its y into a running hash. Only the short tail
// of flakes from the oldest falling one on (a flake lands within 189 ticks) is
// visited each tick, step by step as the rules order it; the settled flakes' part
// of the tick is replayed from the table. Memory stays the same however long it runs.
//
// The client width may grow between ticks (a window started maximised) but is taken
// never to shrink: a narrower client would test fewer columns of flakes already
// settled, and the rules would set some of them falling again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Fnv1a.h"
#include "scene/SettledLayer.h"

namespace scene {

// Draws a random integer in 0..range-1, uniformly.
using RandomSource = std::function<int(int range)>;
// Puts the finished frame on screen (or wherever the caller wants it).
using FramePresenter = std::function<void(const vcl::TBitmap& frame)>;

// The ground table never has fewer columns than this, whatever the client width:
// the size the demo has always given it. It is room for every column a 3-pixel
// flake touches (x to x + 3) in a client up to 698 wide, so the 650-wide window
// never needs more; only a wider client (a window started maximised) grows it.
inline constexpr int kMinGroundColumns = 702;

// Real to integer the way the FPU does it in its default mode: nearest, ties to even.
int RoundHalfEven(long double value);
// The logo's left edge for a sway phase: Round(sin(phase) * 20) - 30 in extended precision.
int LogoLeft(float swayPhase);
// One step of the sway: the sum in extended precision, stored back in single precision.
float NextSwayPhase(float swayPhase);

class TSnowScene {
 public:
  // Set-up: empty flake lists, phase 0, every ground column at clientHeight - flake height,
  // a client-sized white back buffer, and the random generator seeded from the clock.
  void SetUp(int clientWidth, int clientHeight, const vcl::TBitmap& flake);

  // One timer tick: logo, phase, flakes, present, new flake. The client width is
  // read afresh on every tick; the height only at set-up, where it fixes the floor
  // and the back buffer, which a taller client later leaves as they are. The first
  // overload draws new flakes from the scene's own generator; the second from the
  // given source (tests, replays).
  void Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth, const FramePresenter& present);
  void Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth, const FramePresenter& present,
            const RandomSource& random);

  // The same step as Tick but without composing or presenting a frame, for reaching
  // long runs quickly (benchmarks, replays). Everything but the back buffer ends
  // exactly as Tick leaves it, and the next Tick composes a complete frame again.
  void Advance(const vcl::TBitmap& flake, int clientWidth, const RandomSource& random);

  // Tear-down: frees the flake lists and the back buffer.
  void TearDown();

  // The back buffer: the frame the last tick composed (white after set-up, empty
  // after tear-down).
  const vcl::TBitmap& Frame() const;

  float Phase() const { return SwayPhase; }
  // The logo's x in the last composed tick.
  int LastLogoLeft() const { return lastLogoLeft_; }
  std::span<const std::int32_t> GroundLevels() const { return GroundLevel; }

  // Flakes so far; the oldest SettledCount() of them live only in the settled layer.
  std::size_t FlakeCount() const { return settledCount_ + FlakeYList.size(); }
  std::size_t SettledCount() const { return settledCount_; }
  // x and y of the flakes after the settled ones, oldest first.
  std::span<const std::int32_t> UnsettledXs() const { return FlakeXList; }
  std::span<const std::int32_t> UnsettledYs() const { return FlakeYList; }
  // FNV-1a 64 of every flake's y as a little-endian int32, oldest first: the hash of the
  // whole y list as it would stand had no flake been folded away.
  std::uint64_t FlakeYListHash() const;
  // Heap memory the scene's state holds, back buffer and settled layer included.
  std::size_t HeapBytes() const;

 private:
  void GrowGroundTo(int clientWidth, int flakeWidth);
  void StepFlakes(const vcl::TBitmap& flake, int clientWidth);
  void FoldLandedFront(const vcl::TBitmap& flake);
  void AddFlake(int clientWidth, const RandomSource& random);

  // The tail of the flake lists, from the oldest flake that has not settled.
  std::vector<std::int32_t> FlakeXList;
  std::vector<std::int32_t> FlakeYList;
  // Whether each tail flake landed when it was last visited.
  std::vector<std::uint8_t> landed_;
  // Left columns of the tail flakes that landed on the last tick, in visiting order.
  std::vector<std::int32_t> landedTailXs_;
  float SwayPhase = 0.0f;
  std::vector<std::int32_t> GroundLevel;
  vcl::TBitmap BackBuffer;

  std::size_t settledCount_ = 0;
  vcl::Fnv1a64 settledYHash_;
  // Per column, the level the newest settled flake covering it writes on every tick.
  std::vector<std::int32_t> settledLevel_;
  std::vector<std::uint8_t> settledCovers_;
  TSettledLayer settledLayer_;

  std::int32_t floorLevel_ = 0;
  int lastLogoLeft_ = 0;
  std::mt19937 generator_;
};

}  // namespace scene
