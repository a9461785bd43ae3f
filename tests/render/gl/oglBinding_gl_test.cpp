/*
 * Puts counting functions in place of a few GL entry points and watches, from inside the calls,
 * how the binding layer holds its driver lock. The fixture's Load swaps the loader and loads the
 * GL tables again, the tests then call through GL, and TearDown puts the driver's own functions
 * back. The replacements report through shared atomics, since uploads and flushes run on several
 * threads at once. They learn the state of the lock by having another thread try it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "GlFixtures.h"
#include "render/gl/oglBinding.h"

namespace sp {
namespace {

// A driver whose glTexSubImage2D (a call that maps pixels), glFlush (any other call) and
// glClientWaitSync note who is inside them and what another thread could take of the lock.
TGLProcLoader RealLoader = nullptr;
const char* FakeRenderer = nullptr;
decltype(&::glGetString) RealGetString = nullptr;

std::atomic<int32_t> MappersInside{0};
std::atomic<int32_t> OthersInside{0};
std::atomic<bool> MapperOverlapped{false};
std::atomic<bool> MapperRanWithoutExclusiveLock{false};
std::atomic<bool> FlushesOverlapped{false};
std::atomic<bool> WaitHeldTheLock{false};
std::atomic<int32_t> Flushes{0};

// Asked from another thread: this one may not try a mutex it may hold.
bool OtherThreadCanTake(bool exclusive) {
  return std::async(
             std::launch::async,
             [exclusive] {
               // A shared try fails while somebody holds the lock exclusively; an exclusive try
               // fails under either kind of hold. Asking both ways therefore tells the three
               // states apart.
               if (exclusive ? !GLDRIVERLOCK().try_lock() : !GLDRIVERLOCK().try_lock_shared())
                 return false;
               // What was taken is given back in the same mode, or the probe itself would block
               // the calls being watched.
               exclusive ? GLDRIVERLOCK().unlock() : GLDRIVERLOCK().unlock_shared();
               return true;
             })
      .get();
}

void APIENTRY CountingTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                    const void*) {
  // Counting itself in before looking means that of two overlapping uploads the later one sees a
  // count of 2.
  if (++MappersInside > 1 || OthersInside > 0) MapperOverlapped = true;
  if (OtherThreadCanTake(false)) MapperRanWithoutExclusiveLock = true;
  // Stays inside long enough for a flush that was wrongly let in to show up in the second look.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (OthersInside > 0) MapperOverlapped = true;
  --MappersInside;
}

void APIENTRY CountingFlush() {
  ++Flushes;
  ++OthersInside;
  if (MappersInside > 0) MapperOverlapped = true;
  // Another thread's flush may come in meanwhile: nothing keeps ordinary calls apart.
  for (int32_t i = 0; i < 100 && !FlushesOverlapped; ++i) {
    // The loop gives another thread up to 100 x 100 microseconds, 10 ms, to come in; once one
    // overlap is noted, later flushes skip the wait.
    if (OthersInside > 1) FlushesOverlapped = true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (MappersInside > 0) MapperOverlapped = true;
  --OthersInside;
}

// How the last glTexImage2D held the lock, and the flushes before it.
enum class THeld { None, Shared, Exclusive };
std::atomic<THeld> DefinedHolding{THeld::None};
std::atomic<int32_t> FlushesBeforeDefinition{0};

void APIENTRY LockNotingTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                   const void*) {
  // The shared try comes first: if it fails the hold is exclusive, and if just the exclusive one
  // fails it is shared.
  DefinedHolding = !OtherThreadCanTake(false)  ? THeld::Exclusive
                   : !OtherThreadCanTake(true) ? THeld::Shared
                                               : THeld::None;
  FlushesBeforeDefinition = Flushes.load();
}

GLenum APIENTRY LockCheckingWait(GLsync, GLbitfield, GLuint64) {
  if (!OtherThreadCanTake(true)) WaitHeldTheLock = true;
  return GL_ALREADY_SIGNALED;
}

const GLubyte* APIENTRY RendererNamedForTest(GLenum name) {
  if (name == GL_RENDERER && FakeRenderer) return reinterpret_cast<const GLubyte*>(FakeRenderer);
  return RealGetString(name);
}

void* CountingLoader(const char* name) {
  if (std::strcmp(name, "glTexSubImage2D") == 0)
    return reinterpret_cast<void*>(CountingTexSubImage2D);
  if (std::strcmp(name, "glTexImage2D") == 0) return reinterpret_cast<void*>(LockNotingTexImage2D);
  if (std::strcmp(name, "glFlush") == 0) return reinterpret_cast<void*>(CountingFlush);
  if (std::strcmp(name, "glClientWaitSync") == 0) return reinterpret_cast<void*>(LockCheckingWait);
  if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(RendererNamedForTest);
  return RealLoader(name);
}

void ResetCounts() {
  // Flushes is not cleared here; the storage test sets it to 0 before each call.
  MappersInside = OthersInside = 0;
  MapperOverlapped = MapperRanWithoutExclusiveLock = FlushesOverlapped = WaitHeldTheLock = false;
}

// Loads the counting driver, renamed when renderer is set, for the fixture's length.
class GLBindingDriver : public ::testing::Test {
 protected:
  void Load(const char* renderer) {
    ASSERT_TRUE(Renderer.get());
    RealLoader = GLGETPROCADDRESS;
    RealGetString = reinterpret_cast<decltype(&::glGetString)>(RealLoader("glGetString"));
    FakeRenderer = renderer;
    GLGETPROCADDRESS = CountingLoader;
    // Entry points already loaded keep pointing at the driver until the tables are loaded again
    // through the new loader.
    ASSERT_TRUE(LOAD_GL_VERSION_1_4());
    ASSERT_TRUE(LOAD_GL_ARB_SYNC());
    ResetCounts();
  }
  void TearDown() override {
    if (!RealLoader) return;
    GLGETPROCADDRESS = RealLoader;
    FakeRenderer = nullptr;
    // Runs while Renderer still lives, so the fixture's device is freed with the driver's own
    // functions bound again.
    EXPECT_TRUE(LOAD_GL_VERSION_1_4());
    EXPECT_TRUE(LOAD_GL_ARB_SYNC());
  }
  static void RunThreads(int32_t uploaders, int32_t flushers) {
    // The counting functions pass nothing on to the driver, so the threads can call without a
    // context of their own.
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < uploaders; ++t)
      threads.emplace_back([] {
        for (int32_t i = 0; i < 20; ++i)
          GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      });
    for (int32_t t = 0; t < flushers; ++t)
      threads.emplace_back([] {
        for (int32_t i = 0; i < 20; ++i) GL.Flush();
      });
    for (std::thread& thread : threads) thread.join();
  }
  test::THeadlessRenderer Renderer;
};

// Each quirk is the software rasteriser's; every other driver takes the plain paths.
TEST(GLBinding, OnlyMesasSoftwareRasteriserHasQuirks) {
  const TGLDriverQuirks llvmpipe{.MappingRunsAlone = true,
                                 .UploadInStrips = true,
                                 .UploadCopiesPixels = true,
                                 .FinishBeforeSwap = true,
                                 .PresentThroughSharedMemory = true};
  // The AMD name also contains LLVM 15.0.6, so looking for LLVM alone would give a hardware driver
  // these quirks.
  const struct {
    const char* Renderer;
    TGLDriverQuirks Quirks;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", llvmpipe},
      {"softpipe", {}},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", {}},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(GLDRIVERQUIRKSOF(c.Renderer) == c.Quirks) << (c.Renderer ? c.Renderer : "(none)");
}

TEST_F(GLBindingDriver, OnTheSoftwareRasteriserAnUploadRunsAloneAndOtherCallsOverlap) {
  Load(nullptr);
  ASSERT_TRUE(GLDRIVERQUIRKS().MappingRunsAlone) << "the test's renderer is Mesa's llvmpipe";
  RunThreads(2, 2);
  EXPECT_FALSE(MapperOverlapped);
  EXPECT_FALSE(MapperRanWithoutExclusiveLock);
  // Flushes of different threads are not held apart.
  ResetCounts();
  // With no upload running, 3 x 20 flushes wait for one another up to 10 ms each; a lock that kept
  // them apart would leave the flag false.
  RunThreads(0, 3);
  EXPECT_TRUE(FlushesOverlapped);
}

// Making storage only allocates: another thread's upload or swap may run meanwhile. The
// thread's buffered drawing is flushed first, under the lock, so the call adds none of its own.
TEST_F(GLBindingDriver, ATexturesStorageIsMadeOutsideTheLockAndItsPixelsAlone) {
  Load(nullptr);
  ASSERT_TRUE(GLDRIVERQUIRKS().MappingRunsAlone);
  const uint32_t pixel = 0;
  const struct {
    const void* Pixels;
    THeld Held;
    int32_t FlushesBefore;
  } cases[] = {{&pixel, THeld::Exclusive, 0}, {nullptr, THeld::None, 1}};
  for (const auto& c : cases) {
    // Zeroed for each case so that the number noted is that of this one call: 0 with pixels, 1 for
    // bare storage.
    Flushes = 0;
    GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, c.Pixels);
    EXPECT_EQ(DefinedHolding, c.Held) << (c.Pixels ? "with pixels" : "storage");
    EXPECT_EQ(FlushesBeforeDefinition, c.FlushesBefore) << (c.Pixels ? "with pixels" : "storage");
  }
}

TEST_F(GLBindingDriver, AFenceWaitLeavesTheLockFree) {
  Load(nullptr);
  ASSERT_TRUE(GLDRIVERQUIRKS().MappingRunsAlone);
  for (GLbitfield flags : {GLbitfield{0}, GLbitfield{GL_SYNC_FLUSH_COMMANDS_BIT}}) {
    // The replacement never looks at the sync object, so null will do. It tries the lock
    // exclusively, which would fail even under a shared hold.
    EXPECT_EQ(GL.ClientWaitSync(nullptr, flags, 1000000000), GLenum{GL_ALREADY_SIGNALED});
    EXPECT_FALSE(WaitHeldTheLock) << "flags " << flags;
  }
}

TEST_F(GLBindingDriver, AnotherDriversCallsTakeNoLock) {
  Load("Some GPU");
  EXPECT_TRUE(GLDRIVERQUIRKS() == TGLDriverQuirks{});
  RunThreads(2, 0);
  EXPECT_TRUE(MapperRanWithoutExclusiveLock);
}

}  // namespace
}  // namespace sp
