/*
 * Checks the producer that queues text pictures and has a background thread make them, above all
 * who frees a request's receiver and when. Each request hands over a new counted receiver, and the
 * tests compare the number freed with the number of tasks left. A gate holds the thread inside a
 * task, so that replacing, forgetting and closing can be tried at a known moment. The count is
 * shared by all tests, so each one resets it first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/text/mvTesTextThread.h"

namespace sp {
namespace {

using namespace std::chrono_literals;

// Counts receivers freed, so a test sees when a task went.
class TCountedReceiver : public TRefObject {
 public:
  // Atomic because receivers are freed on the worker thread as well as on the test's thread.
  static inline std::atomic<int> Freed{0};

 protected:
  void DISPOSE() override {
    ++Freed;
    TRefObject::DISPOSE();
  }
};

// A work routine that records each task it is given and holds it until the test opens the gate.
class TGatedWork {
 public:
  // The wait releases the mutex, so the test can look at Started while the task is held. The state
  // is read only after the gate opens, which lets a cancellation made in the meantime show in
  // Finished. Once open, the gate stays open and later tasks run straight through.
  void operator()(TImageTask* task) {
    std::unique_lock<std::mutex> hold(Mutex);
    Started.push_back(task->Identifier);
    Changed.notify_all();
    Changed.wait(hold, [this] { return Open; });
    Finished.push_back({task->Identifier, task->State.load()});
    Changed.notify_all();
  }
  void OpenGate() {
    std::lock_guard<std::mutex> hold(Mutex);
    Open = true;
    Changed.notify_all();
  }
  // Waits (at most 10 s) until n tasks were started, or finished.
  bool WaitStarted(size_t n) {
    return WaitFor([&] { return Started.size() >= n; });
  }
  bool WaitFinished(size_t n) {
    return WaitFor([&] { return Finished.size() >= n; });
  }

  std::mutex Mutex;
  std::condition_variable Changed;
  bool Open = false;
  std::vector<std::u16string> Started;
  std::vector<std::pair<std::u16string, uint8_t>> Finished;

 private:
  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> hold(Mutex);
    // The condition is evaluated with Mutex held, so it may read the lists that the worker fills.
    return Changed.wait_for(hold, 10s, pred);
  }
};

// Polls for up to 10 s, because a receiver is freed only after the work routine has returned and
// Finished cannot announce it. The final comparison is exact, so one freed too many fails as well.
bool WaitUntilFreed(int n) {
  for (int i = 0; i < 1000 && TCountedReceiver::Freed.load() < n; ++i)
    std::this_thread::sleep_for(10ms);
  return TCountedReceiver::Freed.load() == n;
}

void Need(TAsynTextProducer* producer, const std::u16string& identifier) {
  producer->NEEDBITMAP({64, 32}, 7, new TCountedReceiver, identifier, 1);
}

// With no work routine given, nothing takes tasks from the queue and the counts are exact. The
// repeated "a" goes to the end, which leaves b at 0 and a at 1.
TEST(AsynTextProducer, QueuesReplacesAndForgetsWithoutAThread) {
  TCountedReceiver::Freed = 0;
  TRef<TAsynTextProducer> producer(new TAsynTextProducer);
  Need(producer.get(), u"Text: a");
  Need(producer.get(), u"Text: b");
  // A newer request for a waiting picture replaces it, freeing the older receiver.
  Need(producer.get(), u"Text: a");
  EXPECT_EQ(producer->TaskCount(), 2);
  EXPECT_EQ(TCountedReceiver::Freed, 1);
  producer->LOCK();
  EXPECT_EQ(producer->FINDWAITING(u"Text: b"), 0);
  EXPECT_EQ(producer->FINDWAITING(u"Text: a"), 1);
  EXPECT_EQ(producer->FINDWAITING(u"Text: B"), -1);
  producer->UNLOCK();

  producer->FORGETRECEIVER(u"Text: b");
  EXPECT_EQ(producer->TaskCount(), 1);
  EXPECT_EQ(TCountedReceiver::Freed, 2);

  producer->CLOSE();
  EXPECT_TRUE(producer->IsClosed());
  EXPECT_EQ(producer->TaskCount(), 0);
  EXPECT_EQ(TCountedReceiver::Freed, 3);
  // Closed: a request frees its receiver at once and queues nothing.
  Need(producer.get(), u"Text: c");
  producer->FORGETRECEIVER(u"Text: c");
  EXPECT_EQ(producer->TaskCount(), 0);
  EXPECT_EQ(TCountedReceiver::Freed, 4);
}

TEST(AsynTextProducer, ForgettingCancelsTheTaskInWorkAndFreesAWaitingOne) {
  TCountedReceiver::Freed = 0;
  TGatedWork work;
  // The lambda refers to the gate instead of copying it, since a mutex cannot be copied. The gate
  // is declared first so that it outlives this reference to the producer.
  TRef<TAsynTextProducer> producer(new TAsynTextProducer([&work](TImageTask* t) { work(t); }));
  Need(producer.get(), u"first");
  ASSERT_TRUE(work.WaitStarted(1));
  Need(producer.get(), u"second");
  Need(producer.get(), u"third");
  Need(producer.get(), u"second");
  EXPECT_EQ(TCountedReceiver::Freed, 1);
  // The second request for "second" replaced the first, so only "third" and the newer "second"
  // wait.
  EXPECT_EQ(producer->WaitingCount(), 2);

  producer->FORGETRECEIVER(u"first");
  producer->FORGETRECEIVER(u"third");
  // The task in work stays with the thread; the waiting one goes at once.
  EXPECT_EQ(TCountedReceiver::Freed, 2);
  // The count includes the cancelled task still in work, next to the waiting "second".
  EXPECT_EQ(producer->TaskCount(), 2);

  work.OpenGate();
  ASSERT_TRUE(work.WaitFinished(2));
  ASSERT_TRUE(WaitUntilFreed(4));
  {
    std::lock_guard<std::mutex> hold(work.Mutex);
    EXPECT_EQ(work.Started, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(work.Finished[0].second, TImageTask::STATE_CANCELLED);
    EXPECT_EQ(work.Finished[1].second, 0);
  }
  EXPECT_EQ(producer->TaskCount(), 0);
  producer->CLOSE();
  EXPECT_EQ(producer->GETSTATE(), TActiveMonitor::STATE_FINISHED);
}

TEST(AsynTextProducer, CloseGivesUpWithinHalfASecondAndFreesWhatWaits) {
  TCountedReceiver::Freed = 0;
  TGatedWork work;
  TRef<TAsynTextProducer> producer(new TAsynTextProducer([&work](TImageTask* t) { work(t); }));
  Need(producer.get(), u"stuck");
  ASSERT_TRUE(work.WaitStarted(1));
  Need(producer.get(), u"waiting 1");
  Need(producer.get(), u"waiting 2");

  const auto start = std::chrono::steady_clock::now();
  producer->CLOSE();
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that CLOSE did wait for the stuck task, and the generous upper one
  // allows for a slow machine.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(producer->IsClosed());
  EXPECT_EQ(TCountedReceiver::Freed, 2);
  // The two waiting tasks are gone, but the stuck one is still in the thread's hands and must not
  // be freed under it.
  EXPECT_EQ(producer->TaskCount(), 1);

  // The thread finishes its task when it can, sees it was cancelled and frees it.
  work.OpenGate();
  ASSERT_TRUE(WaitUntilFreed(3));
  {
    std::lock_guard<std::mutex> hold(work.Mutex);
    ASSERT_EQ(work.Finished.size(), 1u);
    EXPECT_EQ(work.Finished[0].second, TImageTask::STATE_CANCELLED);
  }
  // The thread must have ended before the test returns, because its work routine refers to the
  // local gate.
  for (int i = 0; i < 1000 && producer->GETSTATE() != TActiveMonitor::STATE_FINISHED; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(producer->GETSTATE(), TActiveMonitor::STATE_FINISHED);
}

TEST(AsynTextProducer, CloseOfAnIdleThreadIsQuick) {
  TCountedReceiver::Freed = 0;
  std::atomic<int> made{0};
  TRef<TAsynTextProducer> producer(new TAsynTextProducer([&made](TImageTask*) { ++made; }));
  // Only 26 identifiers exist for 50 requests, so a later one replaces its namesake if that is
  // still waiting. How many pictures get made therefore depends on timing.
  for (int i = 0; i < 50; ++i) Need(producer.get(), u"picture " + std::u16string(1, u'A' + i % 26));
  const auto start = std::chrono::steady_clock::now();
  producer->CLOSE();
  // Staying under 450 ms shows that CLOSE did not sit out its half-second limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms);
  EXPECT_EQ(producer->TaskCount(), 0);
  // Replaced, worked through or left waiting: every receiver has gone.
  EXPECT_EQ(TCountedReceiver::Freed, 50);
  EXPECT_LE(made.load(), 50);
}

}  // namespace
}  // namespace sp
