// The scene's rules and their consequences, one scripted run per case. Each case
// runs on the literal model, which must show what the rules promise, and on the
// engine, which must then match the model to the last pixel and the last level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Fnv1a.h"
#include "scene/SnowScene.h"
#include "scene/model/LiteralSnowScene.h"
#include "scene/model/ScenePictures.h"
#include "tests/common/CaseName.h"

namespace scene_model {
namespace {

struct Placement {
  int tick;  // the tick whose last step adds the flake; that flake's index is tick - 1
  int x;
};
struct FlakeAt {
  std::size_t flake;
  int y;
};
struct LevelAt {
  int column;
  int level;
};
struct PixelAt {
  int x;
  int y;
  bool white;
};

struct RuleCase {
  const char* name;
  int setUpWidth;
  int clientWidth;
  int ticks;
  std::vector<Placement> placements;  // every other tick adds a flake well away from these
  std::vector<FlakeAt> ys;
  std::vector<LevelAt> levels;
  std::vector<PixelAt> pixels;
  std::optional<int> logoX = std::nullopt;
  std::optional<int> whitePixels = std::nullopt;
  std::optional<std::size_t> groundColumns = std::nullopt;
  // Levels forced into the model's table before the first tick, to reach states the
  // engine offers no way to set up; such cases run on the model only.
  std::vector<LevelAt> presetLevels = {};
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

constexpr int kHeight = 191;

int NewFlakeX(const RuleCase& c, int tick) {
  for (const Placement& p : c.placements) {
    if (p.tick == tick) return p.x;
  }
  if (c.clientWidth >= 650) return 400 + (tick * 7) % 240;
  return (tick * 5) % c.clientWidth;
}

std::uint64_t HashOf(const std::vector<std::int32_t>& ys) {
  vcl::Fnv1a64 hash;
  for (std::int32_t y : ys) hash.AddInt32LittleEndian(y);
  return hash.Value();
}

void ExpectFrameAndGround(const RuleCase& c, const vcl::TBitmap& frame, std::span<const std::int32_t> ground,
                          std::optional<int> logoX) {
  for (const LevelAt& l : c.levels) {
    EXPECT_EQ(ground[static_cast<std::size_t>(l.column)], l.level) << "column " << l.column;
  }
  for (const PixelAt& p : c.pixels) {
    EXPECT_EQ(frame.Pixel(p.x, p.y) == vcl::clWhite, p.white) << "pixel " << p.x << "," << p.y;
  }
  if (c.logoX) {
    EXPECT_EQ(logoX, c.logoX);
  }
  if (c.whitePixels) {
    EXPECT_EQ(CountWhite(frame), *c.whitePixels);
  }
  if (c.groundColumns) {
    EXPECT_EQ(ground.size(), *c.groundColumns);
  }
}

class SceneRules : public testing::TestWithParam<RuleCase> {
 protected:
  const vcl::TBitmap logo_ = MakeLogo();
  const vcl::TBitmap flake_ = MakeFlake();
};

TEST_P(SceneRules, ModelAndEngineShowTheRule) {
  const RuleCase& c = GetParam();
  LiteralSnowScene model;
  model.SetUp(c.setUpWidth, kHeight, flake_);
  for (const LevelAt& l : c.presetLevels) model.GroundLevel[static_cast<std::size_t>(l.column)] = l.level;
  int tick = 0;
  const auto nextX = [&](int) { return NewFlakeX(c, tick); };
  for (tick = 1; tick <= c.ticks; ++tick) model.Tick(logo_, flake_, c.clientWidth, nextX);

  for (const FlakeAt& f : c.ys) EXPECT_EQ(model.FlakeYList.at(f.flake), f.y) << "flake " << f.flake;
  ExpectFrameAndGround(c, model.BackBuffer, model.GroundLevel, model.logoX);
  if (!c.presetLevels.empty()) return;

  scene::TSnowScene engine;
  engine.SetUp(c.setUpWidth, kHeight, flake_);
  for (tick = 1; tick <= c.ticks; ++tick) {
    engine.Tick(
        logo_, flake_, c.clientWidth, [](const vcl::TBitmap&) {}, nextX);
  }
  ExpectFrameAndGround(c, engine.Frame(), engine.GroundLevels(), engine.LastLogoLeft());
  EXPECT_EQ(engine.FlakeCount(), model.FlakeYList.size());
  EXPECT_EQ(engine.FlakeYListHash(), HashOf(model.FlakeYList));
  EXPECT_TRUE(std::ranges::equal(engine.GroundLevels(), model.GroundLevel));
  EXPECT_TRUE(std::ranges::equal(engine.Frame().Pixels(), model.BackBuffer.Pixels()));
  engine.TearDown();
}

// A table, each case laid out by hand.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneRules,
    testing::Values(
        RuleCase{.name = "FirstTickDrawsLogoAtMinus30AndNoFlake", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 1, .placements = {}, .ys = {{0, 0}}, .levels = {}, .pixels = {},
                 .logoX = -30, .whitePixels = 0},
        RuleCase{.name = "LogoSwaysToMinus10", .setUpWidth = 650, .clientWidth = 650, .ticks = 17,
                 .placements = {}, .ys = {}, .levels = {}, .pixels = {}, .logoX = -10},
        RuleCase{.name = "NewFlakeFirstDrawnAtY1", .setUpWidth = 650, .clientWidth = 650, .ticks = 2,
                 .placements = {{1, 100}}, .ys = {{0, 1}, {1, 0}}, .levels = {},
                 .pixels = {{100, 1, true}, {102, 3, true}, {100, 0, false}, {103, 1, false}},
                 .logoX = -28, .whitePixels = 9},
        RuleCase{.name = "RestsAt188OnEmptyFloor", .setUpWidth = 650, .clientWidth = 650, .ticks = 200,
                 .placements = {{1, 100}}, .ys = {{0, 188}},
                 .levels = {{99, 188}, {100, 185}, {103, 185}, {104, 188}},
                 .pixels = {{100, 188, true}, {102, 190, true}, {100, 187, false}}},
        RuleCase{.name = "SecondFlakeRestsAt185OnTheFirst", .setUpWidth = 650, .clientWidth = 650, .ticks = 400,
                 .placements = {{1, 100}, {195, 101}}, .ys = {{0, 188}, {194, 185}},
                 .levels = {{100, 185}, {101, 182}, {104, 182}, {105, 188}},
                 .pixels = {{101, 185, true}, {103, 187, true}, {101, 184, false}}},
        RuleCase{.name = "FlakeOneTickBehindStopsAt187", .setUpWidth = 650, .clientWidth = 650, .ticks = 200,
                 .placements = {{1, 100}, {2, 100}}, .ys = {{0, 188}, {1, 187}},
                 .levels = {{100, 184}, {103, 184}, {104, 188}}, .pixels = {{100, 187, true}}},
        RuleCase{.name = "LandsOnPileOneColumnRightOfItsEdge", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 400, .placements = {{1, 103}, {200, 100}}, .ys = {{0, 188}, {199, 185}},
                 .levels = {{100, 182}, {103, 182}, {104, 185}, {106, 185}, {107, 188}},
                 .pixels = {{100, 185, true}, {100, 188, false}}},
        RuleCase{.name = "FlakeAt649IsClippedAndWritesTo652", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 200, .placements = {{1, 649}}, .ys = {{0, 188}},
                 .levels = {{648, 188}, {649, 185}, {652, 185}, {653, 188}},
                 .pixels = {{649, 188, true}, {649, 190, true}, {648, 188, false}},
                 .groundColumns = 702},
        RuleCase{.name = "FlakeAt649IsTestedAgainstColumn650", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 150, .placements = {{1, 649}}, .ys = {{0, 100}}, .levels = {{649, 97}, {652, 97}},
                 .pixels = {{649, 100, true}}, .presetLevels = {{650, 100}}},
        RuleCase{.name = "FlakeAt648IsNotTestedAgainstColumn651", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 200, .placements = {{1, 648}}, .ys = {{0, 188}}, .levels = {{648, 185}, {651, 185}},
                 .pixels = {}, .presetLevels = {{651, 100}}},
        RuleCase{.name = "PilesAtTheTopLandNewFlakesAtY0", .setUpWidth = 8, .clientWidth = 8, .ticks = 2000,
                 .placements = {}, .ys = {{1998, 0}, {1999, 0}}, .levels = {{3, -3}, {6, -3}},
                 .pixels = {{3, 0, true}, {5, 2, true}}},
        RuleCase{.name = "OlderFlakeStopsMidAirUnderNewerOne", .setUpWidth = 650, .clientWidth = 650,
                 .ticks = 400,
                 .placements = {{1, 104}, {2, 104}, {3, 104}, {4, 104}, {5, 104}, {6, 104}, {7, 104},
                                {8, 104}, {9, 104}, {10, 104}, {200, 100}, {205, 101}},
                 .ys = {{0, 188}, {9, 179}, {199, 182}, {204, 176}},
                 .levels = {{100, 179}, {101, 173}, {104, 173}, {105, 176}, {107, 176}},
                 .pixels = {{100, 182, true}, {100, 185, false}, {100, 188, false}}},
        RuleCase{.name = "WideClientGrowsGroundAtFloorLevel", .setUpWidth = 650, .clientWidth = 800,
                 .ticks = 200, .placements = {{1, 799}}, .ys = {{0, 188}},
                 .levels = {{798, 188}, {799, 185}, {802, 185}}, .pixels = {}, .groundColumns = 803}),
    [](const testing::TestParamInfo<RuleCase>& param) { return param.param.name; });
// clang-format on

struct TieCase {
  const char* name;
  long double value;
  int rounded;
};

class RoundingTies : public testing::TestWithParam<TieCase> {};

TEST_P(RoundingTies, GoToTheEvenNeighbour) { EXPECT_EQ(scene::RoundHalfEven(GetParam().value), GetParam().rounded); }

INSTANTIATE_TEST_SUITE_P(SwayTimesTwenty, RoundingTies,
                         testing::Values(TieCase{"TwoAndAHalf", 2.5L, 2}, TieCase{"ThreeAndAHalf", 3.5L, 4},
                                         TieCase{"MinusTwoAndAHalf", -2.5L, -2}, TieCase{"OneHalf", 0.5L, 0},
                                         TieCase{"MinusOneHalf", -0.5L, 0}, TieCase{"NineteenAndAHalf", 19.5L, 20},
                                         TieCase{"MinusNineteenAndAHalf", -19.5L, -20},
                                         TieCase{"JustAboveTwoAndAHalf", 2.5L + 0x1p-62L, 3},
                                         TieCase{"JustAboveMinusOneAndAHalf", -1.5L + 0x1p-63L, -1}),
                         CaseName<TieCase>);

TEST(SwayPhase, StopsChangingAt2To21AndLeavesTheLogoAtMinus18) {
  float phase = 0.0f;
  long steps = 0;
  for (float next = scene::NextSwayPhase(phase); next != phase; next = scene::NextSwayPhase(phase)) {
    phase = next;
    ++steps;
  }
  EXPECT_EQ(phase, 2097152.0f);
  EXPECT_NEAR(static_cast<double>(steps), 18e6, 1e6);
  EXPECT_EQ(scene::LogoLeft(phase), -18);

  LiteralSnowScene model;
  const vcl::TBitmap logo = MakeLogo();
  const vcl::TBitmap flake = MakeFlake();
  model.SetUp(650, kHeight, flake);
  model.SwayPhase = phase;
  model.Tick(logo, flake, 650, [](int) { return 0; });
  EXPECT_EQ(model.SwayPhase, phase);
  EXPECT_EQ(LogoXIn(model.BackBuffer), -18);
}

// The engine gets there the long way, tick by tick, as the program would after two days.
TEST(SwayPhase, EngineReaches2To21AfterEighteenMillionTicks) {
  const vcl::TBitmap logo = MakeLogo();
  const vcl::TBitmap flake = MakeFlake();
  constexpr int kWidth = 8;
  scene::TSnowScene engine;
  engine.SetUp(kWidth, kHeight, flake);
  int x = 0;
  const auto nextX = [&x](int range) { return x = (x + 3) % range; };
  long ticks = 0;
  while (engine.Phase() != 2097152.0f && ticks < 20'000'000) {
    engine.Advance(flake, kWidth, nextX);
    ++ticks;
  }
  EXPECT_NEAR(static_cast<double>(ticks), 18e6, 1e6);
  for (int i = 0; i < 2; ++i) {
    engine.Tick(
        logo, flake, kWidth, [](const vcl::TBitmap&) {}, nextX);
    EXPECT_EQ(engine.LastLogoLeft(), -18);
    EXPECT_EQ(engine.Phase(), 2097152.0f);
  }
  EXPECT_LT(engine.FlakeCount() - engine.SettledCount(), 200u);
}

// The scene's own generator: every column of the client, each about as often.
TEST(NewFlakes, FallInEveryColumnOfTheClientUniformly) {
  const vcl::TBitmap logo = MakeLogo();
  const vcl::TBitmap flake = MakeFlake();
  constexpr int kWidth = 8;
  constexpr int kTicks = 8000;
  scene::TSnowScene engine;
  engine.SetUp(kWidth, 20, flake);
  std::vector<int> perColumn(kWidth, 0);
  for (int tick = 0; tick < kTicks; ++tick) {
    engine.Tick(logo, flake, kWidth, [](const vcl::TBitmap&) {});
    const std::int32_t x = engine.UnsettledXs().back();
    ASSERT_GE(x, 0);
    ASSERT_LT(x, kWidth);
    ++perColumn[static_cast<std::size_t>(x)];
  }
  for (int count : perColumn) EXPECT_NEAR(count, kTicks / kWidth, kTicks / kWidth * 3 / 10);
}

}  // namespace
}  // namespace scene_model
