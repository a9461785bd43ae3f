// The string-keyed hash table of the library: a fixed number of buckets chosen at construction,
// each a chain of entries, each entry a list of values under one UTF-16 key. The values are not
// owned by the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"

namespace sp {

class THashList;
class TKeyItem;

// One bucket: the chain of its entries in insertion order.
class THashItem : public TRefObject {
 public:
  explicit THashItem(THashList* owner) : Owner(owner) {}

  THashList* GetOwner() const { return Owner; }
  TKeyItem* GetFirst() const { return First; }
  TKeyItem* GetLast() const { return Last; }
  // Frees every entry of the chain, releasing or freeing its values first when asked.
  void CLEAR(bool freeItems);

 protected:
  void DISPOSE() override;

 private:
  friend class TKeyItem;

  THashList* Owner;
  TKeyItem* First = nullptr;
  TKeyItem* Last = nullptr;
};

// One key and the values stored under it. It links itself into its bucket when made and unlinks
// itself when its last reference goes.
class TKeyItem : public TList {
 public:
  TKeyItem(THashItem* bucket, std::u16string_view key);

  // Nil only once the bucket has let the entry go while someone else still held it.
  THashItem* GetBucket() const { return Bucket; }
  TKeyItem* GetPrev() const { return Prev; }
  TKeyItem* GetNext() const { return Next; }
  const std::u16string& GetKey() const { return Key; }

 protected:
  void DISPOSE() override;

 private:
  friend class THashItem;

  void LinkLast();
  void Unlink();

  THashItem* Bucket;
  TKeyItem* Prev = nullptr;
  TKeyItem* Next = nullptr;
  std::u16string Key;
};

class THashList : public TRefObject {
 public:
  // At least one bucket, whatever is asked; the count never changes afterwards.
  explicit THashList(int32_t bucketCount);

  // ELF hash over the low byte of each code unit: keys that differ only in high bytes collide.
  virtual uint32_t GETHASH(std::u16string_view key);
  // The bucket for the hash, made on first use (so even a lookup makes an empty bucket).
  virtual THashItem* GETHASHITEM(uint32_t hash);
  virtual TKeyItem* ALLOCKEYITEM(THashItem* bucket, std::u16string_view key);
  // Forgets the cached lookup when it is this entry; neither unlinks nor frees it.
  virtual void REMOVEKEYITEM(TKeyItem* item);
  virtual bool COMPAREKEYVALUES(std::u16string_view a, std::u16string_view b);
  virtual bool ISKEYEXISTS(std::u16string_view key);
  // The entry for the key, made when absent; never nil. The table keeps the entry.
  virtual TKeyItem* GETKEYITEM(std::u16string_view key);
  virtual TKeyItem* GETKEYITEMEX(std::u16string_view key, bool& created);
  virtual bool GETEXISTINGKEYITEM(std::u16string_view key, TKeyItem*& item);
  // The key's item or nil, leaving the cursor and the buckets as they are: readers on several
  // threads may ask at once while nobody changes the list.
  TKeyItem* PEEKKEYITEM(std::u16string_view key);

  // The cached lookup: a repeated key is neither hashed nor searched again.
  void SETCURRENTKEY(std::u16string_view key);
  // Empties every bucket, last first; the buckets stay.
  void CLEAR(bool freeItems);

  int32_t GetBucketCount() const { return static_cast<int32_t>(Buckets.size()); }
  // Nil until a key has hashed to it.
  THashItem* GetBucket(int32_t i) const { return Buckets[static_cast<size_t>(i)]; }
  const std::u16string& GetCurKey() const { return CurKey; }
  THashItem* GetCurBucket() const { return CurBucket; }
  TKeyItem* GetCurItem() const { return CurItem; }

 protected:
  void DISPOSE() override;

 private:
  friend class TKeyItem;

  TKeyItem* FindOrAddKeyItem(std::u16string_view key, bool& created);
  void ForgetCachedItem(TKeyItem* item);

  std::vector<THashItem*> Buckets;
  std::u16string CurKey;
  THashItem* CurBucket = nullptr;
  TKeyItem* CurItem = nullptr;
};

}  // namespace sp
