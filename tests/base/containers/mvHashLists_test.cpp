/*
 * Exercises a hash table that maps UTF-16 keys to reference-counted entries, chained per bucket in
 * doubly linked lists. A lookup picks a bucket by hash, searches its chain and remembers bucket
 * and entry as the current ones, and a later call may rely on that memory. Much of the testing
 * therefore concerns keeping chains and current entry right when entries are freed, cleared or
 * still held elsewhere. Captured standard output must stay empty in the tests that take entries
 * out of the chains.
 */
#include "base/containers/mvHashLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureStdout.h"

namespace sp {
namespace {

using test::CaptureStdout;

struct TValue : TRefObject {};

// A null bucket counts as an empty chain, because GetBucket returns null for a bucket that has not
// been made yet.
std::vector<std::u16string> ChainKeys(const THashItem* bucket) {
  std::vector<std::u16string> keys;
  for (TKeyItem* e = bucket ? bucket->GetFirst() : nullptr; e; e = e->GetNext())
    keys.push_back(e->GetKey());
  return keys;
}

// Walks the chain backwards too, so a broken Prev link shows.
std::vector<std::u16string> ChainKeysBackwards(const THashItem* bucket) {
  std::vector<std::u16string> keys;
  // Inserting at the front turns the order round again, so the result can be compared directly
  // with that of ChainKeys. The bucket must not be null here.
  for (TKeyItem* e = bucket->GetLast(); e; e = e->GetPrev()) keys.insert(keys.begin(), e->GetKey());
  return keys;
}

// Each step shifts the hash left by 4 bits and adds the low byte: "AB" gives (0x41 << 4) + 0x42 =
// 0x452. U+0141 and U+0142 have the same low bytes and so the same hash.
TEST(HashList, HashesTheLowByteOfEachCodeUnit) {
  struct Case {
    std::u16string Key;
    uint32_t Hash;
  };
  const Case cases[] = {
      {u"", 0},
      {u"A", 0x41},
      {u"AB", 0x452},
      {u"\u0141\u0142", 0x452},
      {u"printf", 0x077905A6},
      {u"abcdefghijklmnopqrstuvwxyz", 0x08D1E00A},
  };
  TRef<THashList> list(new THashList(7));
  for (const Case& c : cases) EXPECT_EQ(list->GETHASH(c.Key), c.Hash);
}

// Equal hashes put both keys in one bucket, so only the comparison of the full keys can tell them
// apart. New entries go to the end of the chain.
TEST(HashList, KeysWithTheSameLowBytesStayDistinct) {
  TRef<THashList> list(new THashList(251));
  TKeyItem* ascii = list->GETKEYITEM(u"AB");
  TKeyItem* wide = list->GETKEYITEM(u"\u0141\u0142");
  EXPECT_NE(ascii, wide);
  EXPECT_EQ(ascii->GetBucket(), wide->GetBucket());
  EXPECT_EQ(list->GETKEYITEM(u"AB"), ascii);
  EXPECT_EQ(list->GETKEYITEM(u"\u0141\u0142"), wide);
  EXPECT_EQ(ChainKeys(ascii->GetBucket()), (std::vector<std::u16string>{u"AB", u"\u0141\u0142"}));
}

TEST(HashList, HasAtLeastOneBucketAndTakesTheHashModuloTheCount) {
  for (int32_t n : {0, -5, 1}) {
    TRef<THashList> list(new THashList(n));
    EXPECT_EQ(list->GetBucketCount(), 1);
    TKeyItem* a = list->GETKEYITEM(u"a");
    TKeyItem* b = list->GETKEYITEM(u"zz");
    EXPECT_EQ(a->GetBucket(), b->GetBucket());
  }
  TRef<THashList> list(new THashList(7));
  // GetBucket only looks, while GETHASHITEM makes the bucket on first use. Hash 7 modulo 7 buckets
  // is 0.
  EXPECT_EQ(list->GetBucket(0), nullptr);
  THashItem* bucket = list->GETHASHITEM(7);
  EXPECT_EQ(bucket, list->GetBucket(0));
  EXPECT_EQ(list->GETHASHITEM(0), bucket);
  // The largest hash checks that the remainder is taken unsigned: 0xFFFFFFFF % 7 is 3, while the
  // same bits read as -1 would give a negative index.
  THashItem* last = list->GETHASHITEM(0xFFFFFFFFu);
  EXPECT_EQ(last, list->GetBucket(0xFFFFFFFFu % 7));
}

TEST(HashList, LookupOfAnAbsentKeyIsCachedAndThenFilled) {
  TRef<THashList> list(new THashList(13));
  EXPECT_FALSE(list->ISKEYEXISTS(u"switch"));
  // A failed lookup still selects the bucket where the key belongs and leaves the current item
  // null. GETKEYITEM must then put the new entry into that same bucket.
  THashItem* selected = list->GetCurBucket();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(list->GetCurItem(), nullptr);
  TKeyItem* entry = list->GETKEYITEM(u"switch");
  EXPECT_EQ(entry->GetBucket(), selected);
  EXPECT_EQ(ChainKeys(selected), std::vector<std::u16string>{u"switch"});
  EXPECT_TRUE(list->ISKEYEXISTS(u"switch"));
  TKeyItem* found = nullptr;
  EXPECT_TRUE(list->GETEXISTINGKEYITEM(u"switch", found));
  EXPECT_EQ(found, entry);
  // A miss also sets the output pointer to null, so the entry found before does not linger in it.
  EXPECT_FALSE(list->GETEXISTINGKEYITEM(u"Switch", found));
  EXPECT_EQ(found, nullptr);
}

TEST(HashList, ReportsWhetherTheEntryWasMadeNow) {
  TRef<THashList> list(new THashList(13));
  bool created = false;
  TKeyItem* first = list->GETKEYITEMEX(u"k", created);
  EXPECT_TRUE(created);
  EXPECT_EQ(list->GETKEYITEMEX(u"k", created), first);
  EXPECT_FALSE(created);
}

TEST(HashList, FreeingAnEntryUnlinksItAndForgetsTheCache) {
  // One bucket, so every entry shares the chain.
  TRef<THashList> list(new THashList(1));
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) list->GETKEYITEM(key);
  THashItem* bucket = list->GetBucket(0);
  // This lookup makes b the current item. Freeing it must clear that memory, or the next search
  // for "b" could answer with a dead entry.
  TKeyItem* b = list->GETKEYITEM(u"b");
  EXPECT_EQ(list->GetCurItem(), b);
  CaptureStdout out;
  Free(b);
  EXPECT_EQ(list->GetCurItem(), nullptr);
  EXPECT_EQ(list->GetCurBucket(), nullptr);
  EXPECT_EQ(list->GetCurKey(), u"");
  EXPECT_FALSE(list->ISKEYEXISTS(u"b"));
  // With b gone from the middle, a and d are the two ends of the chain. Freeing them tests the
  // updates of the first and last links.
  TKeyItem* a = nullptr;
  TKeyItem* d = nullptr;
  list->GETEXISTINGKEYITEM(u"a", a);
  list->GETEXISTINGKEYITEM(u"d", d);
  Free(a);
  Free(d);
  EXPECT_EQ(ChainKeys(bucket), std::vector<std::u16string>{u"c"});
  EXPECT_EQ(ChainKeysBackwards(bucket), std::vector<std::u16string>{u"c"});
  EXPECT_EQ(out.Finish(), "");
}

TEST(HashList, ClearFreesEntriesAndOnlyOptionallyTheValues) {
  TRef<THashList> list(new THashList(5));
  TRef<TValue> kept(new TValue);
  list->GETKEYITEM(u"kept")->ADD(kept.get());
  list->CLEAR(false);
  EXPECT_EQ(kept->GetRefCount(), 1);
  EXPECT_FALSE(list->ISKEYEXISTS(u"kept"));

  TValue* released = new TValue;
  TValue* shared = new TValue;
  // The extra reference lets the test read the count after CLEAR(true), which must give up the
  // list's reference and leave this one for Free below.
  _ADDREF(shared);
  list->GETKEYITEM(u"x")->ADD(released);
  list->GETKEYITEM(u"y")->ADD(shared);
  EXPECT_TRUE(list->ISKEYEXISTS(u"y"));
  list->CLEAR(true);
  EXPECT_EQ(shared->GetRefCount(), 1);
  EXPECT_EQ(list->GetCurItem(), nullptr);
  EXPECT_FALSE(list->ISKEYEXISTS(u"y"));
  // The buckets stay allocated, empty.
  int32_t buckets = 0;
  for (int32_t i = 0; i < list->GetBucketCount(); ++i)
    if (THashItem* bucket = list->GetBucket(i)) {
      ++buckets;
      EXPECT_EQ(bucket->GetFirst(), nullptr);
      EXPECT_EQ(bucket->GetLast(), nullptr);
    }
  EXPECT_GT(buckets, 0);
  Free(shared);
}

TEST(HashList, AnEntryHeldElsewhereLeavesTheChainOnClear) {
  TRef<THashList> list(new THashList(3));
  // Share adds a reference of its own, so CLEAR cannot destroy the entry and has to detach it from
  // its bucket instead.
  TRef<TKeyItem> held = TRef<TKeyItem>::Share(list->GETKEYITEM(u"held"));
  list->GETKEYITEM(u"other");
  CaptureStdout out;
  list->CLEAR(false);
  EXPECT_EQ(held->GetRefCount(), 1);
  EXPECT_EQ(held->GetBucket(), nullptr);
  EXPECT_FALSE(list->ISKEYEXISTS(u"held"));
  // The list goes first on purpose: the entry outlives it and must not reach back into it when it
  // is destroyed.
  list.Reset();
  held.Reset();
  EXPECT_EQ(out.Finish(), "");
}

// A descendant that makes entries of its own class and compares keys without case.
class TLooseList : public THashList {
 public:
  using THashList::THashList;
  struct TEntry : TKeyItem {
    using TKeyItem::TKeyItem;
  };
  TKeyItem* ALLOCKEYITEM(THashItem* bucket, std::u16string_view key) override {
    return new TEntry(bucket, key);
  }
  bool COMPAREKEYVALUES(std::u16string_view a, std::u16string_view b) override {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b. Setting bit 0x20 folds ASCII letters, so 'L' (0x4C) becomes 'l' (0x6C).
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return (x | 0x20) == (y | 0x20); });
  }
};

TEST(HashList, DescendantsMakeTheirOwnEntriesAndCompareTheirWay) {
  // One bucket, so that keys differing in case meet in the same chain.
  TRef<TLooseList> list(new TLooseList(1));
  TKeyItem* entry = list->GETKEYITEM(u"log");
  EXPECT_NE(dynamic_cast<TLooseList::TEntry*>(entry), nullptr);
  EXPECT_EQ(list->GETKEYITEM(u"LOG"), entry);
  EXPECT_EQ(ChainKeys(list->GetBucket(0)), std::vector<std::u16string>{u"log"});
}

}  // namespace
}  // namespace sp
