/*
 * Checks how TList grows, guards its indexes, shifts, sorts and releases its items. Tests on the
 * ListTest fixture share one list and the vector Made, which holds the one reference of each
 * numbered item, so an item can leave the list or stand in it twice and still be freed once at the
 * end. The ListFreeing tests build their own lists, because there the list's release uses up the
 * items' references. Refused writes are judged by the text they print, collected between the
 * construction of a CaptureStdout and its Finish.
 */
#include "base/containers/mvLists.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ChildProcess.h"

namespace sp {
namespace {

using test::CaptureStdout;

struct TNum : TRefObject {
  explicit TNum(int v) : V(v) {}
  int V;
};

// A plain object: freeing it means deleting it.
struct TPlain : TObject {
  explicit TPlain(bool* deleted) : Deleted(deleted) {}
  // Writes through the pointer, so the flag must outlive the object.
  ~TPlain() override { *Deleted = true; }
  bool* Deleted;
};

// Runs a probe from its DISPOSE, so tests can see the list as the release sees it.
struct TProbe : TRefObject {
  std::function<void()> OnDispose;
  bool Raise = false;

 protected:
  void DISPOSE() override {
    if (OnDispose) OnDispose();
    // Thrown before the inherited DISPOSE runs, so the probe stays intact and can be released
    // again later.
    if (Raise) throw std::runtime_error("release failed");
    TRefObject::DISPOSE();
  }
};

// A list of numbered items that it frees at the end of the test.
class ListTest : public ::testing::Test {
 protected:
  ~ListTest() override {
    // Adding to the list takes no reference, so one Free per entry of Made balances its creation.
    for (TNum* n : Made) Free(n);
    Free(List);
  }
  TNum* Num(int v) { return Made.emplace_back(new TNum(v)); }
  void Fill(std::initializer_list<int> values) {
    for (int v : values) List->ADD(Num(v));
  }
  std::vector<int> Values() const {
    std::vector<int> out;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
      // The cast is unchecked: callers may list only TNum items or nil, and nil shows up as -1.
      auto* n = static_cast<TNum*>(List->GETITEMS(i));
      out.push_back(n ? n->V : -1);
    }
    return out;
  }
  // Slots past the count must be nil: growing the list again shows them.
  void ExpectSlotsPastCountNil(int32_t upTo) {
    int32_t count = List->GetCount();
    // GETITEMS answers nil for an index past the count whatever the slot holds, so the count must
    // cover the slots before they can be read.
    List->SETCOUNT(upTo);
    for (int32_t i = count; i < upTo; ++i) EXPECT_EQ(List->GETITEMS(i), nullptr) << i;
    List->SETCOUNT(count);
  }

