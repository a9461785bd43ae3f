/*
 * Checks the arithmetic behind sprite sheets: reading the list of frame delays, comparing
 * parameter sets and finding the rectangle of a cell. The tests call plain functions with tables
 * of input and need no slide or drawer.
 */
#include "presentation/objects/ImageAnimation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sp {
namespace {

TImageAnimationParams Grid(int32_t columns, int32_t rows, int32_t frames) {
  TImageAnimationParams params;
  params.Columns = columns;
  params.Rows = rows;
  params.FrameCount = frames;
  return params;
}

TEST(ImageAnimation, Delays) {
  struct Case {
    std::u16string text;
    TImageAnimationParams params;
    std::vector<int32_t> delays;
  };
  // The last delay given is repeated for the frames left over, surplus ones are dropped, and an
  // entry that is no number counts as 0. Cells are max(columns, 1) × max(rows, 1), so 0 × -4 still
  // has one. The last row would overflow 32 bits and stops at 65536 frames.
  const Case cases[] = {
      {u"", Grid(2, 2, 4), {100, 100, 100, 100}},
      {u"50,80", Grid(2, 2, 4), {50, 80, 80, 80}},
      {u"1,2,3,4,5,6", Grid(3, 1, 3), {1, 2, 3}},
      {u"40,x,60", Grid(3, 1, 3), {40, 0, 60}},
      {u"40,", Grid(3, 1, 3), {40, 0, 0}},
      {u"7", Grid(1, 1, 1), {7}},
      // A frame count beyond the grid, negative or huge, is held to the cells there are.
      {u"5", Grid(2, 1, 9), {5, 5}},
      {u"5", Grid(2, 1, -3), {}},
      {u"5", Grid(0, -4, 2), {5}},
      {u"5", Grid(1, 1, 0), {}},
      {u"", Grid(1000000, 1000000, 2147483647), std::vector<int32_t>(65536, 100)},
  };
  for (const Case& c : cases) {
    TImageAnimationParams params = c.params;
    // Old delays have to be replaced, not added to; ten leftovers would show.
    params.Delays = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    STRINGTODELAYS(c.text, params);
    EXPECT_EQ(params.Delays, c.delays) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(ImageAnimation, EqualParams) {
  TImageAnimationParams a = Grid(2, 2, 4);
  STRINGTODELAYS(u"50,80", a);
  EXPECT_TRUE(ISEQUALANIMPARAMS(a, a));
  EXPECT_TRUE(ISEQUALANIMPARAMS(DEF_ANIMPARAMS, TImageAnimationParams{}));
  TImageAnimationParams b = a;
  // Index 3 exists because "50,80" was spread over four frames.
  b.Delays[3] = 81;
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
  // Starting again from a copy keeps the difference to one field at a time.
  b = a;
  b.Delays.pop_back();
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
  b = a;
  b.Enabled = true;
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
  b = a;
  b.Offset = 0.5;
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
  b = a;
  b.RepetitionCount = 2;
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
  b = a;
  b.Rows = 3;
  EXPECT_FALSE(ISEQUALANIMPARAMS(a, b));
}

TEST(ImageAnimation, FrameRectangle) {
  struct Case {
    int32_t columns, rows, column, row;
    TFloatRect rect;
  };
  // 300 / 3 and 200 / 2 give cells of 100 × 100, so column 2, row 1 starts at 200, 100.
  const Case cases[] = {
      {3, 2, 2, 1, {200, 100, 300, 200}},
      {3, 2, 0, 0, {0, 0, 100, 100}},
      // No columns or rows: the whole picture is one cell.
      {0, -1, 0, 0, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    const TFloatRect r = CALCRECT(300, 200, c.columns, c.rows, c.column, c.row);
    EXPECT_TRUE(ISEQUALFLOATRECTS(r, c.rect))
        << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom;
  }
}

}  // namespace
}  // namespace sp
