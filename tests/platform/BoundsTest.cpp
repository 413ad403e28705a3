#include "platform/Bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vcl::TBounds;

// The right and bottom edges are outside: a click on the first column past a
// paint box is not its click, and a clip ends where the next one starts.
TEST(Bounds, ContainsAPointUpToButNotIncludingTheRightAndBottomEdges) {
  constexpr TBounds box{10, 20, 3, 2};
  EXPECT_TRUE(box.Contains(10, 20));
  EXPECT_TRUE(box.Contains(12, 21));
  EXPECT_FALSE(box.Contains(13, 20));
  EXPECT_FALSE(box.Contains(10, 22));
  EXPECT_FALSE(box.Contains(9, 20));
  EXPECT_FALSE(box.Contains(10, 19));
  EXPECT_FALSE((TBounds{10, 20, 0, 0}.Contains(10, 20)));
}

struct IntersectionCase {
  const char* name;
  TBounds a;
  TBounds b;
  TBounds both;
};

class BoundsIntersection : public testing::TestWithParam<IntersectionCase> {};

TEST_P(BoundsIntersection, IsTheCommonPartEitherWayRound) {
  const IntersectionCase& c = GetParam();
  for (const TBounds& part : {vcl::Intersection(c.a, c.b), vcl::Intersection(c.b, c.a)}) {
    EXPECT_EQ(part.Left, c.both.Left);
    EXPECT_EQ(part.Top, c.both.Top);
    EXPECT_EQ(part.Width, c.both.Width);
    EXPECT_EQ(part.Height, c.both.Height);
    EXPECT_EQ(part.Empty(), c.both.Width == 0 || c.both.Height == 0);
    // The common part lies in both, which is what a backend asks before it drops a copy.
    if (!part.Empty()) {
      EXPECT_TRUE(c.a.Contains(part));
      EXPECT_TRUE(c.b.Contains(part));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsIntersection,
    testing::Values(IntersectionCase{"Overlapping", {0, 0, 10, 10}, {5, 6, 10, 10}, {5, 6, 5, 4}},
                    IntersectionCase{"OneInsideTheOther", {0, 0, 650, 191}, {10, 20, 3, 3}, {10, 20, 3, 3}},
                    IntersectionCase{"PartlyLeftOfAndAbove", {0, 0, 650, 191}, {-2, -1, 3, 3}, {0, 0, 1, 2}},
                    IntersectionCase{"TouchingEdgesOnly", {0, 0, 650, 191}, {650, 0, 3, 3}, {650, 0, 0, 3}},
                    IntersectionCase{"FarApart", {0, 0, 10, 10}, {-50, 40, 5, 5}, {0, 40, 0, 0}},
                    IntersectionCase{"WithAnEmptyOne", {0, 0, 10, 10}, {3, 3, 0, 0}, {3, 3, 0, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Bounds, ContainsARectangleOnlyWhenNothingOfItSticksOut) {
  constexpr TBounds client{0, 0, 650, 191};
  EXPECT_TRUE(client.Contains(client));
  EXPECT_TRUE(client.Contains(TBounds{647, 188, 3, 3}));
  EXPECT_FALSE(client.Contains(TBounds{648, 188, 3, 3}));
  EXPECT_FALSE(client.Contains(TBounds{-1, 0, 3, 3}));
  EXPECT_FALSE((TBounds{10, 10, 3, 3}.Contains(client)));
}

}  // namespace
