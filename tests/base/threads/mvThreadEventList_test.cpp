/*
 * Checks the event queue on one thread, where nothing is performed until the test itself calls
 * PROCESSEVENTS. A message goes to the OnPerform handler first and reaches the callback registered
 * for its id when the handler leaves it unhandled or throws. The last test follows a payload's
 * reference count to show that POST takes over the caller's reference, whether the queue is open
 * or closed.
 */
#include "base/threads/mvThreadEventList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sp {
namespace {

struct Payload : TRefObject {
  explicit Payload(int v) : Value(v) {}
  int Value;
};

TEST(ThreadEventList, PerformsQueuedMessagesInOrderThroughTheOwnersHandler) {
  auto list = MakeRef<TThreadEventList>();
  std::string log;
  list->OnPerform = [&](TThreadEventList* l, uint32_t id, TRefObject* data, bool& handled) {
    EXPECT_EQ(l, list.get());
    log += std::to_string(id) + ":" + std::to_string(static_cast<Payload*>(data)->Value) + " ";
    // Message 3 alone stays unhandled, so its callback runs; the callback for id 1 is registered
    // to prove that it is skipped.
    handled = id != 3;
  };
  struct Registered {
    std::string* Log;
    void On(TRefObject*, uint32_t id, TRefObject*) { *Log += "cb" + std::to_string(id) + " "; }
  } registered{&log};
  list->REGISTEREVENT(1, EventCallback<&Registered::On>(&registered));
  list->REGISTEREVENT(3, EventCallback<&Registered::On>(&registered));
  list->POST(1, new Payload(10));
  list->POST(3, new Payload(30));
  list->POST(2, new Payload(20));
  EXPECT_EQ(log, "");
  list->PROCESSEVENTS();
  // Handled messages skip the registered callbacks.
  EXPECT_EQ(log, "1:10 3:30 cb3 2:20 ");
}

TEST(ThreadEventList, FailingHandlerLeavesTheEventToTheCallbacks) {
  auto list = MakeRef<TThreadEventList>();
  std::string log;
  list->OnPerform = [](TThreadEventList*, uint32_t, TRefObject*, bool&) {
    throw std::runtime_error("handler");
  };
  struct Registered {
    std::string* Log;
    void On(TRefObject*, uint32_t id, TRefObject*) { *Log += "cb" + std::to_string(id); }
  } registered{&log};
  list->REGISTEREVENT(6, EventCallback<&Registered::On>(&registered));
  list->POST(6, nullptr);
  list->PROCESSEVENTS();
  EXPECT_EQ(log, "cb6");
}

TEST(ThreadEventList, ClosedQueueDropsPostsAtOnceAndSendsReturn) {
  auto list = MakeRef<TThreadEventList>();
  auto kept = MakeRef<Payload>(1);
  // Share adds a reference and Detach hands it to the queue, which makes the count 2: one for
  // kept, one for the queued message.
  list->POST(1, TRef<Payload>::Share(kept.get()).Detach());
  EXPECT_EQ(kept->GetRefCount(), 2);
  list->CLOSEQUEUE();  // drops the queued message with its reference
  EXPECT_TRUE(list->GETCLOSED());
  EXPECT_EQ(kept->GetRefCount(), 1);
  list->POST(2, TRef<Payload>::Share(kept.get()).Detach());
  EXPECT_EQ(kept->GetRefCount(), 1);
  list->SEND(3, kept.get());  // returns without anyone processing
  EXPECT_EQ(kept->GetRefCount(), 1);
  list->OPENQUEUE();
  list->POST(4, TRef<Payload>::Share(kept.get()).Detach());
  // Performing message 4 drops the reference that came with its post, so the count is back at 1.
  list->PROCESSEVENTS();
  EXPECT_EQ(kept->GetRefCount(), 1);
}

}  // namespace
}  // namespace sp