  TList* List = new TList;
  std::vector<TNum*> Made;
};

TEST_F(ListTest, CapacityGrowsBySteps) {
  struct Case {
    int32_t Items;
    int32_t Capacity;
  };
  // Capacity goes up by 4 as far as 12, by 16 as far as 76, then doubles: item 13 takes it from 12
  // to 28, item 77 from 76 to 152.
  const Case cases[] = {{1, 4},    {4, 4},     {5, 8},     {8, 8},    {9, 12},  {12, 12},
                        {13, 28},  {28, 28},   {29, 44},   {45, 60},  {61, 76}, {76, 76},
                        {77, 152}, {152, 152}, {153, 304}, {305, 608}};
  // Runs on across the cases, and doubles as the index that ADD must return; nil items count like
  // others.
  int32_t added = 0;
  for (const Case& c : cases) {
    while (added < c.Items) EXPECT_EQ(List->ADD(nullptr), added++);
    EXPECT_EQ(List->GetCapacity(), c.Capacity) << "after " << c.Items << " items";
  }
}

TEST_F(ListTest, AllocTakesTheStepsAtOnceAndRefusesAtTheCap) {
  struct Case {
    int32_t Start;  // count before
    int32_t N;
    bool Accepted;
    int32_t Capacity;  // after
  };
  // 100 items at once land on 152, the first step that holds them. A resulting count of MaxCount
  // is already refused, as 5 + (MaxCount - 5) shows, and 5 + INT32_MAX must be refused although
  // the sum does not fit in 32 bits. A refusal keeps the 8 slots that the first 5 items took.
  const Case cases[] = {
      {0, 100, true, 152},
      {0, 0, false, 0},
      {0, -3, false, 0},
      {0, TList::MaxCount, false, 0},
      {5, TList::MaxCount - 5, false, 8},
      {5, INT32_MAX, false, 8},
      {5, 3, true, 8},
  };
  for (const Case& c : cases) {
    List->CLEAR();
    // ALLOC refuses 0, so an empty start is simply the cleared list.
    if (c.Start) List->ALLOC(c.Start);
    EXPECT_EQ(List->ALLOC(c.N), c.Accepted) << c.Start << " + " << c.N;
    EXPECT_EQ(List->GetCount(), c.Accepted ? c.Start + c.N : c.Start);
    EXPECT_EQ(List->GetCapacity(), c.Capacity);
  }
  ExpectSlotsPastCountNil(List->GetCapacity());
  List->CLEAR();
  CaptureStdout out;
  // Index MaxCount - 1 would need a count of MaxCount, and INT32_MAX + 1 would overflow. Both are
  // refused without a printed line, unlike a negative index.
  List->PUT(TList::MaxCount - 1, Num(1));
  List->PUT(INT32_MAX, Num(1));
  EXPECT_EQ(List->GetCount(), 0);
  EXPECT_EQ(out.Finish(), "");
}

#if defined(__SANITIZE_THREAD__)
#define SP_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The test is nested because a preprocessor without
// __has_feature could not parse the call, even behind a defined() on the same line.
#define SP_THREAD_SANITIZED 1
#endif
#endif

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : Name(name) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) Saved = old;
    setenv(name, value.c_str(), 1);
  }
  // An empty Saved means the variable was not set at all, which differs from being set to an empty
  // string.
  ~ScopedEnv() { Saved ? setenv(Name, Saved->c_str(), 1) : unsetenv(Name); }

 private:
  const char* Name;
  std::optional<std::string> Saved;
};

