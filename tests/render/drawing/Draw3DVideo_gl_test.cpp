/*
 * Drives the drawer's video path on a headless OpenGL context and checks the pixels read back. The
 * usual route is that ALLOCYUV makes a frame, FillPlane writes its planes between a lock and an
 * unlock, a Frame callback draws it, and Pixels returns the screen for comparison with a colour
 * worked out on the CPU. Other tests look at the planes' sizes, margins, release and use from two
 * threads. ShaderGl puts textures straight through single shaders, and NoShaderVideoGl swaps in an
 * engine without shaders, where a YUV frame falls back to one grey plane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/objects/mvTesObjects4.h"
#include "render/drawing/Draw3DVideo.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/drawing/DrawShaders.h"
#include "render/gl/oglWrapper.h"
#include "render/grading/ColorGradeGenerator.h"

namespace sp {
namespace {

using test::ColourNear;
using test::THeadlessDrawer;

constexpr TFColorA kBlack{0, 0, 0, 255};
// Luma levels whose neighbouring table cells are not clipped, so the lookup is exact there.
constexpr uint8_t kLight = 200, kDark = 40;

::testing::AssertionResult RgbNear(TFColorA actual, TFColorA expected, int tolerance = 2) {
  // Taking over the expected alpha leaves the three colour channels as the only thing compared.
  actual.A = expected.A;
  return ColourNear(actual, expected, tolerance);
}

// The clamp comes before the cast because converting a double outside the range of uint8_t is
// undefined.
uint8_t Level(double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

// Video-range YUV to RGB as the conversion table holds it.
TFColorA VideoRgb(int y, int u, int v) {
  // Luma 16 gives 0 and 235 gives 1.16438 * 219 = 255. With neutral chroma (128, 128) all channels
  // equal this value, so kLight = 200 shows as 214 and kDark = 40 as 28.
  const double l = 1.1643835616438356 * (y - 16);
  // The channels are stored blue, green, red, alpha: U moves blue, V moves red, and green falls
  // with both.
  return {Level(l + 2.018 * (u - 128)), Level(l - 0.813 * (v - 128) - 0.391 * (u - 128)),
          Level(l + 1.596 * (v - 128)), 255};
}

// Fills a plane through the frame's lock; value gives each byte (or pixel for wider planes).
bool FillPlane(TYUVImage* frame, int32_t plane, int32_t width, int32_t height,
               const std::function<uint32_t(int32_t x, int32_t y)>& value) {
  // The lock gives null for a plane the frame does not have, and the fill then reports false
  // without an unlock. Every successful lock here is paired with the unlock at the end, which
  // sends the plane on its way to the GPU.
  TSysBitmap* bitmap = frame->LOCKTEXTURE(plane);
  if (!bitmap) return false;
  const int32_t bpp = bitmap->PixelFormat->BytesPerPixel;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      // Copies the first bpp bytes of the value, which on a little-endian machine are its low
      // ones: one byte for luma and chroma, two for 16-bit grey, four for RGBA. Each row is
      // addressed through SCANLINE because a row of the bitmap can be longer than the picture.
      std::memcpy(bitmap->SCANLINE(y) + static_cast<size_t>(x) * bpp, &v, bpp);
    }
  return frame->UNLOCKTEXTURE(plane, bitmap);
}

// A YUV frame of one colour, or of luma and chroma given per pixel.
void FillYuv(TYUVImage* frame, const std::function<uint8_t(int32_t, int32_t)>& y, uint8_t u,
             uint8_t v) {
  // Chroma planes have half the size in both directions, rounded down. A failed ASSERT leaves this
  // function only, so the calling test goes on to its own checks.
  const int32_t w = frame->Width, h = frame->Height;
  ASSERT_TRUE(FillPlane(frame, TYUVImage::PLANE_Y, w, h,
                        [&](int32_t px, int32_t py) { return y(px, py); }));
  ASSERT_TRUE(
      FillPlane(frame, TYUVImage::PLANE_U, w / 2, h / 2, [&](int32_t, int32_t) { return u; }));
  ASSERT_TRUE(
      FillPlane(frame, TYUVImage::PLANE_V, w / 2, h / 2, [&](int32_t, int32_t) { return v; }));
}

// The cast relies on the frame coming from the drawer's ALLOCYUV, whose frames are T3DYUV objects.
// The result is null for a plane that the frame's kind lacks.
TYUVPlaneTexture* PlaneOf(TYUVImage* frame, int32_t plane) {
  return static_cast<T3DYUV*>(frame)->PLANE(plane);
}

void DrawFrame(T3DDrawer* d, TYUVImage* frame, float x, float y,
               const TVideoDrawParams& params = {}) {
  // One screen pixel for each frame pixel, with the frame's top left corner at (x, y).
  d->DRAWVIDEOOBJECT(frame, {x, y, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, params);
}

class VideoGl : public ::testing::Test {
 protected:
  TRef<TYUVImage> Frame(int32_t width, int32_t height, bool rgb = false) {
    return TRef<TYUVImage>(Drawer->ALLOCYUV(width, height, rgb));
  }
  // Declared before Drawer so that the monitor list is in place when the drawer is made and is
  // taken away only after the drawer is destroyed.
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer Drawer{128, 64};
};

TEST_F(VideoGl, FramesGetPlaneTexturesOfTheirKindAndSize) {
  struct TCase {
    int32_t Width, Height;
    bool Rgb;
    TSize Luma, Chroma, LumaBacking, ChromaBacking;
  };
  // Chroma is half the luma size rounded down: 721 x 481 gives 360 x 240. Each side of the backing
  // is the next power of two: 721 becomes 1024 and 481 becomes 512, while a side of 64 is kept as
  // it is.
  const TCase cases[] = {
      {1920, 1080, false, {1920, 1080}, {960, 540}, {2048, 2048}, {1024, 1024}},
      {721, 481, false, {721, 481}, {360, 240}, {1024, 512}, {512, 256}},
      {64, 48, false, {64, 48}, {32, 24}, {64, 64}, {32, 32}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Width);
    TRef<TYUVImage> frame = Frame(c.Width, c.Height, c.Rgb);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->Grey);
    EXPECT_FALSE(frame->RGBA);
    TYUVPlaneTexture* y = PlaneOf(frame.get(), TYUVImage::PLANE_Y);
    TYUVPlaneTexture* u = PlaneOf(frame.get(), TYUVImage::PLANE_U);
    TYUVPlaneTexture* v = PlaneOf(frame.get(), TYUVImage::PLANE_V);
    ASSERT_TRUE(y && u && v);
    EXPECT_EQ(y->SIZE(), c.Luma);
    EXPECT_EQ(u->SIZE(), c.Chroma);
    EXPECT_EQ(v->SIZE(), c.Chroma);
    EXPECT_EQ((TSize{y->BACKINGWIDTH(), y->BACKINGHEIGHT()}), c.LumaBacking);
    EXPECT_EQ((TSize{u->BACKINGWIDTH(), u->BACKINGHEIGHT()}), c.ChromaBacking);
    EXPECT_EQ(y->TEXTURETYPE(), TT_GRAY8);
    // Made at once, not on the first draw.
    EXPECT_NE(y->GPUTEXTURE(), nullptr);
    EXPECT_EQ(PlaneOf(frame.get(), TYUVImage::PLANE_GREY), nullptr);
    EXPECT_EQ(PlaneOf(frame.get(), TYUVImage::PLANE_RGBA), nullptr);
    // Asking for a plane of the other kind is allowed: the lock answers null and the unlock false.
    EXPECT_EQ(frame->LOCKTEXTURE(TYUVImage::PLANE_RGBA), nullptr);
    EXPECT_FALSE(frame->UNLOCKTEXTURE(TYUVImage::PLANE_RGBA, nullptr));
  }
  TRef<TYUVImage> rgb = Frame(300, 200, true);
  EXPECT_TRUE(rgb->RGBA);
  TYUVPlaneTexture* rgba = PlaneOf(rgb.get(), TYUVImage::PLANE_RGBA);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->TEXTURETYPE(), TT_COLOR32);
  EXPECT_EQ(rgba->SIZE(), (TSize{300, 200}));
  EXPECT_EQ(PlaneOf(rgb.get(), TYUVImage::PLANE_Y), nullptr);
  EXPECT_EQ(rgb->LOCKTEXTURE(TYUVImage::PLANE_Y), nullptr);
}

TEST_F(VideoGl, FramesTheirSourceLetGoAreFreedByTheNextAllocation) {
  TRef<TYUVImage> kept = Frame(32, 32);
  // The returned reference ends with this statement, so the drawer's own reference is the last one
  // left. The frame is still counted until the next ALLOCYUV drops it, which is why the count is 2
  // both before and after that call.
  Frame(32, 32);
  EXPECT_EQ(Drawer->YUVIMAGECOUNT(), 2);
  TRef<TYUVImage> next = Frame(16, 16);
  EXPECT_EQ(Drawer->YUVIMAGECOUNT(), 2);
  // One reference is held by the test and one by the drawer's list.
  EXPECT_EQ(kept->GetRefCount(), 2);
}

TEST_F(VideoGl, UnlockingCopiesTheLastRowAndColumnIntoTheMargin) {
  TRef<TYUVImage> frame = Frame(6, 5);
  // Luma: a different value at every pixel; chroma planes 3 x 2.
  auto luma = [](int32_t x, int32_t y) { return uint32_t(10 * y + x + 1); };
  ASSERT_TRUE(FillPlane(frame.get(), TYUVImage::PLANE_Y, 6, 5, luma));
  ASSERT_TRUE(FillPlane(frame.get(), TYUVImage::PLANE_U, 3, 2,
                        [](int32_t x, int32_t y) { return uint32_t(100 + 10 * y + x); }));
  // What went up to the GPU, read back through a new lock (the client copy is what was uploaded).
  TSysBitmap* y = frame->LOCKTEXTURE(TYUVImage::PLANE_Y);
  ASSERT_NE(y, nullptr);
  // Inside the picture the minimum changes nothing; past it, the last column and row repeat. The
  // corner of the margin takes the value of pixel (5, 4), 10 * 4 + 5 + 1 = 46.
  for (int32_t row = 0; row < 5 + T3DYUV::EDGEMARGIN; ++row)
    for (int32_t column = 0; column < 6 + T3DYUV::EDGEMARGIN; ++column)
      EXPECT_EQ(y->SCANLINE(row)[column], luma(std::min(column, 5), std::min(row, 4)))
          << column << ", " << row;
  frame->UNLOCKTEXTURE(TYUVImage::PLANE_Y, y);
  TSysBitmap* u = frame->LOCKTEXTURE(TYUVImage::PLANE_U);
  ASSERT_NE(u, nullptr);
  // The chroma picture ends at column 2 and row 1. Column 3 of row 0 repeats 100 + 2 = 102, row 2
  // repeats row 1 as 100 + 10 + 1 = 111, and (4, 3), outside both ways, takes the corner's 112.
  EXPECT_EQ(u->SCANLINE(0)[3], 102);
  EXPECT_EQ(u->SCANLINE(2)[1], 111);
  EXPECT_EQ(u->SCANLINE(3)[4], 112);
  frame->UNLOCKTEXTURE(TYUVImage::PLANE_U, u);

  // Drawn stretched, the last column keeps its value out to the quad's edge: without the margin
  // the filter would mix it with what lies beyond.
  TRef<TYUVImage> grey = Frame(4, 4);
  // Each frame pixel covers 16 screen pixels. The centre of screen pixel 63 falls at 63.5 / 16 =
  // 3.97 in the frame, past the centre of the last column at 3.5, so the filter also reads the
  // column after it.
  FillYuv(
      grey.get(), [](int32_t x, int32_t) { return x == 3 ? kLight : kDark; }, 128, 128);
  Drawer.Frame([&](T3DDrawer* d) {
    d->DRAWVIDEOOBJECT(grey.get(), {0, 0, 0}, {0, 0}, {16, 0, 0}, {0, 16, 0}, {});
  });
  const auto pixels = Drawer.Pixels();
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 63, 63), VideoRgb(kLight, 128, 128), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 2, 10), VideoRgb(kDark, 128, 128), 2));
}

// Rows past a whole number of the fill's batches, planes of every texel size, and bitmaps that
// leave room for only part of the margin: each texel ends as the picture's nearest one inside the
// margin and untouched beyond it.
TEST_F(VideoGl, TheMarginFillCopiesTheNearestPictureTexelForEveryPlaneKind) {
  struct TCase {
    const char* Name;
    int32_t Plane;
    TPixelFormat* Format;
    TSize Bitmap;
  };
  // A 70 x 41 frame: planes of 41 luma rows and 20 chroma rows.
  const TCase cases[] = {
      {"luma", TYUVImage::PLANE_Y, PF_GRAY8, {72, 43}},
      {"chroma", TYUVImage::PLANE_U, PF_GRAY8, {37, 22}},
      {"one spare column", TYUVImage::PLANE_Y, PF_GRAY8, {71, 41}},
      {"wide backing", TYUVImage::PLANE_V, PF_GRAY8, {64, 32}},
      {"grey", TYUVImage::PLANE_GREY, PF_RGB565, {72, 43}},
      {"rgba", TYUVImage::PLANE_RGBA, PF_BGRA8, {72, 43}},
  };
  TRef<TYUVImage> frame = Frame(70, 41);
  auto* yuv = static_cast<T3DYUV*>(frame.get());
  constexpr uint8_t kUntouched = 0xEE;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The size follows from the plane's number, so the grey and RGBA layouts can be tested on this
    // YUV frame although it has no such planes.
    const TSize picture = yuv->PLANESIZE(c.Plane);
    TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(c.Bitmap.cx, c.Bitmap.cy, c.Format));
    const int32_t bpp = c.Format->BytesPerPixel;
    // The factors differ so that a texel taken from the next column, row or byte has another
    // value. The cast lets larger sums wrap around at 256.
    auto texel = [&](int32_t x, int32_t y, int32_t byte) {
      return uint8_t(x * 7 + y * 13 + byte * 29 + 1);
    };
    for (int32_t y = 0; y < c.Bitmap.cy; ++y)
      for (int32_t x = 0; x < c.Bitmap.cx; ++x)
        for (int32_t b = 0; b < bpp; ++b)
          bitmap->SCANLINE(y)[x * bpp + b] =
              x < picture.cx && y < picture.cy ? texel(x, y, b) : kUntouched;
    // Called directly on a bitmap in system memory, so neither a lock nor an upload takes part.
    yuv->FILLEDGES(c.Plane, bitmap.get());
    // The margin is cut where the bitmap ends: the 71 x 41 bitmap has room for one extra column
    // and no extra row. In the 64 x 32 one, the 35 x 20 picture and its margin end well before the
    // bitmap does, and the rest must stay untouched.
    const int32_t fillWidth = std::min(c.Bitmap.cx, picture.cx + T3DYUV::EDGEMARGIN);
    const int32_t fillHeight = std::min(c.Bitmap.cy, picture.cy + T3DYUV::EDGEMARGIN);
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.Bitmap.cy; ++y)
      for (int32_t x = 0; x < c.Bitmap.cx; ++x)
        for (int32_t b = 0; b < bpp; ++b) {
          const uint8_t expected =
              x < fillWidth && y < fillHeight
                  ? texel(std::min(x, picture.cx - 1), std::min(y, picture.cy - 1), b)
                  : kUntouched;
          // Counts every wrong byte but describes only the first three, so a broken fill does not
          // flood the output.
          if (bitmap->SCANLINE(y)[x * bpp + b] != expected && ++wrong <= 3)
            ADD_FAILURE() << "texel " << x << ", " << y << " byte " << b;
        }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(VideoGl, AFrameIsPlacedByItsOwnPixelsLikeAPicture) {
  // Dark left half, light right half.
  TRef<TYUVImage> frame = Frame(16, 16);
  FillYuv(
      frame.get(), [](int32_t x, int32_t) { return x < 8 ? kDark : kLight; }, 128, 128);
  TVideoDrawParams right;
  // SrcRect is in frame pixels and selects columns 8 to 16, the light half.
  right.SrcRect = {8, 0, 16, 16};
  Drawer.Frame([&](T3DDrawer* d) {
    // Frame pixel (8, 8) at (40, 24), two screen pixels per frame pixel: x 24 to 56, y 8 to 40.
    d->DRAWVIDEOOBJECT(frame.get(), {40, 24, 0}, {8, 8}, {2, 0, 0}, {0, 2, 0}, {});
    // The right half alone, its corner (frame pixel (8, 0)) at (100, 0).
    d->DRAWVIDEOOBJECT(frame.get(), {100, 0, 0}, {8, 0}, {1, 0, 0}, {0, 1, 0}, right);
  });
  const auto pixels = Drawer.Pixels();
  const TFColorA dark = VideoRgb(kDark, 128, 128), light = VideoRgb(kLight, 128, 128);
  struct TCase {
    int32_t X, Y;
    TFColorA Colour;
  };
  // The samples lie on both sides of each border: x = 22 and 58 are just outside 24 to 56, y = 5
  // and 42 just outside 8 to 40. Screen x = 37 is frame pixel 6, dark, and x = 42 is frame pixel
  // 9, light. The cut-out covers x 100 to 108 and y 0 to 16, and nothing dark may show beside it.
  for (const TCase& c :
       {TCase{22, 20, kBlack}, TCase{26, 20, dark}, TCase{37, 10, dark}, TCase{42, 38, light},
        TCase{54, 20, light}, TCase{58, 20, kBlack}, TCase{40, 5, kBlack}, TCase{40, 42, kBlack},
        TCase{98, 8, kBlack}, TCase{101, 8, light}, TCase{106, 14, light}, TCase{110, 8, kBlack},
        TCase{104, 18, kBlack}})
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, c.X, c.Y), c.Colour, 2)) << c.X << ", " << c.Y;
}

TEST_F(VideoGl, VideoRangeYuvBecomesTheTablesColourWithinTwoLevels) {
  struct TYuv {
    int Y, U, V;
  };
  // For {100, 100, 150} the luma part is 1.16438 * 84 = 97.8, which gives blue 97.8 - 56.5 = 41,
  // green 97.8 - 17.9 + 10.9 = 91 and red 97.8 + 35.1 = 133.
  const TYuv cases[] = {{128, 128, 128}, {100, 100, 150}, {180, 150, 110},
                        {60, 128, 128},  {200, 120, 135}, {40, 128, 128}};
  std::vector<TRef<TYUVImage>> frames;
  for (const TYuv& c : cases) {
    frames.push_back(Frame(16, 16));
    FillYuv(
        frames.back().get(), [&](int32_t, int32_t) { return uint8_t(c.Y); }, uint8_t(c.U),
        uint8_t(c.V));
  }
  Drawer.Frame([&](T3DDrawer* d) {
    // Frames 16 wide stand 20 apart, so the sixth ends at 116 on the 128 wide screen and each is
    // sampled at its centre.
    for (size_t i = 0; i < frames.size(); ++i) DrawFrame(d, frames[i].get(), float(i * 20), 0);
  });
  const auto pixels = Drawer.Pixels();
  for (size_t i = 0; i < frames.size(); ++i) {
    const TYuv& c = cases[i];
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, int32_t(i * 20 + 8), 8), VideoRgb(c.Y, c.U, c.V), 2))
        << c.Y << " " << c.U << " " << c.V;
  }
}

TEST_F(VideoGl, AGradedVideoGoesThroughItsOwnTablesAndBlends) {
  TRef<TYUVImage> frame = Frame(16, 16);
  FillYuv(
      frame.get(), [](int32_t, int32_t) { return uint8_t(100); }, 100, 150);
  TRef<TSysBitmap> video(ALLOCSYSBITMAP(32, 1024, PF_BGRA8));
  GETIDENTITYVOLVIDEO(video.get());
  // A wrapper without a filter grades nothing: its table only converts the video to RGB, so a
  // blend of 0 must show the same colour as VideoRgb.
  TRef<TColorGradeWrapper> plain(new TColorGradeWrapper(nullptr));
  plain->SETTYPE(Drawer.get(), FILTERTYPE_MIXING, video.get());
  TRef<TObjectFilter> invert(new TInvertColor);
  invert->INIT();
  TRef<TColorGradeWrapper> inverted(new TColorGradeWrapper(invert.get()));
  inverted->SETTYPE(Drawer.get(), FILTERTYPE_MIXING, video.get());
  TVideoDrawParams params;
  params.ColorGrade = {0, plain.get(), inverted.get(), 0};
  TVideoDrawParams other = params;
  // Blend runs from the first wrapper at 0 to the second at 1.
  other.ColorGrade.Blend = 1;
  TVideoDrawParams half = params;
  half.ColorGrade.Blend = 0.5f;
  Drawer.Frame([&](T3DDrawer* d) {
    DrawFrame(d, frame.get(), 0, 0, params);
    DrawFrame(d, frame.get(), 20, 0, other);
    DrawFrame(d, frame.get(), 40, 0, half);
  });
  const auto pixels = Drawer.Pixels();
  const TFColorA rgb = VideoRgb(100, 100, 150);
  const TFColorA negative{uint8_t(255 - rgb.B), uint8_t(255 - rgb.G), uint8_t(255 - rgb.R), 255};
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, 8), rgb, 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 28, 8), negative, 2));
  // Halfway between a colour and its negative is (v + 255 - v) / 2 = 127.5 in every channel, so
  // this is grey whatever the frame's colour.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 48, 8), {128, 128, 128, 255}, 2));
}

TEST_F(VideoGl, EachFieldReadsItsOwnLinesAndFillsTheOthers) {
  // Even lines light, odd lines dark.
  TRef<TYUVImage> frame = Frame(16, 16);
  FillYuv(
      frame.get(), [](int32_t, int32_t y) { return y % 2 == 0 ? kLight : kDark; }, 128, 128);
  TVideoDrawParams first, second, whole;
  // Lines are counted from 0: field 1 keeps the even lines, field 2 the odd ones, and the default
  // draws the whole frame.
  first.Field = 1;
  second.Field = 2;
  Drawer.Frame([&](T3DDrawer* d) {
    DrawFrame(d, frame.get(), 0, 0, whole);
    DrawFrame(d, frame.get(), 20, 0, first);
    DrawFrame(d, frame.get(), 40, 0, second);
  });
  const auto pixels = Drawer.Pixels();
  const TFColorA light = VideoRgb(kLight, 128, 128), dark = VideoRgb(kDark, 128, 128);
  // The first and last lines are left out because one of their neighbours lies outside the
  // picture. On the others a field must show one level throughout, as the lines it lacks are
  // filled from its own, while the whole frame still alternates.
  for (int32_t y = 1; y < 15; ++y) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, y), y % 2 == 0 ? light : dark, 2));
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, 28, y), light, 2));
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, 48, y), dark, 2));
  }
}

TEST_F(VideoGl, TheChromaKeyFadesColoursNearTheKeyByTheSumOfTheirOffsets) {
  struct TCase {
    int U, V;
    float Tolerance;
    double Alpha;
    // Last and with a default, so the cases that leave it out are drawn as whole frames.
    uint8_t Field = 0;
  };
  // The key is neutral chroma; d = |(U - 128) + (V - 128)| / 2 / 255.
  const double d20 = 20.0 / 255;
  const TCase cases[] = {
      {128, 128, 0.1f, 0},
      // Offsets that cancel are keyed like the key itself.
      {148, 108, 0.1f, 0},
      {148, 148, 0.1f, (d20 / 0.1) * (d20 / 0.1)},
      {148, 148, 0.05f, 1},
      // Tolerance 0 keys nothing.
      {128, 128, 0, 1},
      // The same key on one field's lines.
      {148, 148, 0.1f, (d20 / 0.1) * (d20 / 0.1), 1},
      {148, 108, 0.1f, 0, 2},
  };
  std::vector<TRef<TYUVImage>> frames;
  for (const TCase& c : cases) {
    frames.push_back(Frame(16, 16));
    FillYuv(
        frames.back().get(), [](int32_t, int32_t) { return uint8_t(128); }, uint8_t(c.U),
        uint8_t(c.V));
  }
  Drawer.Frame([&](T3DDrawer* d) {
    for (size_t i = 0; i < frames.size(); ++i) {
      TVideoDrawParams params;
      params.ChromaKey = true;
      // The key is given in fractions of 255, like the texels the shader reads. Only the two
      // chroma entries are set here.
      params.KeyColor[1] = params.KeyColor[2] = 128 / 255.0f;
      params.KeyTolerance = cases[i].Tolerance;
      params.Field = cases[i].Field;
      DrawFrame(d, frames[i].get(), float(i * 18), 0, params);
    }
  });
  const auto pixels = Drawer.Pixels();
  for (size_t i = 0; i < frames.size(); ++i) {
    const TCase& c = cases[i];
    const TFColorA full = VideoRgb(128, c.U, c.V);
    // Over a black background alpha shows as dimming: the green of U = V = 148 is 106 and becomes
    // 106 * 0.615 = 65.
    auto scaled = [&](uint8_t channel) { return Level(channel * c.Alpha); };
    const TFColorA expected{scaled(full.B), scaled(full.G), scaled(full.R), 255};
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, int32_t(i * 18 + 8), 8), expected, 3)) << i;
  }
}

TEST_F(VideoGl, TheShaderFollowsTheKeyAndTheDeinterlaceMode) {
  // The key and the deinterlacing are independent choices, which gives four shaders. Which of the
  // two fields is drawn does not change the shader.
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(false, 0), T3DDrawer::SH_COLOR_GRADE_VIDEO);
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(false, 1), T3DDrawer::SH_COLOR_GRADE_DEINTER);
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(false, 2), T3DDrawer::SH_COLOR_GRADE_DEINTER);
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(true, 0), T3DDrawer::SH_COLOR_GRADE_CHROMAKEY);
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(true, 1), T3DDrawer::SH_COLOR_GRADE_CHROMA_DEINTER);
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(true, 2), T3DDrawer::SH_COLOR_GRADE_CHROMA_DEINTER);

  // A mode outside the table draws nothing after the assertion.
  TRef<TYUVImage> frame = Frame(16, 16);
  FillYuv(
      frame.get(), [](int32_t, int32_t) { return uint8_t(235); }, 128, 128);
  TVideoDrawParams params;
  params.Field = 3;
  test::TLogCapture log;
  Drawer.Frame([&](T3DDrawer* d) { DrawFrame(d, frame.get(), 0, 0, params); });
  EXPECT_EQ(T3DDrawer::VIDEOSHADERFOR(false, 3), -1);
  // Luma 235 would show as white, so exact black proves that nothing was drawn.
  EXPECT_TRUE(RgbNear(Drawer.At(Drawer.Pixels(), 8, 8), kBlack, 0));
}

TEST_F(VideoGl, RgbFramesDrawPlainlyOrThroughTheirGrading) {
  TRef<TYUVImage> frame = Frame(16, 16, true);
  const TFColorA colour{40, 120, 200, 255};
  ASSERT_TRUE(FillPlane(frame.get(), TYUVImage::PLANE_RGBA, 16, 16, [&](int32_t, int32_t) {
    uint32_t v;
    // Copying the bytes keeps the channel order of TFColorA, which is also the order of the
    // plane's texels.
    std::memcpy(&v, &colour, 4);
    return v;
  }));
  TRef<TObjectFilter> invert(new TInvertColor);
  invert->INIT();
  TRef<TColorGradeWrapper> inverted(new TColorGradeWrapper(invert.get()));
  inverted->SETTYPE(Drawer.get(), FILTERTYPE_CHANNEL, nullptr);
  TVideoDrawParams graded;
  // The same wrapper stands on both sides, so the blend between them cannot affect the result.
  // Inverting gives 255 - 40 = 215, 255 - 120 = 135 and 255 - 200 = 55.
  graded.ColorGrade = {0, inverted.get(), inverted.get(), 2};
  Drawer.Frame([&](T3DDrawer* d) {
    DrawFrame(d, frame.get(), 0, 0);
    DrawFrame(d, frame.get(), 20, 0, graded);
  });
  const auto pixels = Drawer.Pixels();
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, 8), colour, 1));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 28, 8), {215, 135, 55, 255}, 1));
}

TEST_F(VideoGl, ADeviceChangeMarksTheFrameForANewDecode) {
  TRef<TYUVImage> frame = Frame(16, 16);
  std::atomic<int32_t> told{0};
  frame->OnUpdate = [&](TYUVImage*) { ++told; };
  EXPECT_FALSE(frame->Invalid);
  Drawer->SCREEN()->MARKOBJECTSINVALID();
  EXPECT_TRUE(frame->Invalid);
  // Three calls, as many as the frame has planes, so a handler must cope with being told more than
  // once for one device change.
  EXPECT_EQ(told.load(), 3);
  // The planes are made again on the next lock and can be written.
  frame->Invalid = false;
  FillYuv(
      frame.get(), [](int32_t, int32_t) { return kLight; }, 128, 128);
  Drawer.Frame([&](T3DDrawer* d) { DrawFrame(d, frame.get(), 0, 0); });
  EXPECT_TRUE(RgbNear(Drawer.At(Drawer.Pixels(), 8, 8), VideoRgb(kLight, 128, 128), 2));
}

TEST_F(VideoGl, ReleasingWaitsForAPlaneBeingWritten) {
  TRef<TYUVImage> frame = Frame(64, 64);
  auto* yuv = static_cast<T3DYUV*>(frame.get());
  TSysBitmap* bitmap = frame->LOCKTEXTURE(TYUVImage::PLANE_Y);
  ASSERT_NE(bitmap, nullptr);
  // A locked plane counts as a pending upload until it is unlocked, and RELEASETEXTURES waits for
  // that.
  EXPECT_EQ(yuv->PENDINGUPLOADS(), 1);
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    yuv->RELEASETEXTURES();
    released = true;
  });
  // Gives the other thread time to reach its wait. If it starts later than this, the check below
  // still passes, so a slow machine cannot make the test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(released.load());
  // Still writable: the plane was not freed under the writer.
  std::memset(bitmap->SCANLINE(0), 200, 64);
  // The unlock has to come before the join: the releasing thread waits for it and would otherwise
  // never end.
  EXPECT_TRUE(frame->UNLOCKTEXTURE(TYUVImage::PLANE_Y, bitmap));
  releaser.join();
  EXPECT_TRUE(released.load());
  EXPECT_TRUE(yuv->RELEASED());
  EXPECT_EQ(yuv->PLANE(TYUVImage::PLANE_Y), nullptr);
  // A decoder may still hold the frame after the release, so late calls must do no harm: the lock
  // gives null, the unlock false, and PRELOAD returns.
  EXPECT_EQ(frame->LOCKTEXTURE(TYUVImage::PLANE_Y), nullptr);
  EXPECT_FALSE(frame->UNLOCKTEXTURE(TYUVImage::PLANE_Y, nullptr));
  frame->PRELOAD();
}

TEST_F(VideoGl, ADecoderThreadWritesPlanesWhileTheEngineDraws) {
  TRef<TYUVImage> frame = Frame(64, 32);
  // Filled before the thread starts, so the first frames drawn already have a picture.
  FillYuv(
      frame.get(), [](int32_t, int32_t) { return uint8_t(16); }, 128, 128);
  std::atomic<bool> done{false};
  std::atomic<int32_t> written{0};
  std::thread decoder([&] {
    for (int32_t round = 0; round < 40; ++round) {
      // Odd rounds write the light level, so round 39, the last one, leaves a light picture.
      const uint8_t level = round % 2 ? kLight : kDark;
      FillYuv(
          frame.get(), [&](int32_t, int32_t) { return level; }, 128, 128);
      frame->PRELOAD();
      ++written;
    }
    done = true;
  });
  int32_t frames = 0;
  // The second condition makes the engine draw at least five frames even when the decoder is done
  // first. Their pixels are not read, because what they show depends on timing; the picture is
  // checked after the join.
  while (!done.load() || frames < 5) {
    Drawer.Frame([&](T3DDrawer* d) { DrawFrame(d, frame.get(), 0, 0); });
    ++frames;
  }
  decoder.join();
  EXPECT_EQ(written.load(), 40);
  // The last picture written (round 39: light) is what the engine shows now.
  Drawer.Frame([&](T3DDrawer* d) { DrawFrame(d, frame.get(), 0, 0); });
  const auto pixels = Drawer.Pixels();
  for (int32_t x : {1, 30, 62})
    EXPECT_TRUE(RgbNear(Drawer.At(pixels, x, 16), VideoRgb(kLight, 128, 128), 2)) << x;
}

// ---------------------------------------------------------------------------------------------
// Shaders on their own

class ShaderGl : public VideoGl {
 protected:
  // Draws a 16 x 16 quad at x through the drawer's shader index with the given stages.
  void DrawWith(T3DDrawer* d, int32_t index, float x, std::vector<TQuadStage> stages,
                const std::function<void(T3DRenderer*)>& constants,
                TFColorA colour = {255, 255, 255, 255}) {
    // The shader is bound before its constants are set on the renderer, and unbound at the end so
    // that later draws do not go through it.
    d->SETSHADER(d->SHADER(T3DDrawer::TShaderIndex(index)));
    if (constants) constants(d->SCREEN()->RENDERER());
    const TFColorA colours[4] = {colour, colour, colour, colour};
    d->SCREEN()->DRAWCOLOREDQUAD({x, 0, 0}, {16, 0, 0}, {0, 16, 0}, colours, stages);
    d->SETSHADER(nullptr);
  }
  // A 16 x 16 RGBA frame of one colour, usable as a plain texture.
  TRef<TYUVImage> Solid(TFColorA colour) {
    TRef<TYUVImage> frame = Frame(16, 16, true);
    FillPlane(frame.get(), TYUVImage::PLANE_RGBA, 16, 16, [&](int32_t, int32_t) {
      uint32_t v;
      std::memcpy(&v, &colour, 4);
      return v;
    });
    return frame;
  }
  static TQuadStage Whole(TYUVImage* frame, int32_t plane) {
    // The source rectangle is the frame's full size, which fits the luma and RGBA planes but not
    // the chroma planes, which are half as large.
    return {PlaneOf(frame, plane), {0, 0, float(frame->Width), float(frame->Height)}};
  }
};

TEST_F(ShaderGl, AllFourteenCompileAsGlsl120) {
  for (int32_t i = 0; i < T3DDrawer::SH_COUNT; ++i) {
    SCOPED_TRACE(i);
    const std::string text = GETSHADERTEXT(i);
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // text starts with the version line.
    EXPECT_EQ(text.rfind("#version 120\n", 0), 0u);
    TShader* shader = Drawer->SHADER(T3DDrawer::TShaderIndex(i));
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->GPUSHADER(), nullptr);
  }
}

TEST_F(ShaderGl, VideoMaskTurnsLumaIntoGreyAndAlpha) {
  TRef<TYUVImage> frame = Frame(16, 16);
  FillYuv(
      frame.get(), [](int32_t x, int32_t) { return uint8_t(x < 8 ? 235 : 126); }, 128, 128);
  const TQuadStage luma = Whole(frame.get(), TYUVImage::PLANE_Y);
  const float lift = 0.25f, none = 0;
  Drawer.Frame([&](T3DDrawer* d) {
    DrawWith(d, T3DDrawer::SH_VIDEOMASK, 0, {luma},
             [&](T3DRenderer* r) { r->SETSHADERCONSTANTF(0, &none, 1, 1); });
    DrawWith(d, T3DDrawer::SH_VIDEOMASK, 20, {luma},
             [&](T3DRenderer* r) { r->SETSHADERCONSTANTF(0, &lift, 1, 1); });
  });
  const auto pixels = Drawer.Pixels();
  // (y, y, y, y) blended over black shows y * y.
  auto shown = [](double luma, double u0) {
    // Luma 235 comes out at 1.0 and 126 at 0.503, whose square shows as 64.
    double y = (luma / 255 - 0.0625) * 1.164384;
    // The lift squeezes the range 0 to 1 into u0 to 1 - u0: with 0.25, luma 235 falls to 0.75 and
    // shows as about 143, while 126, near the middle, stays at 64.
    y = u0 + (1 - 2 * u0) * y;
    const uint8_t v = Level(255 * y * y);
    return TFColorA{v, v, v, 255};
  };
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 3, 8), shown(235, 0), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 12, 8), shown(126, 0), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 23, 8), shown(235, 0.25), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 32, 8), shown(126, 0.25), 2));
}

TEST_F(ShaderGl, PremultiplyingShadersMultiplyTheirTwoTextures) {
  TRef<TYUVImage> a = Solid({200, 100, 50, 255});
  TRef<TYUVImage> b = Solid({128, 255, 64, 255});
  TRef<TYUVImage> grey = Solid({128, 128, 128, 255});
  TRef<TYUVImage> red = Solid({0, 0, 255, 255});
  const auto pa = Whole(a.get(), TYUVImage::PLANE_RGBA), pb = Whole(b.get(), TYUVImage::PLANE_RGBA);
  Drawer.Frame([&](T3DDrawer* d) {
    DrawWith(d, T3DDrawer::SH_PREMUL, 0, {pa, pb}, nullptr);
    DrawWith(d, T3DDrawer::SH_PREMUL2, 20, {pa, pb}, nullptr);
    // A grey mask passes the content by its lightness; a red one tints it.
    DrawWith(d, T3DDrawer::SH_PREMUL3, 40, {Whole(grey.get(), TYUVImage::PLANE_RGBA), pa}, nullptr);
    DrawWith(d, T3DDrawer::SH_PREMUL3, 60, {Whole(red.get(), TYUVImage::PLANE_RGBA), pa}, nullptr);
  });
  const auto pixels = Drawer.Pixels();
  // Blue is 200 * 128 / 255 = 100, green 100 * 255 / 255 = 100 and red 50 * 64 / 255 = 13.
  const TFColorA product{Level(200 * 128 / 255.0), Level(100.0), Level(50 * 64 / 255.0), 255};
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, 8), product, 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 28, 8), product, 2));
  // Grey 128: k = (1, 1, 1) * 0.5 with alpha 0.5, shown over black at half again.
  const double g = 128 / 255.0;
  // The mask counts twice, once in the colour and once in the alpha: 200 * 0.502 * 0.502 = 50.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 48, 8),
                      {Level(200 * g * g), Level(100 * g * g), Level(50 * g * g), 255}, 2));
  // Red: grey = 0, k = (1, 0, 0, 1): only the red channel passes.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 68, 8), {0, 0, 50, 255}, 2));
}

TEST_F(ShaderGl, BlurTapsSumTheirWeightedNeighboursAlongTheirAxis) {
  // One white column (x = 8) and one white row (y = 8) on black.
  TRef<TYUVImage> frame = Frame(16, 16, true);
  FillPlane(frame.get(), TYUVImage::PLANE_RGBA, 16, 16,
            [](int32_t x, int32_t y) { return x == 8 || y == 8 ? 0xffffffffu : 0xff000000u; });
  const TQuadStage stage = Whole(frame.get(), TYUVImage::PLANE_RGBA);
  // The last weight belongs to the centre tap and the first to the outermost pair. 2 * (0.1 + 0.15
  // + 0.2) + 0.1 = 1, so an even area keeps its brightness.
  const float weights[4] = {0.1f, 0.15f, 0.2f, 0.1f};
  // Two texels in texture coordinates, which run over the backing and not over the picture. The
  // frame is square, so one step serves both directions.
  const float step = 2.0f / PlaneOf(frame.get(), TYUVImage::PLANE_RGBA)->BACKINGWIDTH();
  auto constants = [&](T3DRenderer* r) {
    r->SETSHADERCONSTANTF(0, weights, 4, 1);
    r->SETSHADERCONSTANTF(1, &step, 1, 1);
  };
  const float fraction = 0.5f;
  TRef<TYUVImage> black = Solid({0, 0, 0, 255});
  Drawer.Frame([&](T3DDrawer* d) {
    DrawWith(d, T3DDrawer::SH_GAUSS_BLUR_H7, 0, {stage}, constants);
    DrawWith(d, T3DDrawer::SH_GAUSS_BLUR_V7, 20, {stage}, constants);
    DrawWith(d, T3DDrawer::SH_GAUSS_MIX, 40, {stage, Whole(black.get(), TYUVImage::PLANE_RGBA)},
             [&](T3DRenderer* r) { r->SETSHADERCONSTANTF(0, &fraction, 1, 1); });
  });
  const auto pixels = Drawer.Pixels();
  auto grey = [](double v) {
    const uint8_t l = Level(255 * v);
    return TFColorA{l, l, l, 255};
  };
  // Horizontal taps two texels apart: the column reaches x = 8 +- 2k with weight w[3 - k].
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, 3), grey(0.1), 2));
  // Pixel 6 is two texels from the column and gets w[2] = 0.2; pixel 2 is six away and gets w[0] =
  // 0.1. Pixel 7, at an odd distance, is reached by no tap and stays black.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 6, 3), grey(0.2), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 10, 3), grey(0.2), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 2, 3), grey(0.1), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 7, 3), kBlack, 2));
  // The row is spread horizontally over all seven taps: 0.1 + 2 (0.2 + 0.15 + 0.1) = 1.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 3, 8), grey(1.0), 2));
  // Vertical: the same along y.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 23, 6), grey(0.2), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 23, 4), grey(0.15), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 23, 7), kBlack, 2));
  // The mix halfway to black.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 48, 8), grey(0.5), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 43, 3), kBlack, 2));
}

TEST_F(ShaderGl, UnsharpSteepensChannelsAboveTheThreshold) {
  // A vertical edge: 100 left of x = 8, 200 from it on.
  TRef<TYUVImage> frame = Frame(16, 16, true);
  FillPlane(frame.get(), TYUVImage::PLANE_RGBA, 16, 16,
            [](int32_t x, int32_t) { return x < 8 ? 0xff646464u : 0xffc8c8c8u; });
  const TQuadStage stage = Whole(frame.get(), TYUVImage::PLANE_RGBA);
  TYUVPlaneTexture* plane = PlaneOf(frame.get(), TYUVImage::PLANE_RGBA);
  // Taken from the backing, as the shader's coordinates are; the picture's size would miss the
  // neighbouring texels wherever the backing is larger.
  const float texel[2] = {1.0f / plane->BACKINGWIDTH(), 1.0f / plane->BACKINGHEIGHT()};
  auto with = [&](float threshold, float amount) {
    // The returned function runs after with has ended, so threshold and amount are copied into it.
    // The array texel lives until the end of the test and can be held by reference.
    return [=, &texel](T3DRenderer* r) {
      r->SETSHADERCONSTANTF(0, texel, 2, 1);
      r->SETSHADERCONSTANTF(1, &threshold, 1, 1);
      r->SETSHADERCONSTANTF(2, &amount, 1, 1);
    };
  };
  Drawer.Frame([&](T3DDrawer* d) {
    DrawWith(d, T3DDrawer::SH_UNSHARP, 0, {stage}, with(0, 1));
    DrawWith(d, T3DDrawer::SH_UNSHARP, 20, {stage}, with(0.5f, 1));
  });
  const auto pixels = Drawer.Pixels();
  auto grey = [](int v) { return TFColorA{uint8_t(v), uint8_t(v), uint8_t(v), 255}; };
  // Beside the edge the 3 x 3 blur is 125 and 175: the difference doubles away from it.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 7, 8), grey(75), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 8, 8), grey(225), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 3, 8), grey(100), 2));
  // A threshold above the difference leaves the picture as it was.
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 27, 8), grey(100), 2));
  EXPECT_TRUE(RgbNear(Drawer.At(pixels, 28, 8), grey(200), 2));
}

// ---------------------------------------------------------------------------------------------
// Without shaders

// Mesa's engine answering that it has no shaders.
class TNoShaderEngine : public TOpenGLEngine {
 public:
  TShaderAwaliability CANUSESHADER(int32_t) override { return 0; }
};

T3DEngine* AllocNoShaderEngine() { return new TNoShaderEngine; }

// Not built on VideoGl, whose drawer would be made before the constructor here could change the
// engine. Each test makes its own drawer instead, and that one is gone before the destructor runs.
class NoShaderVideoGl : public ::testing::Test {
 protected:
  NoShaderVideoGl() : Saved(ALLOCENGINE) {
    // The current engine is released before the allocator is swapped, so that the next drawer asks
    // the new allocator for its engine.
    RELEASED3D();
    ALLOCENGINE = AllocNoShaderEngine;
  }
  ~NoShaderVideoGl() override {
    // Releases the engine without shaders as well, or later tests would go on using it after the
    // allocator is put back.
    RELEASED3D();
    ALLOCENGINE = Saved;
  }
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TAllocEngineProc Saved;
};

TEST_F(NoShaderVideoGl, AYuvFrameIsDrawnAsItsGreyPlane) {
  THeadlessDrawer drawer(64, 32);
  ASSERT_TRUE(drawer->GETINITED());
  // The call asks for a YUV frame as usual; it is the missing shader support that turns it into a
  // single grey plane.
  TRef<TYUVImage> frame(drawer->ALLOCYUV(16, 16, false));
  EXPECT_TRUE(frame->Grey);
  EXPECT_EQ(PlaneOf(frame.get(), TYUVImage::PLANE_Y), nullptr);
  TYUVPlaneTexture* grey = PlaneOf(frame.get(), TYUVImage::PLANE_GREY);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->TEXTURETYPE(), TT_COLOR16);
  // 5-6-5 grey as the decoder writes it: all channels at their top.
  ASSERT_TRUE(FillPlane(frame.get(), TYUVImage::PLANE_GREY, 16, 16,
                        [](int32_t x, int32_t) { return x < 8 ? 0xffffu : 0u; }));
  drawer.Frame([&](T3DDrawer* d) { DrawFrame(d, frame.get(), 0, 0); });
  const auto pixels = drawer.Pixels();
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 3, 8), {255, 255, 255, 255}, 2));
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 12, 8), kBlack, 2));
}

}  // namespace
}  // namespace sp
