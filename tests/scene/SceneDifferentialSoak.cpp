// The long runs of the engine against the literal model: full-size clients until the
// piles reach the top edge and far past it, and many more seeds on narrow ones.
// Minutes, not seconds: run with `ctest -C soak -L soak`.
#include <gtest/gtest.h>

#include "tests/scene/DifferentialRun.h"

namespace scene_model {
namespace {

class EngineMatchesModelLong : public testing::TestWithParam<DifferentialCase> {};

TEST_P(EngineMatchesModelLong, AfterEveryTick) { EXPECT_EQ(FirstDifference(GetParam()), ""); }

// A table, one case to a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Soak, EngineMatchesModelLong,
    testing::Values(
        DifferentialCase{.clientWidth = 650, .clientHeight = 191, .ticks = 40000, .firstSeed = 101, .seeds = 2},
        DifferentialCase{.clientWidth = 800, .clientHeight = 191, .ticks = 30000, .firstSeed = 101, .seeds = 1,
                         .setUpWidth = 650},
        DifferentialCase{.clientWidth = 50, .clientHeight = 191, .ticks = 20000, .firstSeed = 101, .seeds = 4},
        DifferentialCase{.clientWidth = 13, .clientHeight = 191, .ticks = 10000, .firstSeed = 101, .seeds = 10},
        DifferentialCase{.clientWidth = 8, .clientHeight = 191, .ticks = 1000, .firstSeed = 1001, .seeds = 3000},
        DifferentialCase{.clientWidth = 13, .clientHeight = 40, .ticks = 600, .firstSeed = 1001, .seeds = 3000},
        DifferentialCase{.clientWidth = 50, .clientHeight = 60, .ticks = 1000, .firstSeed = 1001, .seeds = 1000}),
    DifferentialCaseName);
// clang-format on

}  // namespace
}  // namespace scene_model
