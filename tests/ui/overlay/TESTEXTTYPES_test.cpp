/*
 * Checks the arithmetic that places a picture on a screen. One function turns a position code and
 * a margin into a position and an anchor, both in percent from the centre (-100 to 100). A second
 * applies such a pair to a rectangle and a picture size and gives pixels, and a third does the
 * rounding and clamping. Tables drive the first two, so a new case is one more row.
 */
#include "ui/overlay/TESTEXTTYPES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace sp {
namespace {

TEST(Anchoring, NinePositionsWithAndWithoutMargin) {
  struct Case {
    int32_t align;
    float margin;
    TFloatPoint position;
    TFloatPoint anchor;
  };
  const Case cases[] = {
      {0, 0, {-100, -100}, {-100, -100}}, {1, 0, {0, -100}, {0, -100}},
      {2, 0, {100, -100}, {100, -100}},   {3, 0, {100, 0}, {100, 0}},
      {4, 0, {100, 100}, {100, 100}},     {5, 0, {0, 100}, {0, 100}},
      {6, 0, {-100, 100}, {-100, 100}},   {7, 0, {-100, 0}, {-100, 0}},
      {8, 0, {0, 0}, {0, 0}},             {0, 10, {-90, -90}, {-100, -100}},
      {1, 10, {0, -90}, {0, -100}},       {2, 10, {90, -90}, {100, -100}},
      {3, 10, {90, 0}, {100, 0}},         {4, 10, {90, 90}, {100, 100}},
      {5, 10, {0, 90}, {0, 100}},         {6, 10, {-90, 90}, {-100, 100}},
      {7, 10, {-90, 0}, {-100, 0}},
      // The centre ignores the margin; every value above 7 but the centre's counts as centre.
      {8, 25, {0, 0}, {0, 0}},            {9, 10, {0, 0}, {0, 0}},
      {255, 10, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Both points start at 7, a value no case expects, so a component that the call leaves
    // unwritten fails the comparison.
    TFloatPoint position{7, 7}, anchor{7, 7};
    ALIGNOFFSETTOPOSITION(static_cast<TTEXTCOMMENTALIGN>(c.align), c.margin, position, anchor);
    EXPECT_EQ(position.X, c.position.X) << c.align << " margin " << c.margin;
    EXPECT_EQ(position.Y, c.position.Y) << c.align << " margin " << c.margin;
    EXPECT_EQ(anchor.X, c.anchor.X) << c.align;
    EXPECT_EQ(anchor.Y, c.anchor.Y) << c.align;
  }
}

TEST(Anchoring, PlacesPicturesWithHalvesRoundedToEven) {
  struct Case {
    const char* what;
    TFloatPoint position, anchor;
    TRect rect;
    // Height stands before width, here and in the call: 50, 80 gives the rectangle 80 wide and 50
    // high.
    int32_t height, width;
    TRect expected;
  };
  // In the right-bottom case the point is 500 + 0.9 × 500 = 950 and 300 + 0.9 × 300 = 570. Anchor
  // 100 puts the picture's far corner there, so it starts at 950 - 80 = 870 and 570 - 50 = 520.
  const Case cases[] = {
      {"left-top, no margin", {-100, -100}, {-100, -100}, {0, 0, 1000, 600}, 50, 80,
       {0, 0, 80, 50}},
      {"right-bottom, margin 10", {90, 90}, {100, 100}, {0, 0, 1000, 600}, 50, 80,
       {870, 520, 950, 570}},
      {"centre of an offset rectangle", {0, 0}, {0, 0}, {100, 50, 300, 150}, 20, 40,
       {180, 90, 220, 110}},
      // 101 / 2 = 50.5 rounds to 50, 103 / 2 = 51.5 to 52: halves go to the even neighbour.
      {"odd width 101", {0, 0}, {0, 0}, {0, 0, 1000, 600}, 10, 101, {450, 295, 551, 305}},
      {"odd width 103", {0, 0}, {0, 0}, {0, 0, 1000, 600}, 10, 103, {448, 295, 551, 305}},
      // The position term rounds on its own: 1.5 × 101 / 2 = 75.75 → 76, 0.5 × 101 / 2 = 25.25.
      {"odd rectangle", {50, -50}, {0, 0}, {0, 0, 101, 101}, 2, 2, {75, 24, 77, 26}},
      // 2.5 and 1.5 both round to 2.
      {"half of an odd rectangle", {0, 0}, {0, 0}, {0, 0, 5, 3}, 1, 1, {2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    const TRect r = POSITIONTOSCREENRECT(c.position, c.anchor, c.rect, c.height, c.width);
    EXPECT_EQ(r, c.expected) << c.what << ": " << r.Left << "," << r.Top << "," << r.Right << ","
                             << r.Bottom;
  }
}

TEST(Anchoring, ResultsSaturateToThirtyTwoBits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Anchor -100 puts the left-top corner at (100, 100); adding a size of kMax to it would
  // overflow, so the far edges stop at kMax.
  TRect r = POSITIONTOSCREENRECT({100, 100}, {-100, -100}, {0, 0, 100, 100}, kMax, kMax);
  EXPECT_EQ(r, (TRect{100, 100, kMax, kMax}));
  r = POSITIONTOSCREENRECT({-100, -100}, {100, 100}, {kMin, kMin, 0, 0}, kMax, kMax);
  EXPECT_EQ(r.Left, kMin);
  EXPECT_EQ(r.Top, kMin);
  // NaN counts as 0, less half of 10 is -5. The 1e30 is clamped before the half height is taken
  // off, hence kMax - 5.
  r = POSITIONTOSCREENRECT({std::numeric_limits<float>::quiet_NaN(), 1e30f}, {0, 0},
                           {0, 0, 100, 100}, 10, 10);
  EXPECT_EQ(r.Left, -5);
  EXPECT_EQ(r.Top, kMax - 5);

  EXPECT_EQ(NEARESTSAT(2.5), 2);
  EXPECT_EQ(NEARESTSAT(3.5), 4);
  EXPECT_EQ(NEARESTSAT(-2.5), -2);
  EXPECT_EQ(NEARESTSAT(1e300), kMax);
  EXPECT_EQ(NEARESTSAT(-1e300), kMin);
  EXPECT_EQ(NEARESTSAT(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace sp
