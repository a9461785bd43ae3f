/*
 * Provides a heap-allocated UTF-16 string object and does casing and comparison through ICU. A
 * handle from a STRINGTOCF variant belongs to the caller until CFRELEASE or a releasing CFTOSTRING
 * deletes it. The two casing routines share MapCase and differ only in the ICU function they pass.
 * CFSTRINGCOMPARE chooses between a collator kept per thread and a comparison by code units or
 * folded case.
 */
#include "base/text/macStringUtils.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>
#include <new>

#include "base/core/SysObj2.h"
#include "base/text/TextRange.h"

namespace sp {
namespace {

CFStringRef NewString(std::u16string_view s, bool isMutable) {
  CFStringRef cf = new (std::nothrow) TPlatformString{std::u16string(s), isMutable};
  SP_ASSERT(cf != nullptr, "");
  return cf;
}

// The result is a view into s, not a copy: start 4 and length 10 on five units leave the last two.
std::u16string_view Range1(std::u16string_view s, int32_t start, int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  return s.substr(r.Offset, r.Count);
}

using TCaseFunc = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Maps case through ICU with its default locale, sizing the result by a first call.
std::u16string MapCase(std::u16string_view s, TCaseFunc map) {
  if (s.empty()) return {};
  CFStringRef cf = STRINGTOCF(s);
  if (!cf) return {};
  const char* locale = uloc_getDefault();
  const UChar* src = cf->Text.data();
  const int32_t srcLen = static_cast<int32_t>(cf->Text.size());
  UErrorCode err = U_ZERO_ERROR;
  int32_t need = map(nullptr, 0, src, srcLen, locale, &err);
  std::u16string mapped(static_cast<size_t>(need), u'\0');
  // The sizing call has no buffer and so reports an overflow. ICU functions do nothing when
  // entered with a failure code, so it must be cleared before the real call.
  err = U_ZERO_ERROR;
  map(mapped.data(), need, src, srcLen, locale, &err);
  CFRELEASE(cf);
  // An exact fit without a terminator is only a warning in ICU, not a failure. After a real
  // failure the text comes back unchanged.
  if (U_FAILURE(err)) return std::u16string(s);
  return mapped;
}

struct TCollatorClose {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread, opened again when the default locale changes; opening one for every
// comparison would dominate the sorting of a list.
UCollator* LocaleCollator() {
  thread_local std::unique_ptr<UCollator, TCollatorClose> collator;
  thread_local std::string locale;
  const char* current = uloc_getDefault();
  // The locale names are compared as text, since the pointer alone would not tell whether the
  // default has changed.
  if (!collator || locale != current) {
    UErrorCode err = U_ZERO_ERROR;
    collator.reset(ucol_open(current, &err));
    locale = current;
    // With no collator kept, the next call tries to open one again, and CFSTRINGCOMPARE meanwhile
    // falls back to code units.
    if (U_FAILURE(err)) collator.reset();
  }
  return collator.get();
}

int32_t Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int32_t CompareUnits(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  if (!ignoreCase) return Sign(a.compare(b));
  UErrorCode err = U_ZERO_ERROR;
  return Sign(u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                               static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &err));
}

}  // namespace

CFStringRef STRINGTOCF(std::u16string_view s) { return NewString(s, true); }

CFStringRef STRINGTOCF(std::u16string_view s, int32_t start, int32_t len) {
  return NewString(Range1(s, start, len), false);
}

CFStringRef STRINGTOCFCANCOPY(std::u16string_view s) { return NewString(s, false); }

CFStringRef STRINGTOCF2(std::u16string_view s) { return NewString(s, false); }

std::u16string CFTOSTRING(CFStringRef cf, bool release) {
  if (!cf) return {};
  std::u16string text = cf->Text;
  if (release) CFRELEASE(cf);
  return text;
}

std::u16string CFTOSTRINGRELEASE(CFStringRef cf) { return CFTOSTRING(cf, true); }

void CFRELEASE(CFStringRef cf) { delete cf; }

int32_t CFSTRINGCOMPARE(CFStringRef a, CFStringRef b, uint32_t options) {
  // A null handle counts as empty text, so two nulls compare equal.
  std::u16string_view ta = a ? std::u16string_view(a->Text) : std::u16string_view();
  std::u16string_view tb = b ? std::u16string_view(b->Text) : std::u16string_view();
  const bool ignoreCase = options & kCFCompareCaseInsensitive;
  UCollator* collator = (options & kCFCompareLocalized) ? LocaleCollator() : nullptr;
  if (!collator) return CompareUnits(ta, tb, ignoreCase);
  // Secondary strength keeps accents apart but not letter case.
  ucol_setStrength(collator, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
  return ucol_strcoll(collator, ta.data(), static_cast<int32_t>(ta.size()), tb.data(),
                      static_cast<int32_t>(tb.size()));
}

std::u16string MACUPPERCASE(std::u16string_view s, int32_t start, int32_t len) {
  return MapCase(Range1(s, start, len), u_strToUpper);
}

// The range is cut out before mapping, so rules that look at neighbouring letters, such as the
// Greek final sigma, see nothing outside it.
std::u16string MACLOWERCASE(std::u16string_view s, int32_t start, int32_t len) {
  return MapCase(Range1(s, start, len), u_strToLower);
}

}  // namespace sp
