/*
 * Finds the section of a slide from its position in the show, and shuffles pairs for play lists.
 * GETSLIDESECTION gets the project's order from GETINILIST, which makes it on first use and keeps
 * it in a process-wide table; the order turns the position into a slide number, and that number
 * names the section. One lock covers the table, the orders and the lookups, so InitUnit must run
 * before any of these calls. The shuffle is separate: it gives each pair a random key and sorts by
 * it.
 */
#include "presentation/show/mvTesSlideRandom.h"

#include <algorithm>

#include "base/containers/mvHashLists.h"
#include "base/math/RunTimeRandom.h"
#include "base/threads/wpThreads2.h"

namespace sp {

namespace {

// Project path -> a list whose first element is that project's order.
THashList* SLIDEORDERS = nullptr;
// Guards SLIDEORDERS and the entries of every order.
TSafeCriticalSection* SLIDEORDERSLOCK = nullptr;

constexpr int32_t kTableBuckets = 251;

std::u16string SlideSectionName(int64_t number) {
  const std::string digits = std::to_string(number);
  return u"Slide" + std::u16string(digits.begin(), digits.end());
}

}  // namespace

int32_t READSLIDESCOUNT(const TIniFile* project) {
  const TIniSection* times = project ? project->FINDSECTION(u"Times") : nullptr;
  if (!times) return 0;
  return std::clamp(TOINT(times->FINDIDENT(u"opt_slidescount"), 0), 0, MAXSLIDESCOUNT);
}

TSlideRandomList::TSlideRandomList(const TIniFile* project) {
  SP_ASSERT(project && project->FINDSECTION(u"Main"), "TSlideRandomList.Create - no [Main]");
  const int32_t count = READSLIDESCOUNT(project);
  Entries.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) Entries[static_cast<size_t>(i)] = {i, 0};
}

// The position must not be negative; GETSLIDESECTION turns such positions away before calling.
int32_t TSlideRandomList::SLIDEAT(int32_t position) {
  TCriticalSectionHold hold(*SLIDEORDERSLOCK);
  // The order is the identity: beyond any real show the position answers for itself rather
  // than growing the list without end.
  if (position >= MAXSLIDESCOUNT) return position;
  // With 3 entries and position 5, entries 3, 4 and 5 are added and the answer is 5.
  while (static_cast<int32_t>(Entries.size()) <= position) {
    const auto next = static_cast<int32_t>(Entries.size());
    Entries.push_back({next, 0});
  }
  return Entries[static_cast<size_t>(position)].index;
}

int32_t TSlideRandomList::Count() {
  TCriticalSectionHold hold(*SLIDEORDERSLOCK);
  return static_cast<int32_t>(Entries.size());
}

TSlideRandomList* GETINILIST(const TIniFile* project) {
  // The document builds its lookup tables on first use, so concurrent first lookups are
  // serialised here too.
  TCriticalSectionHold hold(*SLIDEORDERSLOCK);
  const std::u16string path = project->READSTRING(u"Main", u"ProjectFilePath", u"");
  if (path.empty()) return nullptr;
  TKeyItem* list = SLIDEORDERS->GETKEYITEM(path);
  // Orders are found by path, so two documents with the same project path share one order, with
  // the length it got from the first.
  if (auto* order = dynamic_cast<TSlideRandomList*>(list->FIRST())) return order;
  auto* order = new TSlideRandomList(project);
  list->INSERT(0, order);
  return order;
}

TIniSection* GETSLIDESECTION(const TIniFile* project, int32_t position) {
  if (!SP_ASSERT(project != nullptr, "GetSlideSection - Project=nil")) return nullptr;
  // 64 bits wide, so adding 1 below cannot overflow even for the largest position.
  int64_t slide = position;
  // GETINILIST and SLIDEAT take the same lock again on this thread, so it has to be re-entrant. It
  // is held through FINDSECTION because that lookup may build the document's tables.
  TCriticalSectionHold hold(*SLIDEORDERSLOCK);
  if (TSlideRandomList* order = GETINILIST(project)) {
    if (position < 0) return nullptr;
    slide = order->SLIDEAT(position);
  }
  // Positions count from 0 and sections from 1: position 0 is "Slide1".
  return project->FINDSECTION(SlideSectionName(slide + 1));
}

int32_t FINDMAX(std::span<const TPair> pairs, int32_t count) {
  count = std::min(count, static_cast<int32_t>(pairs.size()));
  if (count < 1) return 0;
  int32_t best = 0;
  int32_t max = pairs[0].key;
  // Going down with a strict comparison settles ties: keys 5, 9, 9 give 2, while 9, 5, 9 give 0
  // because nothing exceeds the first.
  for (int32_t c = count - 1; c >= 1; --c) {
    if (pairs[static_cast<size_t>(c)].key > max) {
      best = c;
      max = pairs[static_cast<size_t>(c)].key;
    }
  }
  return best;
}

void SORTPAIRS(std::span<TPair> pairs, int32_t count) {
  int32_t n = std::min(count, static_cast<int32_t>(pairs.size()));
  // Each round moves the largest remaining key to the end of the unsorted part. Keys 3, 1, 2
  // become 2, 1, 3 and then 1, 2, 3.
  while (n > 1) {
    const int32_t m = FINDMAX(pairs, n);
    --n;
    if (m != n) std::swap(pairs[static_cast<size_t>(m)], pairs[static_cast<size_t>(n)]);
  }
}

void RANDOMIZEPAIRSLIST(std::span<TPair> pairs, int32_t count) {
  count = std::min(count, static_cast<int32_t>(pairs.size()));
  Randomize();
  // Only the keys are replaced. Each index travels with its key in the sort, which is what
  // shuffles the indexes.
  for (int32_t i = 0; i < count; ++i) pairs[static_cast<size_t>(i)].key = Random(1000000);
  SORTPAIRS(pairs, count);
}

namespace mvTesSlideRandom {

void InitUnit() {
  SLIDEORDERSLOCK = new TSafeCriticalSection;
  SLIDEORDERS = new THashList(kTableBuckets);
}

void DoneUnit() {
  if (SLIDEORDERS) SLIDEORDERS->CLEAR(true);
  FreeAndNil(SLIDEORDERS);
  // The lock is made first and freed last, so it outlives the table it guards.
  FreeAndNil(SLIDEORDERSLOCK);
}

}  // namespace mvTesSlideRandom
}  // namespace sp
