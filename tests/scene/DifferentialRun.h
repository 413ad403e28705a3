// Runs the engine and the literal model side by side on the same new-flake columns
// and compares everything the rules define after every tick: the frame, the whole
// y list (settled flakes against their values when they settled, the rest value by
// value, and the engine's hash of it all) and the ground table. A difference stops
// the run and is described.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Fnv1a.h"
#include "scene/SnowScene.h"
#include "scene/model/LiteralSnowScene.h"
#include "scene/model/ScenePictures.h"

namespace scene_model {

struct DifferentialCase {
  int clientWidth;
  int clientHeight;
  int ticks;
  unsigned firstSeed;
  int seeds;
  // New flakes fall in columns xOffset .. xOffset + xSpread - 1; a spread of 0 means
  // the whole client width, as the program draws them.
  int xOffset = 0;
  int xSpread = 0;
  // A window started maximised is set up at 650 and then ticks wider; 0 means the same.
  int setUpWidth = 0;
  bool manyColouredFlake = false;
};

inline std::ostream& operator<<(std::ostream& os, const DifferentialCase& c) {
  return os << c.clientWidth << "x" << c.clientHeight << " seeds " << c.firstSeed << "+" << c.seeds << " ticks "
            << c.ticks << " x from " << c.xOffset << " spread " << c.xSpread << " set up at " << c.setUpWidth
            << (c.manyColouredFlake ? " many-coloured flake" : "");
}

// A test name that says the run's shape, e.g. W650_H191_T6000_Seeds1to3_X630to649_SetUp650.
inline std::string DifferentialCaseName(const testing::TestParamInfo<DifferentialCase>& info) {
  const DifferentialCase& c = info.param;
  std::ostringstream os;
  os << "W" << c.clientWidth << "_H" << c.clientHeight << "_T" << c.ticks << "_Seeds" << c.firstSeed << "to"
     << c.firstSeed + static_cast<unsigned>(c.seeds) - 1;
  if (c.xSpread != 0) os << "_X" << c.xOffset << "to" << c.xOffset + c.xSpread - 1;
  if (c.setUpWidth != 0) os << "_SetUp" << c.setUpWidth;
  if (c.manyColouredFlake) os << "_ManyColouredFlake";
  return os.str();
}

inline std::string FirstFrameDifference(const vcl::TBitmap& engine, const vcl::TBitmap& model) {
  if (engine.Width() != model.Width() || engine.Height() != model.Height()) return "frame size";
  if (std::ranges::equal(engine.Pixels(), model.Pixels())) return {};
  for (int y = 0; y < model.Height(); ++y) {
    for (int x = 0; x < model.Width(); ++x) {
      if (engine.Pixel(x, y) != model.Pixel(x, y)) {
        std::ostringstream os;
        os << "frame pixel " << x << "," << y << ": engine " << std::hex << engine.Pixel(x, y) << " model "
           << model.Pixel(x, y);
        return os.str();
      }
    }
  }
  return {};
}

// The y values of the flakes the engine has settled, as the model held them when they
// settled: a settled flake must never move again, and the engine's hash of the whole
// list must be the hash of these followed by its unsettled tail.
class SettledYs {
 public:
  void Follow(const scene::TSnowScene& engine, const LiteralSnowScene& model) {
    for (std::size_t k = ys_.size(); k < engine.SettledCount(); ++k) {
      ys_.push_back(model.FlakeYList[k]);
      hash_.AddInt32LittleEndian(model.FlakeYList[k]);
    }
  }
  bool StillHeldBy(const LiteralSnowScene& model) const {
    return std::equal(ys_.begin(), ys_.end(), model.FlakeYList.begin());
  }
  std::uint64_t HashWith(std::span<const std::int32_t> tail) const {
    vcl::Fnv1a64 hash = hash_;
    for (std::int32_t y : tail) hash.AddInt32LittleEndian(y);
    return hash.Value();
  }

 private:
  std::vector<std::int32_t> ys_;
  vcl::Fnv1a64 hash_;
};

inline std::string CompareAfterTick(const scene::TSnowScene& engine, const LiteralSnowScene& model,
                                    SettledYs& settled) {
  if (engine.FlakeCount() != model.FlakeYList.size()) return "flake count";
  if (!settled.StillHeldBy(model)) return "a flake the engine had settled moved in the model";
  settled.Follow(engine, model);
  const auto tail = engine.UnsettledYs();
  const auto tailStart = model.FlakeYList.begin() + static_cast<std::ptrdiff_t>(engine.SettledCount());
  if (!std::equal(tail.begin(), tail.end(), tailStart, model.FlakeYList.end())) return "y of an unsettled flake";
  if (engine.FlakeYListHash() != settled.HashWith(tail)) return "hash of the y list";
  if (!std::ranges::equal(engine.GroundLevels(), model.GroundLevel)) return "ground levels";
  if (engine.LastLogoLeft() != model.logoX) return "logo x";
  if (engine.Phase() != model.SwayPhase) return "sway phase";
  return FirstFrameDifference(engine.Frame(), model.BackBuffer);
}

// The first difference, as "seed S tick T: what", or empty when none.
inline std::string FirstDifference(const DifferentialCase& c) {
  const vcl::TBitmap logo = MakeLogo();
  const vcl::TBitmap flake = c.manyColouredFlake ? MakeManyColouredFlake() : MakeFlake();
  const int setUpWidth = c.setUpWidth > 0 ? c.setUpWidth : c.clientWidth;
  const int spread = c.xSpread > 0 ? c.xSpread : c.clientWidth;
  for (unsigned seed = c.firstSeed; seed < c.firstSeed + static_cast<unsigned>(c.seeds); ++seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> column(c.xOffset, c.xOffset + spread - 1);
    int nextX = 0;
    const auto drawn = [&nextX](int) { return nextX; };
    LiteralSnowScene model;
    scene::TSnowScene engine;
    SettledYs settled;
    model.SetUp(setUpWidth, c.clientHeight, flake);
    engine.SetUp(setUpWidth, c.clientHeight, flake);
    for (int tick = 1; tick <= c.ticks; ++tick) {
      nextX = column(generator);
      model.Tick(logo, flake, c.clientWidth, drawn);
      engine.Tick(
          logo, flake, c.clientWidth, [](const vcl::TBitmap&) {}, drawn);
      if (std::string what = CompareAfterTick(engine, model, settled); !what.empty()) {
        return "seed " + std::to_string(seed) + " tick " + std::to_string(tick) + ": " + what;
      }
    }
  }
  return {};
}

}  // namespace scene_model
