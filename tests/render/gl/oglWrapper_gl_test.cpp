/*
 * Drives the OpenGL renderer on a headless device and judges it mostly by the pixels read back. A
 * typical test makes textures and a quad list, clears and draws between BEGINSCENE and ENDSCENE,
 * and compares single pixels or the whole picture with values worked out by hand. The engine tests
 * instead change global state first: the list of checkers, the loader or the display hooks, which
 * have to be put back for the tests that follow. Other tests cover refused arguments, logged
 * errors and objects that outlive their device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "CaptureStdout.h"
#include "GlFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "render/device/DisplayHooks.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"
#include "render/gl/oglmacExt.h"

namespace sp {
namespace {

using test::ClipQuad;
using test::ColourNear;
using test::MakeQuadList;
using test::THeadlessRenderer;

// Members come in the order blue, green, red, alpha, so the 255 in third place makes this red.
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kWhite{255, 255, 255, 255};
constexpr TFColorA kBlack{0, 0, 0, 255};

bool SameRgb(TFColorA a, TFColorA b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

// A software texture whose class tells which checker's factory made it.
template <int N>
class TTaggedTexture : public TSoftwareTexture {
 public:
  using TSoftwareTexture::TSoftwareTexture;
};
template <int N>
T3DTexture* MakeTagged(TOpenGLRenderer* renderer, TTextureType, int32_t width, int32_t height, bool,
                       TRenderError& error) {
  error = RE_NONE;
  return new TTaggedTexture<N>(renderer, width, height);
}
// The renderer's own software textures, without the frame-buffer textures the driver offers.
class TSoftwareTexturesOnly {
 public:
  // Has to stand before the renderer is created, because that is when the checkers choose the
  // factories.
  TSoftwareTexturesOnly() { UNREGISTERCHECK(CHECKAPPLEEXTS); }
  ~TSoftwareTexturesOnly() { REGISTERCHECK(CHECKAPPLEEXTS); }
};

std::string SeenExtensions;
void FirstChecker(const std::string& extensions, TBackBufferFactory&, TTextureFactory& texture,
                  TVertexListFactory&) {
  // Kept so that a test can tell that this checker ran even though a later one replaced its
  // factory.
  SeenExtensions = extensions;
  texture = MakeTagged<1>;
}
void SecondChecker(const std::string&, TBackBufferFactory&, TTextureFactory& texture,
                   TVertexListFactory&) {
  texture = MakeTagged<2>;
}

TEST(OpenGLEngine, FactoriesComeFromTheCheckersInOrderTheLaterWinning) {
  TSoftwareTexturesOnly softwareOnly;
  {
    THeadlessRenderer plain;
    ASSERT_TRUE(plain.get());
    TRef<T3DTexture> texture(plain->CREATETEXTURE(TT_COLOR32, 8, 8, false));
    EXPECT_NE(dynamic_cast<TSoftwareTexture*>(texture.get()), nullptr);
  }
  REGISTERCHECK(FirstChecker);
  REGISTERCHECK(SecondChecker);
  {
    THeadlessRenderer renderer;
    ASSERT_TRUE(renderer.get());
    TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 8, 8, false));
    // Tag 2 proves that the second checker overwrote the first one's choice; the extension string
    // below proves that the first was called too.
    EXPECT_NE(dynamic_cast<TTaggedTexture<2>*>(texture.get()), nullptr);
    EXPECT_NE(SeenExtensions.find("GL_ARB_shader_objects"), std::string::npos);
  }
  // The list of checkers is global, so one left in it would shape the renderers of later tests.
  UNREGISTERCHECK(FirstChecker);
  UNREGISTERCHECK(SecondChecker);
}

TGLProcLoader RealLoader = nullptr;
void* LoaderWithoutBlendFuncSeparate(const char* name) {
  return std::strcmp(name, "glBlendFuncSeparateEXT") == 0 ? nullptr : RealLoader(name);
}

TEST(OpenGLEngine, MissingEntryPointGroupGivesNoRenderer) {
  test::TLogCapture log;
  RealLoader = GLGETPROCADDRESS;
  GLGETPROCADDRESS = LoaderWithoutBlendFuncSeparate;
  THeadlessRenderer renderer;
  GLGETPROCADDRESS = RealLoader;
  EXPECT_EQ(renderer.get(), nullptr);
  auto lines = log.Lines();
  // One missing function fails its group, and the line logged speaks of tex3d rather than of the
  // function withheld.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "tex3d not supported"), lines.end());
}

// A driver that reports no extensions and a vendor of the test's choosing.
decltype(&::glGetString) RealGetString = nullptr;
const char* FakeVendor = "";
const GLubyte* FakeGetString(GLenum name) {
  if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>("");
  if (name == GL_VENDOR) return reinterpret_cast<const GLubyte*>(FakeVendor);
  return RealGetString(name);
}
void* LoaderWithFakeStrings(const char* name) {
  if (std::strcmp(name, "glGetString") != 0) return RealLoader(name);
  // Kept when the table asks for glGetString, which is before anyone can call the replacement
  // through it.
  RealGetString = reinterpret_cast<decltype(&::glGetString)>(RealLoader(name));
  return reinterpret_cast<void*>(FakeGetString);
}

TEST(OpenGLEngine, EmptyExtensionStringStillMakesARendererAndOnlyIntelIsIntel) {
  RealLoader = GLGETPROCADDRESS;
  GLGETPROCADDRESS = LoaderWithFakeStrings;
  REGISTERCHECK(FirstChecker);
  // A starting value that no driver reports, so the empty string below shows that the checker was
  // called with one.
  SeenExtensions = "not asked";
  {
    THeadlessRenderer renderer;
    ASSERT_TRUE(renderer.get());
    EXPECT_EQ(SeenExtensions, "");
    for (auto [vendor, value] : {std::pair{"Intel Inc.", 0x8086u},
                                 {"Intel Inc", 0xFFFFFFFFu},
                                 {"intel inc.", 0xFFFFFFFFu}}) {
      // The vendor is swapped under a living renderer, so GETINFOVALUE has to ask GL afresh. The
      // match is exact: a lost full stop or a small first letter gives 0xFFFFFFFF.
      FakeVendor = vendor;
      EXPECT_EQ(renderer.Engine()->GETINFOVALUE("Vendor", 0), value) << vendor;
    }
  }
  UNREGISTERCHECK(FirstChecker);
  GLGETPROCADDRESS = RealLoader;
  // The next renderer binds the driver's own entry point again.
  THeadlessRenderer again;
  ASSERT_TRUE(again.get());
  const auto* extensions = reinterpret_cast<const char*>(GL.GetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  EXPECT_GT(std::strlen(extensions), 0u);
}

TEST(OpenGLEngine, MonitorIndexIsTheDisplayHoldingMostOfTheRectangle) {
  DISPLAYHOOKS().GetMonitors = [] {
    return std::vector<TMonitorInfo>{{{0, 0, 100, 100}, 7, 60}, {{100, 0, 200, 100}, 9, 75}};
  };
  TRef<T3DEngine> engine(ALLOCENGINE());
  // The first rectangle has 50 columns on display 7 and 60 on display 9. The second has 20 on
  // each, and the display listed first wins the tie.
  struct {
    TRect Rect;
    int32_t Display;
  } cases[] = {
      {{50, 10, 160, 20}, 9},     // more on the second
      {{80, 10, 120, 20}, 7},     // a tie: the first
      {{300, 300, 400, 400}, 0},  // on none
  };
  for (auto& c : cases) EXPECT_EQ(engine->GETMONITORINDEX(c.Rect), c.Display);
  TDisplayMode mode;
  EXPECT_TRUE(engine->GETDISPLAYMODE(mode, 9));
  EXPECT_EQ(mode.Bounds, (TRect{100, 0, 200, 100}));
  EXPECT_EQ(mode.RefreshRate, 75);
  // With the hook gone the index is 0, as for a rectangle on no display.
  DISPLAYHOOKS().GetMonitors = nullptr;
  EXPECT_EQ(engine->GETMONITORINDEX({0, 0, 10, 10}), 0);
  EXPECT_EQ(engine->GETINFOVALUE("MaxTexWidth", 0), 4096u);
  EXPECT_EQ(engine->CANUSESHADER(0), 2);
}

// A 40 x 30 read-back is red where inside(x, y) holds and blue elsewhere.
template <class TInside>
void ExpectRedOnlyWhere(const std::vector<TFColorA>& pixels, TInside inside) {
  ASSERT_EQ(pixels.size(), 40u * 30u);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_TRUE(SameRgb(pixels[y * 40 + x], inside(x, y) ? kRed : kBlue))
          << "at " << x << ", " << y;
}

TEST(OpenGLRenderer, ClearsRectanglesThatAreNotSymmetricTopToBottom) {
  THeadlessRenderer renderer(40, 30);
  ASSERT_TRUE(renderer.get());
  ASSERT_TRUE(renderer->BEGINSCENE());
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR | CF_DEPTH);
  // Rows 2..6 and a block low on the left: y counted from the top, as on screen.
  const TRect rects[] = {{0, 2, 40, 7}, {3, 20, 9, 28}};
  // GL counts rows from the bottom. Left unturned, rows 2 to 6 would come out at 23 to 27 and rows
  // 20 to 27 at 2 to 9.
  renderer->CLEAR(rects, 2, kRed, 1, CF_COLOR);
  ASSERT_TRUE(renderer->ENDSCENE());
  ExpectRedOnlyWhere(renderer.ReadBack(), [](int32_t x, int32_t y) {
    return (y >= 2 && y < 7) || (x >= 3 && x < 9 && y >= 20 && y < 28);
  });
  EXPECT_TRUE(renderer->PRESENT(nullptr, nullptr, 0));
}

// Passes the driver's clears on and counts them.
struct TClearCount {
  // Holds the driver's function while Call sits in the table; it must be set before the first
  // counted clear.
  static inline decltype(GL.Clear) Forward = nullptr;
  static inline int32_t Calls = 0;
  static void APIENTRY Call(GLbitfield mask) {
    ++Calls;
    Forward(mask);
  }
};

TEST(OpenGLRenderer, ClearsOnlyWhatOfARectangleLiesOnTheTarget) {
  THeadlessRenderer renderer(40, 30);
  ASSERT_TRUE(renderer.get());
  ASSERT_TRUE(renderer->BEGINSCENE());
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
  // The hider's frame one pixel around the target, which the driver is not asked to clear; a
  // block over the right edge and one over the bottom edge clear their parts on the target.
  const TRect rects[] = {{-1, -1, 41, 0},  {-1, 0, 0, 30}, {40, 0, 41, 30},
                         {-1, 30, 41, 31}, {36, 4, 45, 8}, {2, 27, 6, 33}};
  // Set to zero after the blue clear, so just the six rectangles are counted.
  TClearCount::Calls = 0;
  // The exchange hands the driver's function to Forward and puts Call in the table; the line after
  // the clear undoes it.
  TClearCount::Forward = std::exchange(GL.Clear, &TClearCount::Call);
  renderer->CLEAR(rects, 6, kRed, 1, CF_COLOR);
  GL.Clear = TClearCount::Forward;
  // Four rectangles lie wholly outside and cost no clear. The other two are cut to the target:
  // columns 36 to 44 become 36 to 39, and rows 27 to 32 become 27 to 29.
  EXPECT_EQ(TClearCount::Calls, 2);
  ASSERT_TRUE(renderer->ENDSCENE());
  ExpectRedOnlyWhere(renderer.ReadBack(), [](int32_t x, int32_t y) {
    return (x >= 36 && y >= 4 && y < 8) || (x >= 2 && x < 6 && y >= 27);
  });
}

TEST(OpenGLRenderer, BackBufferReadsBackRightWayUpAtAnOddWidth) {
  // 37 pixels of 3 bytes: rows that the default pack alignment of 4 would overrun.
  THeadlessRenderer renderer(37, 9);
  ASSERT_TRUE(renderer.get());
  renderer->BEGINSCENE();
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
  // 37 x 3 is 111 bytes, which an alignment of 4 would stretch to 112. The corner at the right end
  // of the last rows would show a shift of that kind, and the top band a picture upside down.
  const TRect top{0, 0, 37, 2}, corner{30, 7, 37, 9};
  renderer->CLEAR(&top, 1, kRed, 1, CF_COLOR);
  renderer->CLEAR(&corner, 1, kGreen, 1, CF_COLOR);
  renderer->ENDSCENE();
  T3DSurface* back = nullptr;
  ASSERT_TRUE(renderer->GETBACKBUFFER(back));
  EXPECT_EQ(back->GETSIZE(), (TSize{37, 9}));
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(37, 9, PF_BGR8));
  ASSERT_TRUE(back->GETDATA(bmp.get()));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 37; ++x) {
      auto* pixel = reinterpret_cast<const TFColor*>(bmp->SCANLINE(y)) + x;
      TFColorA want = y < 2 ? kRed : (x >= 30 && y >= 7) ? kGreen : kBlue;
      ASSERT_TRUE(pixel->R == want.R && pixel->G == want.G && pixel->B == want.B)
          << "at " << x << ", " << y;
    }
  // One column wider than the back buffer, which is enough for a refusal.
  TRef<TSysBitmap> tooLarge(ALLOCSYSBITMAP(38, 9, PF_BGR8));
  EXPECT_FALSE(back->GETDATA(tooLarge.get()));
}

// Draws one full-target quad textured with a single texel over a cleared target and reads back.
struct TBlendCase {
  const char* Name;
  // 0 and 2 both add; 1 takes the maximum.
  TBlendOperation Op;
  bool TexturePremultiplied;
  bool TargetPremultiplied;
  TFColorA Expected;
};

TEST(OpenGLRenderer, BlendingFollowsTheOperationAndPremultipliedAlpha) {
  // Destination: blue 200, alpha 0. Texel: red 200, green 100, alpha 128 (a = 0.502).
  const TFColorA dst{200, 0, 0, 0}, texel{0, 100, 200, 128};
  // Straight alpha gives texel x a + target x (1 - a): blue 200 x 0.498 = 100, green 100 x 0.502 =
  // 50, alpha 128 x 0.502 = 64. A premultiplied texel is added whole, so green stays 100. For a
  // premultiplied target just the alpha is added whole, giving 128. The maximum compares channel
  // by channel and uses no factor.
  const TBlendCase cases[] = {
      {"add, straight alpha", 0, false, false, {100, 50, 100, 64}},
      {"add, premultiplied texture", 0, true, false, {100, 100, 200, 128}},
      {"add, premultiplied target", 0, false, true, {100, 50, 100, 128}},
      {"add, both premultiplied: the texture wins", 0, true, true, {100, 100, 200, 128}},
      {"maximum", 1, false, false, {200, 100, 200, 128}},
      {"two is add", 2, true, false, {100, 100, 200, 128}},
  };
  // Keeps the driver's frame-buffer textures away, because the target below has to be one that
  // renders nowhere of its own.
  TSoftwareTexturesOnly softwareOnly;
  THeadlessRenderer renderer(16, 16);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  TRef<T3DTexture> target(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, false));
  test::FillTexture(texture.get(), {texel});
  target->Premultiplied = true;
  TRef<T3DVertexList> quad(MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, kWhite)));
  for (const TBlendCase& c : cases) {
    SCOPED_TRACE(c.Name);
    renderer->BEGINSCENE();
    renderer->CLEAR(nullptr, 0, dst, 1, CF_COLOR);
    // A software surface renders nowhere of its own: the draw lands on the back buffer, blended
    // for a premultiplied target.
    if (c.TargetPremultiplied) renderer->SETRENDERTARGET(target->GETSURFACE(0));
    texture->Premultiplied = c.TexturePremultiplied;
    renderer->SETBLENDOPERATION(c.Op);
    T3DTexture* textures[] = {texture.get()};
    ASSERT_TRUE(renderer->DRAWPRIMITIVE(textures, 1, quad.get(), DF_TEXTURED));
    renderer->ENDSCENE();
    EXPECT_TRUE(ColourNear(renderer.PixelAt(8, 8), c.Expected));
  }
}

TEST(OpenGLRenderer, DrawFlagsChooseTheColourSource) {
  // Over black, alpha 128 halves what is drawn: blue 50, green 100 and red 200 become 25, 50 and
  // 100, and white becomes 128. Where the colour is made opaque it arrives unchanged.
  const TFColorA vertex{50, 100, 200, 128};
  const TFColorA halfWhite{128, 128, 128, 255};
  struct {
    const char* Name;
    TDrawFlags Flags;
    TFColorA Expected;
  } cases[] = {
      {"vertex colour", DF_COLOR | DF_ALPHA, {25, 50, 100, 255}},
      {"white with the vertex alpha", DF_ALPHA, halfWhite},
      {"vertex colour made opaque", DF_COLOR, {50, 100, 200, 255}},
      {"textured without a source: white with alpha", DF_TEXTURED, halfWhite},
  };
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> white(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  test::FillTexture(white.get(), {kWhite});
  TRef<T3DVertexList> quad(MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, vertex)));
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    renderer->BEGINSCENE();
    renderer->CLEAR(nullptr, 0, kBlack, 1, CF_COLOR);
    T3DTexture* textures[] = {white.get()};
    bool textured = c.Flags & DF_TEXTURED;
    renderer->DRAWPRIMITIVE(textures, textured ? 1 : 0, quad.get(), c.Flags);
    renderer->ENDSCENE();
    TFColorA got = renderer.PixelAt(4, 4);
    // Blending alters the stored alpha too, so it is set to the expected 255 to compare colour
    // alone.
    got.A = 255;
    EXPECT_TRUE(ColourNear(got, c.Expected));
  }
}

TEST(OpenGLRenderer, TextureCoordinatesTurnSoThatVZeroIsThePicturesTop) {
  THeadlessRenderer renderer(20, 20);
  ASSERT_TRUE(renderer.get());
  // A 2 x 2 picture, top row first: red, green / blue, white.
  TRef<T3DTexture> picture(renderer->CREATETEXTURE(TT_COLOR32, 2, 2, false));
  test::FillTexture(picture.get(), {kRed, kGreen, kBlue, kWhite});
  // Nearest filtering keeps each texel a flat block of 10 x 10 pixels; the pixels looked at lie in
  // the middle of the four blocks.
  picture->SETFILTERING(TF_NEAREST);
  auto quad = ClipQuad(-1, -1, 1, 1, kWhite);
  TRef<T3DVertexList> list(MakeQuadList(renderer.get(), quad));
  auto* software = dynamic_cast<TSoftwareVertexList*>(list.get());
  ASSERT_NE(software, nullptr);
  float uv[2];
  // Two floats make 8 bytes a vertex, so 8 * 1 steps to the second vertex of stage 0. V is stored
  // as 1 - V, while U is stored as given.
  std::memcpy(uv, software->BLOCK() + software->INFO().TexCoords[0] + 8 * 1, 8);
  EXPECT_EQ(uv[0], quad[1].Tex[0].U);
  EXPECT_EQ(uv[1], 1 - quad[1].Tex[0].V);
  renderer->BEGINSCENE();
  T3DTexture* textures[] = {picture.get()};
  renderer->DRAWPRIMITIVE(textures, 1, list.get(), DF_TEXTURED);
  renderer->ENDSCENE();
  EXPECT_TRUE(SameRgb(renderer.PixelAt(5, 5), kRed));
  EXPECT_TRUE(SameRgb(renderer.PixelAt(15, 5), kGreen));
  EXPECT_TRUE(SameRgb(renderer.PixelAt(5, 15), kBlue));
  EXPECT_TRUE(SameRgb(renderer.PixelAt(15, 15), kWhite));
}

TEST(OpenGLRenderer, WrittenLockAfterTheUploadReachesTheNextDraw) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false));
  TRef<T3DVertexList> list(MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, kWhite)));
  T3DTexture* textures[] = {texture.get()};
  // The first round draws with red. In the second the same texture has already been used by a
  // draw, so green appears only if the new write was noticed.
  for (TFColorA colour : {kRed, kGreen}) {
    test::FillTexture(texture.get(), {colour});
    renderer->BEGINSCENE();
    renderer->DRAWPRIMITIVE(textures, 1, list.get(), DF_TEXTURED);
    renderer->ENDSCENE();
    EXPECT_TRUE(SameRgb(renderer.PixelAt(4, 4), colour));
  }
  // A read-only lock leaves the texture as it is; a second lock while one is held is refused.
  T3DSurface* surface = texture->GETSURFACE(0);
  TSysBitmap* view = surface->LOCK({}, true);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(surface->LOCK({}, true), nullptr);
  EXPECT_TRUE(surface->UNLOCK(view));
  EXPECT_EQ(texture->GETSURFACE(1), nullptr);
}

TEST(OpenGLRenderer, MatricesPlaceTheWorldThroughViewAndProjection) {
  THeadlessRenderer renderer(40, 20);
  ASSERT_TRUE(renderer.get());
  // Pixels with y downwards to clip space, as row vectors.
  TTransformMatrix projection = GETIDENTITYMATRIX();
  // x becomes x / 20 - 1 and y becomes 1 - y / 10, so 0, 0 is the upper left corner of clip space.
  // With row vectors the shifts stand in row 3.
  projection.M[0][0] = 2.0f / 40;
  projection.M[1][1] = -2.0f / 20;
  projection.M[3][0] = -1;
  projection.M[3][1] = 1;
  TTransformMatrix view = GETIDENTITYMATRIX();
  view.M[3][0] = 1;
  TTransformMatrix world = GETIDENTITYMATRIX();
  world.M[3][0] = 10;
  world.M[3][1] = 5;
  renderer->SETMATRIX(MT_PROJECTION, projection);
  renderer->SETMATRIX(MT_VIEW, view);
  renderer->SETMATRIX(MT_WORLD, world);
  // A 4 x 4 pixel square at the origin, in pixel coordinates.
  TRef<T3DVertexList> list(MakeQuadList(renderer.get(), ClipQuad(0, 4, 4, 0, kRed), 1));
  renderer->BEGINSCENE();
  renderer->CLEAR(nullptr, 0, kBlack, 1, CF_COLOR);
  renderer->DRAWPRIMITIVE(nullptr, 0, list.get(), DF_COLOR);
  renderer->ENDSCENE();
  std::vector<TFColorA> pixels = renderer.ReadBack();
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The square's 0 to 4 moves by 10 + 1 in x through world and view, and by 5 in y. The filled
      // pixels are thus x 11 to 14 and y 5 to 8.
      bool inside = x >= 11 && x < 15 && y >= 5 && y < 9;
      ASSERT_TRUE(SameRgb(pixels[y * 40 + x], inside ? kRed : kBlack)) << x << ", " << y;
    }
  for (TMatrixType kind : {MT_WORLD, MT_VIEW, MT_PROJECTION})
    renderer->SETMATRIX(kind, GETIDENTITYMATRIX());
}

TEST(OpenGLRenderer, TextureStagesBindSoftwareAndVolumeTexturesAndClear) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, false));
  TRef<TVolumeTexture> volume(renderer->CREATEVOLUMETEXTURE(2, 2, 3));
  ASSERT_TRUE(volume);
  // Gives the name bound to the stage, negative if 2D texturing is off there, and 0 if nothing is
  // bound. Unit 0 is made active again, so that looking does not redirect later calls.
  auto boundOn = [](int32_t stage) {
    GLint name = 0;
    GL.ActiveTexture(GL_TEXTURE0 + stage);
    GL.GetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    GLboolean enabled = GL.IsEnabled(GL_TEXTURE_2D);
    GL.ActiveTexture(GL_TEXTURE0);
    return enabled ? name : -name;
  };
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(2, texture.get()));
  EXPECT_EQ(boundOn(2),
            static_cast<GLint>(dynamic_cast<TOpenGLTexture*>(texture.get())->GETNAME()));
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(3, volume.get()));
  // The query is for the 2D binding, so a volume texture reaches its stage as a 2D texture.
  EXPECT_GT(boundOn(3), 0);
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(2, nullptr));
  EXPECT_TRUE(renderer->SETTEXTUREONSTAGE(3, nullptr));
  EXPECT_EQ(boundOn(2), 0);
  EXPECT_EQ(boundOn(3), 0);
  test::CaptureStdout out;
  // A stage of 8 or -1 is refused with false and a printed message.
  EXPECT_FALSE(renderer->SETTEXTUREONSTAGE(8, texture.get()));
  EXPECT_FALSE(renderer->SETTEXTUREONSTAGE(-1, texture.get()));
  EXPECT_NE(out.Finish().find("SetTextureOnStage: stage out of range"), std::string::npos);
}

TEST(OpenGLRenderer, VolumeBoxesLockInsideTheVolumeOnly) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<TVolumeTexture> volume(renderer->CREATEVOLUMETEXTURE(4, 3, 2));
  // The box runs from 1, 1, 0 up to but not including 3, 3, 2, in the order left, top, front,
  // right, bottom, back.
  TSysBitmap* box = volume->LOCKBOX(0, {1, 1, 0, 3, 3, 2});
  ASSERT_NE(box, nullptr);
  // Two rows of each of the two slices.
  EXPECT_EQ(box->Width, 2);
  EXPECT_EQ(box->Height, 4);
  EXPECT_TRUE(volume->UNLOCKBOX(0, box));
  // In turn: right edge 5 beyond width 4, back 3 beyond depth 2, a negative left edge, and an
  // empty box from 2 to 2.
  for (TTexBox outside : {TTexBox{0, 0, 0, 5, 1, 1}, TTexBox{0, 0, 1, 1, 1, 3},
                          TTexBox{-1, 0, 0, 1, 1, 1}, TTexBox{2, 0, 0, 2, 1, 1}})
    EXPECT_EQ(volume->LOCKBOX(0, outside), nullptr);
  EXPECT_EQ(volume->LOCKBOX(1, {0, 0, 0, 1, 1, 1}), nullptr);
}

TEST(OpenGLRenderer, GuardedIndexesReportAndRefuse) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  auto quad = ClipQuad(-1, -1, 1, 1, kWhite);
  TRef<T3DVertexList> list(renderer->CREATEVERTEXLIST(1, VF_COLORS, 4));
  test::CaptureStdout out;
  // The arguments are the first place in the list, the items and their number, the first item
  // taken and how many: 1 + 4 exceeds 4 places here, 2 + 3 exceeds 4 items next.
  EXPECT_FALSE(list->SETITEMS(1, quad.data(), 4, 0, 4));  // past the list
  EXPECT_FALSE(list->SETITEMS(0, quad.data(), 4, 2, 3));  // past the items
  EXPECT_TRUE(list->SETITEMS(0, quad.data(), 4, 0, 4));
  float constant[4] = {1, 2, 3, 4};
  // No program bound.
  EXPECT_FALSE(renderer->SETSHADERCONSTANTF(0, constant, 4, 1));
  EXPECT_NE(out.Finish().find("SetItems: range outside the list"), std::string::npos);
}

TEST(OpenGLRenderer, GlErrorsAreLoggedAndDrawingGoesOn) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  test::TLogCapture log;
  // A negative width is GL_INVALID_VALUE (1281) for glViewport.
  EXPECT_TRUE(renderer->SETCLIPCUBE({6, 0, 2, 4}, 0, 1));
  auto lines = log.Lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "!!!ERROR!!! SetClipCube. glViewport, Err = 1281 0501"),
      lines.end());
  EXPECT_TRUE(renderer->SETCLIPCUBE({0, 0, 8, 8}, 0, 1));
}

TEST(OpenGLRenderer, PresentingFromAnOffScreenTargetReturnsToTheBackBuffer) {
  THeadlessRenderer renderer(8, 8);
  ASSERT_TRUE(renderer.get());
  TRef<T3DTexture> texture(renderer->CREATETEXTURE(TT_COLOR32, 4, 4, false));
  T3DSurface* back = nullptr;
  renderer->GETBACKBUFFER(back);
  renderer->BEGINSCENE();
  EXPECT_EQ(renderer->GETRENDERTARGET(), back);
  EXPECT_TRUE(renderer->SETRENDERTARGET(texture->GETSURFACE(0)));
  EXPECT_EQ(renderer->GETRENDERTARGET(), texture->GETSURFACE(0));
  // Presents inside the scene while the texture is still the target: the target falls back to the
  // back buffer, and ENDSCENE then leaves none.
  renderer->PRESENT(nullptr, nullptr, 0);
  EXPECT_EQ(renderer->GETRENDERTARGET(), back);
  renderer->ENDSCENE();
  EXPECT_EQ(renderer->GETRENDERTARGET(), nullptr);
}

TEST(OpenGLRenderer, ObjectsAndRenderersAreToldWhenTheirDeviceGoes) {
  THeadlessRenderer owner(8, 8);
  ASSERT_TRUE(owner.get());
  TRef<T3DTexture> texture(owner->CREATETEXTURE(TT_COLOR32, 4, 4, false));
  TRef<T3DVertexList> list(owner->CREATEVERTEXLIST(1, VF_COLORS, 4));
  TRef<TVolumeTexture> volume(owner->CREATEVOLUMETEXTURE(2, 2, 2));
  int lost = 0, deviceLost = 0;
  texture->OnLost = list->OnLost = volume->OnLost = [&](TObject*) { ++lost; };
  owner->OnDeviceLost = [&](TObject*) { ++deviceLost; };
  // Makes the GL texture exist before the device goes, so that releasing it later has something to
  // delete.
  texture->PRELOAD();
  // Taken out of the fixture so that the renderer, too, outlives the device.
  TRef<T3DRenderer> renderer(owner.Release());
  owner.FreeDevice();
  EXPECT_EQ(lost, 3);
  EXPECT_EQ(deviceLost, 1);
  EXPECT_EQ(renderer->GETDEVICE(), nullptr);
  EXPECT_FALSE(renderer->SETCLIPCUBE({0, 0, 8, 8}, 0, 1));
  // The texture still deletes its GL texture, and nothing reaches the freed store.
  texture.Reset();
  list.Reset();
  volume.Reset();
  renderer.Reset();
}

}  // namespace
}  // namespace sp