TEST_F(ListTest, FailedGrowthLeavesTheListAsItWas) {
#ifdef SP_THREAD_SANITIZED
  GTEST_SKIP()
      << "not set up for ThreadSanitizer's allocator (its preset runs threaded tests only)";
#else
  Fill({1, 2, 3, 4, 5});
  // AddressSanitizer ends the process on a failed allocation unless told otherwise at start-up:
  // the child is started afresh with that option (harmless without the sanitizer).
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  ScopedEnv softFailures(
      "ASAN_OPTIONS",
      std::string(asanOptions ? asanOptions : "").append(":allocator_may_return_null=1"));
  // This style starts the test program again for the child, so the child reads ASAN_OPTIONS at its
  // own start-up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto growBeyondTheMemoryLimit = [this] {
    // Counted from what the process holds: sanitizers reserve terabytes before main.
    const rlim_t cap = test::AddressSpaceInUse() + (512u << 20);
    // Leaves 512 MiB of address space beyond what is in use. It is set only in the child, so the
    // parent's later tests are not limited.
    rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    bool raised = false;
    try {
      // With 5 items present the new count would be MaxCount - 5, below the cap, so it is the
      // allocation that fails and not the range check.
      List->ALLOC(TList::MaxCount - 10);
    } catch (const std::bad_alloc&) {
      raised = true;
    }
    // Five items had taken 8 slots; count, capacity and contents must all survive the exception.
    bool unchanged = List->GetCount() == 5 && List->GetCapacity() == 8 &&
                     Values() == std::vector<int>{1, 2, 3, 4, 5};
    // Ends the child at once, with no destructors or exit handlers run under the memory limit. The
    // exit code carries the verdict to EXPECT_EXIT.
    _exit(raised && unchanged ? 0 : 1);
  };
  EXPECT_EXIT(growBeyondTheMemoryLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(ListTest, PutExtendsWithNilGap) {
  TNum* x = Num(7);
  // Index 5 in an empty list makes the count 6, with slots 0 to 4 nil. A later PUT inside the
  // count only replaces.
  List->PUT(5, x);
  EXPECT_EQ(List->GetCount(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(List->GETITEMS(i), nullptr);
  EXPECT_EQ(List->GETITEMS(5), x);
  EXPECT_EQ(List->LAST(), x);
  List->PUT(2, x);
  EXPECT_EQ(List->GetCount(), 6);
  EXPECT_EQ(List->GETITEMS(2), x);
}

TEST_F(ListTest, BadIndexesReadNilAndWriteNothing) {
  Fill({1, 2});
  for (int32_t i : {-1, 2, 100}) EXPECT_EQ(List->GETITEMS(i), nullptr);
  CaptureStdout out;
  // Index 2 equals the count, so it is refused although the 4 allocated slots include it.
  List->SETITEMS(2, Num(9));
  List->SETITEMS(-1, Num(9));
  List->PUT(-1, Num(9));
  std::string text = out.Finish();
  EXPECT_EQ(Values(), (std::vector<int>{1, 2}));
  // One printed line for each of the three refused writes.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(text.rfind("Assertion:  at mvLists.cpp line:", 0), 0u) << text;
  // The refused PUT did not grow the list, and the write to index 2 left nothing in that spare
  // slot.
  EXPECT_EQ(List->GetCapacity(), 4);
  ExpectSlotsPastCountNil(4);
}

TEST_F(ListTest, FirstAndLastOfEmptyListAreNil) {
  EXPECT_EQ(List->FIRST(), nullptr);
  EXPECT_EQ(List->LAST(), nullptr);
  Fill({1, 2, 3});
  EXPECT_EQ(static_cast<TNum*>(List->FIRST())->V, 1);
  EXPECT_EQ(static_cast<TNum*>(List->LAST())->V, 3);
}

TEST_F(ListTest, InsertShiftsUpAndAcceptsTheEnd) {
  Fill({1, 2, 3});
  EXPECT_TRUE(List->INSERT(0, Num(0)));
  EXPECT_TRUE(List->INSERT(2, Num(15)));
  // An index equal to the count appends; one further is refused. The list goes 1 2 3, then 0 1 2
  // 3, then 0 1 15 2 3, then gets the 4 at its end.
  EXPECT_TRUE(List->INSERT(List->GetCount(), Num(4)));
  EXPECT_FALSE(List->INSERT(List->GetCount() + 1, Num(5)));
  EXPECT_FALSE(List->INSERT(-1, Num(5)));
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 15, 2, 3, 4}));
}

TEST_F(ListTest, DeleteExtractRemoveShiftDownAndClearTheVacatedSlot) {
  Fill({1, 2, 3, 4, 2});
  TObject* two = List->GETITEMS(1);
  List->DELETE(0);
  List->DELETE(-1);
  // Four items remain after the first DELETE, so 4 is just past the end and is ignored, as -1 is.
  List->DELETE(4);
  EXPECT_EQ(Values(), (std::vector<int>{2, 3, 4, 2}));
  EXPECT_EQ(List->EXTRACT(2), Made[3]);
  EXPECT_EQ(List->EXTRACT(7), nullptr);
  EXPECT_EQ(Values(), (std::vector<int>{2, 3, 2}));
  EXPECT_EQ(List->INDEXOF(two), 0);
  // Made[4] has the same value as the item at index 0, so the answer 2 shows that REMOVE goes by
  // identity. The second call finds nothing and answers -1.
  EXPECT_EQ(List->REMOVE(Made[4]), 2);
  EXPECT_EQ(List->REMOVE(Made[4]), -1);
  EXPECT_EQ(List->REMOVE(nullptr), -1);
  EXPECT_EQ(Values(), (std::vector<int>{2, 3}));
  ExpectSlotsPastCountNil(List->GetCapacity());
  // Removal never frees: every item still has its one reference.
  for (TNum* n : Made) EXPECT_EQ(n->GetRefCount(), 1);
}

