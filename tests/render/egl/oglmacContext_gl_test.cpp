#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include "GlFixtures.h"
#include "render/device/DisplayHooks.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

using test::ClipQuad;
using test::THeadlessRenderer;

TCarbonGLContext* ContextOf(T3DRenderer* renderer) {
  return dynamic_cast<TCarbonGLContext*>(dynamic_cast<TOpenGLRenderer*>(renderer)->GETCONTEXT());
}

// Each test draws at a size of its own: headless contexts are kept per size for the whole run.
TEST(GLContext, SecondRendererOfTheWindowSharesTheContextAndForcesOneUpdate) {
  THeadlessRenderer first(61, 17);
  ASSERT_TRUE(first.get());
  first->BEGINSCENE();
  first->ENDSCENE();
  TCarbonGLContext* context = ContextOf(first.get());
  EXPECT_FALSE(context->NEEDSUPDATE());
  TRef<T3DRenderer> second(first.Engine()->CREATERENDERER(first.Device(), {{0, 0, 61, 17}}));
  ASSERT_TRUE(second);
  EXPECT_EQ(ContextOf(second.get()), context);
  EXPECT_TRUE(context->NEEDSUPDATE());
  second->BEGINSCENE();
  EXPECT_FALSE(context->NEEDSUPDATE());
  second->ENDSCENE();
}

TEST(GLContext, ThreadStartingTwiceKeepsItsEntry) {
  THeadlessRenderer renderer(62, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  int32_t before = context->ENTRYCOUNT();
  std::thread worker([&] {
    EXPECT_TRUE(context->STARTTHREAD());
    void* first = context->THREADCONTEXT();
    EXPECT_TRUE(context->STARTTHREAD());
    EXPECT_EQ(context->THREADCONTEXT(), first);
    EXPECT_EQ(context->ENTRYCOUNT(), before + 1);
    context->RELEASETHREAD();
    EXPECT_EQ(context->THREADCONTEXT(), nullptr);
  });
  worker.join();
  EXPECT_EQ(context->ENTRYCOUNT(), before);
}

TEST(GLContext, NoTwoThreadsHoldOneContextAndReleasedOnesAreNotInherited) {
  THeadlessRenderer renderer(63, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  void* mainContext = context->THREADCONTEXT();
  ASSERT_NE(mainContext, nullptr);
  constexpr int kThreads = 4;
  std::vector<void*> held(kThreads);
  std::barrier allStarted(kThreads);
  // Each worker uploads a texture of its own, which the main thread then draws: one share group.
  std::vector<T3DTexture*> textures(kThreads);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i)
    workers.emplace_back([&, i] {
      textures[i] = renderer->CREATETEXTURE(TT_COLOR32, 1, 1, false);
      test::FillTexture(textures[i], {{0, static_cast<uint8_t>(40 * (i + 1)), 0, 255}});
      textures[i]->PRELOAD();
      held[i] = context->THREADCONTEXT();
      allStarted.arrive_and_wait();
      context->RELEASETHREAD();
    });
  for (auto& worker : workers) worker.join();
  std::set<void*> distinct(held.begin(), held.end());
  distinct.insert(mainContext);
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads + 1));
  EXPECT_EQ(context->ENTRYCOUNT(), 1);

  void* later = nullptr;
  std::thread next([&] {
    context->STARTTHREAD();
    later = context->THREADCONTEXT();
    EXPECT_EQ(context->ENTRYCOUNT(), 2);
    context->RELEASETHREAD();
  });
  next.join();
  EXPECT_NE(later, mainContext);
  EXPECT_NE(later, nullptr);

  TRef<T3DVertexList> quad(
      test::MakeQuadList(renderer.get(), ClipQuad(-1, -1, 1, 1, {255, 255, 255, 255})));
  for (int i = 0; i < kThreads; ++i) {
    renderer->BEGINSCENE();
    T3DTexture* one[] = {textures[i]};
    renderer->DRAWPRIMITIVE(one, 1, quad.get(), DF_TEXTURED);
    renderer->ENDSCENE();
    EXPECT_EQ(renderer.PixelAt(5, 5).G, 40 * (i + 1));
    Free(textures[i]);
  }
}

struct TFullScreenCall {
  TNativeWindow Window;
  int32_t Display;
  bool On;
  std::thread::id Thread;
};

