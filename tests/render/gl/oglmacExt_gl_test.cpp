/*
 * Checks the OpenGL textures end to end: pixels written by the CPU, or drawn by the GPU into a
 * render target, must come out of a headless renderer in the right place. The usual path is to
 * create a texture, lock a surface, write its bitmap, unlock it and call DrawWhole, whose draw
 * uploads the dirty part, then compare pixels read back. Two structs stand in for entries of the
 * GL function table and pass each call on; table and counters are shared by the whole process, so
 * a replaced entry must be put back for later tests. Each test declares its renderer before its
 * textures, so the textures are released first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "GlFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglmacExt.h"

namespace sp {
namespace {

using test::ClipQuad;
using test::ColourNear;
using test::MakeQuadList;
using test::THeadlessRenderer;

// The channels run blue, green, red, alpha, so red has its 255 in third place. This is the byte
// order of the PF_BGRA8 rows that Row() hands out.
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kWhite{255, 255, 255, 255};

// The cast holds only for bitmaps with four bytes a pixel. Row 0 is the top of the picture, and x
// counts from the bitmap's left edge even when only a rectangle was locked.
TFColorA* Row(TSysBitmap* bmp, int32_t y) { return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y)); }

// Draws the texture over the whole back buffer.
void DrawWhole(THeadlessRenderer& renderer, T3DTexture* texture) {
  // Clip coordinates from -1 to 1 span the viewport, so a texture of whatever size is stretched
  // over the back buffer. Tests that compare single texels make both the same size.
  TRef<T3DVertexList> list(MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, kWhite)));
  T3DTexture* textures[] = {texture};
  renderer->BEGINSCENE();
  // Drawing is what brings the GPU copy up to date: a dirty texture is clean after this call,
  // which several tests rely on.
  renderer->DRAWPRIMITIVE(textures, 1, list.get(), DF_TEXTURED);
  renderer->ENDSCENE();
}

TEST(FrameBufferTexture, TheDriverOffersThemAndEachTypeHasItsFormats) {
  // Format and ComponentType describe the client pixels given to GL, InternalFormat the GPU
  // storage, and Locked the bitmap a lock returns. The first two and the last must agree, or
  // uploaded bytes would be read as the wrong channels.
  struct TCase {
    TTextureType Type;
    bool RenderTarget;
    int32_t InternalFormat;
    uint32_t Format, ComponentType;
    TPixelFormat* Locked;
  };
  const TCase cases[] = {
      {TT_COLOR32, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, PF_BGRA8},
      {TT_RENDERTARGET, true, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, PF_BGRA8},
      {TT_RENDERTARGETALPHA, true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, PF_BGRA8},
      {TT_GRAY8, false, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, PF_GRAY8},
      {TT_COLOR16, false, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, PF_RGB565},
  };
  THeadlessRenderer renderer;
  ASSERT_TRUE(renderer.get());
  EXPECT_TRUE(renderer->HASRENDERTARGETS());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    TRef<T3DTexture> texture(renderer->CREATETEXTURE(c.Type, 8, 4, false));
    // A borrowed pointer: the TRef above owns the texture until the end of this pass.
    auto* fbo = dynamic_cast<TFrameBufferTexture2*>(texture.get());
    ASSERT_NE(fbo, nullptr);
    // Checks both ways: the cast must succeed for the two render target types and fail for the
    // other three.
    EXPECT_EQ(dynamic_cast<oglmacExt::TRenderTargetTexture*>(fbo) != nullptr, c.RenderTarget);
    int32_t internalFormat;
    uint32_t format, componentType;
    TFrameBufferTexture2::UPLOADFORMAT(c.Type, internalFormat, format, componentType);
    EXPECT_EQ(internalFormat, c.InternalFormat);
    EXPECT_EQ(format, c.Format);
    EXPECT_EQ(componentType, c.ComponentType);
    EXPECT_EQ(fbo->GETSURFACE(0)->GETPIXELFORMAT(), c.Locked);
    EXPECT_EQ(fbo->GETSURFACE(0)->GETSIZE(), (TSize{8, 4}));
  }
  // Type value 5 and a zero width are each refused with null, so callers have to check the result.
  EXPECT_EQ(renderer->CREATETEXTURE(static_cast<TTextureType>(5), 8, 4, false), nullptr);
  EXPECT_EQ(renderer->CREATETEXTURE(TT_COLOR32, 0, 4, false), nullptr);
}

TEST(FrameBufferTexture, LockedRowsRunBottomUpAndOnlyOneLockAtATime) {
  THeadlessRenderer renderer(4, 4);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, false));
  auto* surface = dynamic_cast<TFrameBufferSurface*>(texture->GETSURFACE(0));
  ASSERT_NE(surface, nullptr);
  // An empty rectangle locks the whole surface. The second argument is the read-only flag; false
  // means that the unlock marks the rectangle for upload.
  TSysBitmap* bmp = surface->LOCK({}, false);
  ASSERT_NE(bmp, nullptr);
  // While a lock is held, a further one returns null instead of sharing the bitmap.
  EXPECT_EQ(surface->LOCK({}, false), nullptr);
  // Bitmap row 0 is the array's last row, the top of the picture as OpenGL stores it.
  EXPECT_EQ(bmp->SCANLINE(0), surface->DATA() + 3 * 4 * 4);
  // With 4 texels of 4 bytes, bitmap row y starts at byte (3 - y) * 16: row 0 at 48, row 3 at 0. A
  // step from one scan line to the next therefore goes backwards in memory.
  EXPECT_EQ(bmp->SCANLINE(3), surface->DATA());
  // The halves differ, so an upload that turned the picture over would swap the colours checked
  // below.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) Row(bmp, y)[x] = y < 2 ? kRed : kBlue;
  // Unlocking with a bitmap other than the locked one fails and leaves the lock in place, which is
  // why the next call can still succeed.
  EXPECT_FALSE(surface->UNLOCK(nullptr));
  EXPECT_TRUE(surface->UNLOCK(bmp));
  DrawWhole(renderer, texture.get());
  EXPECT_TRUE(ColourNear(renderer.PixelAt(1, 0), kRed));
  EXPECT_TRUE(ColourNear(renderer.PixelAt(1, 3), kBlue));
}

TEST(FrameBufferTexture, LevelRowsLieBackToBackAndPartialUpdatesReachTheirTexels) {
  THeadlessRenderer renderer(256, 4);
  ASSERT_TRUE(renderer.get());
  struct {
    TTextureType Type;
    int32_t Width;
  } const cases[] = {{TT_COLOR32, 128}, {TT_COLOR32, 256}, {TT_GRAY8, 1024}, {TT_COLOR16, 512}};
  for (const auto& c : cases) {
    TRef<T3DTexture> texture(renderer->CREATETEXTURE(c.Type, c.Width, 4, false));
    auto* surface = static_cast<TFrameBufferSurface*>(texture->GETSURFACE(0));
    // No padding at the end of a row, so a level can be passed to GL as one block whatever its
    // width.
    EXPECT_EQ(surface->ROWPIXELS(), c.Width);
    TSysBitmap* bmp = surface->LOCK({}, false);
    // Row 0 lies three rows into the array: 3 * 128 * 4 = 1536 bytes for the first case, and 3072
    // for the other three, whose rows all take 1024 bytes.
    EXPECT_EQ(bmp->SCANLINE(0), surface->DATA() + size_t(3) * c.Width * surface->BYTESPERPIXEL());
    surface->UNLOCK(bmp);
  }
  // Defined whole with a colour a row, then a rectangle on the right replaced: both reach the
  // GPU row by row.
  const TFColorA rows[] = {kRed, kGreen, kBlue, kWhite};
  // Same size as the back buffer, so each texel lands on exactly one pixel.
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 256, 4, false));
  T3DSurface* surface = texture->GETSURFACE(0);
  TSysBitmap* bmp = surface->LOCK({}, false);
  for (int32_t y = 0; y < 4; ++y) std::fill_n(Row(bmp, y), 256, rows[y]);
  surface->UNLOCK(bmp);
  DrawWhole(renderer, texture.get());
  for (int32_t y = 0; y < 4; ++y)
    for (const int32_t x : {0, 10, 128, 255})
      EXPECT_TRUE(ColourNear(renderer.PixelAt(x, y), rows[y])) << x << ", " << y;
  // Lock rectangles count rows from the bottom, with right and bottom exclusive. GL rows 1 and 2
  // of 4 are bitmap rows 2 and 1, so here the same two rows are meant in either direction.
  bmp = surface->LOCK({200, 1, 256, 3}, false);
  // The bitmap still covers the whole surface, hence the offset of 200; 56 texels reach the right
  // edge at 256.
  for (int32_t y = 1; y < 3; ++y) std::fill_n(Row(bmp, y) + 200, 56, kWhite);
  surface->UNLOCK(bmp);
  DrawWhole(renderer, texture.get());
  for (int32_t y = 0; y < 4; ++y) {
    // Texel 199 is the last one left of the rectangle and 200 the first inside it, so an upload
    // shifted by a single texel shows up.
    EXPECT_TRUE(ColourNear(renderer.PixelAt(199, y), rows[y])) << y;
    EXPECT_TRUE(ColourNear(renderer.PixelAt(200, y), y == 1 || y == 2 ? kWhite : rows[y])) << y;
  }
}

TEST(FrameBufferTexture, ReadOnlyLocksLeaveTheTextureCleanAndWrittenRectanglesAddUp) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 8, 8, false));
  auto* fbo = static_cast<TFrameBufferTexture2*>(texture.get());
  test::FillTexture(fbo, std::vector<TFColorA>(64, kRed));
  EXPECT_TRUE(fbo->ISDIRTY());
  DrawWhole(renderer, fbo);
  // The upload during the draw clears the dirty state.
  EXPECT_FALSE(fbo->ISDIRTY());

  T3DSurface* surface = fbo->GETSURFACE(0);
  // A read-only lock may still write the client copy; it is not uploaded.
  TSysBitmap* bmp = surface->LOCK({}, true);
  // Bitmap row 7 is GL row 0, so this texel is (7, 0) in the coordinates of the dirty rectangle.
  Row(bmp, 7)[7] = kBlue;
  surface->UNLOCK(bmp);
  EXPECT_FALSE(fbo->ISDIRTY());
  // Two written rectangles (GL rows) make one upload of their union.
  bmp = surface->LOCK({0, 0, 2, 2}, false);
  // GL texel (0, 0), inside the rectangle locked above.
  Row(bmp, 7)[0] = kGreen;
  surface->UNLOCK(bmp);
  // Nothing is written under this lock, yet its rectangle counts: the unlock goes by what was
  // locked, not by what changed.
  bmp = surface->LOCK({3, 1, 4, 3}, false);
  surface->UNLOCK(bmp);
  EXPECT_TRUE(fbo->ISDIRTY());
  // The union takes the smaller left and top and the larger right and bottom: {0, 0, 2, 2} with
  // {3, 1, 4, 3} gives {0, 0, 4, 3}. It also takes in texels that neither rectangle covered.
  EXPECT_EQ(fbo->DIRTYRECT(), (TRect{0, 0, 4, 3}));
  DrawWhole(renderer, fbo);
  EXPECT_FALSE(fbo->ISDIRTY());
  EXPECT_TRUE(ColourNear(renderer.PixelAt(0, 7), kGreen));
  // The blue written under the read-only lock is in the client copy only. Its x of 7 lies beyond
  // the union's right edge of 4, so the GPU still has red there.
  EXPECT_TRUE(ColourNear(renderer.PixelAt(7, 7), kRed));
}

TEST(FrameBufferTexture, MipmappedOddSizeHasEveryLevelDownToOnePixel) {
  THeadlessRenderer renderer;
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 300, 200, true));
  ASSERT_EQ(texture->GETLEVELSCOUNT(), 9);
  // Each side is halved and rounded down, but never below 1: 75 becomes 37, 25 becomes 12, and 3
  // becomes 1. The longer side decides the count, 300 needing eight halvings to reach 1 and so
  // nine levels.
  const TSize sizes[] = {{300, 200}, {150, 100}, {75, 50}, {37, 25}, {18, 12},
                         {9, 6},     {4, 3},     {2, 1},   {1, 1}};
  for (int32_t level = 0; level < 9; ++level)
    EXPECT_EQ(texture->GETSURFACE(level)->GETSIZE(), sizes[level]) << level;
  // Levels outside 0 to 8 give null on either side of the range.
  EXPECT_EQ(texture->GETSURFACE(9), nullptr);
  EXPECT_EQ(texture->GETSURFACE(-1), nullptr);
  // Every level is defined at the first bind, so the mip-mapped filter samples a complete texture.
  texture->SETMIPLEVELSUSAGE(true);
  // All levels get the same colour, so the result does not depend on which one the filter picks.
  for (int32_t level = 0; level < 9; ++level) {
    T3DSurface* surface = texture->GETSURFACE(level);
    TSysBitmap* bmp = surface->LOCK({}, false);
    bmp->FILLRECT(bmp->BOUNDS(), kGreen);
    surface->UNLOCK(bmp);
  }
  DrawWhole(renderer, texture.get());
  EXPECT_TRUE(ColourNear(renderer.PixelAt(5, 5), kGreen));
}

TEST(FrameBufferTexture, RenderTargetIsDrawnIntoAndReadBackTheRightWayUp) {
  THeadlessRenderer renderer(16, 16);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> target(renderer->CREATETEXTURE(TT_RENDERTARGETALPHA, 8, 8, false));
  T3DSurface* surface = target->GETSURFACE(0);
  // Clip y from 0 to 1 is the upper half; the blue of the clear stays visible below it.
  TRef<T3DVertexList> topHalf(MakeQuadList(renderer.get(), ClipQuad(-1, 0, 1, 1, kRed)));
  renderer->BEGINSCENE();
  ASSERT_TRUE(renderer->SETRENDERTARGET(surface));
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
  renderer->DRAWPRIMITIVE(nullptr, 0, topHalf.get(), DF_COLOR | DF_ALPHA);
  // Null goes back to the back buffer. The target has to be released before it is locked or drawn
  // as a texture further down.
  renderer->SETRENDERTARGET(nullptr);
  renderer->ENDSCENE();
  // For a render target the lock has to fetch what the GPU drew, since nothing was ever written to
  // a client copy.
  TSysBitmap* bmp = surface->LOCK({}, true);
  ASSERT_NE(bmp, nullptr);
  // The rule of one lock at a time holds for read-only locks too.
  EXPECT_EQ(surface->LOCK({}, true), nullptr);
  EXPECT_TRUE(ColourNear(Row(bmp, 1)[3], kRed));
  EXPECT_TRUE(ColourNear(Row(bmp, 6)[3], kBlue));
  EXPECT_TRUE(surface->UNLOCK(bmp));
  // Drawn as a texture, the target shows what was rendered into it.
  DrawWhole(renderer, target.get());
  // The 8 target rows are stretched over 16 pixels, so pixel row 2 shows target row 1 and pixel
  // row 13 shows row 6, the rows checked in the bitmap above.
  EXPECT_TRUE(ColourNear(renderer.PixelAt(8, 2), kRed));
  EXPECT_TRUE(ColourNear(renderer.PixelAt(8, 13), kBlue));
}

TEST(FrameBufferTexture, ARenderTargetsStorageIsMadeWithItNotAtItsFirstDrawing) {
  THeadlessRenderer renderer(16, 16);
  ASSERT_TRUE(renderer.get());
  for (const TTextureType type : {TT_RENDERTARGET, TT_RENDERTARGETALPHA}) {
    SCOPED_TRACE(type);
    TRef<T3DTexture> target(renderer->CREATETEXTURE(type, 64, 32, false));
    auto* fbo = static_cast<TFrameBufferTexture2*>(target.get());
    EXPECT_TRUE(fbo->ISCREATED());
    // Started after the texture was made, so it collects only what the drawing logs.
    test::TLogCapture log;
    renderer->BEGINSCENE();
    ASSERT_TRUE(renderer->SETRENDERTARGET(target->GETSURFACE(0)));
    renderer->CLEAR(nullptr, 0, kGreen, 1, CF_COLOR);
    renderer->SETRENDERTARGET(nullptr);
    renderer->ENDSCENE();
    const std::vector<std::string> lines = log.Lines();
    // std::find returns the end when the line is absent. It compares the whole text, so this check
    // would pass unnoticed if the message were reworded.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "BindRender: Texture is empty"), lines.end());
    TSysBitmap* bmp = target->GETSURFACE(0)->LOCK({}, true);
    ASSERT_NE(bmp, nullptr);
    EXPECT_TRUE(ColourNear(Row(bmp, 5)[40], kGreen));
    target->GETSURFACE(0)->UNLOCK(bmp);
  }
  // A client-memory texture still goes up when first drawn, with its pixels.
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 8, 8, false));
  EXPECT_FALSE(static_cast<TFrameBufferTexture2*>(texture.get())->ISCREATED());
}

// Counts the immediate-mode draws begun, which is how a preload draws its texture once.
struct TDrawCount {
  // GL entries are plain function pointers with no room for a context, so the real entry and the
  // count have to be static.
  static inline decltype(GL.Begin) Forward = nullptr;
  static inline int32_t Begun = 0;
  static void APIENTRY Call(GLenum mode) {
    ++Begun;
    Forward(mode);
  }
};

TEST(FrameBufferTexture, PreloadedOnAnotherThreadIsDrawnWithoutUploadingAgain) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  ASSERT_TRUE(GLDRIVERQUIRKS().UploadCopiesPixels) << "the test's renderer is Mesa's llvmpipe";
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 8, 8, false));
  auto* fbo = static_cast<TFrameBufferTexture2*>(texture.get());
  std::vector<TFColorA> pixels(64, kBlue);
  // The first eight pixels are the top row of the picture, as the check of pixel row 0 at the end
  // shows.
  for (int32_t x = 0; x < 8; ++x) pixels[x] = kGreen;
  test::FillTexture(fbo, pixels);
  // Installs the counter and keeps the real entry in one step. This has to happen before the
  // thread starts, since Call goes through Forward.
  TDrawCount::Forward = std::exchange(GL.Begin, &TDrawCount::Call);
  std::thread loader([&] {
    fbo->PRELOAD();
    // Called on the loader itself and after the preload, because a GL context is current to one
    // thread and only that thread can let go of it.
    fbo->CONTEXT()->RELEASETHREAD();
  });
  // The count is an ordinary integer written on the loader thread; joining first makes it valid to
  // read here and to put the GL entry back.
  loader.join();
  GL.Begin = TDrawCount::Forward;
  // On llvmpipe the upload is done by the copy: a draw would only queue a scene between the
  // engine's frames and wait for them.
  EXPECT_EQ(TDrawCount::Begun, 0);
  // Checked before anything is drawn here, so it is the preload that made the texture clean.
  EXPECT_FALSE(fbo->ISDIRTY());
  DrawWhole(renderer, fbo);
  EXPECT_FALSE(fbo->ISDIRTY());
  EXPECT_TRUE(ColourNear(renderer.PixelAt(3, 0), kGreen));
  EXPECT_TRUE(ColourNear(renderer.PixelAt(3, 5), kBlue));
}

// Passes the driver's uploads on and notes the rectangle of each; of the definitions, whether
// they were given pixels.
struct TUploadLog {
  // The lists grow with every call, so the test empties them after each check, or calls of an
  // earlier step would count towards the next.
  static inline decltype(GL.TexSubImage2D) Forward = nullptr;
  static inline decltype(GL.TexImage2D) ForwardDefine = nullptr;
  static inline std::vector<TRect> Calls;
  static inline std::vector<bool> DefinedWithPixels;
  static void APIENTRY Call(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const void* pixels) {
    // Turns a size into exclusive edges: x 5 with width 28 and y 3 with height 27 become {5, 3,
    // 33, 30}, the form of the lock rectangles.
    Calls.push_back({x, y, x + width, y + height});
    Forward(target, level, x, y, width, height, format, type, pixels);
  }
  static void APIENTRY Define(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                              GLsizei height, GLint border, GLenum format, GLenum type,
                              const void* pixels) {
    // In GL, null pixels reserve storage without filling it.
    DefinedWithPixels.push_back(pixels != nullptr);
    ForwardDefine(target, level, internalFormat, width, height, border, format, type, pixels);
  }
};

// Gives neighbouring rows different colours, so a strip put one row off is noticed. The bytes fit
// for rows 0 to 36: at 36 they are 252 and 75, while y * 7 would wrap from 37 on.
TFColorA RowColour(int32_t y) { return {uint8_t(y * 7), uint8_t(255 - y * 5), 128, 255}; }

TEST(FrameBufferTexture, PicturesGoUpInStripsThatEachCopyAtMostTheirBytes) {
  constexpr int32_t kWidth = 40, kHeight = 37;
  constexpr size_t kRow = kWidth * 4;
  // The update below covers GL rows 3 to 29, texels 5 to 32.
  constexpr TRect kUpdate{5, 3, 33, 30};
  // 28 texels of 4 bytes make 112 bytes, against 160 for a whole row. The same strip size
  // therefore holds more rows of the update than of the whole picture.
  constexpr size_t kUpdateRow = (kUpdate.Right - kUpdate.Left) * 4;
  // In the third case a strip of 3 * 160 + 1 = 481 bytes holds 481 / 160 = 3 whole rows, or 481 /
  // 112 = 4 rows of the update; the odd byte shows that the division rounds down. The last case
  // exceeds the picture's 5920 bytes, so one call may take everything.
  struct TCase {
    size_t StripBytes;
    int32_t WholeRows, UpdateRows;  // rows a call at most, first definition and update
  } const cases[] = {
      {0, kHeight, kUpdate.Bottom - kUpdate.Top},  // one call an area
      {1, 1, 1},                                   // never less than a row
      {3 * kRow + 1, 3, int32_t((3 * kRow + 1) / kUpdateRow)},
      {size_t(1) << 20, kHeight, kUpdate.Bottom - kUpdate.Top},
  };
  THeadlessRenderer renderer(kWidth, kHeight);
  ASSERT_TRUE(renderer.get());
  ASSERT_TRUE(GLDRIVERQUIRKS().UploadInStrips) << "the test's renderer is Mesa's llvmpipe";
  // The strip size is a setting of the whole process, so the old value is kept to be restored at
  // the end.
  const size_t saved = UploadStripBytes();
  TUploadLog::Forward = std::exchange(GL.TexSubImage2D, &TUploadLog::Call);
  TUploadLog::ForwardDefine = std::exchange(GL.TexImage2D, &TUploadLog::Define);
  // Every call lies in the area, takes no more than its rows, and the calls cover it once.
  auto checkCalls = [](const TRect& area, int32_t rows) {
    // Follows the edge reached so far: each call must start where the one before it ended, which
    // rules out gaps, overlaps and a different order.
    int32_t next = area.Top;
    for (const TRect& call : TUploadLog::Calls) {
      EXPECT_EQ(call.Left, area.Left);
      EXPECT_EQ(call.Right, area.Right);
      EXPECT_EQ(call.Top, next);
      EXPECT_LE(call.Height(), rows);
      next = call.Bottom;
    }
    EXPECT_EQ(next, area.Bottom);
    TUploadLog::Calls.clear();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.StripBytes);
    SETUPLOADSTRIPBYTES(c.StripBytes);
    TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, kWidth, kHeight, false));
    T3DSurface* surface = texture->GETSURFACE(0);
    TSysBitmap* bmp = surface->LOCK({}, false);
    for (int32_t y = 0; y < kHeight; ++y) std::fill_n(Row(bmp, y), kWidth, RowColour(y));
    surface->UNLOCK(bmp);
    DrawWhole(renderer, texture.get());
    // Defined in one call with its pixels when not in strips; in strips the definition only
    // makes room, or the whole picture would go up in one copy after all.
    EXPECT_EQ(TUploadLog::DefinedWithPixels, std::vector<bool>{c.StripBytes == 0});
    // The comparison above expects exactly one definition per texture, so the list must start
    // empty for the next case.
    TUploadLog::DefinedWithPixels.clear();
    if (c.StripBytes > 0)
      checkCalls({0, 0, kWidth, kHeight}, c.WholeRows);
    else
      EXPECT_TRUE(TUploadLog::Calls.empty());
    TUploadLog::Calls.clear();
    bmp = surface->LOCK(kUpdate, false);
    bmp->FILLRECT(bmp->BOUNDS(), kWhite);
    surface->UNLOCK(bmp);
    DrawWhole(renderer, texture.get());
    // Only the locked rectangle may go up: its left and right edges must match in each call, not
    // just its rows.
    checkCalls(kUpdate, c.UpdateRows);
    const std::vector<TFColorA> pixels = renderer.ReadBack();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // The pixels read back start at the top, GL rows at the bottom. GL rows 3 to 29 of the
        // update are therefore picture rows 33 to 7.
        const int32_t glRow = kHeight - 1 - y;
        const bool updated = x >= kUpdate.Left && x < kUpdate.Right && glRow >= kUpdate.Top &&
                             glRow < kUpdate.Bottom;
        // Counts mismatches instead of expecting each pixel, so a bad upload gives one failure and
        // not up to 1480.
        wrong += !ColourNear(pixels[size_t(y) * kWidth + x], updated ? kWhite : RowColour(y));
      }
    EXPECT_EQ(wrong, 0);
  }
  GL.TexSubImage2D = TUploadLog::Forward;
  GL.TexImage2D = TUploadLog::ForwardDefine;
  SETUPLOADSTRIPBYTES(saved);
}

// Fills every level of a mip-mapped texture with one colour; level `keepLocked` stays locked.
TSysBitmap* FillLevels(T3DTexture* texture, TFColorA colour, int32_t keepLocked = -1) {
  // Stays null for the default of -1, which matches no level. Otherwise the caller receives a
  // bitmap still locked and has to unlock it on that level's surface.
  TSysBitmap* held = nullptr;
  for (int32_t level = 0; level < texture->GETLEVELSCOUNT(); ++level) {
    T3DSurface* surface = texture->GETSURFACE(level);
    TSysBitmap* bmp = surface->LOCK({}, false);
    bmp->FILLRECT(bmp->BOUNDS(), colour);
    if (level == keepLocked)
      held = bmp;
    else
      surface->UNLOCK(bmp);
  }
  return held;
}

bool HoldsClientPixels(T3DTexture* texture, int32_t level) {
  // The cast is unchecked, so the level must exist and belong to a frame buffer texture.
  return static_cast<TFrameBufferSurface*>(texture->GETSURFACE(level))->HASDATA();
}

TEST(FrameBufferTexture, ATextureWrittenWholeDropsItsClientCopyOnceUploaded) {
  THeadlessRenderer renderer(4, 4);
  ASSERT_TRUE(renderer.get());
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, true));
    ASSERT_EQ(texture->GETLEVELSCOUNT(), 3);
    // Has to be set before the draw, as it is the upload that drops the client pixels or keeps
    // them.
    texture->KeepClientPixels = keep;
    texture->SETMIPLEVELSUSAGE(true);
    FillLevels(texture.get(), kRed);
    DrawWhole(renderer, texture.get());
    EXPECT_TRUE(ColourNear(renderer.PixelAt(1, 1), kRed));
    for (int32_t level = 0; level < 3; ++level)
      EXPECT_EQ(HoldsClientPixels(texture.get(), level), keep);
    // Written whole again, it shows the new picture and drops the copy again.
    FillLevels(texture.get(), kBlue);
    DrawWhole(renderer, texture.get());
    EXPECT_TRUE(ColourNear(renderer.PixelAt(2, 2), kBlue));
    EXPECT_EQ(HoldsClientPixels(texture.get(), 0), keep);
  }

  // An upload while one level is still being written keeps every level: the update is under way,
  // and the level unlocked last must not bring back zeros for the others.
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, true));
  texture->KeepClientPixels = false;
  texture->SETMIPLEVELSUSAGE(true);
  // Level 1 stays locked, while levels 0 and 2 are written and unlocked.
  TSysBitmap* held = FillLevels(texture.get(), kGreen, 1);
  DrawWhole(renderer, texture.get());
  for (int32_t level = 0; level < 3; ++level) EXPECT_TRUE(HoldsClientPixels(texture.get(), level));
  // This unlock ends the update, so the next draw uploads with no level held and every client copy
  // can go.
  EXPECT_TRUE(texture->GETSURFACE(1)->UNLOCK(held));
  DrawWhole(renderer, texture.get());
  EXPECT_TRUE(ColourNear(renderer.PixelAt(1, 1), kGreen));
  for (int32_t level = 0; level < 3; ++level) EXPECT_FALSE(HoldsClientPixels(texture.get(), level));
}

TEST(FrameBufferTexture, PreloadOfACleanTextureOnlySaysSo) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 8, 8, false));
  // Uploads the new texture, so that the second call finds nothing dirty.
  texture->PRELOAD();
  // Created between the two calls, so the expected line can come only from the second.
  test::TLogCapture log;
  texture->PRELOAD();
  std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "--- not dirty. no need to preload"),
            lines.end());
}

}  // namespace
}  // namespace sp
