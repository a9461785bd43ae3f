#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "CaptureStdout.h"
#include "base/threads/SysLock.h"
#include "base/threads/mvTesThreads.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {
namespace {

// A worker that logs its phases and handles event 1 itself.
class Worker : public TTesThread {
 public:
  std::atomic<int> Passes{0};
  std::atomic<int> Handled{0};
  bool FailInitializer = false;
  int FailOnPass = -1;
  uint32_t SleepMs = 0;
  std::atomic<bool> Deaf{false};  // leaves its queue alone

  std::string Log() {
    std::lock_guard<std::mutex> hold(LogLock);
    return Phases;
  }

 protected:
  void INITIALIZER() override {
    Note("init ");
    if (FailInitializer) throw std::runtime_error("initializer");
  }
  void MAINLOOP() override {
    if (!Deaf.load()) GETEVENTLIST()->PROCESSEVENTS();
    if (Passes++ == FailOnPass) throw std::runtime_error("main loop");
    if (SleepMs)
      WPTIMEUTILS::SLEEP(SleepMs);
    else
      SysLock::SLEEP(0);
  }
  void LOOPFAILED(const char* what) override { Note((std::string("failed: ") + what + " ").c_str()); }
  void FINALIZER() override {
    Note("done ");
    TTesThread::FINALIZER();
  }
  void DOPERFORMEVENT(TThreadEventList*, uint32_t EventId, TRefObject*, bool& handled) override {
    if (EventId != 1) return;
    ++Handled;
    handled = true;
  }

 private:
  void Note(const char* phase) {
    std::lock_guard<std::mutex> hold(LogLock);
    Phases += phase;
  }
  std::mutex LogLock;
  std::string Phases;
};

TEST(TesThread, RunsInitializerLoopAndFinalizer) {
  auto worker = MakeRef<Worker>();
  ASSERT_TRUE(worker->START());
  EXPECT_TRUE(worker->GETSTARTED());
  while (worker->Passes.load() < 3) std::this_thread::yield();
  worker->STOP();
  EXPECT_EQ(worker->Log(), "init done ");
  EXPECT_FALSE(worker->GETSTARTED());
}

// Checks wait until the capture has ended, so that a failure's message is not captured with it.
// The thread is told why its loop ended, before its finaliser, so that it can tell its waiters.
TEST(TesThread, FailingPassEndsTheLoopQuietlyAndIsReportedToTheThread) {
  auto worker = MakeRef<Worker>();
  worker->FailOnPass = 2;
  test::CaptureStdout out;
  const bool started = worker->START();
  const bool ended = worker->WAITTHREADEXIT(10000);
  const std::string printed = out.Finish();
  ASSERT_TRUE(started);
  EXPECT_TRUE(ended);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(worker->Passes.load(), 3);
  EXPECT_EQ(worker->Log(), "init failed: main loop done ");
  EXPECT_FALSE(worker->GETSTARTED());
}

TEST(TesThread, FailingInitializerEndsTheThreadWithItsLine) {
  auto worker = MakeRef<Worker>();
  worker->FailInitializer = true;
  test::CaptureStdout out;
  const bool started = worker->START();
  const bool ended = worker->WAITTHREADEXIT(10000);
  const std::string printed = out.Finish();
  ASSERT_TRUE(started);
  EXPECT_TRUE(ended);
  EXPECT_EQ(printed.rfind("exception at thread ", 0), 0u) << printed;
  EXPECT_EQ(worker->Passes.load(), 0);
  EXPECT_EQ(worker->Log(), "init ");
}

// A worker may be done before START returns: START still reports that it started.
TEST(TesThread, StartReportsAWorkerThatEndedAtOnce) {
  for (int round = 0; round < 2000; ++round) {
    auto worker = MakeRef<Worker>();
    worker->FailOnPass = 0;
    ASSERT_TRUE(worker->START()) << "round " << round;
    ASSERT_TRUE(worker->WAITTHREADEXIT(10000));
    EXPECT_FALSE(worker->GETSTARTED());
  }
}

TEST(TesThread, StartThenStopAtOnceNeverHangs) {
  for (int round = 0; round < 10000; ++round) {
    auto worker = MakeRef<Worker>();
    ASSERT_TRUE(worker->START());
    worker->STOP();
    ASSERT_FALSE(worker->GETBUSY());
  }
}

TEST(TesThread, StopWaitsOnlyForTheCurrentPass) {
  auto worker = MakeRef<Worker>();
  worker->SleepMs = 40;
  ASSERT_TRUE(worker->START());
  while (worker->Passes.load() < 1) std::this_thread::yield();
  uint64_t start = UpTimeMicroseconds();
  worker->STOP();
  EXPECT_LT(UpTimeMicroseconds() - start, 2000000u);
  int passes = worker->Passes.load();
  EXPECT_LE(passes, 2);
  EXPECT_EQ(worker->Log(), "init done ");
}

TEST(TesThread, HandlesSentMessagesAndStopReleasesBlockedSenders) {
  auto worker = MakeRef<Worker>();
  worker->SleepMs = 1;
  ASSERT_TRUE(worker->START());
  worker->GETEVENTLIST()->SEND(1, nullptr);
  worker->GETEVENTLIST()->SEND(1, nullptr);
  EXPECT_EQ(worker->Handled.load(), 2);
  worker->Deaf = true;
  // A pass that began before the flag may still be processing: wait until it has ended.
  const int passes = worker->Passes.load();
  while (worker->Passes.load() <= passes) std::this_thread::yield();
  std::thread sender([&] { worker->GETEVENTLIST()->SEND(1, nullptr); });
  WPTIMEUTILS::SLEEP(20);
  worker->STOP();
  sender.join();
  // The queue is closed now: a send returns at once, unperformed.
  worker->GETEVENTLIST()->SEND(1, nullptr);
  EXPECT_EQ(worker->Handled.load(), 2);
}

// A worker whose loop failed reads its queue no more: a sender already waiting and a later one
// both return, unperformed.
TEST(TesThread, LoopEndingOnAnExceptionReleasesWaitingAndLaterSenders) {
  auto worker = MakeRef<Worker>();
  worker->Deaf = true;
  worker->SleepMs = 1;
  worker->FailOnPass = 30;
  test::CaptureStdout out;
  ASSERT_TRUE(worker->START());
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    worker->GETEVENTLIST()->SEND(1, nullptr);
    returned = true;
  });
  const bool ended = worker->WAITTHREADEXIT(10000);
  sender.join();
  worker->GETEVENTLIST()->SEND(1, nullptr);
  out.Finish();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(worker->GETEVENTLIST()->GETCLOSED());
  EXPECT_EQ(worker->Handled.load(), 0);
}

TEST(TesThread, FailingInitializerClosesTheQueue) {
  auto worker = MakeRef<Worker>();
  worker->FailInitializer = true;
  test::CaptureStdout out;
  ASSERT_TRUE(worker->START());
  const bool ended = worker->WAITTHREADEXIT(10000);
  out.Finish();
  ASSERT_TRUE(ended);
  // Would wait for ever on a queue left open.
  worker->GETEVENTLIST()->SEND(1, nullptr);
  EXPECT_TRUE(worker->GETEVENTLIST()->GETCLOSED());
  EXPECT_EQ(worker->Handled.load(), 0);
}

}  // namespace
}  // namespace sp
