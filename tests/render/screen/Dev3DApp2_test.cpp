/*
 * Runs the 3D screen, its vertex buffers and its managed textures against a spy renderer that
 * records draws, clears, flushes and presents instead of showing them. Most tests share a fixture
 * that binds a screen to a 320 x 240 device, drives it through BEGINSCENE, painting and ENDPAINT
 * or ENDSCENE, then compares the records with figures worked out by hand. Device changes take
 * effect at the next BEGINSCENE or ASSIGNDEVICE, and may replace the renderer along with its
 * records. A few tests call plain functions for texture sizes, mip levels, colours and monitor
 * choice.
 */
#include "render/screen/Dev3DApp2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/SysBitmapUtils.h"

namespace sp {
namespace {

using test::TSpyEngine;
using test::TSpyEngineScope;
using test::TSpyRenderer;
using test::TSpyTexture;

// A managed texture of one colour.
class TSolidTexture : public TCustomTexture {
 public:
  TSolidTexture(T3DScreen* screen, TSize size, TFColorA colour = {1, 2, 3, 255})
      : TCustomTexture(screen), Colour(colour) {
    SETSIZE(size);
  }
  // Counts its calls, so a test can tell a texture that was filled again from one that was kept.
  void DOUPDATETEXTURE(TSysBitmap* bmp) override {
    ++Fills;
    bmp->FILLRECT(bmp->BOUNDS(), Colour);
  }
  TFColorA Colour;
  int32_t Fills = 0;
};

// Engine is a member, so the spy engine is in place before SetUp makes the screen and stays until
// TearDown has freed it.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, 320, 240}, {}, false);
    Screen = new T3DScreen;
    Screen->ASSIGNDEVICE(Device);
  }
  // The screen goes first because it still refers to the device. A test that has already freed the
  // device must leave Device null, or it would be freed twice here.
  void TearDown() override {
    Free(Screen);
    Free(Device);
  }
  // Looked up at each call, since a device change can replace the renderer and a kept pointer
  // would then be stale.
  TSpyRenderer* Spy() const { return dynamic_cast<TSpyRenderer*>(Screen->RENDERER()); }
  // Adds n single-stage triangles to the buffer.
  static void AddTriangles(TVertexBuffer* buffer, int32_t n, int32_t stages = 1) {
    const TFColorA colours[3] = {};
    const T3DPoint points[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    // One list serves all three corners, with one coordinate for each stage. With zero stages the
    // spans are empty.
    std::vector<TFloatPoint> coords(static_cast<size_t>(stages));
    const std::span<const TFloatPoint> t[3] = {coords, coords, coords};
    for (int32_t i = 0; i < n; ++i) buffer->ADDSLICEDTRIANGLE(stages, colours, points, t);
  }
  static std::vector<size_t> DrawSizes(TSpyRenderer* spy) {
    std::vector<size_t> sizes;
    // Triangles are sent as three separate vertices each, so a draw of 96 vertices counts as 32.
    for (const auto& draw : spy->Draws) sizes.push_back(draw.Vertices.size() / 3);
    return sizes;
  }

  TSpyEngineScope Engine;
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
};

TEST_F(ScreenTest, BatchesSplitAtTheBufferCapacityAndAtTheScreensOwnSize) {
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {16, 16}));
  TCustomTexture* textures[] = {texture.get()};
  {
    TRef<TVertexBuffer> buffer(new TVertexBuffer(Screen));
    buffer->BEGINPAINT(textures, 1);
    EXPECT_EQ(buffer->CAPACITY(), 1024);
    // One triangle more than the capacity: the first 1024 go out as a full batch and the last one
    // waits for ENDPAINT.
    AddTriangles(buffer.get(), 1025);
    buffer->ENDPAINT();
    EXPECT_EQ(DrawSizes(Spy()), (std::vector<size_t>{1024, 1}));
  }
  // Drops the records of the first buffer, so that the list below holds only the batches of the
  // screen's own buffer.
  Spy()->Draws.clear();
  Screen->BEGINSCENE();
  TVertexBuffer* own = Screen->VERTEXBUFFER();
  own->BEGINPAINT(textures, 1);
  AddTriangles(own, 100);
  own->ENDPAINT();
  // The screen's own buffer splits at 32 triangles: 100 = 3 * 32 + 4, with the 4 drawn by
  // ENDPAINT.
  EXPECT_EQ(DrawSizes(Spy()), (std::vector<size_t>{32, 32, 32, 4}));
}

