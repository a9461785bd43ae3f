/*
 * Checks an event map that belongs to an owner object and binds handler objects to ids, calling
 * the newest binding first. The fixture supplies the owner, a map with 8 buckets and a log;
 * handlers write to that log and can then run an action that changes the map or dispatches again.
 * The tests cover changes and nesting during a dispatch, and the unbinding that follows when a
 * handler or a map is freed. The last ones look at how entries are stored and chained.
 */
#include "base/core/mvEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sp {
namespace {

struct Owner : TRefObject {};

// Logs "<name>:<id>" for each call and then runs its action.
class Handler : public TEventHandler {
public:
  Handler(std::string name, std::string* log) : Name(std::move(name)), Log(log) {}
  std::function<void()> Then;
  TRefObject* LastSender = nullptr;

  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject*) override {
    LastSender = Sender;
    *Log += Name + ":" + std::to_string(EventId) + " ";
    // Called after logging, so whatever the action dispatches appears in the log behind this
    // entry.
    if (Then) Then();
  }

private:
  std::string Name;
  std::string* Log;
};

struct Fixture : testing::Test {
  // Must stay above the map, whose initializer reads this member.
  TRef<Owner> owner{new Owner};
  TRef<TEvents> events{new TEvents(owner.get(), 8)};
  std::string log;
  TRef<Handler> Make(const char* name) { return TRef<Handler>(new Handler(name, &log)); }
};

using Events = Fixture;

TEST_F(Events, CallsNewestBindingFirstWithTheOwnerAsSender) {
  auto h1 = Make("H1"), h2 = Make("H2");
  EXPECT_FALSE(events->PERFORM(3, nullptr));
  events->ADD(3, h1.get());
  events->REGEVENTHANDLER(3, h2.get());
  // 3 and 11 leave the same remainder by 8, so a dispatch of 3 meets this binding and has to tell
  // it apart by id.
  events->ADD(11, h1.get());  // same bucket, other id
  EXPECT_TRUE(events->PERFORM(3, nullptr));
  EXPECT_EQ(log, "H2:3 H1:3 ");
  EXPECT_EQ(h1->LastSender, owner.get());
  EXPECT_TRUE(events->REMOVE(3, h2.get()));
  // The binding went with the call before, so a second removal finds nothing and says so.
  EXPECT_FALSE(events->UNREGEVENTHANDLER(3, h2.get()));
  log.clear();
  events->PERFORM(3, nullptr);
  EXPECT_EQ(log, "H1:3 ");
}

TEST_F(Events, BindingChangesDuringADispatch) {
  auto h1 = Make("H1"), h2 = Make("H2"), h3 = Make("H3");
  events->ADD(1, h1.get());
  events->ADD(1, h2.get());
  // H2 is the newer binding and runs first, so H1 is still waiting when it is removed.
  h2->Then = [&] {
    events->REMOVE(1, h1.get());  // not yet called: skipped
    events->ADD(1, h3.get());     // bound during the dispatch: not called by it
  };
  events->PERFORM(1, nullptr);
  EXPECT_EQ(log, "H2:1 ");
  h2->Then = nullptr;
  log.clear();
  events->PERFORM(1, nullptr);
  EXPECT_EQ(log, "H3:1 H2:1 ");
}

TEST_F(Events, NestedDispatchLetsTheOuterOneResume) {
  auto h1 = Make("H1"), h2 = Make("H2"), h3 = Make("H3");
  events->ADD(5, h1.get());
  events->ADD(5, h2.get());
  events->ADD(5, h3.get());
  // Lets H2 start one inner dispatch only; without it each inner call of H2 would dispatch again
  // without end.
  bool nested = false;
  h2->Then = [&] {
    if (nested) return;
    nested = true;
    events->PERFORM(5, nullptr);
  };
  events->PERFORM(5, nullptr);
  // The outer dispatch gives H3 and H2, the inner one runs through H3, H2 and H1, and then the
  // outer one goes on with its own H1.
  EXPECT_EQ(log, "H3:5 H2:5 H3:5 H2:5 H1:5 H1:5 ");
}

TEST_F(Events, FreedHandlerLeavesEveryOwner) {
  auto otherOwner = MakeRef<Owner>();
  auto other = MakeRef<TEvents>(otherOwner.get(), 4);
  auto* h = new Handler("H", &log);
  events->ADD(2, h);
  other->ADD(7, h);
  // The handler's bindings alternate between the two maps, so freeing it has to clear entries in
  // both.
  events->ADD(9, h);
  Free(h);
  EXPECT_FALSE(events->PERFORM(2, nullptr));
  EXPECT_FALSE(events->PERFORM(9, nullptr));
  EXPECT_FALSE(other->PERFORM(7, nullptr));
  EXPECT_EQ(log, "");
}

TEST_F(Events, FreedMapLeavesItsHandlersBoundElsewhere) {
  auto h = Make("H");
  auto otherOwner = MakeRef<Owner>();
  auto* doomed = new TEvents(otherOwner.get(), 4);
  events->ADD(1, h.get());
  doomed->ADD(1, h.get());
  // Bound after the doomed map's entry, so that entry lies between two that must survive its
  // removal.
  events->ADD(2, h.get());
  Free(doomed);
  events->PERFORM(1, nullptr);
  events->PERFORM(2, nullptr);
  EXPECT_EQ(log, "H:1 H:2 ");
}

TEST_F(Events, ArrayGrowsFromFourToEightAndReusesFreedEntries) {
  auto h = Make("H");
  for (int id = 0; id < 4; ++id) events->ADD(id, h.get());
  EXPECT_EQ(events->ItemCapacity(), 4u);
  events->ADD(4, h.get());
  EXPECT_EQ(events->ItemCapacity(), 8u);
  for (int id = 0; id < 5; ++id) events->REMOVE(id, h.get());
  // Five entries are free and three were never used, so eight bindings fit; without reuse, 5 + 8 =
  // 13 would force the array to grow.
  for (int id = 0; id < 8; ++id) events->ADD(id, h.get());
  EXPECT_EQ(events->ItemCapacity(), 8u);
  events->PERFORM(6, nullptr);
  EXPECT_EQ(log, "H:6 ");
}

TEST_F(Events, FindNextEventWalksOneChain) {
  auto h = Make("H");
  events->ADD(1, h.get());  // entry 0
  events->ADD(9, h.get());  // entry 1, same bucket
  events->ADD(1, h.get());  // entry 2, chain head
  EXPECT_EQ(events->FINDNEXTEVENT(2, 1, false), 2);
  // True passes over the starting entry: from 2 the chain leads to entry 1, skipped because its id
  // is 9, and then to entry 0.
  EXPECT_EQ(events->FINDNEXTEVENT(2, 1, true), 0);
  EXPECT_EQ(events->FINDNEXTEVENT(0, 1, true), -1);
  // An index outside the array, below or above, gives -1 like the end of a chain.
  EXPECT_EQ(events->FINDNEXTEVENT(-1, 1, false), -1);
  EXPECT_EQ(events->FINDNEXTEVENT(99, 1, false), -1);
}

}  // namespace
}  // namespace sp