TEST_F(ListTest, IndexOfIsByIdentity) {
  Fill({5, 5});
  EXPECT_EQ(List->INDEXOF(Made[1]), 1);
  TRef<TNum> other(new TNum(5));  // equal value, other object
  EXPECT_EQ(List->INDEXOF(other.get()), -1);
  List->ADD(nullptr);
  EXPECT_EQ(List->INDEXOF(nullptr), 2);
}

TEST_F(ListTest, ExchangeWithABadIndexChangesNothing) {
  Fill({1, 2, 3});
  List->EXCHANGE(0, 2);
  EXPECT_EQ(Values(), (std::vector<int>{3, 2, 1}));
  // Each bad index is tried in both positions, 3 being the count. Each call must print exactly one
  // line and swap nothing.
  const std::pair<int32_t, int32_t> bad[] = {{0, 3}, {3, 0}, {-1, 1}, {1, -1}};
  for (auto [i, j] : bad) {
    CaptureStdout out;
    List->EXCHANGE(i, j);
    std::string text = out.Finish();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << i << "," << j << ": " << text;
    EXPECT_EQ(Values(), (std::vector<int>{3, 2, 1}));
  }
}

TEST_F(ListTest, SetCountShrinksWithoutFreeingAndGrowsToExactCapacity) {
  Fill({1, 2, 3, 4, 5});
  List->SETCOUNT(-1);
  List->SETCOUNT(TList::MaxCount);
  EXPECT_EQ(List->GetCount(), 5);
  List->SETCOUNT(2);
  EXPECT_EQ(Values(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Made[4]->GetRefCount(), 1);
  // Growing again does not bring back the dropped items: slots 2 to 4 read nil, shown as -1.
  List->SETCOUNT(5);
  EXPECT_EQ(Values(), (std::vector<int>{1, 2, -1, -1, -1}));
  // SETCOUNT sizes exactly: 5 here, where adding five items took 8, and 13 below, where the growth
  // steps would give 28.
  EXPECT_EQ(List->GetCapacity(), 5);
  List->SETCOUNT(13);
  EXPECT_EQ(List->GetCapacity(), 13);
}

TEST_F(ListTest, FindFirstClassScansForInstancesOfDescendants) {
  struct TBase : TRefObject {};
  struct TDerived : TBase {};
  struct TOther : TRefObject {};
  TRef<TDerived> derived(new TDerived);
  TRef<TBase> base(new TBase);
  List->ADD(Num(1));
  List->ADD(nullptr);
  List->ADD(derived.get());
  List->ADD(base.get());
  int32_t index = -5;
  EXPECT_TRUE(List->FINDFIRSTCLASS<TBase>(index));
  // The scan passes the number and the nil, then accepts the descendant at 2 before the exact
  // TBase at 3.
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(List->FINDFIRSTCLASS<TOther>(index));
  // A miss overwrites the index with the count.
  EXPECT_EQ(index, 4);
}

TEST(ListFreeing, FreeItemsReleasesCountedAndDeletesPlainObjects) {
  TList* list = new TList;
  TNum* shared = new TNum(1);
  // The second reference belongs to the test. FREEITEMS gives up the other one, so the object
  // survives with a count of 1.
  _ADDREF(shared);
  bool plainDeleted = false;
  auto* inList = new TProbe;
  bool sawItself = false;
  inList->OnDispose = [&] { sawItself = list->INDEXOF(inList) == 1; };
  list->ADD(shared);
  list->ADD(inList);
  list->ADD(nullptr);
  list->ADD(new TPlain(&plainDeleted));
  list->FREEITEMS();
  EXPECT_TRUE(plainDeleted);
  EXPECT_TRUE(sawItself) << "items stay listed while they are released";
  EXPECT_EQ(shared->GetRefCount(), 1);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCapacity(), 0);
  Free(shared);
  Free(list);
}

