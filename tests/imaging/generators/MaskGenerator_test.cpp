/*
 * Checks the mask and border geometry helpers against values worked out by hand. The first tests
 * turn a mask's parameters into its identifier text and back, then check the colour rule for a
 * single distance from the edge. The picture tests go through Make, which runs a generator with an
 * optional progress callback and hands back the finished image, and then sample single pixels. The
 * last two tests place a picture inside its frame for a table of border settings and check the
 * rectangle helpers those results rest on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/generators/BORDERGENERATOR.h"
#include "imaging/generators/MaskGenerator.h"
#include "imaging/images/mvImage.h"

namespace sp {
namespace {

TEST(MaskIdentifier, ReadsFieldsWithBlanksAndDefaults) {
  TMaskParams p = STRINGTOMASKPARAMS(u"PresetedMask: 200: 100: 1: 10: 0");
  EXPECT_EQ(p.Width, 200);
  EXPECT_EQ(p.Height, 100);
  EXPECT_EQ(p.Kind, 1);
  EXPECT_EQ(p.Softness, 10);
  EXPECT_EQ(p.Radius, 0);
  // Each bad field falls back alone and leaves its neighbours intact: "x" gives the width 512, the
  // unknown kind 5 gives 0, "nan" gives softness 0, and the surplus "extra" is ignored.
  p = STRINGTOMASKPARAMS(u"PresetedMask:x:7:5:nan:2.5:extra");
  EXPECT_EQ(p.Width, 512);
  EXPECT_EQ(p.Height, 7);
  EXPECT_EQ(p.Kind, 0);
  EXPECT_EQ(p.Softness, 0);
  EXPECT_EQ(p.Radius, 2.5f);
  p = STRINGTOMASKPARAMS(u"PresetedMask:");
  EXPECT_EQ(p.Width, 512);
  EXPECT_EQ(p.Height, 512);
}

TEST(MaskIdentifier, WritesWhatItReads) {
  // The braces follow the declaration order of the struct, which is kind, softness, radius, width,
  // height, while the text puts width and height first. Swapping numbers here to match the text
  // would build a different mask.
  const TMaskParams p{1, 10.5f, 0, 200, 100};
  const std::u16string id = MASKPARAMSTOSTRING(p);
  EXPECT_EQ(id, u"PresetedMask:200:100:1:10.5:0");
  const TMaskParams back = STRINGTOMASKPARAMS(id);
  EXPECT_EQ(MASKPARAMSTOSTRING(back), id);
}

TEST(MaskColour, SoftBandAndHardEdge) {
  // The arguments are band, edge and distance. A band of 2 before the edge at 10 starts at 8, so 7
  // is still fully inside, 9 is halfway through and 10.5 is outside.
  EXPECT_EQ(GETCOLOR24(2, 10, 7), CL_WHITE);
  EXPECT_EQ(GETCOLOR24(2, 10, 10.5f), CL_BLACK);
  EXPECT_EQ(GETCOLOR24(2, 10, 9).R, 127);  // SMOOTH(0.5) = 0.5: 127.5 rounds to even 128
  // No band: the edge itself is inside, and nothing divides by zero.
  EXPECT_EQ(GETCOLOR24(0, 10, 10), CL_WHITE);
  EXPECT_EQ(GETCOLOR24(INFINITY, 10, 5), CL_BLACK);  // an endless band: no NaN reaches a byte
  // The two samples mirror each other around the middle of the curve: 0.125 + 0.875 = 1.
  EXPECT_FLOAT_EQ(MaskGenerator::SMOOTH(0.25f), 0.125f);
  EXPECT_FLOAT_EQ(MaskGenerator::SMOOTH(0.75f), 0.875f);
}

// The image reference is what keeps the picture alive; the bitmap pointer is borrowed from it and
// is not released here. At reads the first byte of a three-byte pixel, so it is right for 24-bit
// rows only.
struct Mask {
  TRef<TImage> image;
  TBitmap* bitmap;
  uint8_t At(int32_t x, int32_t y) { return bitmap->SCANLINE(y)[3 * x]; }
};

Mask Make(const TMaskParams& p, TMaskProgress progress = {}) {
  TRef<TMaskGenerator> g(new TMaskGenerator);
  // The callback has to be in place before CREATEMASK, which calls it while drawing. The generator
  // is released when Make returns; the image lives on through its own reference.
  g->OnProgress = std::move(progress);
  Mask m{TRef<TImage>(g->CREATEMASK(p)), nullptr};
  m.bitmap = m.image->GETORIGINALBITMAP();
  return m;
}

TEST(MaskPicture, RoundedRectangleCornersBandsAndInside) {
  Mask m = Make({0, 0, 20, 20, 10});  // R = 2, soft band 1
  EXPECT_EQ(m.bitmap->PixelFormat, PF_BGR8);
  EXPECT_EQ(m.image->Params.Name, u"PresetedMask:20:10:0:0:20");
  EXPECT_EQ(m.At(0, 0), 0);
  EXPECT_EQ(m.At(19, 9), 0);
  // The 88 is taken away from white: 255 − 88 = 167.
  EXPECT_EQ(m.At(1, 1), 167);  // distance 1.414 from (2, 2): SMOOTH(0.414) × 255 = 87.5 → 88
  EXPECT_EQ(m.At(10, 0), 0);   // top band: |0 - 4.5| reaches the half height
  // |1 − 4.5| = 3.5 is just where the band of 1 before the half height 4.5 begins, so this row is
  // already white.
  EXPECT_EQ(m.At(10, 1), 255);
  EXPECT_EQ(m.At(0, 5), 0);
  EXPECT_EQ(m.At(10, 5), 255);
  // With radius 0, a softness of 50 has no edge to act on, so even the corners stay white.
  Mask plain = Make({0, 50, 0, 6, 4});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(plain.At(x, y), 255);
}

TEST(MaskPicture, EllipseHardAndSoftEdges) {
  Mask hard = Make({1, 0, 0, 5, 5});
  // Pixel (0, 2) lies 2 from the centre (2, 2), and the half width is (5 − 1) / 2 = 2. The corner
  // lies 2.83 away and is black.
  EXPECT_EQ(hard.At(0, 2), 255);  // exactly on the edge
  EXPECT_EQ(hard.At(4, 2), 255);
  EXPECT_EQ(hard.At(0, 0), 0);
  EXPECT_EQ(hard.At(2, 2), 255);
  Mask soft = Make({1, 10, 0, 100, 50});
  EXPECT_EQ(soft.At(50, 25), 255);
  EXPECT_EQ(soft.At(0, 0), 0);
  // Walking from the left edge to the centre, brightness may stay level but must not fall.
  for (int32_t x = 1; x < 50; ++x) EXPECT_LE(soft.At(x - 1, 25), soft.At(x, 25)) << x;
  EXPECT_GT(soft.At(2, 24), 0);
  EXPECT_LT(soft.At(2, 24), 255);
}

TEST(MaskPicture, SizesAndRadiusAreBoundedAndProgressStops) {
  Mask huge = Make({1, 3e38f, 0, 4, 4});
  EXPECT_EQ(huge.At(0, 0), 0);
  // A negative and a zero side are both raised to one pixel.
  Mask tiny = Make({0, 10, 0, -4, 0});
  EXPECT_EQ(tiny.bitmap->Width, 1);
  EXPECT_EQ(tiny.bitmap->Height, 1);
  Mask wide = Make({0, 10, 5000, 100000, 3});
  EXPECT_EQ(wide.bitmap->Width, MAXMASKSIDE);
  // Radius 5000 % is 100 %: three rows of band, the middle one a shade below white.
  EXPECT_EQ(wide.At(0, 0), 0);
  EXPECT_EQ(wide.At(MAXMASKSIDE / 2, 1), 228);
  int rows = 0;
  // The callback asks to stop at its first call, so a count of 1 also shows that it isn't called
  // again.
  Mask stopped = Make({1, 0, 0, 4, 4}, [&](TObject*, bool& stop) { stop = ++rows == 1; });
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(stopped.At(1, 0), 0);  // allocated zero, never drawn
  // This pixel lies about 0.71 from the centre, well inside the half side of 1.5, so a drawn
  // ellipse would be white here.
  EXPECT_EQ(stopped.At(1, 2), 0);
}

TEST(FoolproofRect, PlacementTable) {
  struct Case {
    const char* what;
    TBorderParams p;
    TSize size;
    float scale;
    TFloatRect rect;
    float border;
  };
  // Each call starts from a fresh copy of the defaults, so a row of the table holds only the
  // settings it names and no row affects another.
  auto with = [](auto change) {
    TBorderParams p = DEF_BORDERPARAMS;
    change(p);
    return p;
  };
  // Rectangles are given as left, top, right, bottom. Aspect 1 in 200 × 100 gives a 100 wide
  // square centred at 50; pixel aspect 2 halves that width to 50, from 75 to 125. Crops are
  // percentages of the side: 10 % of 200 is 20.
  const Case cases[] = {
      {"defaults", DEF_BORDERPARAMS, {200, 100}, 1, {0, 0, 200, 100}, 0},
      {"aspect 1", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 1; }), {200, 100}, 1,
       {50, 0, 150, 100}, 0},
      {"aspect 4", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 4; }), {200, 100}, 1,
       {0, 25, 200, 75}, 0},
      {"own aspect", with([](auto& p) { p.AspectOn = true; }), {200, 100}, 1, {0, 0, 200, 100}, 0},
      {"zoom 50", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 50; }),
       {200, 100}, 1, {75, 25, 125, 75}, 0},
      {"position", with([](auto& p) {
         // The 50 × 50 square has 150 free pixels across and sits at 75 when centred. Position 100
         // moves it by the whole 75 to the right edge, and −100 moves it up to the top.
         p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 50, p.Position = {100, -100};
       }), {200, 100}, 1, {150, 0, 200, 50}, 0},
      {"position 300", with([](auto& p) {
         // Positions beyond ±100 act like ±100, so the square doesn't leave the picture.
         p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 50, p.Position = {300, -300};
       }), {200, 100}, 1, {150, 0, 200, 50}, 0},
      {"zoom 0", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 0; }),
       {200, 100}, 1, {50, 0, 150, 100}, 0},
      {"zoom 150", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 150; }),
       {200, 100}, 1, {50, 0, 150, 100}, 0},
      {"border", with([](auto& p) { p.BorderOn = true, p.BorderWidth = 10; }), {200, 100}, 1,
       {0, 0, 200, 100}, 10},
      {"border of zoomed", with([](auto& p) {
         // BorderWidth is not set in this row, so the expected 0.75 rests on the value in
         // DEF_BORDERPARAMS.
         p.BorderOn = true, p.AspectOn = true, p.AspectRatio = 1, p.Zoom = 50;
       }), {200, 100}, 1, {75, 25, 125, 75}, 0.75f},
      {"crop", with([](auto& p) { p.CropOn = true, p.CropLeft = 10, p.CropTop = 20; }),
       {200, 100}, 1, {20, 20, 200, 100}, 0},
      {"crop all but nothing", with([](auto& p) { p.CropOn = true, p.CropLeft = p.CropRight = 50; }),
       {200, 100}, 1, {100, 0, 101, 100}, 0},
      {"crop to the right edge", with([](auto& p) { p.CropOn = true, p.CropLeft = 100; }),
       {200, 100}, 1, {199, 0, 200, 100}, 0},
      {"crop past everything", with([](auto& p) {
         // Left and top stop one pixel short of the far sides, which leaves the last pixel of the
         // lower right corner.
         p.CropOn = true, p.CropLeft = 300, p.CropTop = 300;
       }), {200, 100}, 1, {199, 99, 200, 100}, 0},
      {"pixel aspect 2", with([](auto& p) { p.AspectOn = true, p.AspectRatio = 1; }), {200, 100},
       2, {75, 0, 125, 100}, 0},
      {"scale 0 is 1", DEF_BORDERPARAMS, {200, 100}, 0, {0, 0, 200, 100}, 0},
      {"empty picture", with([](auto& p) { p.AspectOn = true; }), {0, 0}, 1, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    // No row expects −1, so a call that fails to write the border is noticed.
    float border = -1;
    const TFloatRect r = GETFOOLPROOFRECT(c.p, c.size, c.scale, border);
    EXPECT_TRUE(ISEQUALFLOATRECTS(r, c.rect))
        << c.what << ": " << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom;
    EXPECT_FLOAT_EQ(border, c.border) << c.what;
  }
}

TEST(FoolproofRect, OkifyAndEquality) {
  TFloatRect r{5, 5, 5, 5};
  // An empty rectangle inside the bounds grows to one pixel and counts as usable; one wholly
  // outside them is refused.
  EXPECT_TRUE(OKIFYFLOATRECT(r, {0, 0, 10, 10}));
  EXPECT_TRUE(ISEQUALFLOATRECTS(r, {5, 5, 6, 6}));
  r = {20, 0, 30, 10};
  EXPECT_FALSE(OKIFYFLOATRECT(r, {0, 0, 10, 10}));
  TBorderParams a = DEF_BORDERPARAMS, b = DEF_BORDERPARAMS;
  // The text takes no part in the comparison, whereas a one-step change in the colour's alpha
  // does.
  b.BorderText = u"other";
  EXPECT_TRUE(ISEQUALBORDERPARAMS(a, b));
  b.BorderColor.A = 254;
  EXPECT_FALSE(ISEQUALBORDERPARAMS(a, b));
  b = a;
  b.Position.Y = 1;
  EXPECT_FALSE(ISEQUALBORDERPARAMS(a, b));
}

}  // namespace
}  // namespace sp
