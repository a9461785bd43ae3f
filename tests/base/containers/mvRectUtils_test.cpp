/*
 * Checks the rectangle list functions, RECTMOVE and the wrapper that holds a list. Rects is an
 * array whose size is the allocated room, while Count says how many leading entries are in use, so
 * the tests look at the two separately. ADDRECT answers the index of the new entry or -1, and
 * PTINRECTLIST looks only at entries in use. Tests also set Count by hand to see that both
 * functions respect it and the array's real size.
 */
#include "base/containers/mvRectUtils.h"

#include <gtest/gtest.h>

#include <climits>

#include "CaptureStdout.h"

namespace sp {
namespace {

TEST(RectList, EmptyRectanglesAreRefused) {
  const TRect empties[] = {
      {5, 0, 5, 10},   // Left = Right
      {0, 5, 10, 5},   // Top = Bottom
      {10, 0, 0, 10},  // inverted horizontally
      {0, 10, 10, 0},  // inverted vertically
  };
  TRectList list;
  ASSERT_EQ(ADDRECT(list, {0, 0, 1, 1}), 0);
  for (const TRect& r : empties) {
    EXPECT_EQ(ADDRECT(list, r), -1) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    EXPECT_EQ(list.Count, 1);
  }
  // The size is the room for 4, not the number of rectangles.
  EXPECT_EQ(list.Rects.size(), 4u);
  EXPECT_EQ(list.Rects[0], (TRect{0, 0, 1, 1}));
}

TEST(RectList, CapacityStartsAtFourAndDoubles) {
  TRectList list;
  EXPECT_EQ(ADDRECT(list, {0, 0, 0, 0}), -1);
  EXPECT_TRUE(list.Rects.empty()) << "an empty rectangle must not allocate";
  // The array grows only when full: addition 5 takes it from 4 to 8, addition 9 from 8 to 16.
  const size_t capacityAfter[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  for (int32_t i = 0; i < 9; ++i) {
    TRect r{i, 0, i + 1, 1};
    EXPECT_EQ(ADDRECT(list, r), i);
    EXPECT_EQ(list.Count, i + 1);
    EXPECT_EQ(list.Rects.size(), capacityAfter[i]) << "after addition " << i + 1;
  }
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(list.Rects[i], (TRect{i, 0, i + 1, 1}));
}

TEST(RectList, ClearFreesTheArray) {
  TRectList list;
  for (int i = 0; i < 5; ++i) ADDRECT(list, {0, 0, 1, 1});
  CLEARRECTS(list);
  EXPECT_EQ(list.Count, 0);
  // Checks capacity, because emptying a vector with clear() alone would keep its memory.
  EXPECT_EQ(list.Rects.capacity(), 0u);
  EXPECT_FALSE(PTINRECTLIST(list, 0, 0));
  EXPECT_EQ(ADDRECT(list, {0, 0, 1, 1}), 0);
  EXPECT_EQ(list.Rects.size(), 4u);
}

TEST(RectList, PointTestExcludesRightAndBottomEdges) {
  TRectList list;
  ADDRECT(list, {10, 20, 30, 40});
  ADDRECT(list, {100, 100, 101, 101});
  struct Case {
    int32_t X, Y;
    bool Inside;
  };
  // Left and Top belong to the rectangle, Right and Bottom do not: the first one covers x 10 to 29
  // and y 20 to 39, the second only the point 100,100.
  const Case cases[] = {
      {10, 20, true},  {29, 39, true},   {30, 20, false},   {10, 40, false}, {9, 20, false},
      {10, 19, false}, {100, 100, true}, {101, 100, false}, {50, 50, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PTINRECTLIST(list, c.X, c.Y), c.Inside) << c.X << "," << c.Y;
}

TEST(RectList, OnlyTheCountedEntriesAreInUse) {
  TRectList list;
  ADDRECT(list, {0, 0, 10, 10});
  ADDRECT(list, {20, 20, 30, 30});
  // Lowering the count drops the second rectangle, though its data may still lie in the array. The
  // next addition takes slot 1 over, so 25,25 stays outside and 45,45 is inside.
  list.Count = 1;
  EXPECT_FALSE(PTINRECTLIST(list, 25, 25));
  EXPECT_EQ(ADDRECT(list, {40, 40, 50, 50}), 1);
  EXPECT_FALSE(PTINRECTLIST(list, 25, 25));
  EXPECT_TRUE(PTINRECTLIST(list, 45, 45));
}

TEST(RectList, CountBeyondTheArrayIsNeverFollowed) {
  TRectList list;
  ADDRECT(list, {0, 0, 10, 10});
  // Far more than the 4 slots allocated. The point test must stop at the array's end, and ADDRECT
  // must report and answer -1 instead of writing at index 1000.
  list.Count = 1000;
  EXPECT_TRUE(PTINRECTLIST(list, 5, 5));
  EXPECT_FALSE(PTINRECTLIST(list, 50, 50));
  test::CaptureStdout capture;
  EXPECT_EQ(ADDRECT(list, {0, 0, 1, 1}), -1);
  EXPECT_NE(capture.Finish().find("Assertion: "), std::string::npos);
  EXPECT_EQ(list.Rects.size(), 4u);
}

TEST(RectMove, MovesHorizontalEdgesByDxAndVerticalByDy) {
  struct Case {
    TRect Before;
    int32_t Dx, Dy;
    TRect After;
  };
  // In the last case Right is INT_MAX and moves by 1 to INT_MIN. Plain signed addition would be
  // undefined there, so RECTMOVE has to keep its wrapping arithmetic.
  const Case cases[] = {
      {{1, 2, 3, 4}, 10, 100, {11, 102, 13, 104}},
      {{1, 2, 3, 4}, -1, -2, {0, 0, 2, 2}},
      {{0, 0, INT_MAX, 1}, 1, 0, {1, 0, INT_MIN, 1}},  // wraps like the processor does
  };
  for (const Case& c : cases) {
    TRect r = c.Before;
    RECTMOVE(r, c.Dx, c.Dy);
    EXPECT_EQ(r, c.After);
  }
}

TEST(RectListWrapper, HoldsItsOwnCopy) {
  TRectList list;
  ADDRECT(list, {0, 0, 10, 10});
  TRef<TRectListWrapper> wrapper = MakeRef<TRectListWrapper>(list);
  // Neither this addition nor the clearing may reach the wrapper, which copied the list when it
  // was made.
  ADDRECT(list, {20, 20, 30, 30});
  CLEARRECTS(list);
  EXPECT_EQ(wrapper->List.Count, 1);
  EXPECT_TRUE(PTINRECTLIST(wrapper->List, 5, 5));
  EXPECT_FALSE(PTINRECTLIST(wrapper->List, 25, 25));
}

}  // namespace
}  // namespace sp
