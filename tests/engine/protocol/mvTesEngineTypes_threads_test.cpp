// The engine protocol across real threads: an engine thread that handles its queue once a pass,
// the test thread as the main thread, and a loader thread that sends its slide list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/threads/SysLock.h"
#include "engine/protocol/mvTesEngineTypes.h"
#include "engine/slides/mvTesSlideUtils3.h"

namespace sp::test {
namespace {

using namespace std::chrono_literals;

// Each pass: the queue, the waiting request, a position report of the request in force.
class TPassEngine : public TCustomTesEngine {
 public:
  explicit TPassEngine(TPostEventList* client) : TCustomTesEngine(client) {}

  // Read by the test only after the thread ended.
  int32_t Applied = 0;
  std::atomic<int32_t> Passes{0};
  // Set by the engine thread for the loader's check after its Send returned.
  int32_t SeenCount = -1;

 protected:
  void DOASYNCSETPOSITION(TOpenParams& request) override {
    ++Applied;
    Position = request.Position;
  }
  void MAINLOOP() override {
    if (GETEVENTLIST()->GETCLOSED()) return;
    GETEVENTLIST()->PROCESSEVENTS();
    PROCESSASYNCOPEN();
    SeenCount = GETCONTAINERCOUNT();
    POSTPOSITION(Position, 60000, false);
    ++Passes;
    SysLock::SLEEP(1);
  }

 private:
  int32_t Position = 0;
};

template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ProtocolThreads, BurstOfSeeksReportsOnlyTheNewest) {
  TRef<TThreadEventList> main(new TThreadEventList);
  TRef<TPassEngine> engine(new TPassEngine(main.get()));
  std::vector<int32_t> reported;
  engine->OnChangePos = [&](TCustomTesEngine*, int32_t pos, int32_t, bool) {
    reported.push_back(pos);
  };
  ASSERT_TRUE(engine->START());
  ASSERT_TRUE(WaitUntil([&] { return engine->Passes.load() > 3; }));
  for (int32_t i = 1; i <= 200; ++i) {
    auto* request = new TOpenParams;
    request->OpenId = engine->NEXTOPENID();
    request->Position = i * 100;
    engine->GETEVENTLIST()->POST(TEE_OPEN, request);
  }
  // Reports made before the engine applied the last request carry older ids: dropped.
  ASSERT_TRUE(WaitUntil([&] {
    main->PROCESSEVENTS();
    return !reported.empty();
  }));
  engine->STOP();
  main->PROCESSEVENTS();
  for (int32_t pos : reported) EXPECT_EQ(pos, 20000);
  EXPECT_GE(engine->Applied, 1);
  EXPECT_LT(engine->Applied, 200) << "a burst is applied in far fewer passes than requests";
  EXPECT_EQ(engine->GETCURRENTOPENID(), 200);
}

TEST(ProtocolThreads, SlideListSendReturnsOnceTheEngineHasIt) {
  TRef<TThreadEventList> main(new TThreadEventList);
  TRef<TPassEngine> engine(new TPassEngine(main.get()));
  ASSERT_TRUE(engine->START());
  std::vector<TRef<TDrawContainer>> owned;
  for (int i = 0; i < 3; ++i) {
    owned.emplace_back(new TDrawContainer);
    owned.back()->Times.Start = 1000.0 * i;
    owned.back()->Times.VisibleEnd = 1000.0 * i + 1500;
  }
  int32_t countAfterSend = -1;
  std::thread loader([&] {
    for (int32_t count = 1; count <= 3; ++count) {
      TDrawContainer* items[3] = {owned[0].get(), owned[1].get(), owned[2].get()};
      TRef<TSlideData> list(new TSlideData(items, count));
      engine->GETEVENTLIST()->SEND(TEE_SLIDELIST, list.get());
    }
    // The engine handled the last list before Send returned.
    countAfterSend = engine->GETCONTAINERCOUNT();
  });
  loader.join();
  engine->STOP();
  EXPECT_EQ(countAfterSend, 3);
  EXPECT_EQ(engine->GETCONTAINER(2), owned[2].get());
  for (auto& c : owned) EXPECT_EQ(c->GetRefCount(), 1) << "the list never took a reference";
}

TEST(ProtocolThreads, SenderBlockedOnAStoppedEngineIsReleased) {
  TRef<TThreadEventList> main(new TThreadEventList);
  TRef<TPassEngine> engine(new TPassEngine(main.get()));
  // The engine never runs: the loader's Send waits until the queue is closed.
  std::atomic<bool> sent{false};
  TRef<TDrawContainer> container(new TDrawContainer);
  std::thread loader([&] {
    TDrawContainer* items[1] = {container.get()};
    TRef<TSlideData> list(new TSlideData(items, 1));
    engine->GETEVENTLIST()->SEND(TEE_SLIDELIST, list.get());
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent.load());
  engine->ABORT();
  loader.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(engine->GETCONTAINERCOUNT(), 0);
  EXPECT_EQ(container->GetRefCount(), 1);
}

}  // namespace
}  // namespace sp::test
