// The engine against the literal model, tick by tick. Narrow and low clients fill to
// the top edge within a few hundred ticks, so the rules' odd corners (mid-air stops,
// an older flake briefly putting back its lower level, flakes landing at the top
// edge) come up again and again; many short runs meet more of them than a few long
// ones. Bands of columns at the edges do the same for the right edge and for wide
// clients. The literal model visits every flake on every tick, so a run's cost grows
// with the square of its length: the long runs are in the soak.
#include <gtest/gtest.h>

#include "tests/scene/DifferentialRun.h"

namespace scene_model {
namespace {

class EngineMatchesModel : public testing::TestWithParam<DifferentialCase> {};

TEST_P(EngineMatchesModel, AfterEveryTick) { EXPECT_EQ(FirstDifference(GetParam()), ""); }

// With the two suites below, 1,039,000 ticks in all.
// A table, one case to a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Narrow, EngineMatchesModel,
    testing::Values(
        DifferentialCase{.clientWidth = 8, .clientHeight = 191, .ticks = 600, .firstSeed = 1, .seeds = 400},
        DifferentialCase{.clientWidth = 8, .clientHeight = 20, .ticks = 300, .firstSeed = 1, .seeds = 400},
        DifferentialCase{.clientWidth = 13, .clientHeight = 191, .ticks = 800, .firstSeed = 1, .seeds = 200},
        DifferentialCase{.clientWidth = 13, .clientHeight = 40, .ticks = 500, .firstSeed = 1, .seeds = 300},
        DifferentialCase{.clientWidth = 20, .clientHeight = 12, .ticks = 300, .firstSeed = 1, .seeds = 400},
        DifferentialCase{.clientWidth = 50, .clientHeight = 191, .ticks = 2500, .firstSeed = 1, .seeds = 20},
        DifferentialCase{.clientWidth = 50, .clientHeight = 60, .ticks = 800, .firstSeed = 1, .seeds = 100}),
    DifferentialCaseName);
// clang-format on

// A table, one case to a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Full, EngineMatchesModel,
    testing::Values(
        DifferentialCase{.clientWidth = 650, .clientHeight = 191, .ticks = 6000, .firstSeed = 1, .seeds = 3},
        DifferentialCase{.clientWidth = 650, .clientHeight = 60, .ticks = 8000, .firstSeed = 1, .seeds = 1},
        DifferentialCase{.clientWidth = 650, .clientHeight = 30, .ticks = 4000, .firstSeed = 2, .seeds = 3},
        DifferentialCase{.clientWidth = 650, .clientHeight = 191, .ticks = 3000, .firstSeed = 1, .seeds = 5,
                         .xOffset = 630, .xSpread = 20},
        DifferentialCase{.clientWidth = 650, .clientHeight = 191, .ticks = 3000, .firstSeed = 1, .seeds = 5,
                         .xOffset = 0, .xSpread = 15},
        DifferentialCase{.clientWidth = 650, .clientHeight = 40, .ticks = 3000, .firstSeed = 1, .seeds = 3,
                         .manyColouredFlake = true},
        DifferentialCase{.clientWidth = 13, .clientHeight = 40, .ticks = 500, .firstSeed = 1, .seeds = 20,
                         .manyColouredFlake = true}),
    DifferentialCaseName);
// clang-format on

// A table, one case to a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Wide, EngineMatchesModel,
    testing::Values(
        DifferentialCase{.clientWidth = 800, .clientHeight = 191, .ticks = 4000, .firstSeed = 1, .seeds = 3,
                         .setUpWidth = 650},
        DifferentialCase{.clientWidth = 800, .clientHeight = 191, .ticks = 2000, .firstSeed = 1, .seeds = 5,
                         .xOffset = 780, .xSpread = 20, .setUpWidth = 650},
        DifferentialCase{.clientWidth = 703, .clientHeight = 40, .ticks = 2000, .firstSeed = 1, .seeds = 5,
                         .xOffset = 690, .xSpread = 13, .setUpWidth = 650}),
    DifferentialCaseName);
// clang-format on

}  // namespace
}  // namespace scene_model
