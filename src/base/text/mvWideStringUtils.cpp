/*
 * Compares UTF-16 text and decomposes or lower-cases it, driven by the records that WIDECHARINFO
 * gives for single units. The comparison walks two ranges in step: it tries the keys first, then
 * the base characters, and gathers marks only where the bases agree or both are marks.
 * SEPARATEMARKS and NORMALIZEMARK serve both the comparison and NORMALIZEWIDESTRING, on which
 * LOWERCASE builds.
 */
#include "base/text/mvWideStringUtils.h"

#include "base/text/TextRange.h"
#include "base/text/mvUnicodeCharInfo.h"

namespace sp {

namespace {

constexpr size_t kInitialMarks = 4;

std::u16string_view Range1(std::u16string_view s, int32_t start, int32_t len) {
  // substr throws for an offset beyond the view, so the range has to be cut before it is used.
  TTextRange r = CutRange1(s.size(), start, len);
  return s.substr(r.Offset, r.Count);
}

bool IsMark(char16_t u) { return WIDECHARINFO(u).Category == CHARCLASS_MARK; }

// A unit of class 0 is a barrier: NORMALIZEMARK moves no mark to the left of one.
bool IsStarter(char16_t u) { return WIDECHARINFO(u).CombiningClass == 0; }

// An unassigned unit compares by its own value, so two different ones never look alike.
char16_t KeyOf(char16_t u) {
  uint16_t key = WIDECHARINFO(u).Key;
  return key ? key : u;
}

// The marks of the character at s[i] (from its decomposition, or itself when it is a mark) and
// of the combining marks after it; answers the index after them.
size_t PARSEBUFFERMARKS(std::u16string_view s, size_t i, std::vector<char16_t>& marks) {
  marks.clear();
  SEPARATEMARKS(marks, s[i]);
  // Following marks join the same ordered list as those of the decomposition, so a precomposed
  // letter and its spelled-out form can give equal lists.
  for (++i; i < s.size() && IsMark(s[i]); ++i) NORMALIZEMARK(marks, s[i]);
  return i;
}

// Order of two different base characters: a mark after anything else, then by class, then by
// code value.
TCompareResult CompareBases(char16_t a, char16_t b) {
  const uint8_t ca = WIDECHARINFO(a).Category, cb = WIDECHARINFO(b).Category;
  if ((ca == CHARCLASS_MARK) != (cb == CHARCLASS_MARK))
    return ca == CHARCLASS_MARK ? crGreater : crLess;
  // Different classes may share a rank; then the code value decides. The result is never crEqual,
  // so a and b must differ.
  if (ca != cb && CATEGORYRANK(ca) != CATEGORYRANK(cb))
    return CATEGORYRANK(ca) < CATEGORYRANK(cb) ? crLess : crGreater;
  return a < b ? crLess : crGreater;
}

void ADDWIDECHAR(std::u16string& out, std::vector<char16_t>& pending, char16_t u) {
  // The pending marks belong to the character before u, so they must be written before it.
  out.append(pending.begin(), pending.end());
  pending.clear();
  out.push_back(u);
}

}  // namespace

void NORMALIZEMARK(std::vector<char16_t>& marks, char16_t mark) {
  if (marks.capacity() == 0) marks.reserve(kInitialMarks);
  size_t at = marks.size();
  if (!IsStarter(mark)) {
    const uint8_t cls = WIDECHARINFO(mark).CombiningClass;
    // With pending classes 220, 230 a mark of class 222 passes 230, stops at 220 and is inserted
    // at index 1.
    while (at > 0 && !IsStarter(marks[at - 1])) {
      const uint8_t prev = WIDECHARINFO(marks[at - 1]).CombiningClass;
      if (prev < cls || (prev == cls && marks[at - 1] <= mark)) break;
      --at;
    }
  }
  marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), mark);
}

