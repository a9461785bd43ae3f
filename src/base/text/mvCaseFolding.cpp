/*
 * Folds case through a two-level table: the high bits of a code point pick a page, the low eight
 * bits an entry in its Map. InitUnit must run first; it unpacks the pair lists and creates pages
 * as codes touch them. Each page hangs both in CASEFOLDINGTABLES, for lookup, and in the ROOT
 * list, through which DoneUnit frees them. The string routines walk UTF-16 text by code point,
 * joining surrogate pairs, and write or compare what FoldCodePoint answers.
 */
#include "base/text/mvCaseFolding.h"

#include <algorithm>

#include "base/text/TextRange.h"

namespace sp {

TCharPage* CASEFOLDINGTABLES[CASEFOLDINGPAGECOUNT];

namespace {

// Head of the list of all pages.
TCharPage* ROOT = nullptr;

constexpr size_t kFoldChunk = 1024;

TCharPage* PageOf(uint32_t cp) {
  if (!SP_ASSERT(cp <= 0x10FFFF, "Illegal char range for surrogates")) return nullptr;
  TCharPage*& page = CASEFOLDINGTABLES[cp >> 8];
  // page refers to the table entry itself, which INIT fills, so it holds the new page afterwards.
  if (!page) (new TCharPage)->INIT(cp);
  return page;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// The code point at s[i] (a surrogate pair combined within s) and the units it takes.
uint32_t CodePointAt(std::u16string_view s, size_t i, size_t& units) {
  uint32_t cp = s[i];
  units = 1;
  if (IsHighSurrogate(s[i]) && i + 1 < s.size() && DECODESURROGATE2(cp, s[i + 1])) units = 2;
  return cp;
}

}  // namespace

TCharPage::TCharPage() {
  for (uint16_t& m : Map) m = 0;
}

void TCharPage::INIT(uint32_t cp) {
  if (!SP_ASSERT(cp <= 0x10FFFF, "Illegal char range for surrogates")) return;
  PageIndex = cp >> 8;
  PlaneBase = cp & 0xFF0000;
  Next = ROOT;
  ROOT = this;
  CASEFOLDINGTABLES[PageIndex] = this;
  // An entry has 16 bits, so the cast drops the plane, which PlaneBase keeps: 10428 hex gets page
  // 104, PlaneBase 10000 and entry 0428.
  for (uint32_t i = 0; i < 256; ++i) Map[i] = static_cast<uint16_t>((PageIndex << 8) + i);
}

void TCharPage::ADDFILL(uint32_t cp, std::u16string_view folding) {
  int32_t index = static_cast<int32_t>(cp & 0xFF);
  if (Full.empty()) {
    FullBase = index;
    Full.resize(256 - FullBase);
  }
  // The first code added to a page fixes its lowest index, so later ones must not lie below it.
  // 1E96 hex sets FullBase to 150 and gives Full 106 places; 1E97 then goes to place 1.
  if (!SP_ASSERT(index >= FullBase, "")) return;
  Full[index - FullBase] = std::u16string(folding);
  FullCount = std::max(FullCount, index - FullBase + 1);
}

void TCharPage::DISPOSE() {
  TCharPage* rest = Next;
  Next = nullptr;
  Free(rest);
  TRefObject::DISPOSE();
}

void INITCASEFOLDING(std::span<const TPACKEDCASEPAIR> pairs) {
  uint32_t code = 0;
  for (const TPACKEDCASEPAIR& run : pairs) {
    const int sign = run.Count < 0 ? -1 : 1;
    const int count = run.Count < 0 ? -run.Count : run.Count;
    for (int k = 0; k < count; ++k) {
      // code runs on from one run to the next, so the order of the pairs matters. From 40 hex,
      // Step 1, Count 26 and Delta 20 hex map 41-5A to 61-7A; a negative Count subtracts Delta
      // instead.
      code += run.Step;
      TCharPage* page = PageOf(code);
      if (!page) return;
      page->Map[code & 0xFF] = static_cast<uint16_t>(code + sign * run.Delta);
    }
  }
}

void INITFULLFOLDING(std::span<const TFULLCASEPAIR> pairs) {
  for (const TFULLCASEPAIR& pair : pairs)
    if (TCharPage* page = PageOf(pair.Code)) page->ADDFILL(pair.Code, pair.Folding);
}

// Tests low alone: the caller must already know that cp is a high surrogate. On false, cp is
// unchanged.
bool DECODESURROGATE2(uint32_t& cp, char16_t low) {
  if (low < 0xDC00 || low > 0xDFFF) return false;
  cp = (((cp & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
  return true;
}

int32_t FOLDCASE2BUFINT(std::u16string_view s, int32_t start, int32_t len, std::span<char16_t> buf,
                        int32_t& pos, int32_t limit) {
  TTextRange r = CutRange1(s.size(), start, len);
  std::u16string_view range = s.substr(r.Offset, r.Count);
  const int64_t end = std::min<int64_t>(limit, static_cast<int64_t>(buf.size()));
  if (pos < 0) return 0;
  size_t i = 0;
  while (i < range.size() && pos < end) {
    size_t units;
    uint32_t folded = FoldCodePoint(CodePointAt(range, i, units));
    if (folded > 0xFFFF) {
      // A pair is not split: with one place left it stays unread, and the answer tells the caller
      // where to go on.
      if (pos + 2 > end) break;
      uint32_t v = folded - 0x10000;
      buf[pos++] = static_cast<char16_t>(0xD800 | (v >> 10));
      buf[pos++] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    } else {
      buf[pos++] = static_cast<char16_t>(folded);
    }
    i += units;
  }
  return static_cast<int32_t>(i);
}

std::u16string FOLDCASE(std::u16string_view s, int32_t start, int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  std::u16string_view rest = s.substr(r.Offset, r.Count);
  std::u16string folded;
  folded.reserve(rest.size());
  char16_t chunk[kFoldChunk];
  // An empty chunk has room for a pair, so each pass consumes at least one unit and the loop ends.
  while (!rest.empty()) {
    int32_t pos = 0;
    int32_t consumed = FOLDCASE2BUFINT(rest, 1, static_cast<int32_t>(rest.size()), chunk, pos,
                                       static_cast<int32_t>(kFoldChunk));
    folded.append(chunk, static_cast<size_t>(pos));
    rest.remove_prefix(static_cast<size_t>(consumed));
  }
  return folded;
}

bool COMPAREFOLD(std::u16string_view a, std::u16string_view b) {
  // The size test is needed because COMPAREFOLDLEN1 cuts both texts to the shorter one and would
  // answer 0 for "ab" and "abc".
  return a.size() == b.size() && COMPAREFOLDLEN1(a, b, 1, static_cast<int32_t>(a.size())) == 0;
}

int32_t COMPAREFOLDLEN1(std::u16string_view a, std::u16string_view b, int32_t start, int32_t len) {
  TTextRange r = CutRange1(std::min(a.size(), b.size()), start, len);
  a = a.substr(r.Offset, r.Count);
  b = b.substr(r.Offset, r.Count);
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  // A difference in a low surrogate belongs to the pair that starts one unit earlier.
  if (i > 0 && i < a.size() && IsHighSurrogate(a[i - 1])) --i;
  size_t ia = i, ib = i;
  while (ia < a.size() && ib < b.size()) {
    size_t ua, ub;
    int64_t diff = static_cast<int64_t>(FoldCodePoint(CodePointAt(a, ia, ua))) -
                   static_cast<int64_t>(FoldCodePoint(CodePointAt(b, ib, ub)));
    if (diff != 0) return static_cast<int32_t>(diff);
    ia += ua;
    ib += ub;
  }
  return 0;
}

namespace mvCaseFolding {

void InitUnit() {
  for (TCharPage*& page : CASEFOLDINGTABLES) page = nullptr;
  ROOT = nullptr;
  INITCASEFOLDING(COMMONCASEFOLDING);
  // Both lists write the same Map entries, so for a code found in both the later call decides.
  INITCASEFOLDING(SIMPLECASEFOLDING);
  INITFULLFOLDING(FULLCASEFOLDING);
}

void DoneUnit() {
  TCharPage* pages = ROOT;
  // The table and ROOT are emptied before the pages are freed, so neither is left pointing at a
  // freed page.
  ROOT = nullptr;
  for (TCharPage*& page : CASEFOLDINGTABLES) page = nullptr;
  Free(pages);
}

}  // namespace mvCaseFolding
}  // namespace sp