TEST_F(ScreenTest, AMultiStageBatchBeyondItsCountGrowsInsteadOfOverrunning) {
  TRef<TSolidTexture> a(new TSolidTexture(Screen, {16, 16})), b(new TSolidTexture(Screen, {8, 8}));
  TCustomTexture* textures[] = {a.get(), b.get()};
  TRef<TVertexBuffer> buffer(new TVertexBuffer(Screen));
  // The 70 two-stage triangles added below far exceed this count. Unlike the single-stage batches
  // above, they must not be split: the buffer grows and sends them in one draw.
  buffer->SETCOUNT(4, 2);
  buffer->BEGINPAINT(textures, 2);
  AddTriangles(buffer.get(), 70, 2);
  EXPECT_GE(buffer->CAPACITY(), 70);
  buffer->ENDPAINT();
  EXPECT_EQ(DrawSizes(Spy()), (std::vector<size_t>{70}));
}

TEST_F(ScreenTest, EachKindOfBatchPassesItsDrawFlags) {
  TRef<TSolidTexture> opaque(new TSolidTexture(Screen, {16, 16}));
  TRef<TSolidTexture> faded(new TSolidTexture(Screen, {16, 16}));
  // An opacity below 255 is enough to make the stage count as one with alpha, although its pixels
  // are opaque.
  faded->Opacity = 100;
  TRef<TSolidTexture> premultiplied(new TSolidTexture(Screen, {16, 16}));
  premultiplied->SETPREMULTIPLED(true);
  struct TCase {
    const char* Name;
    std::vector<TCustomTexture*> Textures;
    bool ColoredQuad;
    TDrawFlags Expected;
  };
  // The coloured quad mark alone turns the 1 of an opaque stage into 7, and so does a single
  // premultiplied stage, even when it comes second.
  const TCase cases[] = {
      {"no stage", {}, false, 6},
      {"one opaque stage", {opaque.get()}, false, 1},
      {"two stages", {opaque.get(), opaque.get()}, false, 1},
      {"coloured quad", {opaque.get()}, true, 7},
      {"premultiplied stage", {opaque.get(), premultiplied.get()}, false, 7},
      {"one stage with alpha", {faded.get()}, false, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TVertexBuffer> buffer(new TVertexBuffer(Screen));
    int32_t stages = static_cast<int32_t>(c.Textures.size());
    // The mark is set before BEGINPAINT, while the batch is still empty.
    buffer->SETCOLOREDQUAD(c.ColoredQuad);
    buffer->BEGINPAINT(c.Textures, stages);
    AddTriangles(buffer.get(), 1, stages);
    // One triangle does not fill the buffer, so it is still waiting here. Clearing now removes the
    // earlier cases' draws and leaves exactly the one that ENDPAINT makes.
    Spy()->Draws.clear();
    buffer->ENDPAINT();
    ASSERT_EQ(Spy()->Draws.size(), 1u);
    EXPECT_EQ(Spy()->Draws[0].Flags, c.Expected);
  }
}

TEST_F(ScreenTest, TexelCoordinatesOfTheLogicalSizeMapOntoThePowerOfTwoBacking) {
  // Neither side is a power of two: 300 is rounded up to 512 and 200 to 256, so the picture covers
  // only part of its backing.
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {300, 200}));
  EXPECT_EQ(texture->BACKINGWIDTH(), 512);
  EXPECT_EQ(texture->BACKINGHEIGHT(), 256);
  TCustomTexture* textures[] = {texture.get()};
  TVertexBuffer* buffer = Screen->VERTEXBUFFER();
  Screen->BEGINSCENE();
  buffer->BEGINPAINT(textures, 1);
  const TFColorA colours[3] = {};
  const T3DPoint points[3] = {{0, 0, 0}, {300, 0, 0}, {0, 200, 0}};
  // Coordinates are given in texels of the logical size and are independent of the positions: the
  // third point lies at x = 0 but takes its texel from x = 300.
  const TFloatPoint p0[] = {{0, 0}}, p1[] = {{300, 0}}, p2[] = {{300, 200}};
  const std::span<const TFloatPoint> coords[3] = {p0, p1, p2};
  buffer->ADDSLICEDTRIANGLE(1, colours, points, coords);
  buffer->ENDPAINT();
  ASSERT_EQ(Spy()->Draws.size(), 1u);
  const std::vector<TVertexParams>& v = Spy()->Draws[0].Vertices;
  // Texels are divided by the backing size, not the logical one: 300 / 512 = 0.5859375 and 200 /
  // 256 = 0.78125. Dividing by the logical size would give 1 for both.
  EXPECT_FLOAT_EQ(v[2].Tex[0].U, 0.5859375f);
  EXPECT_FLOAT_EQ(v[2].Tex[0].V, 0.78125f);
  // Object pixels become vertex coordinates of the 320 x 240 device.
  EXPECT_FLOAT_EQ(v[0].X, -1);
  // The y axis is turned over: row 0 becomes 1 and row 240 becomes -1, so row 200 gives 1 - 200 /
  // 120, about -0.667.
  EXPECT_FLOAT_EQ(v[0].Y, 1);
  EXPECT_FLOAT_EQ(v[1].X, 300.0f / 160 - 1);
  EXPECT_FLOAT_EQ(v[2].Y, 1 - 200.0f / 120);
}