void SEPARATEMARKS(std::vector<char16_t>& marks, char16_t u) {
  const TWideCharInfo& info = WIDECHARINFO(u);
  if (info.DecompositionLength > 0) {
    // The first part goes in before the second, so inner marks precede outer ones of class 0. The
    // recursion ends at units without a decomposition; such a unit adds nothing unless it is a
    // mark.
    SEPARATEMARKS(marks, info.Decomposition[0]);
    if (info.DecompositionLength > 1) SEPARATEMARKS(marks, info.Decomposition[1]);
  } else if (info.Category == CHARCLASS_MARK) {
    NORMALIZEMARK(marks, u);
  }
}

TCompareResult COMPAREMARKS(const char16_t* marksA, int32_t nA, const char16_t* marksB,
                            int32_t nB) {
  // For example {1, 5} against {2, 5} ties on 5, then 1 < 2 gives crLess; {5} against {2, 5} ties
  // on 5 and is crLess by count.
  for (int32_t i = nA - 1, j = nB - 1; i >= 0 && j >= 0; --i, --j)
    if (marksA[i] != marksB[j]) return marksA[i] > marksB[j] ? crGreater : crLess;
  if (nA == nB) return crEqual;
  return nA > nB ? crGreater : crLess;
}

TCompareResult COMPAREWIDESTRINGIGNORECASE(std::u16string_view a, int32_t aStart, int32_t aLen,
                                           std::u16string_view b, int32_t bStart, int32_t bLen) {
  a = Range1(a, aStart, aLen);
  b = Range1(b, bStart, bLen);
  std::vector<char16_t> marksA, marksB;
  size_t ia = 0, ib = 0;
  while (ia < a.size() && ib < b.size()) {
    const char16_t ka = KeyOf(a[ia]), kb = KeyOf(b[ib]);
    if (ka == kb) {
      ++ia;
      ++ib;
      continue;
    }
    const char16_t baseA = KeyOf(GETBASEWIDECHAR(ka)), baseB = KeyOf(GETBASEWIDECHAR(kb));
    if (baseA != baseB && !(IsMark(baseA) && IsMark(baseB))) return CompareBases(baseA, baseB);
    // Both indices move on by at least one unit, so the loop ends even when the marks turn out
    // equal. Marks are read from the original text, not from the keys.
    ia = PARSEBUFFERMARKS(a, ia, marksA);
    ib = PARSEBUFFERMARKS(b, ib, marksB);
    TCompareResult marks =
        COMPAREMARKS(marksA.data(), static_cast<int32_t>(marksA.size()), marksB.data(),
                     static_cast<int32_t>(marksB.size()));
    if (marks != crEqual) return marks;
  }
  // One side is used up with no difference found, so the longer one is greater.
  if (ia < a.size()) return crGreater;
  if (ib < b.size()) return crLess;
  return crEqual;
}

bool COMPAREWSTRING(std::u16string_view a, std::u16string_view b) {
  return COMPAREWIDESTRINGIGNORECASE(a, 1, static_cast<int32_t>(a.size()), b, 1,
                                     static_cast<int32_t>(b.size())) == crEqual;
}

std::u16string NORMALIZEWIDESTRING(std::u16string_view s, int32_t start, int32_t len) {
  std::u16string out;
  out.reserve(s.size());
  std::vector<char16_t> pending;
  for (char16_t u : Range1(s, start, len)) {
    // A few marks decompose into marks only; they have no base to write.
    const char16_t base = GETBASEWIDECHAR(u);
    // The base goes first because writing it flushes the marks of the previous character; placing
    // the marks of u earlier would attach them to that character.
    if (!IsMark(base)) ADDWIDECHAR(out, pending, base);
    SEPARATEMARKS(pending, u);
  }
  // The marks of the last character have no following base to flush them.
  out.append(pending.begin(), pending.end());
  return out;
}

std::u16string LOWERCASE(std::u16string_view s, int32_t start, int32_t len) {
  std::u16string text = NORMALIZEWIDESTRING(s, start, len < 0 ? INT32_MAX : len);
  // A Lower of 0 means the unit has no lower-case form and stays as it is.
  for (char16_t& u : text) u = WIDECHARINFO(u).Lower ? WIDECHARINFO(u).Lower : u;
  return text;
}

namespace mvWideStringUtils {
// The character table these functions read is built on their first use.
void InitUnit() {}
void DoneUnit() {}
}  // namespace mvWideStringUtils

}  // namespace sp
