/*
 * Keeps ini-style text as an editable tree: blank or plain lines, name=value lines, nested object
 * ... end blocks, and, in a file, bracketed sections. Each list owns its items in document order,
 * while an item caches its owner, its index and a link in the owner's hash chain. INSERT and
 * DELETE keep those caches, the name count, the insertion point and the side lists of objects and
 * sections in step, so structural changes have to pass through them. The hash table is built at
 * the first lookup and dropped when it gets too full. PARSE turns text into items, and the WRITEEX
 * methods turn items back into text.
 */
#include "base/ini/mvIni.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/text/TextRange.h"
#include "base/text/mvByteStringUtils.h"
#include "base/threads/QuitRequest.h"

namespace sp {
namespace {

constexpr std::string_view kIndexMismatch = "TIniItem.Index mismatch";

// Lookups hash a UTF-16 or raw UTF-8 name by other routines, and their result has to agree with
// this one, or an item would sit in a bucket that is never searched.
uint32_t HashOf(const TByteString& id) { return id.GETUTF8HASHFOLDCASE(0, id.GETLEN()); }

TByteString Utf8Of(std::u16string_view text) {
  return STRINGTOBYTESTRING(text, 1, static_cast<int32_t>(text.size()));
}

constexpr uint8_t kEscapedBackslash[2] = {'\\', '\\'};
constexpr uint8_t kEscapedLineBreak[2] = {'\\', 'n'};

// Byte width of a line ending, used to step back from the position after a line. A last line
// without a break counts 0.
int32_t LineEndLength(TIniLineEnd kind) {
  switch (kind) {
    case TIniLineEnd::CrLf:
    case TIniLineEnd::LfCr:
      return 2;
    case TIniLineEnd::Cr:
    case TIniLineEnd::Lf:
      return 1;
    case TIniLineEnd::None:
      break;
  }
  return 0;
}

// The trimmed text of the line just parsed, from its first non-space byte.
TByteString WholeLine(const TIniParserParams& params) {
  // With LineStart 10, Indent 2 and "end" followed by CR LF, Position is 17: start is 12, stop is
  // 15, last is 14, and the shared part is 3 bytes long.
  const int32_t start = params.LineStart + params.Indent;
  const int32_t stop = params.Position - LineEndLength(params.LineEndKind);
  const int32_t last = RSCANWHILE(params.Text, stop - 1, INISPACES);
  return params.Text.SHARE(start, last + 1 - start);
}

}  // namespace

// ---- TIniItem

void TIniItem::DISPOSE() {
  // Leaves the owner first, so that the owner's list, hash chain and object list keep no pointer
  // to a dead item.
  REMOVE();
  TTextWriter::DISPOSE();
}

void TIniItem::WRITEEX(TTextSaver& saver, int32_t indent) {
  // An item with neither name nor data is a blank line and gets no indentation. With data alone it
  // is written without "=", so a plain line comes out as it was read.
  if (Id.ISEMPTY() && Data.ISEMPTY()) {
    saver.WRITELF();
    return;
  }
  saver.WRITESPACES(indent);
  if (!Id.ISEMPTY()) {
    saver.WRITEBYTESTRING(Id);
    saver.WRITEASCII("=");
  }
  saver.WRITEBYTESTRING(Data);
  saver.WRITELF();
}

// A plain item holds nothing. INSERT asks this question to refuse putting a list inside itself,
// and TIniList gives the real answer.
bool TIniItem::ISPARENTOF(const TIniItem*) const { return false; }

// Hook for keeping side lists. INSERT calls it with true once Owner and Index are set, and DELETE
// calls it with false while both still hold.
void TIniItem::OWNERCHANGE(bool) {}

TIniItem* TIniItem::DUP() const { return new TIniItem(Id, Data); }

// Renames the item. The name decides the hash chain, so an owned item is taken out under its old
// name and put back at the same index under the new one.
void TIniItem::SETID(const TByteString& id) {
  if (Id.ISEMPTY() && id.ISEMPTY()) return;
  // A change of letter case keeps the hash, so the item can stay where it is.
  if (!Id.ISEMPTY() && !id.ISEMPTY() && Id.COMPAREFOLDCASE(id, 0, id.GETLEN()) == 0) {
    Id = id;
    return;
  }
  TIniList* owner = Owner;
  if (!owner) {
    Id = id;
    return;
  }
  // Read before DELETE, which resets Index to 0.
  const int32_t index = Index;
  owner->DELETE(index);
  // The name may change only while the item is out of the list: DELETE finds the chain by the old
  // hash and INSERT by the new one.
  Id = id;
  owner->INSERT(index, this);
}

bool TIniItem::REMOVE() {
  TIniList* owner = Owner;
  if (!owner) return false;
  // The cached index is checked before use. If it is stale, a search by pointer finds the true
  // position; if the item is not there at all, just its Owner is cleared.
  if (Index < 0 || Index >= owner->Count() || owner->Items[Index] != this) {
    SP_ASSERT(false, kIndexMismatch);
    auto found = std::find(owner->Items.begin(), owner->Items.end(), this);
    if (found == owner->Items.end()) {
      Owner = nullptr;
      return false;
    }
    Index = static_cast<int32_t>(found - owner->Items.begin());
  }
  // DELETE detaches without freeing, so after a true result the item belongs to the caller.
  owner->DELETE(Index);
  return true;
}

// ---- item readers and writers

TByteString GETDATA(const TIniItem* item) { return item ? item->Data : EMPTYSTR; }

// The readers and writers in this group accept a null item, so the result of a failed lookup can
// be passed straight in.
std::u16string GETNAME(const TIniItem* item) {
  return item ? item->Id.TOSTRING(0, item->Id.GETLEN()) : std::u16string();
}

// Goes through SETID because the name is hashed. SETVALUE below can assign Data directly, since no
// index depends on it.
void SETNAME(TIniItem* item, std::u16string_view name) {
  if (item) item->SETID(Utf8Of(name));
}

std::u16string GETVALUE(const TIniItem* item) {
  return item ? item->Data.TOSTRING(0, item->Data.GETLEN()) : std::u16string();
}

void SETVALUE(TIniItem* item, std::u16string_view value) {
  if (item) item->Data = Utf8Of(value);
}

TCommaList GETCOMMALIST(const TIniItem* item, uint8_t separator) {
  return COMMALIST(GETDATA(item), separator);
}

// Returns the position of the first name equal to the data: with names "off" and "on" and data
// "on" the result is 1. A null item or no match gives defaultValue.
int32_t SELECT(const TIniItem* item, std::initializer_list<std::u16string_view> names,
               bool foldCase, int32_t defaultValue) {
  if (!item) return defaultValue;
  int32_t i = 0;
  for (std::u16string_view name : names) {
    const int32_t length = static_cast<int32_t>(name.size());
    const int32_t diff = foldCase ? item->Data.COMPARESTRINGFOLDCASE(name, 1, length)
                                  : item->Data.COMPARESTRING(name, 1, length);
    if (diff == 0) return i;
    ++i;
  }
  return defaultValue;
}

int32_t TOINT(const TIniItem* item, int32_t defaultValue) {
  return item ? item->Data.TOINTDEF(defaultValue, 0, item->Data.GETLEN()) : defaultValue;
}

int64_t TOINT64(const TIniItem* item, int64_t defaultValue) {
  return item ? item->Data.TOINT64DEF(defaultValue, 0, item->Data.GETLEN()) : defaultValue;
}

double TOFLOAT(const TIniItem* item, double defaultValue) {
  return item ? item->Data.TOFLOATDEF(defaultValue, 0, item->Data.GETLEN()) : defaultValue;
}

bool TOBOOL(const TIniItem* item, bool defaultValue) {
  // Just the single characters "1" and "0" count. Data such as "true", "01" or an empty value
  // yields the default, and the length test also keeps GETCHAR off empty data.
  if (!item || item->Data.GETLEN() != 1) return defaultValue;
  switch (item->Data.GETCHAR(0)) {
    case '1':
      return true;
    case '0':
      return false;
    default:
      return defaultValue;
  }
}

void SETINT(TIniItem* item, int32_t value) { SETINT64(item, value); }

void SETINT64(TIniItem* item, int64_t value) {
  if (!item) return;
  TByteStringBuilder builder;
  builder.INSERTINT64(0, value);
  item->Data = builder.CLOSE();
}

void SETFLOAT(TIniItem* item, double value) {
  if (!item) return;
  TByteStringBuilder builder;
  builder.INSERTFLOAT(0, value, 16);
  item->Data = builder.CLOSE();
}

void SETBOOL(TIniItem* item, bool value) {
  if (item) item->Data = Utf8Of(value ? u"1" : u"0");
}

// ---- TObjectList

void TObjectList::Attach(TIniList* list) {
  // Keeps the lists sorted by their Index in the owner, so ObjectIndex is the rank in document
  // order. With lists at indexes 1 and 6, attaching one at index 4 gives it ObjectIndex 1 and
  // moves the last to 2. The Index values must already be up to date, which INSERT sees to before
  // calling OWNERCHANGE.
  auto byIndex = [](int32_t index, const TIniList* other) { return index < other->Index; };
  if (Items.capacity() == 0) Items.reserve(8);
  // Appending is the common case: the parser attaches in document order.
  auto at = Items.empty() || Items.back()->Index < list->Index
                ? Items.end()
                : std::upper_bound(Items.begin(), Items.end(), list->Index, byIndex);
  // Taken before the insertion, which may reallocate the vector and invalidate the iterator.
  const size_t position = static_cast<size_t>(at - Items.begin());
  Items.insert(at, list);
  Renumber(position);
}

// Takes the list out by its cached rank, or by a pointer search if that rank is wrong. A list that
// is not found leaves everything as it was.
void TObjectList::Detach(TIniList* list, std::string_view mismatch) {
  int32_t position = list->ObjectIndex;
  if (position < 0 || position >= Count() || Items[position] != list) {
    SP_ASSERT(false, mismatch);
    auto found = std::find(Items.begin(), Items.end(), list);
    if (found == Items.end()) return;
    position = static_cast<int32_t>(found - Items.begin());
  }
  Items.erase(Items.begin() + position);
  // -1 marks a list that is registered nowhere.
  list->ObjectIndex = -1;
  Renumber(static_cast<size_t>(position));
}

// Entries before the changed position keep their rank, so numbering starts there.
void TObjectList::Renumber(size_t from) {
  for (size_t i = from; i < Items.size(); ++i) Items[i]->ObjectIndex = static_cast<int32_t>(i);
}

// ---- TIniList: structure

void TIniList::DISPOSE() {
  // The children go first, then the base class detaches the list itself from its owner.
  CLEAR();
  TIniItem::DISPOSE();
}

bool TIniList::ISPARENTOF(const TIniItem* item) const {
  // A list can never hold itself, even while it is empty.
  if (item == this) return true;
  // Quick answers: an empty list holds nothing, and this list's own owner cannot also be below it.
  if (Items.empty() || Owner == item) return false;
  // Climbs from the item towards the root, so the cost follows the nesting depth and not the
  // number of items held.
  for (const TIniItem* owner = item ? item->Owner : nullptr; owner; owner = owner->Owner)
    if (owner == this) return true;
  return false;
}

TIniItem* TIniList::DUP() const {
  TIniList* copy = ALLOC();
  // The fields are set directly, without SETID, because the copy has no owner yet and so no hash
  // chain to keep right.
  copy->Id = Id;
  copy->Data = Data;
  copy->CopyItemsOf(*this);
  return copy;
}

void TIniList::CopyItemsOf(const TIniList& source) {
  for (const TIniItem* item : source.Items) {
    POLLQUITREQUEST();
    // DUP on a nested list comes back here for its own items, so the copy is deep and shares no
    // items with the source.
    ADD(item->DUP());
  }
}

void TIniList::CLEAR() {
  // Objects merely points at lists that are also held in Items. Those are freed in the loop below.
  FreeAndNil(Objects);
  std::vector<TIniItem*> items;
  // The list is emptied and its counters reset before the first item is freed, so nothing that
  // runs during the freeing can see a half-dead list.
  items.swap(Items);
  Buckets.clear();
  IdentCount = 0;
  InsertPoint = 0;
  for (TIniItem* item : items) {
    // With Owner null, the REMOVE in an item's DISPOSE returns at once instead of calling DELETE
    // on a list that is already empty.
    item->Owner = nullptr;
    item->Index = 0;
    item->NextInHash = nullptr;
    if (auto* list = dynamic_cast<TIniList*>(item)) list->ObjectIndex = -1;
    Free(item);
  }
}

// A result of -1 means that INSERT refused the item, which then stays with the caller.
int32_t TIniList::ADD(TIniItem* item) {
  const int32_t index = Count();
  return INSERT(index, item) ? index : -1;
}

bool TIniList::INSERT(int32_t index, TIniItem* item) {
  // Refuses null, an index outside 0..Count, and an item that is this list or contains it, which
  // would close a loop of owners. On success the list takes ownership.
  if (!item || index < 0 || index > Count() || item->ISPARENTOF(this)) return false;
  // For a move within the list, index refers to the positions before the move. An item at 2 sent
  // to 5 lands at 4, because its removal shifts the rest down; a target of 2 or 3 is where it
  // already stands.
  if (item->Owner == this) {
    if (index == item->Index || index == item->Index + 1) return true;
    if (index > item->Index) --index;
  }
  item->REMOVE();
  if (Items.capacity() == 0) Items.reserve(16);
  Items.insert(Items.begin() + index, item);
  // Must come before the item is linked or attached, since both LinkIntoChain and Attach compare
  // Index values.
  for (int32_t i = index; i < Count(); ++i) Items[i]->Index = i;
  item->Owner = this;
  if (!item->Id.ISEMPTY()) {
    // An empty table has not been built yet and will pick the item up when it is. With 16 buckets,
    // the 17th named item finds IdentCount at 16 and drops the table; the next lookup builds one
    // of 32.
    if (!Buckets.empty()) {
      // A full table is dropped rather than rehashed; the next lookup builds a larger one.
      if (static_cast<size_t>(IdentCount) < Buckets.size())
        LinkIntoChain(item);
      else
        Buckets.clear();
    }
    ++IdentCount;
  }
  item->OWNERCHANGE(true);
  // InsertPoint is where GETIDENTEX puts a new name. An insertion before it pushes it along, and a
  // name=value line added at or after it moves it just past that line. Given a=1, b=2 and a blank
  // line it is 2, so a new c goes in front of the blank line and InsertPoint becomes 3.
  if (index < InsertPoint)
    ++InsertPoint;
  else if (item->ISIDENT())
    InsertPoint = index + 1;
  return true;
}

// Takes the item out and hands it to the caller without freeing it. An index out of range gives
// null.
TIniItem* TIniList::DELETE(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  TIniItem* item = Items[index];
  SP_ASSERT(item->Index == index && item->Owner == this, kIndexMismatch);
  // Called before anything is undone, because the overrides still read Owner.
  item->OWNERCHANGE(false);
  if (!item->Id.ISEMPTY()) {
    // Needs the name the item was linked under, so the name must not have changed since.
    UnlinkFromChain(item);
    --IdentCount;
  }
  Items.erase(Items.begin() + index);
  for (int32_t i = index; i < Count(); ++i) Items[i]->Index = i;
  item->Owner = nullptr;
  item->Index = 0;
  item->NextInHash = nullptr;
  // Keeps InsertPoint on the same gap between items after one before it has gone.
  if (index < InsertPoint) --InsertPoint;
  return item;
}

// ---- TIniList: hashed lookup

void TIniList::BuildBuckets() const {
  // The size is a power of two so that a mask can pick the bucket. It is at least 16 and not below
  // the number of names: 40 names give 64 buckets.
  size_t size = 16;
  while (size < static_cast<size_t>(IdentCount)) size *= 2;
  Buckets.assign(size, nullptr);
  // Pushing in ascending order leaves every chain in descending Index order, so the last
  // occurrence of a repeated name is found first.
  for (TIniItem* item : Items) {
    // Plain lines have no name to find and stay out of the table.
    if (item->Id.ISEMPTY()) continue;
    TIniItem*& head = Buckets[HashOf(item->Id) & (size - 1)];
    item->NextInHash = head;
    head = item;
  }
}

TIniItem* TIniList::ChainOf(uint32_t hash) const {
  // Built on demand, so even a const lookup can write to Buckets and to the NextInHash links of
  // the items.
  if (Buckets.empty()) BuildBuckets();
  return Buckets[hash & (Buckets.size() - 1)];
}

// Puts the item behind those with a higher Index, keeping the descending order that BuildBuckets
// creates. Renumbering after an insertion or deletion does not disturb the other chains, since the
// items keep their relative order.
void TIniList::LinkIntoChain(TIniItem* item) {
  TIniItem** link = &Buckets[HashOf(item->Id) & (Buckets.size() - 1)];
  while (*link && (*link)->Index > item->Index) link = &(*link)->NextInHash;
  item->NextInHash = *link;
  *link = item;
}

void TIniList::UnlinkFromChain(TIniItem* item) {
  if (Buckets.empty()) return;
  // Walks with a pointer to the link itself, so the head of a chain and an item further in are
  // removed the same way.
  TIniItem** link = &Buckets[HashOf(item->Id) & (Buckets.size() - 1)];
  while (*link && *link != item) link = &(*link)->NextInHash;
  if (*link) *link = item->NextInHash;
  item->NextInHash = nullptr;
}

// Different names can share a bucket, so match must compare the name itself. The first hit has the
// highest Index of those that match.
template <class TMatch>
TIniItem* TIniList::Lookup(uint32_t hash, TMatch match) const {
  for (TIniItem* item = ChainOf(hash); item; item = item->NextInHash)
    if (match(item)) return item;
  return nullptr;
}

// Finds the last item of the wanted kind with this name. The kind is tested during the walk, so a
// value line and an object with the same name do not hide each other.
TIniItem* TIniList::FindOfKind(std::u16string_view name, int32_t start, int32_t count,
                               TKindTest test) const {
  const TTextRange range = CutRange1(name.size(), start, count);
  // Returning early for a list without names avoids building a table for nothing. An empty name
  // never matches.
  if (IdentCount == 0 || range.Count == 0) return nullptr;
  const std::u16string_view part = name.substr(range.Offset, range.Count);
  const int32_t length = static_cast<int32_t>(part.size());
  return Lookup(GETSTRINGHASHFOLDCASE(part, 1, length), [&](const TIniItem* item) {
    return test(item) && item->Id.COMPARESTRINGFOLDCASE(part, 1, length) == 0;
  });
}

// The same search for a name that is already UTF-8, with a 0-based start, so no conversion is
// needed.
TIniItem* TIniList::FindBytes(const TByteString& bytes, int32_t start, int32_t length,
                              TKindTest test) const {
  const std::span<const uint8_t> part = bytes.VIEW(start, length);
  if (IdentCount == 0 || part.empty()) return nullptr;
  return Lookup(GETUTF8HASHFOLDCASE(part), [&](const TIniItem* item) {
    return test(item) && COMPAREUTF8BYTESFOLDCASE(item->Id.VIEW(), part) == 0;
  });
}

TIniItem* TIniList::FINDIDENT(std::u16string_view name) const {
  return FindOfKind(name, 1, static_cast<int32_t>(name.size()), IsIdentLine);
}

TIniItem* TIniList::FINDIDENTEX(const TByteString& bytes, int32_t start, int32_t length) const {
  return FindBytes(bytes, start, length, IsIdentLine);
}

// Finds a name followed by a number, such as "Item" and 12 for "Item12", without building the
// joined string.
TIniItem* TIniList::FINDIDENTNUM(std::u16string_view name, int32_t n) const {
  if (IdentCount == 0) return nullptr;
  // Ample room: the longest int32_t in decimal, -2147483648, takes 11 bytes.
  uint8_t digits[24];
  const int32_t count = NUM2TEXTBYTES(n, digits, 0);
  // Hashing the digits after the name gives the hash of the joined text.
  uint32_t hash = GETSTRINGHASHFOLDCASE(name, 1, static_cast<int32_t>(name.size()));
  for (int32_t i = 0; i < count; ++i) hash = ADDHASHB(hash, digits[i]);
  return Lookup(hash, [&](const TIniItem* item) {
    return item->ISIDENT() && COMPAREIDPARTS(item->Id, name, digits, count);
  });
}

// Returns the existing line or adds one with no value. Since an empty name never matches, each
// call with one adds another nameless item.
TIniItem* TIniList::GETIDENT(std::u16string_view name) {
  if (TIniItem* found = FINDIDENT(name)) return found;
  // INT32_MAX stands for the rest of the name.
  return GETIDENTEX(Utf8Of(name), 0, INT32_MAX);
}

TIniItem* TIniList::GETIDENTEX(const TByteString& bytes, int32_t start, int32_t length) {
  if (TIniItem* found = FINDIDENTEX(bytes, start, length)) return found;
  if (!SP_ASSERT(InsertPoint <= Count(), "TIniList.InsertPoint out of range"))
    InsertPoint = Count();
  auto* item = new TIniItem(bytes.SHARE(start, length), EMPTYSTR);
  INSERT(InsertPoint, item);
  return item;
}

bool TIniList::GETBOOL(std::u16string_view name, bool defaultValue) const {
  return TOBOOL(FINDIDENT(name), defaultValue);
}

std::u16string TIniList::GETSTRING(std::u16string_view name,
                                   std::u16string_view defaultValue) const {
  const TIniItem* item = FINDIDENT(name);
  // A name that is present with an empty value returns the empty string, not the default.
  return item ? GETVALUE(item) : std::u16string(defaultValue);
}

void TIniList::SETSTRING(std::u16string_view name, std::u16string_view value) {
  SETVALUE(GETIDENT(name), value);
}

TIniObject* TIniList::FINDOBJECT(std::u16string_view name) const {
  return FIND<TIniObject>(name);
}

// Both name and class must match, ignoring letter case. An object with the right name and another
// class is passed over and the walk goes on.
TIniObject* TIniList::FINDOBJECTEX(std::u16string_view name, std::u16string_view className) const {
  const int32_t length = static_cast<int32_t>(name.size());
  const int32_t classLength = static_cast<int32_t>(className.size());
  if (IdentCount == 0 || name.empty()) return nullptr;
  return static_cast<TIniObject*>(
      Lookup(GETSTRINGHASHFOLDCASE(name, 1, length), [&](const TIniItem* item) {
        return dynamic_cast<const TIniObject*>(item) &&
               item->Id.COMPARESTRINGFOLDCASE(name, 1, length) == 0 &&
               item->Data.COMPARESTRINGFOLDCASE(className, 1, classLength) == 0;
      }));
}

TIniObject* TIniList::FINDFIRSTOBJECT() const {
  if (!Objects || Objects->Items.empty()) return nullptr;
  // The cast holds because TIniObject is the class that attaches itself to Objects.
  return static_cast<TIniObject*>(Objects->Items.front());
}

TIniObject* TIniList::FINDNEXTOBJECT(const TIniObject* previous) const {
  if (!previous) return nullptr;
  if (!SP_ASSERT(previous->Owner == this && Objects, "TIniList.FindNextObject: foreign object"))
    return nullptr;
  // Steps by the cached rank, with no search. An unregistered object has rank -1, so next becomes
  // 0 and the result is null.
  const int32_t next = previous->ObjectIndex + 1;
  if (next <= 0 || next >= Objects->Count()) return nullptr;
  return static_cast<TIniObject*>(Objects->Items[next]);
}

TIniItem* TIniList::PARSEPATH(std::u16string_view path) { return PARSEINIPATH(this, path, u':'); }

// ---- TIniList: text

void TIniList::WRITEITEMS(TTextSaver& saver, int32_t indent) {
  for (TIniItem* item : Items) item->WRITEEX(saver, indent);
}

// Reads from params.Position to the end, appending to this list. With a file, headers switch
// between its sections; without one, a header or an unmatched "end" finishes the block. False is
// returned just for nesting that is too deep, and what was read until then stays in the list.
bool TIniList::PARSE(TIniParserParams& params, TIniFile* file) {
  // Open object blocks, innermost last; iterative so that nesting costs no stack.
  std::vector<TIniList*> enclosing;
  TIniList* current = this;
  const int32_t end = std::min(params.End, params.Text.GETLEN());
  while (params.Position < end) {
    // A large show takes seconds to read.
    POLLQUITREQUEST();
    switch (PARSEINILINE(params)) {
      case TIniLineType::Plain:
        current->ADD(new TIniItem(EMPTYSTR, params.GETDATA()));
        break;
      case TIniLineType::Identifier:
        current->ADD(new TIniItem(params.GETID(), params.GETDATA()));
        break;
      case TIniLineType::Section: {
        // Without a file a header ends the block being parsed.
        if (!file) return true;
        // Sections cannot nest: a header closes every object left open before it.
        enclosing.clear();
        const TByteString name = params.GETID();
        // A header that repeats a name continues the existing section: [A] x=1, [B], [A] y=2
        // leaves x and y together in A, ahead of B.
        auto* section = static_cast<TIniSection*>(
            file->FindBytes(name, 0, name.GETLEN(), IsA<TIniSection>));
        if (!section) {
          // No blank line is added here, as those in the text arrive as items of their own.
          section = new TIniSection(false);
          // The name has to be set before ADD, because INSERT counts and hashes it.
          section->Id = name;
          file->ADD(section);
        }
        current = section;
        break;
      }
      case TIniLineType::ObjectBegin: {
        // The limit is tested before the object is created, so nothing has to be freed on this way
        // out.
        if (static_cast<int32_t>(enclosing.size()) >= MAXNESTING) return false;
        auto* object = new TIniObject();
        object->Id = params.GETID();
        object->Data = params.GETDATA();
        current->ADD(object);
        // Remembers the outer list, so the matching "end" can return to it.
        enclosing.push_back(current);
        current = object;
        break;
      }
      case TIniLineType::ObjectEnd:
        if (!enclosing.empty()) {
          current = enclosing.back();
          enclosing.pop_back();
        } else if (file) {
          // A stray "end" is kept as the line it was.
          current->ADD(new TIniItem(EMPTYSTR, WholeLine(params)));
        } else {
          return true;
        }
        break;
    }
  }
  return true;
}

// Replaces the contents with those of the source. Another list is copied item by item, other
// writers are turned into text and parsed, and null simply empties this list. The list's own name
// and data are not touched.
void TIniList::ASSIGN(TTextWriter* source) {
  if (source == this) return;
  // A source inside this list would be freed by the CLEAR below: work from a copy of it.
  TRef<TTextWriter> copy;
  auto* sourceList = dynamic_cast<TIniList*>(source);
  if (sourceList && ISPARENTOF(sourceList)) {
    copy.Reset(sourceList->DUP());
    sourceList = static_cast<TIniList*>(copy.get());
  }
  TIniParserParams params;
  // The text is captured before CLEAR, so a writer that draws on this list still sees its items.
  if (source && !sourceList) TEXTWRITER2PARSER(params, source);
  CLEAR();
  if (sourceList)
    CopyItemsOf(*sourceList);
  else if (source)
    ASSIGNTEXT(params);
}

void TIniList::ASSIGNTEXT(TIniParserParams& params) {
  // Leading plain lines are skipped; the first other line decides what the text is.
  while (params.Position < params.End) {
    // Remembered so that a first name=value line can be read again by PARSE as part of the
    // contents.
    const int32_t lineStart = params.Position;
    switch (PARSEINILINE(params)) {
      case TIniLineType::Plain:
        continue;
      case TIniLineType::Identifier:
        params.Position = lineStart;
        [[fallthrough]];
      case TIniLineType::Section:
      // A leading header is dropped and its contents are taken. The lines "object A:B", "x=1" and
      // "end" give a list with just x=1, because PARSE stops at that unmatched "end".
      case TIniLineType::ObjectBegin:
        PARSE(params, nullptr);
        return;
      case TIniLineType::ObjectEnd:
        return;
    }
  }
}

// ---- TIniObject

TIniObject* TIniObject::CREATE(TIniList* parent, std::u16string_view name,
                               std::u16string_view className) {
  auto* object = new TIniObject();
  object->Id = Utf8Of(name);
  object->Data = Utf8Of(className);
  if (!parent) return object;
  // A new object goes right after the last one in the parent or, if there is none, at InsertPoint,
  // behind the name=value lines. Without a parent the caller owns the object.
  const int32_t index = parent->Objects && !parent->Objects->Items.empty()
                            ? parent->Objects->Items.back()->Index + 1
                            : std::min(parent->InsertPoint, parent->Count());
  // Until INSERT has succeeded nobody else owns the object, so an exception must free it here.
  try {
    parent->INSERT(index, object);
  } catch (...) {
    Free(object);
    throw;
  }
  return object;
}

// Name N and class C give "object N:C", the items two columns deeper, and "end" at the object's
// own indentation.
void TIniObject::WRITEEX(TTextSaver& saver, int32_t indent) {
  saver.WRITESPACES(indent);
  if (Id.ISEMPTY() && Data.ISEMPTY()) {
    saver.WRITEASCII("object");
  } else {
    saver.WRITEASCII("object ");
    saver.WRITEBYTESTRING(Id);
    // A name holding ':' needs its separator even without a class, or the name would split.
    const auto name = Id.VIEW();
    // A name "a:b" without a class is written as "a:b:", so the last colon marks where the name
    // ends.
    if (!Data.ISEMPTY() || std::find(name.begin(), name.end(), ':') != name.end()) {
      saver.WRITEASCII(":");
      saver.WRITEBYTESTRING(Data);
    }
  }
  saver.WRITELF();
  WRITEITEMS(saver, indent + 2);
  saver.WRITESPACES(indent);
  saver.WRITEASCII("end");
  saver.WRITELF();
}

void TIniObject::OWNERCHANGE(bool attached) {
  if (attached) {
    // Created with the first object, so Objects stays null in a list that has never held one and
    // readers must check for that.
    if (!Owner->Objects) Owner->Objects = new TObjectList();
    Owner->Objects->Attach(this);
  } else if (Owner->Objects) {
    Owner->Objects->Detach(this, "TIniObject.ObjectIndex mismatch");
  }
}

// ---- TIniSection

TIniSection::TIniSection(bool withBlankLine) {
  // The blank line separates the section from whatever follows it in the written text. Names added
  // later go to InsertPoint, which is ahead of it.
  if (withBlankLine) ADD(new TIniItem());
}

void TIniSection::WRITEEX(TTextSaver& saver, int32_t indent) {
  saver.WRITEASCII("[");
  saver.WRITEBYTESTRING(Id);
  saver.WRITEASCII("]");
  saver.WRITELF();
  // Items keep the indentation of the header, unlike those of an object.
  WRITEITEMS(saver, indent);
}

void TIniSection::OWNERCHANGE(bool attached) {
  // A section registers itself just when its direct owner is a file. Its ObjectIndex is then its
  // rank in Sections, where an object's is its rank in Objects.
  auto* file = dynamic_cast<TIniFile*>(Owner);
  if (!file) return;
  if (attached)
    file->Sections->Attach(this);
  else
    file->Sections->Detach(this, "TIniSection.SectionIndex mismatch");
}

// ---- TIniFile

TIniFile::TIniFile() : Sections(new TSectionList()) {}

void TIniFile::DISPOSE() {
  // Sections is freed last, since CLEAR and the sections' OWNERCHANGE use it without a null check.
  TIniSection::DISPOSE();
  FreeAndNil(Sections);
}

void TIniFile::WRITEEX(TTextSaver& saver, int32_t indent) { WRITEITEMS(saver, indent); }

void TIniFile::CLEAR() {
  // The side list is emptied before the sections it points to are freed.
  for (TIniList* section : Sections->Items) section->ObjectIndex = -1;
  Sections->Items.clear();
  TIniSection::CLEAR();
}

// Passing the file itself lets headers open sections, where the base version would stop at them.
void TIniFile::ASSIGNTEXT(TIniParserParams& params) { PARSE(params, this); }

TIniSection* TIniFile::FINDSECTION(std::u16string_view name) const {
  return FIND<TIniSection>(name);
}

// A section that does not exist yet is appended at the end of the file, with its name set before
// ADD so that it is hashed.
TIniSection* TIniFile::GETSECTION(std::u16string_view name) {
  if (TIniSection* found = FINDSECTION(name)) return found;
  auto* section = new TIniSection(true);
  section->Id = Utf8Of(name);
  ADD(section);
  return section;
}

std::u16string TIniFile::READSTRING(std::u16string_view section, std::u16string_view ident,
                                    std::u16string_view defaultValue) const {
  // Reading creates nothing: a missing section or name gives the default. The WRITE methods add
  // both when needed.
  const TIniSection* found = FINDSECTION(section);
  return found ? found->GETSTRING(ident, defaultValue) : std::u16string(defaultValue);
}

int32_t TIniFile::READINTEGER(std::u16string_view section, std::u16string_view ident,
                              int32_t defaultValue) const {
  const TIniSection* found = FINDSECTION(section);
  return TOINT(found ? found->FINDIDENT(ident) : nullptr, defaultValue);
}

double TIniFile::READFLOAT(std::u16string_view section, std::u16string_view ident,
                           double defaultValue) const {
  const TIniSection* found = FINDSECTION(section);
  return TOFLOAT(found ? found->FINDIDENT(ident) : nullptr, defaultValue);
}

bool TIniFile::READBOOL(std::u16string_view section, std::u16string_view ident,
                        bool defaultValue) const {
  const TIniSection* found = FINDSECTION(section);
  return TOBOOL(found ? found->FINDIDENT(ident) : nullptr, defaultValue);
}

void TIniFile::WRITESTRING(std::u16string_view section, std::u16string_view ident,
                           std::u16string_view value) {
  SETVALUE(GETSECTION(section)->GETIDENT(ident), value);
}

void TIniFile::WRITEINTEGER(std::u16string_view section, std::u16string_view ident,
                            int32_t value) {
  SETINT(GETSECTION(section)->GETIDENT(ident), value);
}

// Loads the text completely or not at all: if PARSE gives up, the part already read is discarded.
bool TIniFile::ParseText(const TByteString& text) {
  TIniParserParams params(text);
  if (PARSE(params, this)) return true;
  CLEAR();
  return false;
}

bool TIniFile::LOADFROMSTREAM(TStream* stream) {
  // Cleared first, so a failed load leaves an empty file object and not the previous contents.
  CLEAR();
  TByteString text;
  if (!LOADTEXTFROMSTREAM(stream, text)) return false;
  return ParseText(text);
}

bool TIniFile::LOADFROMFILE(const std::u16string& name) {
  TRef<TStream> stream = mvStream::READFILE(name);
  if (!stream) {
    CLEAR();
    return false;
  }
  return LOADFROMSTREAM(stream.get());
}

bool TIniFile::SAVETOSTREAM(TStream* stream, bool withBom) {
  if (!stream) return false;
  TRef<TStreamTextSaver> saver(new TStreamTextSaver(stream, false));
  try {
    if (withBom) saver->WRITEPREFIX();
    WRITE(*saver);
    // Closed inside the try block, so a failure while finishing the output also returns false.
    saver->CLOSE();
  } catch (const std::exception&) {
    // Nothing more may go to the stream when the saver is freed.
    saver->Stream = nullptr;
    saver->Used = 0;
    return false;
  }
  return true;
}

bool TIniFile::SAVETOFILE(const std::u16string& name) {
  TRef<TStream> stream = mvStream::WRITEFILE(name, false);
  if (!stream) return false;
  const bool saved = SAVETOSTREAM(stream.get(), true);
  try {
    // Cuts the file at the last position written, so no tail of a longer older file remains. This
    // runs after a failed save too.
    stream->SETSIZE(stream->GETPOSITION());
  } catch (const std::exception&) {
    return false;
  }
  return saved;
}

bool TIniFile::SAVETOVALUESTRING(TByteString& value) {
  TRef<TValueTextSaver> saver(new TValueTextSaver());
  WRITE(*saver);
  saver->CLOSE();
  // The buffer is moved out after CLOSE, when the saver has finished with it.
  value = BYTESTRING(std::move(saver->Buffer));
  return true;
}

bool TIniFile::LOADFROMVALUESTRING(const TByteString& value) {
  CLEAR();
  TBYTEDYNARRAY bytes(static_cast<size_t>(value.GETLEN()));
  // Undoes the escapes before parsing. A malformed escape gives -1 and leaves the file empty.
  const int32_t count = LINEARSTR2BUF(value, bytes, value.GETLEN(), 0);
  if (count < 0) return false;
  bytes.resize(static_cast<size_t>(count));
  return ParseText(BYTESTRING(std::move(bytes)));
}

// ---- free routines

TByteString TEXT2INIVALUE(std::u16string_view text) {
  // Puts text on one line by escaping. The units a, backslash, b, CR, LF, c become a, two
  // backslashes, b, backslash, n, c. Ordinary stretches are copied in one go between the escapes.
  TByteStringBuilder out;
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t run = 0;  // 0-based start of the run of units copied as they are
  auto flush = [&](int32_t stop) {
    // INSERTSTRING counts from 1, hence run + 1; INT32_MAX as the position appends.
    if (stop > run) out.INSERTSTRING(INT32_MAX, text, run + 1, stop - run);
  };
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c != u'\\') continue;
    flush(i);
    // Starting the next run after this unit drops it from the output. Control characters other
    // than CR and LF, tabs included, thus vanish without a replacement.
    run = i + 1;
    if (c == u'\\') {
      out.INSERTBYTES(INT32_MAX, kEscapedBackslash, 0, 2);
    } else if (c == u'\r' || c == u'\n') {
      out.INSERTBYTES(INT32_MAX, kEscapedLineBreak, 0, 2);
      // CR LF and LF CR are one line break; two CRs are two.
      const char16_t pair = c == u'\r' ? u'\n' : u'\r';
      // For CR LF at 3 and 4, i moves to 4 and run to 5, so the LF is neither copied nor escaped a
      // second time.
      if (i + 1 < length && text[i + 1] == pair) run = ++i + 1;
    }
  }
  flush(length);
  return out.CLOSE();
}