TEST(ManagedTexture, BackingsArePowersOfTwoOfAtLeast32) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 32},  {1, 32},    {10, 32},    {32, 32},
                                               {33, 64}, {300, 512}, {1080, 2048}};
  for (auto [size, expected] : cases) {
    // Starts at a value that no case expects, so a call that left it unset would fail the check.
    double recip = -1;
    EXPECT_EQ(NEARESTTEXSIZE(size, recip), expected) << size;
    // The reciprocal belongs to the backing: 33 gives 1 / 64. Size 0 still gets a backing of 32,
    // but its reciprocal is 0.
    EXPECT_DOUBLE_EQ(recip, size < 1 ? 0 : 1.0 / expected);
  }
}

TEST_F(ScreenTest, SameSizeKeepsTheGpuTextureAndANewOneDropsIt) {
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {10, 10}));
  // GETTEXTURE makes and fills the GPU texture when there is none, whereas GPUTEXTURE, used below,
  // only reports what is held.
  T3DTexture* gpu = texture->GETTEXTURE();
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(texture->BACKINGWIDTH(), 32);
  EXPECT_EQ(texture->Fills, 1);
  texture->SETSIZE({10, 10});
  EXPECT_EQ(texture->GPUTEXTURE(), gpu);
  // A width of 40 no longer fits the backing of 32. The old GPU texture is dropped at once, and
  // the next GETTEXTURE makes one 64 wide.
  texture->SETSIZE({40, 10});
  EXPECT_EQ(texture->GPUTEXTURE(), nullptr);
  EXPECT_NE(texture->GETTEXTURE(), nullptr);
  EXPECT_EQ(texture->BACKINGWIDTH(), 64);
}

TEST(MakeMipLevel, HalvedSizesAverageTwoByTwoOtherSizesResizeBilinearly) {
  TRef<TSysBitmap> source(ALLOCSYSBITMAP(4, 2, PF_BGRA8));
  // One row of a single bright pixel: a 2 x 2 average gives a quarter of it, where a 1-2-1 filter
  // would spread it over both destination pixels.
  const uint8_t values[2][4] = {{0, 200, 0, 0}, {0, 0, 0, 0}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      reinterpret_cast<TFColorA*>(source->SCANLINE(y))[x] = {values[y][x], 0, 0, 255};
  // Exactly half of 4 x 2 in both directions, which selects the two by two average.
  TRef<TSysBitmap> half(ALLOCSYSBITMAP(2, 1, PF_BGRA8));
  MAKEMIPLEVEL(source.get(), half.get());
  auto* row = reinterpret_cast<TFColorA*>(half->SCANLINE(0));
  // (0 + 200 + 0 + 0) / 4 = 50 for the left block, while the right block holds only zeros. Alpha
  // averages to 255.
  EXPECT_EQ(row[0], (TFColorA{50, 0, 0, 255}));
  EXPECT_EQ(row[1], (TFColorA{0, 0, 0, 255}));

  // A width of 3 is not half of 4, so this level must match the bilinear resize byte for byte.
  TRef<TSysBitmap> odd(ALLOCSYSBITMAP(3, 1, PF_BGRA8)), expected(ALLOCSYSBITMAP(3, 1, PF_BGRA8));
  MAKEMIPLEVEL(source.get(), odd.get());
  BMP32_BILINEARRESIZE(source.get(), expected.get());
  for (int32_t x = 0; x < 3; ++x)
    EXPECT_EQ(reinterpret_cast<TFColorA*>(odd->SCANLINE(0))[x],
              reinterpret_cast<TFColorA*>(expected->SCANLINE(0))[x]);
}

TEST_F(ScreenTest, MipLevelsAreMadeFromTheLevelAbove) {
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {32, 32}, {40, 80, 120, 255}));
  // Set before the first GETTEXTURE, so that the GPU texture is made with its levels.
  texture->SETANISOTROPIC(true);
  auto* gpu = dynamic_cast<TSpyTexture*>(texture->GETTEXTURE());
  ASSERT_NE(gpu, nullptr);
  // A side of 32 halves through 16, 8, 4, 2 and 1, which makes six levels.
  ASSERT_EQ(gpu->GETLEVELSCOUNT(), 6);
  // Averaging one colour gives the same colour, so an exact comparison holds at each level. Pixel
  // (0, 0) exists even in the last level of 1 x 1.
  for (int32_t level = 0; level < 6; ++level)
    EXPECT_EQ(gpu->LEVEL(level)->PIXEL(0, 0), (TFColorA{40, 80, 120, 255})) << level;
}

