#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ShowSourceFixtures.h"
#include "engine/protocol/mvTesEngineTypes.h"
#include "engine/slides/mvTesSlideLoader2.h"

namespace sp {
namespace {

using test::AddSlides;
using test::ProjectTextBuilder;
using test::SlideEffect;
using Clock = std::chrono::steady_clock;

// The real loader thread delivering to a queue that the test thread handles, as the engine
// would, at its own pace.
class LoaderThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectTextBuilder b;
    AddSlides(b, {1000, 2000, 3000},
              {SlideEffect{"quick", ""}, SlideEffect{"push", "400"}, SlideEffect{"quick", ""}});
    Source = test::MakeSource(b.Text());
    Loader.Reset(new TTesSlideLoader(Source.get(), 3, {800, 600}, false));
    Loader->SETSIZE({800, 600});
    Loader->INIT(false);
    Loader->Target = TRef<TPostEventList>::Share(Receiver.get());
    Loader->GETCACHE()->OnPreload = [this](TSlideCache*, TDrawContainer*) { ++Builds; };
    Receiver->OnPerform = [this](TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
      if (id != TEE_SLIDELIST) return;
      handled = true;
      // Reads every container of the list it held until now: a container freed before this
      // list was delivered is a use after free under ASan.
      for (TDrawContainer* item : HeldItems) Touched += item->AbsIndex + item->Times.Start;
      auto* list = static_cast<TSlideData*>(data);
      HeldItems.assign(list->Items.begin(), list->Items.begin() + list->Count);
      std::vector<int32_t> indices;
      for (TDrawContainer* item : HeldItems) indices.push_back(item->AbsIndex);
      Lists.push_back(indices);
    };
  }

  void TearDown() override {
    // The receiver keeps handling its queue until the loader has ended: it may wait in SEND.
    if (Loader) {
      Loader->ABORT();
      while (!Loader->WAITTHREADEXIT(5)) Receiver->PROCESSEVENTS();
    }
    HeldItems.clear();
    Loader.Reset();
  }

  // Handles the queue with pauses until the last list received is the one wanted.
  bool ReceiveUntil(const std::vector<int32_t>& wanted) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      Receiver->PROCESSEVENTS();
      if (!Lists.empty() && Lists.back() == wanted) return true;
    }
    return false;
  }

  // Waits (without handling the queue) until the count of builds reaches n.
  bool WaitForBuilds(int32_t n) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Builds.load() < n && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Builds.load() >= n;
  }

  TRef<TTesSource> Source;
  TRef<TThreadEventList> Receiver{new TThreadEventList};
  TRef<TTesSlideLoader> Loader;
  std::atomic<int32_t> Builds{0};
  std::vector<TDrawContainer*> HeldItems;
  std::vector<std::vector<int32_t>> Lists;
  double Touched = 0;
};

TEST_F(LoaderThread, KeepsTheWindowAtTheShowTime) {
  ASSERT_TRUE(Loader->START());
  ASSERT_TRUE(ReceiveUntil({0, 1, 2}));
  EXPECT_EQ(Lists, (std::vector<std::vector<int32_t>>{{0}, {0, 1}, {0, 1, 2}}));
  Loader->GETTIMING()->Time = 1401;
  ASSERT_TRUE(ReceiveUntil({1, 2, 3}));
  Loader->GETTIMING()->Time = 3500;
  ASSERT_TRUE(ReceiveUntil({3, 4, 5}));
  // Nothing more comes while the time stands.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const size_t lists = Lists.size();
  Receiver->PROCESSEVENTS();
  EXPECT_EQ(Lists.size(), lists);
}

// The loader waits in SEND until the list was handled: no second build before that.
TEST_F(LoaderThread, BlocksInSendUntilTheListWasHandled) {
  ASSERT_TRUE(Loader->START());
  ASSERT_TRUE(WaitForBuilds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Builds.load(), 1);
  Receiver->PROCESSEVENTS();
  ASSERT_EQ(Lists.size(), 1u);
  ASSERT_TRUE(WaitForBuilds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Builds.load(), 2);
}

// Aborted while it waits in SEND, the loader ends only once the receiver handled the list.
TEST_F(LoaderThread, AbortedWhileBlockedEndsAfterTheListWasHandled) {
  ASSERT_TRUE(Loader->START());
  ASSERT_TRUE(WaitForBuilds(1));
  Loader->ABORT();
  EXPECT_FALSE(Loader->WAITTHREADEXIT(100));
  EXPECT_TRUE(Loader->GETBUSY());
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!Loader->WAITTHREADEXIT(5) && Clock::now() < deadline) Receiver->PROCESSEVENTS();
  EXPECT_FALSE(Loader->GETBUSY());
  EXPECT_EQ(Lists.size(), 1u);
  EXPECT_EQ(Builds.load(), 1);
}

// A stopping engine's closed queue drops the list unread: the loader must take that as a list not
// taken, so that the slides the engine still draws stay in the window.
TEST_F(LoaderThread, AListDroppedByAClosedQueueFreesNoSlideTheEngineHolds) {
  TSlideCache* cache = Loader->GETCACHE();
  auto held = [cache] {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < cache->GETITEMCOUNT(); ++i)
      indices.push_back(cache->GETITEM(i)->AbsIndex);
    return indices;
  };
  // Without a target every list counts as taken: the engine holds the first three slides.
  Loader->Target.Reset();
  while (cache->UPDATEONE(0)) {
  }
  ASSERT_EQ(held(), (std::vector<int32_t>{0, 1, 2}));
  for (int32_t i = 0; i < cache->GETITEMCOUNT(); ++i) HeldItems.push_back(cache->GETITEM(i));
  Loader->Target = TRef<TPostEventList>::Share(Receiver.get());
  Receiver->CLOSEQUEUE();
  EXPECT_FALSE(cache->UPDATEONE(3500));
  EXPECT_FALSE(cache->UPDATEONE(3500));
  EXPECT_EQ(held(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Builds.load(), 3);
  // Still readable (ASan fails here on a slide freed under the engine).
  for (TDrawContainer* item : HeldItems) Touched += item->AbsIndex + item->Times.Start;
}

// A receiver that has ended (its queue closed) releases the loader, which then ends at once.
TEST_F(LoaderThread, ClosedReceiverReleasesTheLoader) {
  ASSERT_TRUE(Loader->START());
  ASSERT_TRUE(WaitForBuilds(1));
  Receiver->CLOSEQUEUE();
  Loader->ABORT();
  EXPECT_TRUE(Loader->WAITTHREADEXIT(10000));
  EXPECT_TRUE(Lists.empty());
}

}  // namespace
}  // namespace sp
