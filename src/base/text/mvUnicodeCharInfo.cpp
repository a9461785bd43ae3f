#include "base/text/mvUnicodeCharInfo.h"

#include <atomic>
#include <mutex>

namespace sp {

std::vector<TWideCharInfo> WIDECHARSINFO;

namespace {

std::vector<TMapInfo> gMaps;
// Set once the table is complete; the lock lets one thread build it while others wait.
std::atomic<bool> gBuilt{false};
// After the unit's finalisation a late comparison finds empty entries, not a new table.
std::atomic<bool> gDisposed{false};
std::mutex gBuildLock;

// Control and format characters first, then separators, punctuation, symbols, digits, letters
// and marks; unassigned units last.
constexpr uint8_t kCategoryRank[] = {
    /*none*/ 7, /*letter*/ 5, /*mark*/ 6, /*number*/ 4,
    /*punctuation*/ 2, /*symbol*/ 3, /*separator*/ 1, /*other*/ 0,
};

void DeclareExistingChars() {
  for (const TCharRun& run : EXISTINGCHARS)
    for (uint32_t u = run.First; u < uint32_t{run.First} + run.Count; ++u)
      WIDECHARSINFO[u].Key = WIDECHARSINFO[u].Lower = static_cast<uint16_t>(u);
}

void AddLowerCaseForms() {
  for (const TLowerCaseRun& run : LOWERCASERUNS) {
    for (uint32_t k = 0, u = run.First; k < run.Count; ++k, u += run.Step) {
      TWideCharInfo& info = WIDECHARSINFO[u];
      info.Key = info.Lower = static_cast<uint16_t>(static_cast<int32_t>(u) + run.Delta);
      info.LetterCase = 1;
    }
  }
}

template <class Field>
void FillRuns(std::span<const TValueRun> runs, Field field) {
  for (const TValueRun& run : runs)
    for (uint32_t u = run.First; u < uint32_t{run.First} + run.Count; ++u)
      WIDECHARSINFO[u].*field = run.Value;
}

void AddDecompositions() {
  for (const TDecomposition& d : DECOMPOSITIONS) {
    TWideCharInfo& info = WIDECHARSINFO[d.Code];
    info.Decomposition[0] = d.First;
    info.Decomposition[1] = d.Second;
    info.DecompositionLength = d.Second ? 2 : 1;
    if (d.Second) WIDECHARSINFO[d.Second].SecondOfPair = 1;
  }
}

// Groups the (base, composed) pairs of two-element decompositions by their mark.
void AddMarkMaps() {
  gMaps.clear();
  for (uint32_t mark = 0; mark < 0x10000; ++mark) {
    if (!WIDECHARSINFO[mark].SecondOfPair) continue;
    TWideCharInfo& info = WIDECHARSINFO[mark];
    info.MapsStart = static_cast<uint32_t>(gMaps.size());
    for (const TDecomposition& d : DECOMPOSITIONS)
      if (d.Second == mark) gMaps.push_back({d.First, d.Code});
    info.MapsCount = static_cast<uint32_t>(gMaps.size()) - info.MapsStart;
  }
}

}  // namespace

void ERASEWIDECHARSINFO() { WIDECHARSINFO.assign(0x10000, TWideCharInfo{}); }

void INITWIDECHARSINFO() {
  std::lock_guard hold(gBuildLock);
  if (gBuilt.load(std::memory_order_relaxed)) return;
  ERASEWIDECHARSINFO();
  DeclareExistingChars();
  AddLowerCaseForms();
  FillRuns(CATEGORYRUNS, &TWideCharInfo::Category);
  FillRuns(COMBININGCLASSRUNS, &TWideCharInfo::CombiningClass);
  AddDecompositions();
  AddMarkMaps();
  gDisposed.store(false, std::memory_order_release);
  gBuilt.store(true, std::memory_order_release);
}

void DISPOSEWIDECHARSINFO() {
  std::lock_guard hold(gBuildLock);
  gBuilt.store(false, std::memory_order_release);
  gDisposed.store(true, std::memory_order_release);
  std::vector<TWideCharInfo>().swap(WIDECHARSINFO);
  std::vector<TMapInfo>().swap(gMaps);
}

const TWideCharInfo& WIDECHARINFO(char16_t u) {
  static constexpr TWideCharInfo kEmpty{};
  if (!gBuilt.load(std::memory_order_acquire)) {
    if (gDisposed.load(std::memory_order_acquire)) return kEmpty;
    INITWIDECHARSINFO();
  }
  return WIDECHARSINFO[u];
}

std::span<const TMapInfo> WIDECHARMAPS(char16_t mark) {
  const TWideCharInfo& info = WIDECHARINFO(mark);
  if (info.MapsCount == 0) return {};
  return std::span<const TMapInfo>(gMaps).subspan(info.MapsStart, info.MapsCount);
}

void SKIPUNDECLARED(uint32_t& i) {
  while (i < 0x10000 && WIDECHARINFO(static_cast<char16_t>(i)).Key == 0) ++i;
}

char16_t GETBASEWIDECHAR(char16_t u) {
  while (WIDECHARINFO(u).DecompositionLength > 0) u = WIDECHARINFO(u).Decomposition[0];
  return u;
}

uint8_t CATEGORYRANK(uint8_t category) {
  return category < sizeof kCategoryRank ? kCategoryRank[category] : kCategoryRank[0];
}

namespace mvUnicodeCharInfo {
// The table is built on its first use: the comparisons that need it are not on the way to the
// first frame.
void InitUnit() { gDisposed = false; }
void DoneUnit() { DISPOSEWIDECHARSINFO(); }
}  // namespace mvUnicodeCharInfo

}  // namespace sp