TEST_F(ScreenTest, AFailingRenderTargetReleasesManagedTexturesUpperHalfFirst) {
  std::vector<TRef<TSolidTexture>> managed;
  for (int i = 0; i < 10; ++i) {
    managed.emplace_back(new TSolidTexture(Screen, {16, 16}));
    ASSERT_NE(managed.back()->GETTEXTURE(), nullptr);
  }
  // At each attempt, how many of the managed textures still hold a GPU texture, from the first.
  std::vector<int> heldAtAttempt;
  bool succeedOnThird = false;
  int attempts = 0;
  // Stands in for the driver's answer when a texture is made. Other kinds are accepted, so the
  // managed textures can be made, while render targets are refused until the test allows one.
  Spy()->Accept = [&](TTextureType kind) {
    if (kind != TT_RENDERTARGET) return true;
    int held = 0;
    while (held < 10 && managed[held]->GPUTEXTURE()) ++held;
    // Nothing may be held after the first gap, which shows that textures are released from the end
    // of the list.
    for (int i = held; i < 10; ++i) EXPECT_EQ(managed[i]->GPUTEXTURE(), nullptr);
    heldAtAttempt.push_back(held);
    // The attempts are counted only once succeedOnThird is set, because the left side is evaluated
    // first. The failing run therefore does not use up any of the three.
    return succeedOnThird && ++attempts == 3;
  };
  struct TTarget : TCustomTexture {
    using TCustomTexture::TCustomTexture;
    void DOUPDATETEXTURE(TSysBitmap*) override {}
  };
  {
    test::TLogCapture log;
    TRef<TTarget> target(new TTarget(Screen));
    target->SETTEXTURETYPE(TT_RENDERTARGET);
    target->SETSIZE({64, 64});
    EXPECT_EQ(target->GETTEXTURE(), nullptr);
    // The number held is halved and rounded down after each refusal: 10, 5, 2, 1, 0. When none is
    // left to release, GETTEXTURE gives up and returns null.
    EXPECT_EQ(heldAtAttempt, (std::vector<int>{10, 5, 2, 1, 0}));
    std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tmpTexListcount= 10"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Released Managed Texs from 5 to 9; Rt Create 1nd Attempt Ok= FALSE"),
              lines.end());
  }
  // Makes the released textures again, so that the second run also starts with ten.
  for (auto& texture : managed) texture->GETTEXTURE();
  heldAtAttempt.clear();
  succeedOnThird = true;
  TRef<TTarget> target(new TTarget(Screen));
  target->SETTEXTURETYPE(TT_RENDERTARGET);
  target->SETSIZE({64, 64});
  EXPECT_NE(target->GETTEXTURE(), nullptr);
  // The third attempt succeeds with two textures left, so nothing more is released and managed[0]
  // and managed[1] keep theirs.
  EXPECT_EQ(heldAtAttempt, (std::vector<int>{10, 5, 2}));
  EXPECT_NE(managed[1]->GPUTEXTURE(), nullptr);
}

TEST_F(ScreenTest, AShaderIsCompiledOnItsFirstUseAndOnlyThen) {
  const int32_t before = Spy()->ShadersRegistered;
  TRef<TShader> shader(new TShader(Screen, "void main() {}", ST_FRAGMENT));
  // Making the shader object registers nothing with the renderer; the first GPUSHADER does, and
  // the second call reuses its result.
  EXPECT_EQ(Spy()->ShadersRegistered, before);
  EXPECT_NE(shader->GPUSHADER(), nullptr);
  EXPECT_NE(shader->GPUSHADER(), nullptr);
  EXPECT_EQ(Spy()->ShadersRegistered, before + 1);
}