// Reverses the escaping and returns the number of bytes written, or -1 for a malformed escape. The
// buffer may be longer than the result, so callers cut it to the count.
int32_t LINEARSTR2BUF(const TByteString& value, TBYTEDYNARRAY& buffer, int32_t count,
                      int32_t start) {
  const std::span<const uint8_t> in = value.VIEW(start, count);
  // Enough room for the worst case: a two-byte escape yields at most two bytes, so the output
  // cannot outgrow the input.
  if (buffer.size() < in.size()) buffer.resize(in.size());
  size_t out = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      buffer[out++] = in[i];
      continue;
    }
    // A backslash as the last byte has nothing to escape.
    if (++i == in.size()) return -1;
    if (in[i] == '\\') {
      buffer[out++] = '\\';
    } else if (in[i] == 'n') {
      // A line break comes back as CR LF whichever form it had before it was escaped.
      buffer[out++] = '\r';
      buffer[out++] = '\n';
    } else {
      return -1;
    }
  }
  return static_cast<int32_t>(out);
}

TByteString INIVALUE2TEXT2(const TByteString& value, int32_t start, int32_t count) {
  TBYTEDYNARRAY bytes;
  const int32_t written = LINEARSTR2BUF(value, bytes, count, start);
  // Malformed and empty input both end as the empty string, so callers cannot tell them apart
  // here.
  if (written <= 0) return EMPTYSTR;
  bytes.resize(static_cast<size_t>(written));
  return BYTESTRING(std::move(bytes));
}

