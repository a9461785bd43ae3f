/*
 * Checks that a hook may be replaced only while no TThread runs. A parked thread waits on its
 * Release event, which holds the running state steady until the test sets the event.
 */
#include "base/core/Hooks.h"

#include <gtest/gtest.h>

#include "base/core/SysObj2.h"
#include "base/threads/wpThreads2.h"

namespace sp {
namespace {

int One() { return 1; }
int Two() { return 2; }

// Runs until told to end.
class TParkedThread : public TThread {
public:
  TRef<TEventMPSemaphore> Release{new TEventMPSemaphore()};

protected:
  void THREADPROC() override { Release->WAIT(); }
};

// A hook may change again once the threads that read it have ended.
TEST(Hooks, ChangeFreelyWhileNoThreadRuns) {
  THook<int (*)()> hook = One;
  auto thread = MakeRef<TParkedThread>();
  ASSERT_TRUE(thread->EXECUTE());
  EXPECT_FALSE(HOOKSMAYCHANGE());
  EXPECT_EQ(hook(), 1);
  thread->Release->SETEVENT();
  // Setting the event only lets the thread go on; the hook may change once its exit is confirmed.
  ASSERT_TRUE(thread->WAITTHREADEXIT(10000));
  EXPECT_TRUE(HOOKSMAYCHANGE());
  hook = Two;
  EXPECT_EQ(hook(), 2);
}

TEST(HooksDeathTest, ChangingAHookWhileAThreadRunsStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds do not check";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  THook<int (*)()> hook = One;
  EXPECT_DEATH(
      {
        auto thread = MakeRef<TParkedThread>();
        thread->EXECUTE();
        hook = Two;
        thread->Release->SETEVENT();
      },
      "Hook set while a thread runs");
  // The death test ran in a child process, so this process still has the first function.
  EXPECT_EQ(hook(), 1);
#endif
}

}  // namespace
}  // namespace sp
