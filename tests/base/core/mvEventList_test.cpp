/*
 * Checks an event list that files callbacks under numeric ids and calls those of a performed id,
 * oldest registration first. Each test builds its own list, registers callbacks of Listener
 * objects, performs ids and compares the text the listeners wrote. Because the listeners of a test
 * share one string, that text shows both which callbacks ran and in what order. The string is
 * cleared between rounds, so each comparison covers one stretch of calls.
 */
#include "base/core/mvEventList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sp {
namespace {

// Records its calls as "<name><id>" into a shared log.
struct Listener {
  Listener(std::string name, std::string* log) : Name(std::move(name)), Log(log) {}
  std::string Name;
  // Borrowed from the test, so the string has to outlive the listener.
  std::string* Log;
  std::function<void()> Then;
  void OnEvent(TRefObject*, uint32_t id, TRefObject*) {
    *Log += Name + std::to_string(id) + " ";
    // Runs after the log entry is written, so an action that throws still leaves its call in the
    // log.
    if (Then) Then();
  }
  // Each call builds a new callback value; unregistering with a second one works because object
  // and method are compared.
  TEVENTCALLBACK Callback() { return EventCallback<&Listener::OnEvent>(this); }
};

TEST(EventList, ClampsBucketsAndCountsIdsFromTheFirst) {
  // The bucket count is held between 1 and 4096: 0 rises to 1 and 10000 drops to 4096.
  EXPECT_EQ(MakeRef<TEventList>(0, 0)->GETBUCKETCOUNT(), 1u);
  EXPECT_EQ(MakeRef<TEventList>(10000, 0)->GETBUCKETCOUNT(), 4096u);
  EXPECT_EQ(MakeRef<TEventList>()->GETBUCKETCOUNT(), 16u);
  auto list = MakeRef<TEventList>(16, 0);
  EXPECT_EQ(list->REGITEREVENTID(), 1u);
  EXPECT_EQ(list->REGITEREVENTID(), 2u);
  // The second argument is the last id counted as taken, so 100 makes 101 the first one handed
  // out.
  EXPECT_EQ(MakeRef<TEventList>(16, 100)->REGITEREVENTID(), 101u);
}

TEST(EventList, CallsOldestRegistrationFirstAndOnlyForItsId) {
  auto list = MakeRef<TEventList>(16, 0);
  std::string log;
  Listener a{"A", &log}, b{"B", &log}, c{"C", &log};
  list->REGISTEREVENT(5, a.Callback());
  // 21 leaves the remainder 5 with 16 buckets, so a perform of 5 passes this entry and must skip
  // it by its id.
  list->REGISTEREVENT(21, c.Callback());  // same chain as 5
  list->REGISTEREVENT(5, b.Callback());
  list->PERFORM(nullptr, 5, nullptr);
  EXPECT_EQ(log, "A5 B5 ");
  log.clear();
  list->PERFORM(nullptr, 21, nullptr);
  list->PERFORM(nullptr, 7, nullptr);
  EXPECT_EQ(log, "C21 ");
}

TEST(EventList, UnregisterMatchesObjectAndMethod) {
  auto list = MakeRef<TEventList>(16, 0);
  std::string log;
  Listener a{"A", &log}, other{"X", &log};
  list->REGISTEREVENTS({1, 2}, a.Callback());
  list->UNREGISTEREVENT(1, other.Callback());  // same method, other object: nothing
  list->UNREGISTEREVENT(3, a.Callback());       // nothing registered there
  list->PERFORM(nullptr, 1, nullptr);
  list->UNREGISTEREVENTS({1, 2}, a.Callback());
  list->PERFORM(nullptr, 1, nullptr);
  list->PERFORM(nullptr, 2, nullptr);
  EXPECT_EQ(log, "A1 ");
}

TEST(EventList, CallbacksMayChangeRegistrationsWhileAnEventRuns) {
  auto list = MakeRef<TEventList>(16, 0);
  std::string log;
  Listener a{"A", &log}, b{"B", &log}, late{"L", &log};
  a.Then = [&] {
    list->UNREGISTEREVENT(4, b.Callback());
    list->REGISTEREVENT(4, late.Callback());
  };
  list->REGISTEREVENT(4, a.Callback());
  list->REGISTEREVENT(4, b.Callback());
  list->PERFORM(nullptr, 4, nullptr);
  EXPECT_EQ(log, "A4 ");  // B was unregistered before its turn; L came too late
  log.clear();
  // Otherwise the second round would register L once more.
  a.Then = nullptr;
  list->PERFORM(nullptr, 4, nullptr);
  EXPECT_EQ(log, "A4 L4 ");
}

TEST(EventList, RaisingCallbackStopsThePerformAndReachesTheCaller) {
  auto list = MakeRef<TEventList>(16, 0);
  std::string log;
  Listener a{"A", &log}, b{"B", &log};
  a.Then = [] { throw std::runtime_error("callback"); };
  list->REGISTEREVENT(9, a.Callback());
  list->REGISTEREVENT(9, b.Callback());
  EXPECT_THROW(list->PERFORM(nullptr, 9, nullptr), std::runtime_error);
  EXPECT_EQ(log, "A9 ");
  // Every pin was dropped: clearing frees the items (the leak report would show them).
  list->CLEAR();
  log.clear();
  list->PERFORM(nullptr, 9, nullptr);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace sp
