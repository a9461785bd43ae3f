#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "ImageCacheFixtures.h"
#include "LoadCallbackFixtures.h"
#include "RunThreads.h"
#include "imaging/images/LoadCallback.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {
namespace {

using test::TestLoader;

TEST(ImageCacheThreads, OnePictureDecodesOnceWhileOthersDecodeBesideIt) {
  test::TestLoaderScope loader;
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files = {{u"slow.tst", "8 x 8"}, {u"SLOW.TST", "8 x 8"}, {u"fast.tst", "2 x 2"}};
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  // slow.tst cannot finish before fast.tst has been decoded: were decodes serialised, the
  // waiting decode would run out of time.
  TestLoader::HeldNames = {u"slow.tst", u"SLOW.TST"};
  std::vector<TRef<TImage>> slow(8);
  test::RunThreads(9, [&](int i) {
    if (i < 8) {
      slow[size_t(i)].Reset(accessor->GETIMAGE(i % 2 ? u"SLOW.TST" : u"slow.tst"));
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestLoader::TotalDecodes() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    TRef<TImage> fast(accessor->GETIMAGE(u"fast.tst"));
    EXPECT_EQ(fast->Params.Width, 2);
    TestLoader::Release();
  });
  EXPECT_EQ(TestLoader::DecodesOf(u"slow.tst") + TestLoader::DecodesOf(u"SLOW.TST"), 1);
  EXPECT_EQ(TestLoader::DecodesOf(u"fast.tst"), 1);
  EXPECT_FALSE(TestLoader::TimedOut);
  for (const auto& image : slow) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Store, slow[0]->Store);
    EXPECT_EQ(image->Params.Width, 8);
  }
}

TEST(ImageCacheThreads, PicturesComeAndGoFromManyThreads) {
  test::TestLoaderScope loader;
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  for (int i = 0; i < 6; ++i)
    source->Files[u"p" + std::u16string(1, char16_t('0' + i)) + u".tst"] = "3 x 3";
  const int32_t before = IMAGESCOUNT();
  test::RunThreads(8, [&](int t) {
    TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
    for (int round = 0; round < 200; ++round) {
      const std::u16string name =
          u"p" + std::u16string(1, char16_t('0' + (round + t) % 6)) + u".tst";
      TRef<TImage> image(accessor->GETIMAGE(name));
      TRef<TImage> copy(image->DUPLICATE());
      ASSERT_EQ(copy->Params.Width, 3);
    }
  });
  EXPECT_EQ(IMAGESCOUNT(), before);
  EXPECT_GE(TestLoader::TotalDecodes(), 6);
}

// A generated picture made from another picture (a shadow from the picture it shades) while a
// second thread loads that other picture: each thread holds its own cache entry, so a callback
// that kept the source's callback list locked would leave the two waiting on each other.
TEST(ImageCacheThreads, ACallbackMayLoadAPictureThatAnotherThreadIsLoading) {
  test::TestLoaderScope loader;
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files = {{u"base.tst", "4 x 4"}};
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  std::atomic<bool> shadowAsked{false}, baseAsked{false}, overlapped{false};
  auto waitFor = [](const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return flag.load();
  };
  TRef<TCallbackHandle> handle(source->REGISTERLOADCALLBACK(
      [&](TFileSource*, const std::u16string& name) -> TImage* {
        if (name == u"base.tst") {
          baseAsked = true;
          return nullptr;
        }
        shadowAsked = true;
        // Without the other thread's callback running meanwhile, asking for the base would
        // wait for ever on its entry; give up instead and let the test fail.
        if (!waitFor(baseAsked)) return nullptr;
        overlapped = true;
        TRef<TImage> base(accessor->GETIMAGE(u"base.tst"));
        TRef<TSysBitmap> shadow(test::PatternBitmap(base->Params.Width + 2, 1, PF_BGRA8));
        return ALLOCIMAGEFROMBITMAP(shadow.Detach(), true, name);
      }));
  TRef<TImage> shadow, base;
  test::RunThreads(2, [&](int i) {
    if (i == 0) {
      shadow.Reset(accessor->GETIMAGE(u"Shadow: base.tst"));
      return;
    }
    waitFor(shadowAsked);
    base.Reset(accessor->GETIMAGE(u"base.tst"));
  });
  EXPECT_TRUE(overlapped);
  ASSERT_TRUE(shadow && base);
  EXPECT_EQ(shadow->Params.Width, 6);
  EXPECT_EQ(base->Params.Width, 4);
  EXPECT_EQ(TestLoader::DecodesOf(u"base.tst"), 1);
}

// Releasing a handle is how its owner learns that its callback no longer runs: the release waits
// for a call in progress on another thread.
TEST(ImageCacheThreads, ReleasingAHandleWaitsForItsRunningCallback) {
  test::TestLoaderScope loader;
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files = {{u"a.tst", "2 x 2"}};
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  std::atomic<bool> running{false}, finished{false}, releasedBeforeEnd{false};
  auto* handle = source->REGISTERLOADCALLBACK([&](TFileSource*, const std::u16string&) -> TImage* {
    running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
    return nullptr;
  });
  test::RunThreads(2, [&](int i) {
    if (i == 0) {
      Free(accessor->GETIMAGE(u"a.tst"));
      return;
    }
    while (!running) std::this_thread::yield();
    Free(handle);
    releasedBeforeEnd = !finished;
  });
  EXPECT_FALSE(releasedBeforeEnd);
  running = false;
  Free(accessor->GETIMAGE(u"b.tst"));
  EXPECT_FALSE(running);
}

TEST(LoadCallbackThreads, TheModeChangesWhileThreadsLoad) {
  test::ScriptedLoadClock clock;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> refused{0};
  test::RunThreads(5, [&](int t) {
    if (t == 0) {
      for (int round = 0; round < 2000; ++round) SETPRELOADMODE(round % 3);
      SETPRELOADMODE(PM_ABORT);
      // Every loading thread sees the abort before it stops.
      while (refused < 4) std::this_thread::yield();
      stop = true;
      return;
    }
    bool sawAbort = false;
    while (!stop) {
      ++test::ScriptedLoadClock::Now;
      const bool goOn = POLLLOADCALLBACK(nullptr);
      if (!goOn && !sawAbort) {
        sawAbort = true;
        ++refused;
      }
    }
  });
  EXPECT_EQ(wpLoadCallBack::MODE, PM_ABORT);
}

}  // namespace
}  // namespace sp
