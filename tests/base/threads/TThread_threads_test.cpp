/*
 * Drives thread objects through start, wait, abort, failure and disposal, and checks the busy
 * state and the results of waits at each stage. Small subclasses supply the thread's body: one
 * blocks on an event, one throws and one polls the abort flag. The event lets a test decide when a
 * run may end, so the checks made during a run do not depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "CaptureStdout.h"
#include "base/threads/wpThreads2.h"

namespace sp {
namespace {

// Runs until released; counts its runs.
class Gate : public TThread {
public:
  std::atomic<int> Runs{0};
  // Once set, the event stays set: later runs pass straight through it without another SETEVENT.
  TRef<TEventMPSemaphore> Release{new TEventMPSemaphore};

protected:
  void THREADPROC() override {
    ++Runs;
    Release->WAIT();
  }
};

class Raises : public TThread {
protected:
  void THREADPROC() override { throw std::runtime_error("thread failed"); }
};

TEST(Thread, RunsOnceAtATimeAndAgainAfterItsEnd) {
  TRef<Gate> thread(new Gate);
  // With nothing to wait for, the wait succeeds at once.
  EXPECT_TRUE(thread->WAITTHREADEXIT(0));  // never started
  EXPECT_FALSE(thread->GETBUSY());
  ASSERT_TRUE(thread->EXECUTE());
  EXPECT_TRUE(thread->GETBUSY());
  // A start during a run is refused and not queued, which is why Runs ends at 2 after three
  // attempts.
  EXPECT_FALSE(thread->EXECUTE());
  EXPECT_FALSE(thread->WAITTHREADEXIT(0));
  EXPECT_FALSE(thread->WAITTHREADEXIT(20));
  thread->Release->SETEVENT();
  EXPECT_TRUE(thread->WAITTHREADEXIT());
  // The state answers every caller, not only the one that waited.
  EXPECT_FALSE(thread->GETBUSY());
  EXPECT_TRUE(thread->WAITTHREADEXIT(0));
  ASSERT_TRUE(thread->EXECUTE());
  EXPECT_TRUE(thread->WAITTHREADEXIT());
  EXPECT_EQ(thread->Runs.load(), 2);
}

TEST(Thread, AWaitRightAfterTheStartNeverMissesTheRun) {
  TRef<Gate> thread(new Gate);
  // With the gate already open, a run may be over before the wait begins or may hardly have
  // started; the wait must succeed either way.
  thread->Release->SETEVENT();
  for (int round = 0; round < 2000; ++round) {
    ASSERT_TRUE(thread->EXECUTE());
    ASSERT_TRUE(thread->WAITTHREADEXIT());
    ASSERT_FALSE(thread->GETBUSY());
  }
  EXPECT_EQ(thread->Runs.load(), 2000);
}

TEST(Thread, EscapingExceptionPrintsItsLineAndEndsTheThread) {
  TRef<Raises> thread(new Raises);
  test::CaptureStdout out;
  ASSERT_TRUE(thread->EXECUTE());
  EXPECT_TRUE(thread->WAITTHREADEXIT());
  std::string text = out.Finish();
  char expected[40];
  // The object's address is cut to its low 32 bits to fit eight hex digits. The line takes 30
  // characters with its terminator.
  std::snprintf(expected, sizeof expected, "exception at thread %08X\n",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thread.get())));
  EXPECT_EQ(text, expected);
  EXPECT_FALSE(thread->GETBUSY());
}

TEST(Thread, AbortSetsTheFlagTheLoopPolls) {
  class Polls : public TThread {
  protected:
    void THREADPROC() override {
      while (!GETTERMINATED()) std::this_thread::yield();
    }
  };
  TRef<Polls> thread(new Polls);
  ASSERT_TRUE(thread->EXECUTE());
  EXPECT_FALSE(thread->GETTERMINATED());
  // ABORT only raises the flag; the run ends because its own loop reads it.
  thread->ABORT();
  EXPECT_TRUE(thread->WAITTHREADEXIT());
  // A new run clears the flag.
  ASSERT_TRUE(thread->EXECUTE());
  // If the old flag were still set, the loop would end at once and this wait would succeed.
  EXPECT_FALSE(thread->WAITTHREADEXIT(10));
  thread->ABORT();
  EXPECT_TRUE(thread->WAITTHREADEXIT());
}

TEST(Thread, ObjectFreedWhileRunningWaitsForTheThread) {
  auto* thread = new Gate;
  ASSERT_TRUE(thread->EXECUTE());
  // Free blocks this thread until the run ends, so the gate has to be opened from another one. The
  // delay gives Free time to start while the run is still going.
  std::thread releaser([thread] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread->Release->SETEVENT();
  });
  test::CaptureStdout out;
  Free(thread);  // misuse, reported, but no use of freed memory
  EXPECT_EQ(out.Finish().rfind("Assertion:  at wpThreads2.cpp line:", 0), 0u);
  releaser.join();
}

}  // namespace
}  // namespace sp
