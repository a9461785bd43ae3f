// INI documents of any content: a text that loads must save, load again to the same items and
// save again to the same bytes; the single-value form and copies must give the same items back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>

#include "FuzzSetup.h"
#include "base/ini/mvIni.h"

namespace {

using namespace sp;

// Walks both trees in step, depth first, so the same items in another order count as different.
// Only the children are compared, not the two roots themselves.
bool SameItems(const TIniList* a, const TIniList* b) {
  if (a->Count() != b->Count()) return false;
  for (int32_t i = 0; i < a->Count(); ++i) {
    const TIniItem* x = a->Items[i];
    const TIniItem* y = b->Items[i];
    if (typeid(*x) != typeid(*y) || !x->Id.ISEQUAL(y->Id, 0, y->Id.GETLEN()) ||
        !x->Data.ISEQUAL(y->Data, 0, y->Data.GETLEN()))
      return false;
    // The cast of y relies on the typeid check above, which has shown that x and y have the same
    // dynamic type.
    auto* list = dynamic_cast<const TIniList*>(x);
    if (list && !SameItems(list, static_cast<const TIniList*>(y))) return false;
  }
  return true;
}

// Returns the stream rewound, so that a caller can load from it at once.
TRef<TMemoryStream> Saved(TIniFile* ini) {
  auto stream = MakeRef<TMemoryStream>();
  if (!ini->SAVETOSTREAM(stream.get(), true)) std::abort();
  stream->SETPOSITION(0);
  return stream;
}

// Rewinds both streams itself, since a load may have moved them, and leaves them moved again.
bool SameBytes(TMemoryStream* a, TMemoryStream* b) {
  const int64_t size = a->GETSIZE();
  if (size != b->GETSIZE()) return false;
  std::vector<uint8_t> x(static_cast<size_t>(size)), y(static_cast<size_t>(size));
  a->SETPOSITION(0);
  b->SETPOSITION(0);
  a->READ(x, static_cast<int32_t>(size));
  b->READ(y, static_cast<int32_t>(size));
  return x == y;
}

// Lookups by the names the text itself holds.
void LookUpEverything(TIniList* list) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIniItem* item = list->Items[i];
    // Any match is enough: with duplicate names the item found may be another one.
    if (item->ISIDENT() && !list->FINDIDENTEX(item->Id, 0, item->Id.GETLEN())) std::abort();
    if (auto* inner = dynamic_cast<TIniList*>(item)) LookUpEverything(inner);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::InitializeOnce(), true);
  (void)started;
  auto input = MakeRef<TMemoryStream>();
  input->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  input->SETPOSITION(0);
  TRef<TIniFile> first(new TIniFile());
  // Refused input is an ordinary outcome here; after this point every failed load or save aborts.
  if (!first->LOADFROMSTREAM(input.get())) return 0;
  LookUpEverything(first.get());

  TRef<TMemoryStream> firstSave = Saved(first.get());
  TRef<TIniFile> second(new TIniFile());
  if (!second->LOADFROMSTREAM(firstSave.get())) std::abort();
  if (!SameItems(first.get(), second.get())) std::abort();
  TRef<TMemoryStream> secondSave = Saved(second.get());
  if (!SameBytes(firstSave.get(), secondSave.get())) std::abort();

  TByteString value;
  TRef<TIniFile> third(new TIniFile());
  if (!first->SAVETOVALUESTRING(value) || !third->LOADFROMVALUESTRING(value)) std::abort();
  if (!SameItems(first.get(), third.get())) std::abort();

  // Copies, and a document assigned from one of its own sections.
  third->ASSIGN(first.get());
  // The items read from the value string must have been replaced, not added to.
  if (!SameItems(first.get(), third.get())) std::abort();
  if (TIniList* section = first->Sections->Count() ? first->Sections->Items[0] : nullptr) {
    // Copied from first, whose tree stays untouched while third is overwritten.
    TRef<TIniItem> expected(section->DUP());
    // The source lies inside the target, so ASSIGN must not lose it while replacing the contents.
    // Items[0] exists because third has just matched first, which has a section.
    third->ASSIGN(third->Sections->Items[0]);
    if (!SameItems(static_cast<TIniList*>(expected.get()), third.get())) std::abort();
  }
  return 0;
}