TEST_F(ScreenTest, DeviceChangesRecreateTheRendererAndShadersComeBackOnce) {
  int32_t made = TSpyEngine::RenderersMade;
  TRef<TShader> shader(new TShader(Screen, "void main() {}", ST_FRAGMENT));
  EXPECT_NE(shader->GPUSHADER(), nullptr);
  // Assigning the device it already has, with unchanged parameters, keeps the renderer.
  Screen->ASSIGNDEVICE(Device);
  EXPECT_EQ(TSpyEngine::RenderersMade, made);
  Screen->BEGINSCENE();
  EXPECT_EQ(TSpyEngine::RenderersMade, made);

  test::TLogCapture log;
  Device->SETPARAMS({0, 0, 400, 300}, {}, false);
  // BEGINSCENE compares the device's parameters with those in use and makes a new renderer when
  // they differ.
  Screen->BEGINSCENE();
  EXPECT_EQ(TSpyEngine::RenderersMade, made + 1);
  EXPECT_EQ(Screen->DEVICERECT(), (TRect{0, 0, 400, 300}));
  // The new renderer compiles the shader when it is next used.
  EXPECT_EQ(Spy()->ShadersRegistered, 0);
  EXPECT_NE(shader->GPUSHADER(), nullptr);
  EXPECT_EQ(Spy()->ShadersRegistered, 1);
  Screen->BEGINSCENE();
  EXPECT_EQ(Spy()->ShadersRegistered, 1);
  std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "T3DScreen.BeginScene, R= 0, 0, 400, 300"),
            lines.end());

  // Two empty rectangles are the same rectangle.
  Device->SETPARAMS({0, 0, 0, 0}, {}, false);
  Screen->BEGINSCENE();
  // Taken again here because the change to an empty rectangle is not itself under test.
  made = TSpyEngine::RenderersMade;
  // Zero wide and four high, so it is as empty as the rectangle before it although its coordinates
  // differ.
  Device->SETPARAMS({5, 5, 5, 9}, {}, false);
  Screen->BEGINSCENE();
  EXPECT_EQ(TSpyEngine::RenderersMade, made);
}

TEST_F(ScreenTest, FullScreenAndANewDeviceDropEveryGpuObject) {
  // Two monitors side by side, the second starting at x = 1920 and having another size, so the
  // resulting rectangle shows which one was chosen.
  test::TDisplayHooksScope monitors({{{0, 0, 1920, 1080}, 0, 60}, {{1920, 0, 3200, 1024}, 1, 60}});
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {16, 16}));
  ASSERT_NE(texture->GETTEXTURE(), nullptr);
  // The point (2000, 10) places the window on the second monitor.
  Device->SETPARAMS({0, 0, 320, 240}, {2000, 10}, true);
  Screen->BEGINSCENE();
  EXPECT_EQ(texture->GPUTEXTURE(), nullptr);
  // Full screen fills the monitor that holds most of the window.
  EXPECT_EQ(Screen->DEVICERECT(), (TRect{1920, 0, 3200, 1024}));
  ASSERT_NE(texture->GETTEXTURE(), nullptr);
  TRef<TDrawDevice> other(new TDrawDevice(7));
  other->SETPARAMS({0, 0, 320, 240}, {}, false);
  Screen->ASSIGNDEVICE(other.get());
  // ASSIGNDEVICE drops the GPU objects of the former device itself, without waiting for a
  // BEGINSCENE.
  EXPECT_EQ(texture->GPUTEXTURE(), nullptr);
  EXPECT_EQ(Screen->RENDERER()->GETDEVICE(), other.get());
  // Goes back to the fixture's device, since other is released when the test body ends, before
  // TearDown frees the screen.
  Screen->ASSIGNDEVICE(Device);
}

TEST_F(ScreenTest, AFreedDeviceLeavesTheScreenWithoutWindow) {
  Screen->BEGINSCENE();
  // Also sets Device to null, which keeps TearDown from freeing it a second time.
  FreeAndNil(Device);
  EXPECT_EQ(Screen->DEVICE(), nullptr);
  EXPECT_FALSE(Screen->GETINITED());
  // Without a device there is nothing to present, and ENDSCENE reports that by returning false
  // rather than failing.
  EXPECT_FALSE(Screen->ENDSCENE(true));
  test::TLogCapture log;
  Screen->REASSIGNDEVICE();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"No window to draw"}));
}

