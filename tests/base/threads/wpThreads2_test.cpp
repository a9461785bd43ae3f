/*
 * Checks the timeout conversion and the basic locks, event and counter from a single thread, where
 * every result is certain without timing. Waits that are expected to fail use a timeout of 0 or 10
 * ms, so they cannot block the test.
 */
#include "base/threads/wpThreads2.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

TEST(DurationTimeout, InfiniteWaitsForEverOthersPassAsMilliseconds) {
  EXPECT_EQ(DURATIONTIMEOUT(0xFFFFFFFF), 0x7FFFFFFFu);
  EXPECT_EQ(DURATIONTIMEOUT(0), 0u);
  EXPECT_EQ(DURATIONTIMEOUT(250), 250u);
  // Larger than the value for an endless wait, yet passed on unchanged: 0xFFFFFFFF alone is
  // converted.
  EXPECT_EQ(DURATIONTIMEOUT(0xFFFFFFFE), 0xFFFFFFFEu);
}

TEST(ManualResetEvent, StaysSetForEveryWaiterUntilReset) {
  TRef<TEventMPSemaphore> event(new TEventMPSemaphore);
  EXPECT_FALSE(event->WAIT(0));  // not set when created
  EXPECT_TRUE(event->RESETEVENT());  // resetting an unset event changes nothing
  EXPECT_FALSE(event->WAIT(0));
  EXPECT_TRUE(event->SETEVENT());
  EXPECT_TRUE(event->SETEVENT());
  EXPECT_TRUE(event->WAIT(0));
  // A wait that succeeds does not use up the set state, so further waits pass until RESETEVENT.
  EXPECT_TRUE(event->WAIT(0));
  EXPECT_TRUE(event->WAIT());
  EXPECT_TRUE(event->RESETEVENT());
  EXPECT_FALSE(event->WAIT(0));
  EXPECT_FALSE(event->WAIT(10));
}

TEST(CriticalSection, IsRecursiveForItsOwner) {
  TRef<TSafeCriticalSection> section(new TSafeCriticalSection);
  section->ENTER();
  section->ENTER();
  section->LEAVE();
  section->LEAVE();
  test::CaptureStdout out;
  section->LEAVE();  // one leave too many is refused
  EXPECT_EQ(out.Finish().rfind("Assertion:  at wpThreads2.cpp line:", 0), 0u);
}

TEST(Mutex, TakesRecursivelyAndRefusesReleaseWithoutOwnership) {
  TRef<TMutex> mutex(new TMutex);
  EXPECT_FALSE(mutex->RELEASE());
  // Starts as true, so the check below proves that TAKEOWNERSHIP writes it.
  bool abandoned = true;
  EXPECT_TRUE(mutex->TAKEOWNERSHIP(0, abandoned));
  EXPECT_FALSE(abandoned);
  EXPECT_TRUE(mutex->TAKEOWNERSHIP());
  EXPECT_TRUE(mutex->RELEASE());
  EXPECT_TRUE(mutex->RELEASE());
  // Two takes allow two releases; the third finds the mutex free and is refused.
  EXPECT_FALSE(mutex->RELEASE());
}

TEST(InterlockedCounter, CountsOnFromItsStart) {
  TRef<TInterlockedCounter> counter(new TInterlockedCounter(41));
  EXPECT_EQ(counter->INCREMENT(), 42);
  EXPECT_EQ(counter->INCREMENT(), 43);
}

}  // namespace
}  // namespace sp
