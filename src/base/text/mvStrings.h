// The library's list of UTF-16 strings, each with an optional attached object, kept in insertion
// order or sorted; compared by code units, or ignoring case in the system locale's order. Other
// code may hold it through the ISTRINGS interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/containers/mvLists.h"
#include "base/containers/mvSort.h"

namespace sp {

class TStringItem : public TRefObject {
public:
  std::u16string Text;
  // Not owned unless the list's owner asks (CLEAREX).
  TObject* Obj = nullptr;

  virtual void SETTEXT(std::u16string_view s) { Text = s; }
  virtual void SETOBJ(TObject* obj) { Obj = obj; }
  virtual void ASSIGN(const TStringItem& other) {
    SETTEXT(other.Text);
    SETOBJ(other.Obj);
  }
};

// A list of strings as other code sees it; the count of references is the object's own.
class ISTRINGS {
public:
  virtual int32_t _ADDREF() = 0;
  virtual int32_t _RELEASE() = 0;
  virtual int32_t GETCOUNT() = 0;
  virtual void SETCOUNT(int32_t n) = 0;
  virtual void CLEAR() = 0;
  virtual int32_t ADD(std::u16string_view s) = 0;
  virtual bool INSERT(int32_t i, std::u16string_view s) = 0;
  virtual void DELETE(int32_t i) = 0;
  virtual void ASSIGNSTRINGS(ISTRINGS* src) = 0;
  virtual std::u16string GETSTRING(int32_t i) = 0;
  virtual void SETSTRING(int32_t i, std::u16string_view s) = 0;

protected:
  ~ISTRINGS() = default;
};

class TStringList : public TSorter, public ISTRINGS {
public:
  TStringList();

  int32_t _ADDREF() override { return TRefObject::_ADDREF(); }
  int32_t _RELEASE() override { return TRefObject::_RELEASE(); }

  bool IgnoreCase() const { return IgnoreCaseFlag; }
  bool Sorted() const { return SortedFlag; }
  // On a change: stores the flag and sorts (SETSORTED(true)) or re-sorts a sorted list.
  void SETSORTED(bool b);
  void SETIGNORECASE(bool b);

  int32_t GETCOUNT() override;
  // Nil slots sort first.
  int32_t COMPARE(int32_t i, int32_t j) override;
  // The searched string against item j; a nil slot reads as the empty string.
  int32_t COMPARE(TObject* key, int32_t j) override;
  void EXCHANGE(int32_t i, int32_t j) override;
  using TSorter::SORT;
  void SORT(int32_t lo, int32_t hi) override;
  using TSorter::FIND;
  // Bisection for s (meaningful on a sorted list): found, and the index or insertion point.
  bool FIND(std::u16string_view s, int32_t& index);
  bool FIND(std::u16string_view s, int32_t lo, int32_t hi, int32_t& index);

  // A new empty item for slot index; descendants may make richer items.
  virtual TStringItem* ALLOCSTRING(int32_t index);
  virtual bool ISEQUALSTR(std::u16string_view a, std::u16string_view b);
  // -1, 0 or 1.
  virtual int32_t COMPARESTR(std::u16string_view a, std::u16string_view b);

  // Shrinking releases the dropped items, highest first; growing adds nil slots.
  void SETCOUNT(int32_t n) override;
  // The item at i, made on first access of a nil slot; nil out of range.
  virtual TStringItem* GETITEM(int32_t i);
  std::u16string GETSTRING(int32_t i) override;
  void SETSTRING(int32_t i, std::u16string_view s) override;
  TObject* GETOBJECT(int32_t i);
  // Releases every item; attached objects are left alone.
  void CLEAR() override;
  // With freeObjects, first detaches and frees every attached object.
  virtual void CLEAREX(bool freeObjects);
  // Texts and objects (shared) of the source; its flags are not copied.
  virtual void ASSIGN(TStringList* src);
  void ASSIGNSTRINGS(ISTRINGS* src) override;
  virtual void ADDSTRINGS(TStringList* src);
  virtual void ADDSTRINGS(ISTRINGS* src);
  int32_t ADD(std::u16string_view s) override;
  // Appends, or on a sorted list inserts at the found place (duplicates allowed); -1 when full.
  virtual int32_t ADDEX(std::u16string_view s, TObject* obj);
  bool INSERT(int32_t i, std::u16string_view s) override;
  void DELETE(int32_t i) override;
  // Removes and releases the item; its object goes to the caller, not freed.
  virtual TObject* DELETEEX(int32_t i);
  virtual int32_t INDEXOF(std::u16string_view s);

protected:
  void DISPOSE() override;

private:
  TStringItem* Slot(int32_t i) const { return static_cast<TStringItem*>(Items->GETITEMS(i)); }
  std::u16string_view TextOf(int32_t i) const;
  void SortIfSorted();

  TList* Items;
  bool IgnoreCaseFlag = false;
  bool SortedFlag = false;
};

// Holds one string list and forwards CLEAR and ADD to it.
class TSTRINGS : public TRefObject {
public:
  // Takes a reference of its own on the list.
  explicit TSTRINGS(TStringList* list);
  void CLEAR() { List->CLEAR(); }
  int32_t ADD(std::u16string_view s) { return List->ADD(s); }
  TStringList* GetList() const { return List.get(); }

private:
  TRef<TStringList> List;
};

}  // namespace sp
