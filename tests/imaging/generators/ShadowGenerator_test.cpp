/*
 * Follows a shadow from its parameters to the draw call. Parameters are written to and read from
 * an identifier, scaled down to bounded sizes, turned into an alpha silhouette, blurred into a
 * picture, and finally fetched and drawn by a shadow handle. FakeImageSource stands at the input
 * and records which names were requested, while RecordingDrawer stands at the output and records
 * what would be drawn. Most expected numbers are small enough to work out by hand from the sizes
 * in the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "imaging/colour/SPREADS.h"
#include "imaging/generators/DropShadow2.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/images/LoadCallback.h"

namespace sp {
namespace {

// Pictures by name, recording every name asked for.
class FakeImageSource : public TImageSource {
 public:
  // The name is recorded before the lookup, so requests that find nothing are seen too. A found
  // image gets an extra reference for the caller, because the map keeps its own.
  TImage* GETIMAGE(const std::u16string& name) override {
    Asked.push_back(name);
    auto it = Images.find(name);
    if (it == Images.end()) return nullptr;
    it->second->_ADDREF();
    return it->second.get();
  }
  void Add(const std::u16string& name, TBitmap* bitmap) {
    // The bitmap is handed over to the image, and the map takes the image's creation reference, so
    // the caller of Add must not free the bitmap.
    Images[name] = TRef<TImage>(ALLOCIMAGEFROMBITMAP(bitmap, true, name));
  }
  std::map<std::u16string, TRef<TImage>> Images;
  std::vector<std::u16string> Asked;
};

// Logs every drawing call with its parameters.
class RecordingDrawer : public TImageDrawer {
 public:
  struct Draw {
    TImageDrawParams Params;
    T3DPoint Origin;
    T3DVector AxisX, AxisY;
    TFloatPoint TexScale;
    // A plain pointer kept for comparison only; it doesn't keep the image alive.
    TImage* Image;
  };
  void DRAWIMAGE(const TImageDrawParams& params, T3DPoint origin, T3DVector axisX, T3DVector axisY,
                 TFloatPoint texScale, TImage* image) override {
    Draws.push_back({params, origin, axisX, axisY, texScale, image});
  }
  void PRELOADIMAGE(TImage* image) override { Log.push_back({"preload", image}); }
  void UNLOADIMAGE(TImage* image) override { Log.push_back({"unload", image}); }
  std::vector<Draw> Draws;
  // Preloads and unloads share one list so that their order can be checked; draws are kept apart
  // in Draws.
  std::vector<std::pair<std::string, TImage*>> Log;
};

// The name BOXSHADOWNAME marks a shadow that is cast by a plain rectangle and needs no source
// picture.
TShadowParams Box(float w, float h) {
  TShadowParams p;
  p.ImageName = BOXSHADOWNAME;
  p.CropRect = {0, 0, w, h};
  return p;
}

TEST(ShadowIdentifier, WritesAndReadsEveryField) {
  TShadowParams p;
  // Fractions are written with two decimals, so 1/3 comes back as 0.33. Writing the result again
  // gives the same text, which is what lets the identifier serve as a stable name.
  p.CropRect = {10, 2.5f, 1.0f / 3, 4};
  p.Margin = {1, 2};
  p.MarginAlpha = 77;
  p.Size = 12.5f;
  p.SpreadIndex = 3;
  p.Direction = 5;
  p.AlphaFrom = 10;
  p.AlphaTo = 200;
  p.MipLevel = 2;
  // The picture name comes last and takes the rest of the text, so the colon inside it doesn't
  // split it.
  p.ImageName = u"dir:pic.png";
  const std::u16string id = SHADOWPARAMSTOSTRING(p);
  EXPECT_EQ(id, u"Shadow: 10:2.5:0.33:4:1:2:77:12.5:3:5:10:200:2:dir:pic.png");
  const TShadowParams back = STRINGTOSHADOWPARAMS(id);
  EXPECT_EQ(back.ImageName, u"dir:pic.png");
  EXPECT_EQ(back.AlphaTo, 200);
  EXPECT_EQ(back.MipLevel, 2);
  EXPECT_EQ(back.CropRect.Right, 0.33f);
  EXPECT_EQ(SHADOWPARAMSTOSTRING(back), id);
}

TEST(ShadowIdentifier, FallbacksAndShortenedStrings) {
  // The unreadable fields are the margin alpha, the direction and the end alpha; they fall back to
  // 255, 8 and 0, while the 9 between them is still read.
  TShadowParams p = STRINGTOSHADOWPARAMS(u"Shadow: 1:2:3:4:0:0:x:2:0:y:9:z:1:N\\A");
  EXPECT_EQ(p.MarginAlpha, 255);
  EXPECT_EQ(p.Direction, 8);
  EXPECT_EQ(p.AlphaFrom, 9);
  EXPECT_EQ(p.AlphaTo, 0);
  EXPECT_EQ(p.ImageName, u"N\\A");
  // The text ends inside the crop rectangle: what was read is kept and the remaining fields take
  // their fallbacks.
  p = STRINGTOSHADOWPARAMS(u"Shadow: 1:2:300");
  EXPECT_EQ(p.CropRect.Right, 300);
  EXPECT_EQ(p.MarginAlpha, 255);
  EXPECT_TRUE(p.ImageName.empty());
  p = STRINGTOSHADOWPARAMS(u"Shadow: 0:0:0:0:0:0:300:0:0:264");
  EXPECT_EQ(p.MarginAlpha, 44);  // low eight bits
  // 8 is both 264 − 256 and the fallback direction, so either way of reading gives this result.
  EXPECT_EQ(p.Direction, 8);
  p = STRINGTOSHADOWPARAMS(u"Sha");
  EXPECT_EQ(p.Size, 0);
}

TEST(ShadowParams, EqualityIgnoresNameAndPlaneAndTinySizeSteps) {
  TShadowParams a = Box(10, 10), b = a;
  a.Size = 2;
  // A step of 0.0005 counts as the same size, while the 0.01 tried below does not.
  b.Size = 2.0005f;
  b.ImageName = u"other";
  b.Is3D = true;
  EXPECT_TRUE(ISEQUALSHADOWPARAMS(a, b));
  b.Size = 2.01f;
  EXPECT_FALSE(ISEQUALSHADOWPARAMS(a, b));
  // Start again from an equal pair, so that only the animation flag can make the difference.
  b = a;
  b.IsAnimated = true;
  EXPECT_FALSE(ISEQUALSHADOWPARAMS(a, b));
}

TEST(ShadowDivider, HalvesUntilTheLimits) {
  struct Case {
    float w, h;
    int32_t divider, levels;
    float rw, rh;
  };
  // Both sides are halved together and the divider is 2 to the power of levels: 3000 goes to 1500
  // and then 750, which is divider 4 after 2 levels. The huge size stops after 30 halvings, the
  // largest power of two a signed 32-bit divider can hold.
  const Case cases[] = {
      {3000, 3000, 4, 2, 750, 750},
      {836, 836, 1, 0, 836, 836},
      {20000, 10, 2, 1, 10000, 5},
      {1e30f, 1e30f, 1 << 30, 30, 1e30f / (1 << 30), 1e30f / (1 << 30)},
  };
  for (const auto& c : cases) {
    float w = c.w, h = c.h;
    // The starting −1 shows that levels is written even when nothing is halved.
    int32_t levels = -1;
    EXPECT_EQ(GETDIVIDER(w, h, levels), c.divider) << c.w;
    EXPECT_EQ(levels, c.levels) << c.w;
    EXPECT_EQ(w, c.rw);
    EXPECT_EQ(h, c.rh);
  }
}

TEST(ShadowRenewSize, NormalisesBoxesToAbout40000Pixels) {
  TShadowParams p = Box(400, 100);
  RENEWSIZE(p);
  EXPECT_TRUE(ISEQUALFLOATRECTS(p.CropRect, {0, 0, 400, 100}));
  // 800 × 200 is 160000 pixels, four times the target, so each side is multiplied by √(1/4) = 0.5.
  p = Box(800, 200);
  RENEWSIZE(p);
  EXPECT_TRUE(ISEQUALFLOATRECTS(p.CropRect, {0, 0, 400, 100}));
  p = Box(180, 180);
  // The margin counts towards the area: (180 + 2 · 10)² = 40000, so this box is already at the
  // target and stays as it is.
  p.Margin = {10, 10};
  RENEWSIZE(p);
  EXPECT_EQ(p.CropRect.Right, 180);
  EXPECT_EQ(p.Margin.X, 10);
  p = Box(0, 50);
  RENEWSIZE(p);  // no area: unchanged, and no division by zero
  EXPECT_TRUE(ISEQUALFLOATRECTS(p.CropRect, {0, 0, 0, 50}));
}

// Collects the alpha bytes row by row from the top. It steps four bytes per pixel, so it suits
// 32-bit bitmaps only.
std::vector<uint8_t> Alphas(TBitmap* b) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) out.push_back(b->SCANLINE(y)[4 * x + 3]);
  return out;
}

TEST(ShadowSilhouette, BoxGradientsInAllNineDirections) {
  using A = std::vector<uint8_t>;
  // The range of 120 is divided by the number of steps along the direction. Direction 6 crosses 4
  // columns in steps of 30 and so ends at 120, not 150; direction 0 runs over columns and rows
  // together in steps of 120 / (4 + 2) = 20. Direction 8 is flat at AlphaFrom.
  const A expected[9] = {
      {30, 50, 70, 90, 50, 70, 90, 110},    {90, 70, 50, 30, 110, 90, 70, 50},
      {110, 90, 70, 50, 90, 70, 50, 30},    {50, 70, 90, 110, 30, 50, 70, 90},
      {90, 90, 90, 90, 30, 30, 30, 30},     {30, 30, 30, 30, 90, 90, 90, 90},
      {30, 60, 90, 120, 30, 60, 90, 120},   {120, 90, 60, 30, 120, 90, 60, 30},
      {30, 30, 30, 30, 30, 30, 30, 30},
  };
  TRef<TShadowGenerator> g(new TShadowGenerator({}));
  FakeImageSource source;
  for (uint8_t dir = 0; dir < 9; ++dir) {
    TShadowParams p = Box(4, 2);
    p.AlphaFrom = 30;
    p.AlphaTo = 150;
    p.Direction = dir;
    TRef<TSysBitmap> s(g->MakeSilhouette(p, &source));
    EXPECT_EQ(Alphas(s.get()), expected[dir]) << int(dir);
  }
  // Boxes are made without asking the source for a picture.
  EXPECT_TRUE(source.Asked.empty());
}

TEST(ShadowSilhouette, OpaqueBoxInsideItsFrameAndLoadCallbackStop) {
  TRef<TShadowGenerator> g(new TShadowGenerator({}));
  FakeImageSource source;
  TShadowParams p = Box(2, 1);
  // A margin of 1 on every side turns the 2 × 1 box into 4 × 3 pixels, of which only the middle
  // two are the box itself.
  p.Margin = {1, 1};
  p.MarginAlpha = 40;
  p.AlphaFrom = p.AlphaTo = 255;
  TRef<TSysBitmap> s(g->MakeSilhouette(p, &source));
  EXPECT_EQ(Alphas(s.get()), (std::vector<uint8_t>{40, 40, 40, 40, 40, 255, 255, 40, 40, 40, 40, 40}));
  int rows = 0;
  // Returning false means stop, and this does so at the first call. The callback is global and
  // refers to the local counter, so it has to be cleared before the test ends.
  LOADCALLBACK = [&](TObject*) { return ++rows < 1; };
  p = Box(2, 2);
  p.AlphaTo = 100;
  p.Direction = 5;
  s = TRef<TSysBitmap>(g->MakeSilhouette(p, &source));
  LOADCALLBACK = nullptr;
  // AlphaFrom is 0 by default, so a filled second row would hold 0 + 100 / 2 = 50.
  EXPECT_EQ(Alphas(s.get()), (std::vector<uint8_t>{0, 0, 255, 255}));  // second row never filled
}

TEST(ShadowSilhouette, CropOfTheSourceWithFrameAndOutside) {
  TRef<TShadowGenerator> g(new TShadowGenerator({}));
  FakeImageSource source;
  TBitmap* pic = ALLOCSYSBITMAP(4, 4, PF_BGRA8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) pic->SCANLINE(y)[4 * x + 3] = static_cast<uint8_t>(10 * (4 * y + x));
  source.Add(u"pic.png", pic);
  TShadowParams p;
  p.ImageName = u"pic.png";
  // Right and bottom are exclusive: the crop covers columns and rows 1 and 2, whose alphas are 10
  // · (4y + x), that is 50, 60, 90 and 100.
  p.CropRect = {1, 1, 3, 3};
  TRef<TSysBitmap> s(g->MakeSilhouette(p, &source));
  EXPECT_EQ(Alphas(s.get()), (std::vector<uint8_t>{50, 60, 90, 100}));
  p.Margin = {1, 1};
  p.MarginAlpha = 7;
  s = TRef<TSysBitmap>(g->MakeSilhouette(p, &source));
  EXPECT_EQ(Alphas(s.get()),
            (std::vector<uint8_t>{7, 7, 7, 7, 7, 50, 60, 7, 7, 90, 100, 7, 7, 7, 7, 7}));
  p.CropRect = {10, 10, 12, 12};  // nothing of the source: the frame alone
  s = TRef<TSysBitmap>(g->MakeSilhouette(p, &source));
  EXPECT_EQ(Alphas(s.get()), std::vector<uint8_t>(16, 7));
  // One request for each of the three silhouettes, including the one whose crop misses the
  // picture.
  EXPECT_EQ(source.Asked, (std::vector<std::u16string>(3, u"pic.png")));
}

TEST(ShadowSilhouette, BigSourceIsHalvedToTheDivider) {
  TRef<TShadowGenerator> g(new TShadowGenerator({}));
  FakeImageSource source;
  TBitmap* pic = ALLOCSYSBITMAP(3000, 3000, PF_BGRA8);
  pic->FILLRECT(pic->BOUNDS(), CLA_BLACK);
  source.Add(u"big", pic);
  TShadowParams p;
  p.ImageName = u"big";
  p.CropRect = {0, 0, 3000, 3000};
  TRef<TSysBitmap> s(g->MakeSilhouette(p, &source));
  EXPECT_EQ(s->Width, 750);
  EXPECT_EQ(s->Height, 750);
  // The last pixel of the last row is checked because a halving that stops short would leave it
  // unset.
  EXPECT_EQ(s->SCANLINE(749)[4 * 749 + 3], 255);
}

TEST(ShadowPicture, BlurredBoxIsWhiteAndLargerByTheFrame) {
  TRef<TShadowGenerator> g(new TShadowGenerator({}));
  FakeImageSource source;
  TShadowParams p = Box(10, 10);
  p.AlphaFrom = p.AlphaTo = 255;
  p.Size = 2;  // factor 3, frame ceil(7.5) = 8
  TRef<TImage> img(g->CREATESHADOW(p, &source));
  TBitmap* b = img->GETORIGINALBITMAP();
  // 10 pixels of box plus a frame of 8 on both sides.
  EXPECT_EQ(b->Width, 26);
  EXPECT_EQ(b->Height, 26);
  const TFColorA centre = test::PixelA(b, 13, 13);
  // The picture itself is white and only its alpha carries the shape; the colour comes from the
  // tint given when it is drawn.
  EXPECT_EQ(centre.R, 255);
  EXPECT_GT(centre.A, 200);
  EXPECT_EQ(test::PixelA(b, 0, 0).A, 0);
  EXPECT_LT(test::PixelA(b, 4, 13).A, centre.A);
  p.SpreadIndex = CONEINV;  // the inverted cone turns the empty outside opaque
  TRef<TImage> contoured(g->CREATESHADOW(p, &source));
  EXPECT_EQ(test::PixelA(contoured->GETORIGINALBITMAP(), 0, 0).A, 255);
  EXPECT_NE(test::PixelA(contoured->GETORIGINALBITMAP(), 13, 13).A, centre.A);
}

TEST(ShadowPicture, AbsurdBlurKeepsTheResultWithinItsLimits) {
  // Stopping at once keeps the test quick: the sizes are settled before any pixel work.
  TRef<TDropShadow> d(new TDropShadow([](TObject*, bool& stop) { stop = true; }));
  struct Case {
    int32_t Width, Height;
    int32_t MaxWidth, MaxHeight;
  };
  // The frame is at most the larger side (at least 3), and the whole within MAXBLURREDSIDE.
  const Case cases[] = {{2, 2, 8, 8}, {1000, 700, 3000, 2700}, {6000, 100, MAXBLURREDSIDE, 4100}};
  for (const Case& c : cases)
    for (double size : {1e30, 1e6}) {
      TRef<TSysBitmap> picture(ALLOCSYSBITMAP(c.Width, c.Height, PF_ALPHA8));
      d->SETSIZE(size);
      d->DRAW(picture.get());
      // The frame may round up by a pixel on each side.
      EXPECT_LE(d->Result->Width, c.MaxWidth + 2) << c.Width << " " << size;
      EXPECT_LE(d->Result->Height, c.MaxHeight + 2) << c.Width << " " << size;
    }
  // A blur within the picture's size keeps its whole frame.
  TRef<TSysBitmap> picture(ALLOCSYSBITMAP(100, 100, PF_ALPHA8));
  d->SETSIZE(19);  // factor 20, frame 50
  d->DRAW(picture.get());
  // 100 + 2 · 50 = 200.
  EXPECT_EQ(d->Result->Width, 200);
}

TEST(ShadowHandle, FetchesItsPictureByIdentifier) {
  FakeImageSource source;
  TRef<TImage> bgra(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(2, 2, PF_BGRA8), true, u"a.png"));
  TRef<TImage> bgr(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(2, 2, PF_BGR8), true, u"b.jpg"));
  TShadowParams p;
  p.CropRect = {0, 0, 2, 2};
  p.Size = 2;
  // The scale of 1.5 goes into the requested identifier, where the blur becomes 2 · 1.5 = 3, while
  // the handle keeps the caller's unscaled 2.
  TRef<TShadow> s(GETSHADOWIMG(bgra.get(), u"a.png", p, &source, 1.5f));
  EXPECT_EQ(source.Asked.back(), u"Shadow: 0:0:2:2:0:0:255:3:0:8:0:0:0:a.png");
  EXPECT_EQ(s->Params.Size, 2);
  // A picture without an alpha channel has no outline of its own, so its shadow is that of a box.
  // An animated one is treated the same way below.
  s = TRef<TShadow>(GETSHADOWIMG(bgr.get(), u"b.jpg", p, &source, 1));
  EXPECT_EQ(s->Params.ImageName, u"N\\A");
  p.IsAnimated = true;
  s = TRef<TShadow>(GETSHADOWIMG(bgra.get(), u"a.png", p, &source, 1));
  EXPECT_EQ(s->Params.ImageName, u"N\\A");

  TShadowParams box = Box(800, 200);
  box.Size = 4;
  // The box is reduced to 400 × 100 before its picture is requested, and the blur shrinks with it
  // from 4 to 2. The handle keeps the original values, so ISEQUALPARAMS still matches what the
  // caller passed.
  s = TRef<TShadow>(GETSHADOWBOX(box, &source));
  EXPECT_EQ(source.Asked.back(), u"Shadow: 0:0:400:100:0:0:255:2:0:8:0:0:0:N\\A");
  EXPECT_TRUE(s->IsBox);
  EXPECT_EQ(s->Params.Size, 4);
  EXPECT_TRUE(s->ISEQUALPARAMS(box));
}

TEST(ShadowHandle, DrawsThroughTheDrawer) {
  FakeImageSource source;
  // The key must match, character for character, the identifier GETSHADOWBOX builds, or the handle
  // gets no image. The picture is 10 pixels larger than the box each way, which is a frame of 5
  // per side.
  source.Add(u"Shadow: 0:0:400:100:0:0:255:0:0:8:0:0:0:N\\A",
             ALLOCSYSBITMAP(410, 110, PF_BGRA8));
  TRef<TShadow> s(GETSHADOWBOX(Box(400, 100), &source));
  ASSERT_TRUE(s->Image);
  RecordingDrawer drawer;
  s->PRELOAD(&drawer);
  // At opacity 0 no draw call is made at all.
  s->DRAWSHADOW(&drawer, {0, 0, 0}, FCOLOR(1, 2, 3), 0, 0, 10, {400, 0, 0}, {0, 100, 0}, {1, 1});
  EXPECT_TRUE(drawer.Draws.empty());
  s->DRAWSHADOW(&drawer, {0, 0, 0}, FCOLOR(1, 2, 3), 50, 90, 10, {400, 0, 0}, {0, 100, 0}, {1, 1});
  s->UNLOAD(&drawer);
  ASSERT_EQ(drawer.Draws.size(), 1u);
  const auto& d = drawer.Draws[0];
  EXPECT_EQ(d.Params.Opacity, 50);
  EXPECT_TRUE(d.Params.Tinted);
  EXPECT_EQ(d.Params.TintColor, FCOLOR(1, 2, 3));
  // The origin moves back by the frame of 5 on both axes. At angle 90 the shadow's distance shows
  // up in Y alone, as the extra 0.1.
  EXPECT_NEAR(d.Origin.X, -5, 1e-5);
  EXPECT_NEAR(d.Origin.Y, 0.1 - 5, 1e-5);
  // The axes are given per pixel of the box: 400 / 400 and 100 / 100.
  EXPECT_EQ(d.AxisX.X, 1);
  EXPECT_EQ(d.AxisY.Y, 1);
  EXPECT_EQ(d.TexScale.X, 1);
  EXPECT_EQ(d.Image, s->Image.get());
  EXPECT_EQ(drawer.Log, (std::vector<std::pair<std::string, TImage*>>{
                            {"preload", s->Image.get()}, {"unload", s->Image.get()}}));
}

}  // namespace
}  // namespace sp
