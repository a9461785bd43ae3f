/*
 * Keeps strings in items held by a pointer list, where a slot may stay nil until it is first
 * needed. Sorting and bisection come from the inherited sorter, which works through the comparison
 * and exchange methods here. While the sorted flag is set, a single addition goes straight to its
 * place, whereas bulk copies, insertions at an index and text changes made through the list end in
 * a sort. Attached objects are freed only on request.
 */
#include "base/text/mvStrings.h"

#include <algorithm>

#include "base/text/wpStringUtils.h"

namespace sp {
namespace {

// The searched string handed through the sorter, which searches with an object.
struct TSearchKey : TObject {
  // Holds a view, not a copy, so the caller's text must outlive the search.
  explicit TSearchKey(std::u16string_view text) : Text(text) {}
  std::u16string_view Text;
};

int32_t Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

TStringList::TStringList() : Items(new TList) {}

// The items are released first, because CLEAR still works through the list that holds them.
void TStringList::DISPOSE() {
  CLEAR();
  FreeAndNil(Items);
  TSorter::DISPOSE();
}

void TStringList::SETSORTED(bool b) {
  if (b == SortedFlag) return;
  SortedFlag = b;
  if (b) SORT();
}

void TStringList::SETIGNORECASE(bool b) {
  if (b == IgnoreCaseFlag) return;
  IgnoreCaseFlag = b;
  SortIfSorted();
}

void TStringList::SortIfSorted() {
  if (SortedFlag) SORT();
}

int32_t TStringList::GETCOUNT() { return Items->GetCount(); }

std::u16string_view TStringList::TextOf(int32_t i) const {
  const TStringItem* item = Slot(i);
  return item ? std::u16string_view(item->Text) : std::u16string_view();
}

int32_t TStringList::COMPARE(int32_t i, int32_t j) {
  if (i == j) return 0;
  const TStringItem *a = Slot(i), *b = Slot(j);
  // Two nil slots tie at 0; nil against an item gives 0 - 1 = -1, even when that item's text is
  // empty.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return COMPARESTR(a->Text, b->Text);
}

// The cast is unchecked: the key must be a TSearchKey, as both string FIND overloads build.
int32_t TStringList::COMPARE(TObject* key, int32_t j) {
  return COMPARESTR(static_cast<TSearchKey*>(key)->Text, TextOf(j));
}

void TStringList::EXCHANGE(int32_t i, int32_t j) { Items->EXCHANGE(i, j); }

void TStringList::SORT(int32_t lo, int32_t hi) {
  TSorter::SORT(std::max(lo, 0), std::min(hi, GETCOUNT() - 1));
}

bool TStringList::FIND(std::u16string_view s, int32_t& index) {
  TSearchKey key(s);
  return TSorter::FIND(&key, index);
}

bool TStringList::FIND(std::u16string_view s, int32_t lo, int32_t hi, int32_t& index) {
  TSearchKey key(s);
  return TSorter::FIND(&key, std::max(lo, 0), std::min(hi, GETCOUNT() - 1), index);
}

TStringItem* TStringList::ALLOCSTRING(int32_t /*index*/) { return new TStringItem; }

bool TStringList::ISEQUALSTR(std::u16string_view a, std::u16string_view b) {
  return IgnoreCaseFlag ? COMPARESTRING(a, b, true) == 0 : a == b;
}

int32_t TStringList::COMPARESTR(std::u16string_view a, std::u16string_view b) {
  return IgnoreCaseFlag ? COMPARESTRING(a, b, true) : Sign(a.compare(b));
}

void TStringList::SETCOUNT(int32_t n) {
  // A refused n leaves the list unchanged, which is why the copying loops also test against
  // GETCOUNT().
  if (n < 0 || n >= TList::MaxCount) return;
  for (int32_t i = GETCOUNT() - 1; i >= n; --i) {
    TStringItem* item = Slot(i);
    // The slot is emptied before its item is released, so the list does not hold a dangling
    // pointer meanwhile.
    Items->SETITEMS(i, nullptr);
    Free(item);
  }
  Items->SETCOUNT(n);
}

// Even reading a string or object through here fills a nil slot. Setting text directly on the
// returned item does not re-sort the list.
TStringItem* TStringList::GETITEM(int32_t i) {
  if (i < 0 || i >= GETCOUNT()) return nullptr;
  TStringItem* item = Slot(i);
  if (!item) {
    item = ALLOCSTRING(i);
    Items->SETITEMS(i, item);
  }
  return item;
}

std::u16string TStringList::GETSTRING(int32_t i) {
  TStringItem* item = GETITEM(i);
  return item ? item->Text : std::u16string();
}

void TStringList::SETSTRING(int32_t i, std::u16string_view s) {
  TStringItem* item = GETITEM(i);
  if (!item) return;
  item->SETTEXT(s);
  // The item may move here, so i need not refer to it afterwards.
  SortIfSorted();
}

TObject* TStringList::GETOBJECT(int32_t i) {
  TStringItem* item = GETITEM(i);
  return item ? item->Obj : nullptr;
}

void TStringList::CLEAR() { Items->FREEITEMS(); }

void TStringList::CLEAREX(bool freeObjects) {
  if (freeObjects) {
    for (int32_t i = 0; i < GETCOUNT(); ++i) {
      TStringItem* item = Slot(i);
      if (!item) continue;
      TObject* obj = item->Obj;
      item->SETOBJ(nullptr);
      Free(obj);
    }
  }
  CLEAR();
}

void TStringList::ASSIGN(TStringList* src) {
  if (!src || src == this) return;
  const int32_t count = src->GETCOUNT();
  SETCOUNT(count);
  for (int32_t i = 0; i < count && i < GETCOUNT(); ++i) {
    TStringItem* mine = GETITEM(i);
    if (const TStringItem* theirs = src->Slot(i)) {
      mine->ASSIGN(*theirs);
    } else {
      // SETCOUNT keeps the items below the new count, so a nil source slot must wipe the old text
      // and object.
      mine->SETTEXT(u"");
      mine->SETOBJ(nullptr);
    }
  }
  SortIfSorted();
}

void TStringList::ASSIGNSTRINGS(ISTRINGS* src) {
  if (!src || src == static_cast<ISTRINGS*>(this)) return;
  const int32_t count = src->GETCOUNT();
  SETCOUNT(count);
  // The interface carries text alone; objects on items that are reused stay attached.
  for (int32_t i = 0; i < count && i < GETCOUNT(); ++i) GETITEM(i)->SETTEXT(src->GETSTRING(i));
  SortIfSorted();
}

void TStringList::ADDSTRINGS(TStringList* src) {
  if (!src) return;
  // Reading the count before growing lets a list be added to itself: three strings become six,
  // slots 3 to 5 copying 0 to 2.
  const int32_t first = GETCOUNT(), count = src->GETCOUNT();
  SETCOUNT(first + count);
  for (int32_t k = 0; k < count && first + k < GETCOUNT(); ++k)
    if (const TStringItem* theirs = src->Slot(k)) GETITEM(first + k)->ASSIGN(*theirs);
  SortIfSorted();
}

void TStringList::ADDSTRINGS(ISTRINGS* src) {
  if (!src) return;
  const int32_t first = GETCOUNT(), count = src->GETCOUNT();
  SETCOUNT(first + count);
  for (int32_t k = 0; k < count && first + k < GETCOUNT(); ++k)
    GETITEM(first + k)->SETTEXT(src->GETSTRING(k));
  SortIfSorted();
}

int32_t TStringList::ADD(std::u16string_view s) { return ADDEX(s, nullptr); }

int32_t TStringList::ADDEX(std::u16string_view s, TObject* obj) {
  int32_t index = GETCOUNT();
  // The result is ignored because index is set either way, to a match or to the insertion point.
  if (SortedFlag) FIND(s, index);
  TStringItem* item = ALLOCSTRING(index);
  item->SETTEXT(s);
  item->SETOBJ(obj);
  if (!Items->INSERT(index, item)) {
    Free(item);
    return -1;
  }
  return index;
}

bool TStringList::INSERT(int32_t i, std::u16string_view s) {
  // Opens a nil slot that GETITEM then fills through ALLOCSTRING. On a sorted list i is only a
  // temporary place, as the sort below decides the final one.
  if (!Items->INSERT(i, nullptr)) return false;
  GETITEM(i)->SETTEXT(s);
  SortIfSorted();
  return true;
}

void TStringList::DELETE(int32_t i) { DELETEEX(i); }

TObject* TStringList::DELETEEX(int32_t i) {
  if (i < 0 || i >= GETCOUNT()) return nullptr;
  TStringItem* item = static_cast<TStringItem*>(Items->EXTRACT(i));
  // A nil slot has already been removed at this point; null only says that there is no object to
  // hand over.
  if (!item) return nullptr;
  TObject* obj = item->Obj;
  item->SETOBJ(nullptr);
  Free(item);
  return obj;
}

int32_t TStringList::INDEXOF(std::u16string_view s) {
  if (SortedFlag) {
    int32_t index;
    return FIND(s, index) ? index : -1;
  }
  for (int32_t i = 0; i < GETCOUNT(); ++i) {
    const TStringItem* item = Slot(i);
    // A nil slot matches the empty string, just as TextOf presents it to a bisection.
    if (item ? ISEQUALSTR(item->Text, s) : s.empty()) return i;
  }
  return -1;
}

TSTRINGS::TSTRINGS(TStringList* list) : List(TRef<TStringList>::Share(list)) {}

}  // namespace sp
