/*
 * These tests cover a list of strings with attached objects that can keep itself sorted. Turning
 * sorting on orders the existing items, and from then on each change puts its string where the
 * order wants it, not where the caller asked. Slots may be nil: they read as empty text and get an
 * item when one is needed. Attached objects are not freed along with their items unless the caller
 * asks for it. The list is also driven through an interface pointer and a forwarding wrapper.
 */
#include "base/text/mvStrings.h"

#include <gtest/gtest.h>

#include <vector>

#include "SystemLocale.h"

namespace sp {
namespace {

// Counts disposals in an int owned by the test, which has to outlive the object because DISPOSE
// writes to it.
struct Tracked : TRefObject {
  explicit Tracked(int* disposals) : Disposals(disposals) {}
  int* Disposals;

protected:
  void DISPOSE() override {
    ++*Disposals;
    // The base still has to run, as it carries on the normal disposal.
    TRefObject::DISPOSE();
  }
};

class StringList : public testing::Test {
protected:
  // Reads by index through GETSTRING, which creates no items, so looking at a list with nil slots
  // does not change it.
  std::vector<std::u16string> Texts(TStringList* l) {
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < l->GETCOUNT(); ++i) texts.push_back(l->GETSTRING(i));
    return texts;
  }
  // The strings go in first and are sorted afterwards, so a sorted list is ordered in one go by
  // SETSORTED and not by the single ADD calls.
  TRef<TStringList> MakeList(std::initializer_list<std::u16string> texts, bool sorted = false) {
    TRef<TStringList> l(new TStringList);
    for (const auto& t : texts) l->ADD(t);
    l->SETSORTED(sorted);
    return l;
  }
  using V = std::vector<std::u16string>;
  // Declared before List, so the locale is set before the list exists and restored only after it
  // is gone.
  test::ScopedSystemLocale Locale{"en_US"};
  TRef<TStringList> List{new TStringList};
};

TEST_F(StringList, KeepsInsertionOrderUntilSorted) {
  List->ADD(u"b");
  List->ADD(u"a");
  EXPECT_EQ(Texts(List.get()), (V{u"b", u"a"}));
  List->SETSORTED(true);
  EXPECT_EQ(Texts(List.get()), (V{u"a", u"b"}));
  EXPECT_EQ(List->ADD(u"b"), 1);  // a duplicate goes in, before or after its equal
  EXPECT_EQ(List->ADD(u"0"), 0);
  EXPECT_EQ(Texts(List.get()), (V{u"0", u"a", u"b", u"b"}));
}

TEST_F(StringList, OrdersByCodeUnitsOrByTheLocaleIgnoringCase) {
  struct Case {
    bool IgnoreCase;
    V Sorted;
  };
  // By code units "B" (0x42) comes before "a" (0x61). The locale puts "a" first, and "B" and "b"
  // count as equal.
  const Case cases[] = {
      {false, {u"B", u"a", u"b", u"\u00E9"}},
      {true, {u"a", u"B", u"b", u"\u00E9"}},
  };
  for (const Case& c : cases) {
    TRef<TStringList> l = MakeList({u"b", u"\u00E9", u"B", u"a"});
    l->SETIGNORECASE(c.IgnoreCase);
    l->SETSORTED(true);
    V texts = Texts(l.get());
    // Equal strings may come in either order.
    if (c.IgnoreCase) std::sort(texts.begin() + 1, texts.begin() + 3);
    EXPECT_EQ(texts, c.Sorted);
  }
  TRef<TStringList> l = MakeList({u"B", u"a"}, true);
  // With case still significant, "b" is not the stored "B". The same lookup finds it once case is
  // ignored.
  EXPECT_EQ(l->INDEXOF(u"b"), -1);
  l->SETIGNORECASE(true);  // re-sorts
  EXPECT_EQ(Texts(l.get()), (V{u"a", u"B"}));
  EXPECT_EQ(l->INDEXOF(u"b"), 1);
  EXPECT_EQ(l->INDEXOF(u"A"), 0);
}

TEST_F(StringList, NilSlotsReadEmptyAndAreMadeOnAccess) {
  List->SETCOUNT(3);
  EXPECT_EQ(List->GETCOUNT(), 3);
  EXPECT_EQ(List->GETSTRING(1), u"");
  // GETITEM turns the nil slot into a real item and keeps it, as the second call shows by
  // returning the same pointer. An index out of range gets null and creates nothing.
  TStringItem* made = List->GETITEM(1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(List->GETITEM(1), made);
  EXPECT_EQ(List->GETOBJECT(5), nullptr);
  EXPECT_EQ(List->GETITEM(-1), nullptr);
  EXPECT_EQ(List->GETSTRING(3), u"");
  List->SETSTRING(7, u"x");  // out of range: nothing
  EXPECT_EQ(List->GETCOUNT(), 3);
  EXPECT_EQ(List->INDEXOF(u""), 0);  // an unsorted scan matches a nil slot
  // A negative count is ignored and does not empty the list.
  List->SETCOUNT(-1);
  EXPECT_EQ(List->GETCOUNT(), 3);
  List->SETCOUNT(1);
  EXPECT_EQ(List->GETCOUNT(), 1);
}

TEST_F(StringList, NilSlotsSortFirst) {
  List->ADD(u"b");
  List->SETCOUNT(3);
  // Slot 1 stays nil while slot 2 gets a string, so the sort meets all kinds: "b", nil, "a".
  List->SETSTRING(2, u"a");
  List->SETSORTED(true);
  EXPECT_EQ(List->COMPARE(0, 1), -1);
  EXPECT_EQ(Texts(List.get()), (V{u"", u"a", u"b"}));
}

TEST_F(StringList, FindsTheEmptyStringLikeAnyOther) {
  TRef<TStringList> l = MakeList({u"b", u"", u"a"}, true);
  EXPECT_EQ(l->INDEXOF(u""), 0);
  int32_t index = -1;
  EXPECT_TRUE(l->FIND(u"", index));
  EXPECT_EQ(index, 0);
  TRef<TStringList> none = MakeList({u"b", u"a"}, true);
  EXPECT_EQ(none->INDEXOF(u""), -1);
  EXPECT_FALSE(none->FIND(u"", index));
  // Even on failure the index is set: it is the place where the string would have to go.
  EXPECT_EQ(index, 0);
}

TEST_F(StringList, SearchesSortedRanges) {
  TRef<TStringList> l = MakeList({u"10", u"20", u"30"}, true);
  int32_t index = -1;
  EXPECT_FALSE(l->FIND(u"25", index));
  // "25" belongs between "20" at 1 and "30" at 2, so it would be inserted at 2.
  EXPECT_EQ(index, 2);
  // The bounds -5 and 99 are cut to the list. "35" sorts after all items, which gives 3, the
  // count.
  EXPECT_FALSE(l->FIND(u"35", -5, 99, index));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(l->FIND(u"20", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(l->INDEXOF(u"30"), 2);
  EXPECT_EQ(l->INDEXOF(u"31"), -1);
}

TEST_F(StringList, KeepsSortedThroughEveryChange) {
  TRef<TStringList> l = MakeList({u"m"}, true);
  // The index only has to be in range. The string still goes to its sorted place, so "a" ends up
  // before "m" although 1 was asked for.
  EXPECT_TRUE(l->INSERT(1, u"a"));
  EXPECT_FALSE(l->INSERT(5, u"z"));
  EXPECT_FALSE(l->INSERT(-1, u"z"));
  // Replacing "a" with "z" moves the item behind "m"; left in place, it would break the order that
  // FIND relies on.
  l->SETSTRING(0, u"z");
  EXPECT_EQ(Texts(l.get()), (V{u"m", u"z"}));
  TRef<TStringList> unsorted = MakeList({u"q", u"c"});
  l->ADDSTRINGS(unsorted.get());
  EXPECT_EQ(Texts(l.get()), (V{u"c", u"m", u"q", u"z"}));
  // ASSIGN replaces the contents but not the sorting, so the target orders what it takes over and
  // the source stays as it was.
  l->ASSIGN(unsorted.get());
  EXPECT_EQ(Texts(l.get()), (V{u"c", u"q"}));
  EXPECT_FALSE(unsorted->Sorted());
  EXPECT_TRUE(l->Sorted());
}

TEST_F(StringList, AddsAndAssignsThroughTheInterface) {
  TRef<TStringList> sorted = MakeList({u"d", u"b"}, true);
  TRef<TStringList> source = MakeList({u"c", u"a"});
  ISTRINGS* strings = source.get();
  sorted->ADDSTRINGS(strings);
  EXPECT_EQ(Texts(sorted.get()), (V{u"a", u"b", u"c", u"d"}));
  sorted->ASSIGNSTRINGS(strings);
  EXPECT_EQ(Texts(sorted.get()), (V{u"a", u"c"}));
  // The source holds "c" and "a", so "x" is appended at 2. Inserting "w" in front and deleting
  // index 1 leaves "w", "a", "x", and then "w" becomes "v".
  EXPECT_EQ(strings->ADD(u"x"), 2);
  EXPECT_TRUE(strings->INSERT(0, u"w"));
  strings->DELETE(1);
  strings->SETSTRING(0, u"v");
  EXPECT_EQ(strings->GETSTRING(0), u"v");
  EXPECT_EQ(strings->GETCOUNT(), 3);
  // The TRef accounts for the first reference. The matching _RELEASE below brings the count back
  // to 1, so that the TRef still frees the list.
  EXPECT_EQ(strings->_ADDREF(), 2);
  EXPECT_EQ(source->GetRefCount(), 2);
  EXPECT_EQ(strings->_RELEASE(), 1);
  strings->SETCOUNT(1);
  strings->CLEAR();
  EXPECT_EQ(source->GETCOUNT(), 0);
}

TEST_F(StringList, AttachedObjectsOutliveTheirItemsUnlessFreed) {
  int disposals = 0;
  auto* kept = new Tracked(&disposals);
  auto* dropped = new Tracked(&disposals);
  List->ADDEX(u"kept", kept);
  List->ADDEX(u"dropped", dropped);
  List->SETCOUNT(3);  // a nil slot is passed over
  EXPECT_EQ(List->GETOBJECT(1), dropped);
  // DELETEEX removes the item and hands its object back undisposed. The test then has to free it,
  // which happens at the end.
  EXPECT_EQ(List->DELETEEX(0), kept);
  EXPECT_EQ(List->DELETEEX(9), nullptr);
  EXPECT_EQ(disposals, 0);
  TRef<TStringList> copy(new TStringList);
  copy->ASSIGN(List.get());
  EXPECT_EQ(copy->GETOBJECT(0), dropped);  // shared, not copied
  // The copy is emptied before the object is freed through the other list, so that no list still
  // points at it by then.
  copy->CLEAR();
  EXPECT_EQ(disposals, 0);
  // With true, the attached objects are freed along with the items. Only "dropped" is left in the
  // list, so one disposal is counted.
  List->CLEAREX(true);
  EXPECT_EQ(disposals, 1);
  EXPECT_EQ(List->GETCOUNT(), 0);
  Free(kept);
  EXPECT_EQ(disposals, 2);
}

TEST_F(StringList, WrapperForwardsClearAndAdd) {
  TRef<TSTRINGS> wrapper(new TSTRINGS(List.get()));
  // The wrapper has no strings of its own: what is added or cleared through it shows up in List.
  EXPECT_EQ(wrapper->ADD(u"x"), 0);
  EXPECT_EQ(List->GETSTRING(0), u"x");
  wrapper->CLEAR();
  EXPECT_EQ(List->GETCOUNT(), 0);
}

}  // namespace
}  // namespace sp
