/*
 * Runs the event queue between real threads: senders post or send, and a receiver thread performs
 * the messages. The queue used here sets an event from NOTIFY, and the receiver waits on that
 * event before it calls PROCESSEVENTS. The tests check that no message is lost or reordered, and
 * that a blocked SEND returns when its message ran, when its callback threw or when the queue
 * closed.
 */
#include "base/threads/mvThreadEventList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RunThreads.h"

namespace sp {
namespace {

// A queue that wakes its receiver whenever a message arrives.
class WakingList : public TThreadEventList {
public:
  TRef<TEventMPSemaphore> Arrived{new TEventMPSemaphore};
  std::atomic<int> Queued{0};

protected:
  void NOTIFY(TNOTIFYTYPE) override {
    ++Queued;
    Arrived->SETEVENT();
  }
};

// Runs PROCESSEVENTS on its own thread until stopped, then once more for what is left.
class Receiver {
public:
  // Thread must stay the last member: members are built in the order of their declaration, and Run
  // uses List, Stop and Failures as soon as it starts.
  explicit Receiver(WakingList& list) : List(list), Thread([this] { Run(); }) {}
  ~Receiver() {
    // Stop is set before the event, so that the woken thread finds it; the join keeps the members
    // alive until Run has returned.
    Stop = true;
    List.Arrived->SETEVENT();
    Thread.join();
  }
  std::atomic<int> Failures{0};

private:
  void Run() {
    while (!Stop.load()) {
      List.Arrived->WAIT(50);
      // The reset comes before the processing. A message that arrives during PROCESSEVENTS then
      // sets the event again and the next wait ends at once; the other order could wipe out that
      // signal.
      List.Arrived->RESETEVENT();
      try {
        List.PROCESSEVENTS();
      } catch (const std::exception&) {
        ++Failures;
      }
    }
    List.PROCESSEVENTS();
  }
  WakingList& List;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

struct Message : TRefObject {
  Message(int sender, int seq) : Sender(sender), Seq(seq) {}
  int Sender;
  int Seq;
  std::atomic<bool> Performed{false};
};

TEST(ThreadEventListThreads, EightSendersLoseNothingAndKeepTheirOrder) {
  constexpr int kSenders = 8;
  constexpr int kPerSender = 100000;
  auto list = MakeRef<WakingList>();
  std::vector<int> next(kSenders, 0);  // touched by the receiver only
  std::atomic<int> outOfOrder{0};
  list->OnPerform = [&](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
    auto* m = static_cast<Message*>(data);
    if (m->Seq != next[m->Sender]) ++outOfOrder;
    // Counting on from the message that came, not from the one expected, lets a single gap count
    // once instead of spoiling all that follow.
    next[m->Sender] = m->Seq + 1;
    m->Performed = true;
    handled = true;
  };
  std::atomic<int> sendsNotRun{0};
  {
    Receiver receiver(*list);
    test::RunThreads(kSenders, [&](int sender) {
      for (int seq = 0; seq < kPerSender; ++seq) {
        // Sequence numbers ending in 9 are sent and the rest posted, so both kinds share one
        // order.
        if (seq % 10 != 9) {
          list->POST(1, new Message(sender, seq));
          continue;
        }
        auto m = MakeRef<Message>(sender, seq);
        list->SEND(2, m.get());
        // Back only once the message ran, and the data is still the sender's alone.
        if (!m->Performed.load() || m->GetRefCount() != 1) ++sendsNotRun;
      }
    });
  }
  EXPECT_EQ(sendsNotRun.load(), 0);
  EXPECT_EQ(outOfOrder.load(), 0);
  for (int sender = 0; sender < kSenders; ++sender) EXPECT_EQ(next[sender], kPerSender);
}

TEST(ThreadEventListThreads, ClosingTheQueueReleasesWaitingSenders) {
  auto list = MakeRef<WakingList>();
  std::atomic<int> performed{0};
  list->OnPerform = [&](TThreadEventList*, uint32_t, TRefObject*, bool&) { ++performed; };
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) senders.emplace_back([&] { list->SEND(1, nullptr); });
  while (list->Queued.load() < 4) std::this_thread::yield();
  // NOTIFY has run four times and no one processes this list, so it takes the closing to let the
  // senders return.
  list->CLOSEQUEUE();
  for (std::thread& t : senders) t.join();
  list->PROCESSEVENTS();
  EXPECT_EQ(performed.load(), 0);
}

TEST(ThreadEventListThreads, RaisingCallbackStillReleasesItsSender) {
  auto list = MakeRef<WakingList>();
  struct Thrower {
    void On(TRefObject*, uint32_t, TRefObject*) { throw std::runtime_error("callback"); }
  } thrower;
  list->REGISTEREVENT(7, EventCallback<&Thrower::On>(&thrower));
  int failures;
  {
    Receiver receiver(*list);
    list->SEND(7, nullptr);  // would wait for ever if the failed message were left incomplete
    list->SEND(7, nullptr);
    // SEND may return before Run has caught the exception and counted it, so the second failure
    // can be missing here; hence the check for at least one.
    failures = receiver.Failures.load();
  }
  EXPECT_GE(failures, 1);
}

}  // namespace
}  // namespace sp