std::u16string INIVALUE2TEXT(const TByteString& value) {
  const TByteString bytes = INIVALUE2TEXT2(value, 0, value.GETLEN());
  return bytes.TOSTRING(0, bytes.GETLEN());
}

// Follows a path and creates what is missing. On a file without an owner, "S:O:N" means section S,
// object O in it, and the name=value line N in that object.
TIniItem* PARSEINIPATH(TIniList* list, std::u16string_view path, char16_t separator) {
  if (!list) return nullptr;
  size_t from = 0;
  for (size_t cut = path.find(separator); cut != std::u16string_view::npos;
       from = cut + 1, cut = path.find(separator, from)) {
    const std::u16string_view part = path.substr(from, cut - from);
    auto* file = dynamic_cast<TIniFile*>(list);
    // Applies to the first part only, because after it the list is a section and further parts
    // name objects.
    if (file && !file->Owner) {
      list = file->GETSECTION(part);
    } else if (!part.empty()) {
      TIniList* found = list->FIND<TIniObject>(part);
      list = found ? found : TIniObject::CREATE(list, part, u"");
    } else {
      // An empty part stands for the first object in the list, or a new nameless one if there is
      // none.
      TIniList* first = list->FINDFIRSTOBJECT();
      list = first ? first : TIniObject::CREATE(list, u"", u"");
    }
  }
  const std::u16string_view last = path.substr(from);
  // A path ending in the separator, or an empty path, returns the list reached and adds no line.
  return last.empty() ? list : list->GETIDENT(last);
}

