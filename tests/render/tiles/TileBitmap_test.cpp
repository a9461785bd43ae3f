#include "render/tiles/TileBitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

// A sprite sheet of cols x rows cells of the given size; cell (c, r) is coloured (10 c + 1,
// 10 r + 1, x within the cell) so that every pixel tells where it came from.
TRef<TSysBitmap> Sheet(int32_t cols, int32_t rows, int32_t cellW, int32_t cellH,
                       TPixelFormat* format = PF_BGRA8) {
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(cols * cellW, rows * cellH, format));
  for (int32_t y = 0; y < bmp->Height; ++y)
    for (int32_t x = 0; x < bmp->Width; ++x) {
      uint8_t* p = bmp->SCANLINE(y) + x * bmp->PIXELSIZE();
      p[0] = uint8_t(x % cellW);
      p[1] = uint8_t(10 * (y / cellH) + 1 + y % cellH);
      p[2] = uint8_t(10 * (x / cellW) + 1);
      if (bmp->PIXELSIZE() == 4) p[3] = 200;
    }
  return bmp;
}

std::vector<TFColorA> ViewRow(TTileBitmap* view, int32_t y) {
  std::vector<TFColorA> row(static_cast<size_t>(view->Width));
  EXPECT_EQ(view->GETPIXELS32(row, 0, 0, y, view->Width), view->Width * 4);
  return row;
}

TEST(TileBitmap, FourCellsOfOneHundredGiveBordersAtTheCellEdges) {
  TRef<TSysBitmap> sheet = Sheet(4, 1, 100, 3);
  TRef<TTileBitmap> view(new TTileBitmap(sheet.get(), 4, 1, false));
  EXPECT_EQ(view->Width, 408);
  EXPECT_EQ(view->Height, 5);
  std::vector<int32_t> borders;
  for (int32_t x = 0; x < view->Width; ++x)
    if (view->ISBORDERCOLUMN(x)) borders.push_back(x);
  EXPECT_EQ(borders, (std::vector<int32_t>{0, 101, 102, 203, 204, 305, 306, 407}));

  // Each border repeats the edge pixel of its own cell and is transparent; inside, alpha stays.
  const std::vector<TFColorA> row = ViewRow(view.get(), 2);
  struct {
    int32_t X;
    int32_t Cell;
    int32_t InCell;
    uint8_t Alpha;
  } const cases[] = {{0, 0, 0, 0},    {1, 0, 0, 200},  {100, 0, 99, 200},
                     {101, 0, 99, 0}, {102, 1, 0, 0},  {103, 1, 0, 200},
                     {203, 1, 99, 0}, {407, 3, 99, 0}, {406, 3, 99, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(row[c.X].R, 10 * c.Cell + 1) << c.X;
    EXPECT_EQ(row[c.X].B, c.InCell) << c.X;
    EXPECT_EQ(row[c.X].A, c.Alpha) << c.X;
  }
  // The border rows repeat the first and the last row of the cell, transparent.
  EXPECT_EQ(ViewRow(view.get(), 0)[50].G, 1);
  EXPECT_EQ(ViewRow(view.get(), 0)[50].A, 0);
  EXPECT_EQ(ViewRow(view.get(), 1)[50].G, 1);
  EXPECT_EQ(ViewRow(view.get(), 1)[50].A, 200);
  EXPECT_EQ(ViewRow(view.get(), 4)[50].G, 3);
  EXPECT_EQ(ViewRow(view.get(), 4)[50].A, 0);
}

TEST(TileBitmap, InternalOffsetPointsAtTheCellsFirstLastOrMatchingColumn) {
  TRef<TSysBitmap> sheet = Sheet(2, 2, 4, 4);
  TRef<TTileBitmap> view(new TTileBitmap(sheet.get(), 2, 2, false));
  struct {
    int32_t X;
    int32_t Dx;
    bool Border;
  } const cases[] = {{0, 0, true}, {1, 1, false}, {4, 1, false}, {5, 2, true},
                     {6, 2, true}, {7, 3, false}, {11, 4, true}};
  for (const auto& c : cases) {
    int32_t dx = -1, dy = -1;
    EXPECT_EQ(view->GETINTERNALOFFSET(c.X, 7, dx, dy), c.Border) << c.X;
    EXPECT_EQ(dx, c.Dx) << c.X;
    EXPECT_EQ(dy, 3);
  }
}

TEST(TileBitmap, AGridBelowOneCountsAsOneAndOtherPixelSizesRepeatBorders) {
  TRef<TSysBitmap> sheet = Sheet(1, 1, 5, 2, PF_BGR8);
  TRef<TTileBitmap> view(new TTileBitmap(sheet.get(), 0, -3, false));
  EXPECT_EQ(view->COLUMNS(), 1);
  EXPECT_EQ(view->ROWS(), 1);
  EXPECT_EQ(view->Width, 7);
  EXPECT_EQ(view->Height, 4);
  std::vector<TFColor> row(7);
  EXPECT_EQ(view->GETPIXELS24(row, 0, 0, 0, 7), 21);
  EXPECT_EQ(row[0].B, 0);
  EXPECT_EQ(row[6].B, 4);
  std::vector<uint8_t> bytes(21);
  EXPECT_EQ(view->GETPIXELS(bytes, 0, 0, 3, 7), 21);
  EXPECT_EQ(bytes[3 * 3], 2);  // blue of view column 3 = source column 2
}

TEST(TileBitmap, AFailedBoundsCheckCopiesNothing) {
  TRef<TSysBitmap> sheet = Sheet(2, 1, 4, 4);
  TRef<TTileBitmap> view(new TTileBitmap(sheet.get(), 2, 1, false));
  test::CaptureStdout capture;
  std::vector<uint8_t> buf(16, 0xAB);
  struct {
    int32_t Offset, X, Y, Count;
  } const cases[] = {{0, -1, 0, 2}, {0, 12, 0, 1}, {0, 0, 6, 1}, {-4, 0, 0, 1},
                     {17, 0, 0, 1}, {0, 0, 0, 5},  {12, 0, 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(view->GETPIXELS(buf, c.Offset, c.X, c.Y, c.Count), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0xAB));
  }
  std::vector<TFColorA> typed(2, TFColorA{1, 1, 1, 1});
  EXPECT_EQ(view->GETPIXELS32(typed, 1, 0, 0, 2), 0);
  EXPECT_EQ(typed[1].A, 1);
  // The count is clipped to the row: from column 10 only two pixels are left.
  EXPECT_EQ(view->GETPIXELS(buf, 0, 10, 0, 100), 8);
  EXPECT_NE(capture.Finish().find("GetPixels"), std::string::npos);
}

}  // namespace
}  // namespace sp
