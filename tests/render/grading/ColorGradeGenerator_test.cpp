#include "render/grading/ColorGradeGenerator.h"

#include <gtest/gtest.h>

#include "imaging/colour/mvColorProfile.h"

namespace sp {
namespace {

TFColorA Entry(TSysBitmap* table, int32_t slice, int32_t row, int32_t column) {
  return reinterpret_cast<TFColorA*>(table->SCANLINE(32 * slice + row))[column];
}

TEST(ColorGradeTables, TheIdentityVolumeHoldsTheLatticeColourOfEveryEntry) {
  TRef<TSysBitmap> volume(ALLOCSYSBITMAP(32, 1024, PF_BGRA8));
  GETIDENTITYVOL32(volume.get());
  struct {
    int32_t Slice, Row, Column;
    uint8_t R, G, B;
  } const cases[] = {{0, 0, 0, 0, 0, 0},    {0, 0, 1, 8, 0, 0},          {0, 4, 0, 0, 33, 0},
                     {31, 0, 0, 0, 0, 255}, {31, 31, 31, 255, 255, 255}, {2, 16, 4, 33, 132, 16}};
  for (const auto& c : cases) {
    const TFColorA e = Entry(volume.get(), c.Slice, c.Row, c.Column);
    EXPECT_EQ(e.R, c.R);
    EXPECT_EQ(e.G, c.G);
    EXPECT_EQ(e.B, c.B);
    EXPECT_EQ(e.A, 255);
  }
  // The 24-bit identity is the same table without alpha.
  TRef<TSysBitmap> volume24(ALLOCSYSBITMAP(32, 1024, PF_BGR8));
  GETIDENTITYVOL24(volume24.get());
  const uint8_t* p = volume24->SCANLINE(32 * 2 + 16) + 3 * 4;
  EXPECT_EQ(p[0], 16);
  EXPECT_EQ(p[1], 132);
  EXPECT_EQ(p[2], 33);
}

TEST(ColorGradeTables, TheVideoVolumeTurnsVideoRangeYuvIntoRgb) {
  TRef<TSysBitmap> volume(ALLOCSYSBITMAP(32, 1024, PF_BGRA8));
  GETIDENTITYVOLVIDEO(volume.get());
  // Y 16, U and V 132: red 6, green 0, blue 8.
  TFColorA e = Entry(volume.get(), 2, 16, 16);
  EXPECT_EQ(e.R, 6);
  EXPECT_EQ(e.G, 0);
  EXPECT_EQ(e.B, 8);
  EXPECT_EQ(e.A, 255);
  // Below Y 16 with neutral chroma everything clamps to black.
  for (int32_t slice : {0, 1}) {
    e = Entry(volume.get(), slice, 15, 15);
    EXPECT_EQ(e.R, 0);
    EXPECT_EQ(e.G, 0);
    EXPECT_EQ(e.B, 0);
  }
  // Y 255 with U and V 132: white, clamped.
  e = Entry(volume.get(), 31, 16, 16);
  EXPECT_EQ(e.R, 255);
  EXPECT_EQ(e.G, 255);
  EXPECT_EQ(e.B, 255);
  // Y 99 (slice 12), U 16 (row 2), V 255 (column 31): strong red, no blue.
  e = Entry(volume.get(), 12, 2, 31);
  EXPECT_EQ(e.R, 255);
  EXPECT_EQ(e.B, 0);
  EXPECT_EQ(e.G, 37);
}

TEST(ColorGradeTables, TheLinearTableRepeatsTheRampInEveryRow) {
  TRef<TSysBitmap> linear(ALLOCSYSBITMAP(LINTEXSZ.cx, LINTEXSZ.cy, PF_BGRA8));
  GETIDENTITYLIN(linear.get());
  for (int32_t y : {0, 7, 15})
    for (int32_t i : {0, 1, 128, 255}) {
      const TFColorA e = reinterpret_cast<TFColorA*>(linear->SCANLINE(y))[i];
      EXPECT_EQ(e.R, i);
      EXPECT_EQ(e.G, i);
      EXPECT_EQ(e.B, i);
      EXPECT_EQ(e.A, 255);
    }
}

TEST(ColorGradeTables, TheVideoTableIsCachedPerProfileAndKind) {
  TRef<TColorProfile> other(new TColorProfile(u"Other", {}));
  TSysBitmap* video = GETIDENTITYVIDEOPROFILE(false, SRGB);
  EXPECT_EQ(GETIDENTITYVIDEOPROFILE(false, SRGB), video);
  TSysBitmap* rgb = GETIDENTITYVIDEOPROFILE(true, SRGB);
  EXPECT_NE(rgb, video);
  EXPECT_EQ(GETIDENTITYVIDEOPROFILE(false, SRGB), video);
  // Another profile replaces the table of its kind; the same again hits the cache.
  TSysBitmap* replaced = GETIDENTITYVIDEOPROFILE(false, other.get());
  EXPECT_EQ(GETIDENTITYVIDEOPROFILE(false, other.get()), replaced);
  EXPECT_EQ(Entry(replaced, 2, 16, 16).R, 6);
  EXPECT_EQ(GETIDENTITYVIDEOPROFILE(true, SRGB), rgb);
  // Without colour management the table is made for no profile at all.
  DISABLECOLORMANAGEMENT = true;
  TSysBitmap* unmanaged = GETIDENTITYVIDEOPROFILE(true, other.get());
  EXPECT_EQ(GETIDENTITYVIDEOPROFILE(true, SRGB), unmanaged);
  DISABLECOLORMANAGEMENT = false;
  EXPECT_TRUE(ISEQUALID(std::nullopt, nullptr));
  EXPECT_TRUE(ISEQUALID(u"Other", other.get()));
  EXPECT_FALSE(ISEQUALID(u"sRGB", other.get()));
  EXPECT_FALSE(ISEQUALID(std::nullopt, other.get()));
}

}  // namespace
}  // namespace sp