TEST_F(ScreenTest, AnUnshownSceneGoesToTheDriverWithItsLastBatchAndAShownOneIsPresented) {
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {16, 16}));
  TCustomTexture* textures[] = {texture.get()};
  // There is no ENDPAINT here on purpose: the two triangles are still in the buffer when ENDSCENE
  // is called.
  auto scene = [&](bool present) {
    Screen->BEGINSCENE();
    Screen->VERTEXBUFFER()->BEGINPAINT(textures, 1);
    AddTriangles(Screen->VERTEXBUFFER(), 2);
    return Screen->ENDSCENE(present);
  };
  // Drawn ahead: what is still buffered is drawn, then sent on, not left for the next frame.
  EXPECT_TRUE(scene(false));
  EXPECT_EQ(Spy()->Flushes, 1);
  // The count of draws at the moment of the flush shows the order: the last batch was drawn first,
  // then sent on.
  EXPECT_EQ(Spy()->DrawsAtFlush, 1u);
  EXPECT_EQ(Spy()->Presents, 0);
  // A frame's presenting sends its drawing on by itself.
  EXPECT_TRUE(scene(true));
  EXPECT_EQ(Spy()->Presents, 1);
  EXPECT_EQ(Spy()->Flushes, 1);
}

TEST_F(ScreenTest, ClearingReachesOnePixelBeyondEveryEdgeAndClearExOnlyItsRectangle) {
  Screen->BEGINSCENE();
  const TFColorA grey{50, 60, 70, 255};
  Screen->CLEAR(grey, true);
  Screen->CLEAR(grey, false);
  Screen->CLEAREX(grey, {10, 20, 30, 40});
  const auto& clears = Spy()->Clears;
  ASSERT_EQ(clears.size(), 3u);
  // The 320 x 240 device widened by one pixel on each side. The second argument of CLEAR decides
  // whether depth is cleared along with colour.
  EXPECT_EQ(clears[0].Rect, (TRect{-1, -1, 321, 241}));
  EXPECT_EQ(clears[0].Flags, CF_COLOR | CF_DEPTH);
  EXPECT_FLOAT_EQ(clears[0].Depth, 1);
  EXPECT_EQ(clears[1].Flags, CF_COLOR);
  EXPECT_EQ(clears[2].Rect, (TRect{10, 20, 30, 40}));
  EXPECT_EQ(clears[2].Flags, CF_COLOR);
  // CLEAREX leaves depth alone: its flags name only colour, and the depth it passes is 0 instead
  // of 1.
  EXPECT_FLOAT_EQ(clears[2].Depth, 0);
  EXPECT_EQ(clears[2].Colour, grey);
}

TEST(Screen, PremultipliedColoursScaleByAlphaTruncated) {
  // Each channel becomes channel * alpha / 255 without rounding, and alpha stays. With alpha 1,
  // 254 / 255 falls to 0 and only 255 still gives 1.
  const std::pair<TFColorA, TFColorA> cases[] = {
      {{255, 255, 255, 128}, {128, 128, 128, 128}},
      {{10, 100, 200, 0}, {0, 0, 0, 0}},
      {{10, 100, 200, 255}, {10, 100, 200, 255}},
      {{3, 255, 254, 1}, {0, 1, 0, 1}},
  };
  for (auto [colour, expected] : cases) EXPECT_EQ(T3DScreen::PREMULTCOLOR(colour), expected);
}

TEST_F(ScreenTest, QuadsCarryTheirOpacityAndNothingIsDrawnAtZero) {
  Screen->BEGINSCENE();
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {64, 20}));
  texture->Opacity = 0;
  Screen->DRAWQUAD(texture.get(), {10, 10, 0}, {64, 0, 0}, {0, 20, 0}, {0, 0, 64, 20});
  EXPECT_TRUE(Spy()->Draws.empty());
  texture->Opacity = 128;
  // The quad is drawn at once, without a later ENDPAINT or ENDSCENE, so its draw can be checked
  // straight away.
  Screen->DRAWQUAD(texture.get(), {10, 10, 0}, {64, 0, 0}, {0, 20, 0}, {0, 0, 64, 20});
  ASSERT_EQ(Spy()->Draws.size(), 1u);
  const test::TSpyDraw& draw = Spy()->Draws[0];
  EXPECT_EQ(draw.Flags, 7u);
  ASSERT_EQ(draw.Vertices.size(), 6u);
  // White scaled by the opacity: 255 * 128 / 255 = 128 in the colour channels as well as in alpha.
  for (const TVertexParams& v : draw.Vertices) EXPECT_EQ(v.Color, (TFColorA{128, 128, 128, 128}));
  // The far corner: texel (64, 20) of a 64 x 32 backing.
  EXPECT_FLOAT_EQ(draw.Vertices[4].Tex[0].U, 1);
  EXPECT_FLOAT_EQ(draw.Vertices[4].Tex[0].V, 0.625f);
  // The quad starts at x = 10 and is 64 wide, so its far edge is pixel 74, which gives 74 / 160 -
  // 1 = -0.5375.
  EXPECT_FLOAT_EQ(draw.Vertices[4].X, 74.0f / 160 - 1);
}

