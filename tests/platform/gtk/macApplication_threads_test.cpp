/*
 * Puts the application's queue under use from worker threads while the main thread runs the loop
 * or disposes of the application. POST hands its data over and returns, whereas SEND blocks the
 * worker until its message is completed or the application is freed, and leaves the data with the
 * sender. The callbacks record what they see, and the main thread joins the workers before
 * checking the totals.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ApplicationFixtures.h"
#include "platform/gtk/macApplication.h"

namespace sp {
namespace {

using test::LoopGuard;
using test::OnEvent;
using test::TAppCallback;
using test::TReleaseProbe;

class ApplicationThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    CREATEMVAPPLICATION();
    app = MACAPP;
    app->INITIALIZE();
  }
  void TearDown() override {
    if (MACAPP) Free(MACAPP);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  TmacApplication* app = nullptr;
  std::atomic<int> released{0};
};

TEST_F(ApplicationThreads, EightPostersAndEightSendersLoseNothingAndKeepEachSendersOrder) {
  constexpr int kThreads = 8, kMessages = 10000;
  // Ids 1..8 post, 9..16 send; each message carries its sequence number.
  std::vector<int> next(2 * kThreads + 1, 0);
  // Plain integers are enough, since callbacks are expected on the main thread alone;
  // offMainThread checks just that.
  int total = 0, outOfOrder = 0;
  bool offMainThread = false;
  const std::thread::id mainThread = std::this_thread::get_id();
  TAppCallback record = [&](uint32_t id, TRefObject* data) {
    offMainThread = offMainThread || std::this_thread::get_id() != mainThread;
    auto* probe = static_cast<TReleaseProbe*>(data);
    // Each id belongs to one worker, which numbers its messages from 0, so a lost, repeated or
    // overtaken message breaks the sequence.
    if (probe->Value != next[id]++) ++outOfOrder;
    // The last of 2 * 8 * 10000 = 160000 messages ends the run.
    if (++total == 2 * kThreads * kMessages) app->TERMINATE();
  };
  for (uint32_t id = 1; id <= 2 * kThreads; ++id) OnEvent(app, id, &record);

  std::atomic<int> sentDataAlive{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, id = uint32_t(t + 1)] {
      for (int i = 0; i < kMessages; ++i) app->POST(id, new TReleaseProbe(&released, i));
    });
    workers.emplace_back([&, id = uint32_t(kThreads + t + 1)] {
      std::atomic<int> mine{0};
      for (int i = 0; i < kMessages; ++i) {
        TRef<TReleaseProbe> data(new TReleaseProbe(&mine, i));
        app->SEND(id, data.get());
        // After send i the i earlier probes are gone and the current one is alive, so the count
        // must equal i.
        if (mine.load() == i) sentDataAlive.fetch_add(1);
      }
    });
  }
  LoopGuard guard(100000);
  app->RUN();
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(total, 2 * kThreads * kMessages);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_FALSE(offMainThread);
  EXPECT_EQ(released.load(), kThreads * kMessages);
  EXPECT_EQ(sentDataAlive.load(), kThreads * kMessages);
}

TEST_F(ApplicationThreads, AWorkersSendWhoseCallbackRaisesReturnsWithItsDataIntact) {
  TAppCallback raise = [&](uint32_t, TRefObject*) { throw std::runtime_error("callback failed"); };
  OnEvent(app, 1, &raise);
  TRef<TReleaseProbe> data(new TReleaseProbe(&released));
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    app->SEND(1, data.get());
    returned = true;
    // Posted once SEND has returned, this message is what ends the run.
    app->POST(2, nullptr);
  });
  TAppCallback stop = [&](uint32_t, TRefObject*) { app->TERMINATE(); };
  OnEvent(app, 2, &stop);
  LoopGuard guard(10000);
  app->RUN();
  worker.join();
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(released.load(), 0);
}

TEST_F(ApplicationThreads, DisposalWakesASenderStillWaitingAndReleasesPostedData) {
  app->TERMINATE();
  app->RUN();
  TRef<TReleaseProbe> sent(new TReleaseProbe(&released));
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    app->SEND(2, sent.get());
    returned = true;
  });
  // The loop has ended: the send stays pending until the application goes.
  while (app->ISPENDINGEMPTY()) std::this_thread::yield();
  app->POST(1, new TReleaseProbe(&released));
  // Gives the worker 20 ms in which a SEND that wrongly returned early would show.
  g_usleep(20000);
  EXPECT_FALSE(returned.load());
  // Freeing the application is what lets the blocked SEND return.
  Free(app);
  worker.join();
  EXPECT_TRUE(returned.load());
  // The posted data went with the application; the sent data is still the sender's.
  EXPECT_EQ(released.load(), 1);
  sent.Reset();
  EXPECT_EQ(released.load(), 2);
}

}  // namespace
}  // namespace sp