TEST(ListFreeing, ClearAndFreeItemsEmptiesFirstAndKeepsWhatReleasesAdd) {
  TList* list = new TList;
  auto* probe = new TProbe;
  TNum* added = new TNum(2);
  // Starts at a value no count can have, so a probe that never ran would be noticed.
  int32_t countSeen = -1;
  probe->OnDispose = [&] {
    countSeen = list->GetCount();
    // The list is already empty here, so this item lands in the fresh list and must not be
    // released by the same call.
    list->ADD(added);
  };
  list->ADD(nullptr);
  list->ADD(probe);
  list->CLEARANDFREEITEMS();
  EXPECT_EQ(countSeen, 0);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->FIRST(), added);
  list->CLEARANDFREEITEMS();
  EXPECT_EQ(list->GetCapacity(), 0);
  Free(list);
}

TEST(ListFreeing, ForceFreeItemsHidesTheListWhileReleasing) {
  TList* owned = new TList;
  auto* probe = new TProbe;
  // Starts as non-nil, so the nil check below fails if the probe never runs.
  TList* seen = owned;
  probe->OnDispose = [&] { seen = owned; };
  owned->ADD(probe);
  TList* held = owned;
  EXPECT_EQ(FORCEFREEITEMS(owned), held);
  // FORCEFREEITEMS takes the variable itself and holds it at nil while items are released, then
  // puts the same list back, emptied.
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(owned, held);
  EXPECT_EQ(owned->GetCount(), 0);
  TList* none = nullptr;
  EXPECT_EQ(FORCEFREEITEMS(none), nullptr);
  Free(owned);
}

TEST(ListFreeing, ForceFreeItemsRestoresTheVariableWhenAReleaseRaises) {
  TList* owned = new TList;
  TList* held = owned;
  auto* probe = new TProbe;
  probe->Raise = true;
  owned->ADD(probe);
  {
    CaptureStdout out;  // the failed release reports itself
    EXPECT_THROW(FORCEFREEITEMS(owned), std::runtime_error);
  }
  EXPECT_EQ(owned, held);
  // The release left the probe alive with no reference: give it one and release it cleanly.
  probe->Raise = false;
  // The failed release had already taken the count to 0. This makes it 1, so the Free below is
  // again a last release.
  probe->_ADDREF();
  Free(probe);
  // Drops any entry that the exception left behind, since the probe it would point to is gone.
  owned->CLEAR();
  Free(owned);
}

int32_t CompareNums(TObject* a, TObject* b) {
  // The subtraction cannot overflow for the small values used here. Nil items are not allowed, as
  // both sides are dereferenced.
  return static_cast<TNum*>(a)->V - static_cast<TNum*>(b)->V;
}

TEST_F(ListTest, SortOrdersByFunctionOrMethod) {
  std::mt19937 random(7);
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) {
    // 300 items drawn from 50 values must contain duplicates, and the fixed seed makes each run
    // the same.
    int v = static_cast<int>(random() % 50);
    expected.push_back(v);
    List->ADD(Num(v));
  }
  std::sort(expected.begin(), expected.end());
  List->SORT(CompareNums);
  EXPECT_EQ(Values(), expected);

  int calls = 0;
  // A callable with captured state. Swapping the arguments turns the order round, and the call
  // count proves that this comparison was used.
  List->SORT([&calls](TObject* a, TObject* b) {
    ++calls;
    return CompareNums(b, a);
  });
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Values(), expected);
  EXPECT_GT(calls, 0);
}

TEST_F(ListTest, SortOfFewerThanTwoItemsComparesNothing) {
  int calls = 0;
  // Not a valid ordering, as it calls any pair greater; that is harmless only because it must
  // never be called.
  auto counting = [&calls](TObject*, TObject*) { return ++calls; };
  List->SORT(counting);
  Fill({1});
  List->SORT(counting);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace sp