TEST_F(ScreenTest, AColouredQuadGivesEachCornerItsColourAndEachStageItsRectangle) {
  Screen->BEGINSCENE();
  TRef<TSolidTexture> a(new TSolidTexture(Screen, {64, 64})),
      b(new TSolidTexture(Screen, {32, 32}));
  const TFColorA colours[4] = {{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}};
  // The stages have different sizes and rectangles, so mixing up their coordinates would show in
  // Tex[1].
  const TQuadStage stages[] = {{a.get(), {0, 0, 64, 64}}, {b.get(), {8, 16, 24, 32}}};
  Screen->DRAWCOLOREDQUAD({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, colours, stages);
  ASSERT_EQ(Spy()->Draws.size(), 1u);
  EXPECT_EQ(Spy()->Draws[0].Flags, 7u);
  EXPECT_EQ(Spy()->Draws[0].Textures.size(), 2u);
  const std::vector<TVertexParams>& v = Spy()->Draws[0].Vertices;
  ASSERT_EQ(v.size(), 6u);
  // Corner by position: (x, y) in clip space gives which of the four it is.
  for (const TVertexParams& vertex : v) {
    // The quad covers a quarter of the device, so x is -1 or 0 and y is 1 or 0. Bit 0 marks the
    // right side and bit 1 the lower one, which is also the order of colours: top left, top right,
    // bottom left, bottom right.
    int corner = (vertex.X > -0.5f ? 1 : 0) + (vertex.Y < 0.5f ? 2 : 0);
    EXPECT_EQ(vertex.Color, colours[corner]);
    // The second stage is divided by its own backing of 32: U is 0.25 or 0.75, V is 0.5 or 1.
    EXPECT_FLOAT_EQ(vertex.Tex[1].U, (corner & 1) ? 24.0f / 32 : 8.0f / 32);
    EXPECT_FLOAT_EQ(vertex.Tex[1].V, (corner & 2) ? 32.0f / 32 : 16.0f / 32);
  }
  // The screen's own batch is back to no mark and no stages.
  EXPECT_EQ(Screen->VERTEXBUFFER()->STAGES(), 0);
}

TEST_F(ScreenTest, TheBackBufferIsNeverPoppedAndATargetGetsItsPartOfThePicture) {
  Device->SETPARAMS({0, 0, 1024, 768}, {}, false);
  Screen->BEGINSCENE();
  EXPECT_EQ(Screen->GETRTCOUNT(), 1);
  // Overwrites the view matrix, so the check below passes only if SETRENDERTARGET writes it again.
  Spy()->Matrices[MT_VIEW] = {};
  // With only the back buffer on the stack, null removes nothing but still sets the matrices.
  Screen->SETRENDERTARGET(nullptr);
  EXPECT_EQ(Screen->GETRTCOUNT(), 1);
  EXPECT_FLOAT_EQ(Spy()->Matrices[MT_VIEW].M[0][0], 1);

  struct TTarget : TCustomTexture {
    using TCustomTexture::TCustomTexture;
    void DOUPDATETEXTURE(TSysBitmap*) override {}
  };
  TRef<TTarget> target(new TTarget(Screen));
  target->SETTEXTURETYPE(TT_RENDERTARGET);
  target->SETSIZE({256, 256});
  Screen->SETRENDERTARGET(target.get(), 100, 50);
  EXPECT_EQ(Screen->GETRTCOUNT(), 2);
  // The clip rectangle is in the target's own pixels, while GETRTRECT places the target on the
  // device: 100 + 256 = 356 and 50 + 256 = 306.
  EXPECT_EQ(Screen->CLIPRECT(), (TRect{0, 0, 256, 256}));
  EXPECT_EQ(Screen->GETRTRECT(), (TRect{100, 50, 356, 306}));
  // Device pixel (100, 50) lands on the target's top-left corner in clip space.
  const TTransformMatrix* m = Spy()->Matrices;
  // The pixel in the device's clip space: x is about -0.805 and y about 0.870. The view matrix
  // shifts this point through its third row before the projection scales it.
  float x = 100.0f * 2 / 1024 - 1, y = 1 - 50.0f * 2 / 768;
  float vx = x + m[MT_VIEW].M[2][0], vy = y + m[MT_VIEW].M[2][1];
  EXPECT_NEAR(vx * m[MT_PROJECTION].M[0][0], -1, 1e-5);
  EXPECT_NEAR(vy * m[MT_PROJECTION].M[1][1], 1, 1e-5);
  Screen->SETRENDERTARGET(nullptr);
  EXPECT_EQ(Screen->GETRTCOUNT(), 1);
  EXPECT_EQ(Screen->GETRTRECT(), (TRect{0, 0, 1024, 768}));
}

TEST_F(ScreenTest, AntialiasedEdgesUseTheirLayoutsAndFadeTheOuterRing) {
  Screen->BEGINSCENE();
  const TFColorA red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255},
      white{255, 255, 255, 255};
  const TFColorA colours[4] = {red, green, blue, white};
  struct TCase {
    int32_t Edges;
    size_t Triangles;
  };
  // Each set of edges has its own layout: no edge needs just the two triangles of the box, two
  // opposite edges take more than two adjacent ones, and all four use nine cells of two triangles.
  const TCase cases[] = {
      {0, 2},
      {AAE_LEFT, 4},
      {AAE_BOTTOM, 4},
      {AAE_LEFT | AAE_TOP, 12},
      {AAE_LEFT | AAE_RIGHT, 14},
      {AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM, 18},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Edges);
    TAntialiaseCoords grid;
    Screen->CALCANTIALIASECOORDS({10, 20, 0}, {100, 0, 0}, {0, 50, 0}, Screen->DEFAULTCAMERA(),
                                 c.Edges, grid);
    // Flagged edges move one pixel out, the others stay on the corner.
    EXPECT_NEAR(grid.Points[4].X, (c.Edges & AAE_LEFT) ? 9 : 10, 1e-3);
    EXPECT_NEAR(grid.Points[13].Y, (c.Edges & AAE_BOTTOM) ? 71 : 70, 1e-3);
    // The texture coordinate moves with the point: one pixel of a box 100 wide is 0.01 beyond the
    // edge.
    EXPECT_NEAR(grid.UV[4].X, (c.Edges & AAE_LEFT) ? -0.01 : 0, 1e-4);
    Spy()->Draws.clear();
    Screen->DRAWANTIALIASECOORDS(c.Edges, colours, grid, {});
    ASSERT_EQ(Spy()->Draws.size(), 1u);
    const std::vector<TVertexParams>& v = Spy()->Draws[0].Vertices;
    EXPECT_EQ(v.size(), c.Triangles * 3);
    for (const TVertexParams& vertex : v) {
      // The box in clip space, x from pixel 10 to 110 and y from 20 to 70, with a small tolerance
      // for rounding.
      bool inside = vertex.X >= -1 + 20.0f / 320 - 1e-4 && vertex.X <= -1 + 220.0f / 320 + 1e-4 &&
                    vertex.Y <= 1 - 40.0f / 240 + 1e-4 && vertex.Y >= 1 - 140.0f / 240 - 1e-4;
      // Vertices of the outer ring are fully transparent, so the colour fades to nothing across
      // the added pixel.
      if (!inside) {
        EXPECT_EQ(vertex.Color.A, 0);
      }
    }
  }
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

TEST(MonitorBounds, TheMonitorSharingMostAreaWinsAndTheFirstOtherwise) {
  const TRect left{0, 0, 1000, 800}, right{1000, 0, 2000, 800};
  test::TDisplayHooksScope monitors({{left, 1, 60}, {right, 2, 60}});
  // The first rectangle shares 100 x 100 pixels with the left monitor and 200 x 100 with the
  // right. The second shares 200 x 100 with both, and the earlier monitor in the list is kept.
  const std::pair<TRect, TRect> cases[] = {
      {{900, 0, 1200, 100}, right},      // more on the right
      {{800, 0, 1200, 100}, left},       // a tie: the first
      {{5000, 5000, 5100, 5100}, left},  // nowhere: the first
      {{1500, 10, 1600, 20}, right},
  };
  for (auto [rect, expected] : cases) EXPECT_EQ(GETBOUNDSOFCURMONITOR(rect), expected);
}

}  // namespace
}  // namespace sp
