#include "scene/SnowScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace scene {

int RoundHalfEven(long double value) {
  // lrint follows the current rounding mode, which is to-nearest-even unless someone
  // changed it; std::round would send halves away from zero.
  return static_cast<int>(std::lrint(value));
}

int LogoLeft(float swayPhase) { return RoundHalfEven(std::sin(static_cast<long double>(swayPhase)) * 20.0L) - 30; }

float NextSwayPhase(float swayPhase) { return static_cast<float>(static_cast<long double>(swayPhase) + 0.1L); }

void TSnowScene::SetUp(int clientWidth, int clientHeight, const vcl::TBitmap& flake) {
  FlakeXList.clear();
  FlakeYList.clear();
  landed_.clear();
  landedTailXs_.clear();
  SwayPhase = 0.0f;
  floorLevel_ = clientHeight - flake.Height();
  GroundLevel.assign(kMinGroundColumns, floorLevel_);
  settledLevel_.assign(kMinGroundColumns, floorLevel_);
  settledCovers_.assign(kMinGroundColumns, 0);
  BackBuffer = vcl::TBitmap();
  BackBuffer.SetWidth(clientWidth);
  BackBuffer.SetHeight(clientHeight);
  settledLayer_.Reset(clientWidth, clientHeight);
  settledCount_ = 0;
  settledYHash_ = vcl::Fnv1a64{};
  lastLogoLeft_ = 0;
  generator_.seed(static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void TSnowScene::Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth,
                      const FramePresenter& present) {
  Tick(logo, flake, clientWidth, present,
       [this](int range) { return std::uniform_int_distribution<int>(0, range - 1)(generator_); });
}

void TSnowScene::Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth,
                      const FramePresenter& present, const RandomSource& random) {
  GrowGroundTo(clientWidth, flake.Width());
  lastLogoLeft_ = LogoLeft(SwayPhase);
  SwayPhase = NextSwayPhase(SwayPhase);
  StepFlakes(flake, clientWidth);
  FoldLandedFront(flake);
  // Every flake drawn after the logo, oldest first: the settled ones are all older
  // than the tail, so their layer goes down first.
  settledLayer_.ComposeOver(BackBuffer, logo, lastLogoLeft_);
  for (std::size_t i = 0; i < FlakeXList.size(); ++i) BackBuffer.Draw(FlakeXList[i], FlakeYList[i], flake);
  present(BackBuffer);
  AddFlake(clientWidth, random);
}

void TSnowScene::Advance(const vcl::TBitmap& flake, int clientWidth, const RandomSource& random) {
  GrowGroundTo(clientWidth, flake.Width());
  SwayPhase = NextSwayPhase(SwayPhase);
  StepFlakes(flake, clientWidth);
  FoldLandedFront(flake);
  AddFlake(clientWidth, random);
}

void TSnowScene::TearDown() {
  std::vector<std::int32_t>().swap(FlakeXList);
  std::vector<std::int32_t>().swap(FlakeYList);
  std::vector<std::uint8_t>().swap(landed_);
  std::vector<std::int32_t>().swap(landedTailXs_);
  settledLayer_.Clear();
  BackBuffer = vcl::TBitmap();
}

const vcl::TBitmap& TSnowScene::Frame() const { return BackBuffer; }

std::uint64_t TSnowScene::FlakeYListHash() const {
  vcl::Fnv1a64 hash = settledYHash_;
  for (std::int32_t y : FlakeYList) hash.AddInt32LittleEndian(y);
  return hash.Value();
}

std::size_t TSnowScene::HeapBytes() const {
  const auto ints = FlakeXList.capacity() + FlakeYList.capacity() + landedTailXs_.capacity() + GroundLevel.capacity() +
                    settledLevel_.capacity();
  return ints * sizeof(std::int32_t) + landed_.capacity() + settledCovers_.capacity() +
         BackBuffer.Pixels().size_bytes() + settledLayer_.HeapBytes();
}

// A window wider than the table was made for (one started maximised) would send a
// flake's columns past its end. New columns start where every column started, at the
// floor, as if the table had always been that wide.
void TSnowScene::GrowGroundTo(int clientWidth, int flakeWidth) {
  const auto needed = static_cast<std::size_t>(std::max(clientWidth + flakeWidth, kMinGroundColumns));
  if (GroundLevel.size() >= needed) return;
  GroundLevel.resize(needed, floorLevel_);
  settledLevel_.resize(needed, floorLevel_);
  settledCovers_.resize(needed, 0);
}

void TSnowScene::StepFlakes(const vcl::TBitmap& flake, int clientWidth) {
  const int width = flake.Width();
  const int height = flake.Height();
  // The settled flakes are visited first and land again every tick, each writing its
  // level over the older ones'; by the time the tail's turn comes, every column they
  // cover holds the level of the newest one. Only columns that a tail flake wrote last
  // tick can hold anything else.
  for (std::int32_t x : landedTailXs_) {
    for (std::int32_t c = x; c <= x + width; ++c) {
      const auto column = static_cast<std::size_t>(c);
      if (settledCovers_[column]) GroundLevel[column] = settledLevel_[column];
    }
  }
  landedTailXs_.clear();
  // The tail exactly as the rules visit it: the landing test spans one column more
  // than the flake, checks the client width, and has no early exit.
  for (std::size_t i = 0; i < FlakeXList.size(); ++i) {
    const std::int32_t x = FlakeXList[i];
    std::int32_t y = FlakeYList[i];
    bool landed = false;
    for (std::int32_t c = x; c <= x + width; ++c) {
      if (c <= clientWidth && y >= GroundLevel[static_cast<std::size_t>(c)]) landed = true;
    }
    if (landed) {
      for (std::int32_t c = x; c <= x + width; ++c) GroundLevel[static_cast<std::size_t>(c)] = y - height;
      landedTailXs_.push_back(x);
    } else {
      ++y;
    }
    FlakeYList[i] = y;
    landed_[i] = landed ? 1 : 0;
  }
}

// A landed flake never moves again, so once every older flake has landed as well it
// can leave the lists: nothing it does on a tick can change any more.
void TSnowScene::FoldLandedFront(const vcl::TBitmap& flake) {
  const int width = flake.Width();
  const int height = flake.Height();
  std::size_t folded = 0;
  while (folded < FlakeXList.size() && landed_[folded]) {
    const std::int32_t x = FlakeXList[folded];
    const std::int32_t y = FlakeYList[folded];
    settledYHash_.AddInt32LittleEndian(y);
    for (std::int32_t c = x; c <= x + width; ++c) {
      settledLevel_[static_cast<std::size_t>(c)] = y - height;
      settledCovers_[static_cast<std::size_t>(c)] = 1;
    }
    settledLayer_.Add(x, y, flake);
    ++folded;
  }
  const auto end = static_cast<std::ptrdiff_t>(folded);
  FlakeXList.erase(FlakeXList.begin(), FlakeXList.begin() + end);
  FlakeYList.erase(FlakeYList.begin(), FlakeYList.begin() + end);
  landed_.erase(landed_.begin(), landed_.begin() + end);
  settledCount_ += folded;
}

void TSnowScene::AddFlake(int clientWidth, const RandomSource& random) {
  const int x = random(clientWidth);
  FlakeYList.push_back(0);
  FlakeXList.push_back(x);
  landed_.push_back(0);
}

}  // namespace scene
