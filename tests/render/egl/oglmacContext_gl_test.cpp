#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <utility>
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
TEST(GLContext, SecondRendererOfTheWindowSharesTheContext) {
  THeadlessRenderer first(61, 17);
  ASSERT_TRUE(first.get());
  first->BEGINSCENE();
  first->ENDSCENE();
  TCarbonGLContext* context = ContextOf(first.get());
  TRef<T3DRenderer> second(first.Engine()->CREATERENDERER(first.Device(), {{0, 0, 61, 17}}));
  ASSERT_TRUE(second);
  EXPECT_EQ(ContextOf(second.get()), context);
  EXPECT_TRUE(second->BEGINSCENE());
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

// The thread that made the device gives its context back once done; the next thread to start
// draws with that context instead of waiting for the driver to make one, and a thread that
// starts while the first one holds it still gets a context of its own.
TEST(GLContext, TheFirstContextGivenBackGoesToTheNextThreadAlone) {
  THeadlessRenderer renderer(67, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  ASSERT_TRUE(context->STARTTHREAD());
  void* root = context->THREADCONTEXT();
  ASSERT_NE(root, nullptr);
  context->RELEASETHREAD();

  void* taken = nullptr;
  void* beside = nullptr;
  std::barrier bothStarted(2);
  std::thread first([&] {
    EXPECT_TRUE(context->STARTTHREAD());
    taken = context->THREADCONTEXT();
    bothStarted.arrive_and_wait();
    bothStarted.arrive_and_wait();
    context->RELEASETHREAD();
  });
  std::thread second([&] {
    bothStarted.arrive_and_wait();
    EXPECT_TRUE(context->STARTTHREAD());
    beside = context->THREADCONTEXT();
    bothStarted.arrive_and_wait();
    context->RELEASETHREAD();
  });
  first.join();
  second.join();
  EXPECT_EQ(taken, root);
  EXPECT_NE(beside, nullptr);
  EXPECT_NE(beside, root);

  // Given back once more, the root is this thread's again, and draws.
  ASSERT_TRUE(context->STARTTHREAD());
  EXPECT_EQ(context->THREADCONTEXT(), root);
  EXPECT_TRUE(renderer->BEGINSCENE());
  renderer->ENDSCENE();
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
  // Frames are drawn at the size of the surface, which follows its window.
  EXPECT_EQ(context->GETDEVICESIZE(), (TSize{64, 17}));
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

// An empty 4 x 4 texture to render into.
GLuint NewTargetTexture() {
  GLuint name = 0;
  GL.GenTextures(1, &name);
  GL.BindTexture(GL_TEXTURE_2D, name);
  GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  GL.BindTexture(GL_TEXTURE_2D, 0);
  return name;
}

TEST(GLContext, ThreadRendersIntoATextureAndBackIntoTheWindow) {
  THeadlessRenderer renderer(65, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  renderer->BEGINSCENE();
  GLuint name = NewTargetTexture();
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

// What a thread made for itself in the GL context: its frame buffer (bound) and the scratch
// texture its preloads draw into (attached to that frame buffer).
struct TThreadObjects {
  GLuint Framebuffer = 0;
  GLuint Scratch = 0;
};

// Renders into target, preloads it, and tells the objects that took.
TThreadObjects UseFramebufferAndScratch(TCarbonGLContext* context, GLuint target) {
  TThreadObjects made;
  EXPECT_TRUE(context->SETTEXTURETARGET(GL_TEXTURE_2D, static_cast<int32_t>(target)));
  GLint bound = 0;
  GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  made.Framebuffer = static_cast<GLuint>(bound);
  EXPECT_TRUE(context->SETTEXTURETARGET(0, 0));
  context->PERFORMPRELOAD(1, 1, static_cast<int32_t>(target), GL_TEXTURE_2D);
  auto attachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC>(
      GLGETPROCADDRESS("glGetFramebufferAttachmentParameterivEXT"));
  GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, made.Framebuffer);
  GLint scratch = 0;
  attachment(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &scratch);
  GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  made.Scratch = static_cast<GLuint>(scratch);
  EXPECT_NE(made.Framebuffer, 0u);
  EXPECT_NE(made.Scratch, 0u);
  EXPECT_NE(made.Scratch, target);
  return made;
}

bool IsTexture(GLuint name) {
  return reinterpret_cast<decltype(&::glIsTexture)>(GLGETPROCADDRESS("glIsTexture"))(name);
}
bool IsFramebuffer(GLuint name) {
  return reinterpret_cast<PFNGLISFRAMEBUFFEREXTPROC>(GLGETPROCADDRESS("glIsFramebufferEXT"))(name);
}

// Textures live on in the share group after their thread's context goes, and the first context
// (the share root, whose thread may end too) is kept for the threads to come: whatever an ending
// thread made for itself must go with it.
TEST(GLContext, AnEndingThreadFreesItsFramebufferAndScratchTexture) {
  THeadlessRenderer renderer(66, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  renderer->BEGINSCENE();
  renderer->ENDSCENE();
  GLuint target = NewTargetTexture();

  // A worker on a context of its own.
  TThreadObjects worker;
  std::thread([&] {
    ASSERT_TRUE(context->STARTTHREAD());
    worker = UseFramebufferAndScratch(context, target);
    context->RELEASETHREAD();
  }).join();
  EXPECT_FALSE(IsTexture(worker.Scratch));

  // This thread holds the share root; it ends its use, and the root is looked into from a
  // thread of the test's own.
  void* root = context->THREADCONTEXT();
  EGLDisplay display = eglGetCurrentDisplay();
  const TThreadObjects first = UseFramebufferAndScratch(context, target);
  context->RELEASETHREAD();
  bool framebufferLeft = true, scratchLeft = true;
  std::thread([&] {
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, root));
    framebufferLeft = IsFramebuffer(first.Framebuffer);
    scratchLeft = IsTexture(first.Scratch);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
  }).join();
  EXPECT_FALSE(framebufferLeft);
  EXPECT_FALSE(scratchLeft);

  ASSERT_TRUE(context->STARTTHREAD());
  GL.DeleteTextures(1, &target);
}

// A preload waits for its draw's fence; meanwhile every other thread of the context, the engine
// first, must still get through STARTTHREAD, which takes the context's table.
struct TTableDuringPreloadWait {
  static inline TCarbonGLContext* Context = nullptr;
  static inline PFNGLCLIENTWAITSYNCPROC Wait = nullptr;
  static inline std::future<int32_t> OtherThread;
  static inline bool FreeDuringWait = false;
  static GLenum APIENTRY CheckTheTable(GLsync fence, GLbitfield flags, GLuint64 timeout) {
    OtherThread = std::async(std::launch::async, [] { return Context->ENTRYCOUNT(); });
    FreeDuringWait = OtherThread.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    return Wait(fence, flags, timeout);
  }
};

TEST(GLContext, APreloadWaitingForItsFenceLeavesTheContextToOtherThreads) {
  THeadlessRenderer renderer(67, 17);
  ASSERT_TRUE(renderer.get());
  TCarbonGLContext* context = ContextOf(renderer.get());
  renderer->BEGINSCENE();
  renderer->ENDSCENE();
  ASSERT_TRUE(LOAD_GL_ARB_SYNC());
  GLuint target = NewTargetTexture();
  TTableDuringPreloadWait::Context = context;
  TTableDuringPreloadWait::Wait =
      std::exchange(GL.ClientWaitSync, &TTableDuringPreloadWait::CheckTheTable);
  context->PERFORMPRELOAD(1, 1, static_cast<int32_t>(target), GL_TEXTURE_2D);
  GL.ClientWaitSync = TTableDuringPreloadWait::Wait;
  ASSERT_TRUE(TTableDuringPreloadWait::OtherThread.valid());
  TTableDuringPreloadWait::OtherThread.get();
  EXPECT_TRUE(TTableDuringPreloadWait::FreeDuringWait);
  GL.DeleteTextures(1, &target);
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