TEST(GLContext, FullScreenAskedOffTheDrawingThreadWaitsForItsNextScene) {
  std::vector<TFullScreenCall> calls;
  std::vector<TOpenGLEvent> events;
  DISPLAYHOOKS().SetFullScreen = [&](TNativeWindow window, int32_t display, bool on) {
    calls.push_back({window, display, on, std::this_thread::get_id()});
    return true;
  };
  POSTOPENGLEVENT() = [&](const TOpenGLEvent& event) {
    events.push_back(event);
    return true;
  };
  THeadlessRenderer renderer(64, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  renderer->BEGINSCENE();
  renderer->ENDSCENE();
  bool asked = false;
  std::thread other([&] {
    asked = context->STARTFULLSCREEN(1920, 1080, 60, 3);
    context->RELEASETHREAD();
  });
  other.join();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(context->ISFULLSCREEN());

  renderer->BEGINSCENE();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Display, 3);
  EXPECT_TRUE(calls[0].On);
  EXPECT_EQ(calls[0].Thread, std::this_thread::get_id());
  EXPECT_TRUE(context->ISFULLSCREEN());
  EXPECT_EQ(context->GETDEVICESIZE(), (TSize{1920, 1080}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, OGLEV_FULLSCREENCHANGED);
  EXPECT_EQ(GETGLCONTEXT(events[0]), context);
  // The same request again changes nothing.
  EXPECT_TRUE(context->STARTFULLSCREEN(1920, 1080, 60, 3));
  EXPECT_EQ(calls.size(), 1u);
  renderer->ENDSCENE();

  context->STOPFULLSCREEN(true);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].On);
  EXPECT_EQ(context->GETDEVICESIZE(), (TSize{64, 17}));
  DISPLAYHOOKS().SetFullScreen = nullptr;
  POSTOPENGLEVENT() = nullptr;
}

TEST(GLContext, ThreadRendersIntoATextureAndBackIntoTheWindow) {
  THeadlessRenderer renderer(65, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  renderer->BEGINSCENE();
  GLuint name = 0;
  GL.GenTextures(1, &name);
  GL.BindTexture(GL_TEXTURE_2D, name);
  GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  GL.BindTexture(GL_TEXTURE_2D, 0);
  test::TLogCapture log;
  ASSERT_TRUE(context->SETTEXTURETARGET(GL_TEXTURE_2D, static_cast<int32_t>(name)));
  GL.ClearColor(0, 1, 0, 1);
  GL.Clear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(context->SETTEXTURETARGET(0, 0));
  // Drawing with the texture once makes the driver upload it; it leaves the window as it was.
  renderer->CLEAR(nullptr, 0, {255, 0, 0, 255}, 1, CF_COLOR);
  context->PERFORMPRELOAD(1, 1, static_cast<int32_t>(name), GL_TEXTURE_2D);
  renderer->ENDSCENE();
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  EXPECT_EQ(renderer.PixelAt(3, 3).B, 255);

  auto getTexImage =
      reinterpret_cast<decltype(&::glGetTexImage)>(GLGETPROCADDRESS("glGetTexImage"));
  std::vector<TFColorA> texels(16);
  GL.BindTexture(GL_TEXTURE_2D, name);
  getTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  GL.BindTexture(GL_TEXTURE_2D, 0);
  GL.DeleteTextures(1, &name);
  for (const TFColorA& texel : texels) EXPECT_EQ(texel, (TFColorA{0, 255, 0, 255}));

  // A thread without a context of its own cannot render into a texture.
  bool rendered = true;
  std::thread stranger([&] { rendered = context->SETTEXTURETARGET(GL_TEXTURE_2D, 1); });
  stranger.join();
  EXPECT_FALSE(rendered);
}

TEST(GLContext, ScreenRequestsCarryTheirParameters) {
  std::vector<TOpenGLEvent> events;
  POSTOPENGLEVENT() = [&](const TOpenGLEvent& event) {
    events.push_back(event);
    return true;
  };
  EXPECT_TRUE(SENDAPPRELEASESCREENREQUEST(true));
  EXPECT_TRUE(SENDAPPRESTORESCREENREQUEST());
  POSTOPENGLEVENT() = nullptr;
  EXPECT_FALSE(SENDAPPRESTORESCREENREQUEST());
  ASSERT_EQ(events.size(), 2u);
  bool untilRestore = false;
  EXPECT_TRUE(ISRELEASEUNTILRESTORE(events[0], untilRestore));
  EXPECT_TRUE(untilRestore);
  EXPECT_FALSE(ISRELEASEUNTILRESTORE(events[1], untilRestore));
  EXPECT_EQ(events[1].Kind, OGLEV_RESTORESCREEN);
}

}  // namespace
}  // namespace sp