// Returns true on equality. For "Item12" with name "item" and suffix "12", prefixLength is 4: the
// suffix bytes must match exactly, and the first 4 bytes ignoring letter case.
bool COMPAREIDPARTS(const TByteString& id, std::u16string_view name, const uint8_t* suffix,
                    int32_t suffixLength) {
  const int32_t prefixLength = id.GETLEN() - suffixLength;
  // The id is shorter than the suffix alone.
  if (prefixLength < 0) return false;
  if (!id.SHARE(prefixLength, suffixLength)
           .ISEQUALBYTES(std::span<const uint8_t>(suffix, static_cast<size_t>(suffixLength)), 0,
                         suffixLength))
    return false;
  return id.COMPARESUBSTRINGFOLDCASE(name, 1, static_cast<int32_t>(name.size()), 0,
                                     prefixLength) == 0;
}

void TEXTWRITER2PARSER(TIniParserParams& params, TTextWriter* writer) {
  TRef<TBytesTextSaver> saver(new TBytesTextSaver());
  saver->ASSIGN(writer);
  // The saver has to be closed before its buffer is moved into the parser, so that the text is
  // complete.
  saver->CLOSE();
  params = TIniParserParams(BYTESTRING(std::move(saver->Buffer)));
}

}  // namespace sp
