/*
 * Forwards text work to lower layers: decoding to Utf8Decoder in tolerant mode, casing to
 * MACUPPERCASE and MACLOWERCASE, and comparison to Core Foundation through two temporary strings.
 * Decoding ranges count from 0, casing and comparison ranges from 1.
 */
#include "base/text/wpStringUtils.h"

#include "base/text/TextRange.h"
#include "base/text/macStringUtils.h"

namespace sp {

namespace wpStringUtils {

std::u16string UTF8TOWIDESTRINGEX(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len) {
  TTextRange r = CutRange0(bytes.size(), start, len);
  return Utf8Decoder::Decode(bytes.data() + r.Offset, r.Count, Utf8Decoder::TMode::Tolerant);
}

}  // namespace wpStringUtils

std::u16string DECODESTRING(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len,
                            int32_t /*codePage*/) {
  return wpStringUtils::UTF8TOWIDESTRINGEX(bytes, start, len);
}

// Start 1 with length INT32_MAX stands for the whole text, leaving the cut to the callee.
std::u16string WIDEUPPERCASE(std::u16string_view s) { return MACUPPERCASE(s, 1, INT32_MAX); }

std::u16string WIDEUPPERCASE(std::u16string_view s, int32_t start) {
  return MACUPPERCASE(s, start, INT32_MAX);
}

std::u16string WIDEUPPERCASE(std::u16string_view s, int32_t start, int32_t len) {
  return MACUPPERCASE(s, start, len);
}

std::u16string WIDELOWERCASE(std::u16string_view s) { return MACLOWERCASE(s, 1, INT32_MAX); }

std::u16string WIDELOWERCASE(std::u16string_view s, int32_t start, int32_t len) {
  return MACLOWERCASE(s, start, len);
}

int32_t COMPARESTRING(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  return COMPARESTRING(a, 1, static_cast<int32_t>(a.size()), b, 1, static_cast<int32_t>(b.size()),
                       ignoreCase);
}

int32_t COMPARESTRING(std::u16string_view a, int32_t aStart, int32_t aLength, std::u16string_view b,
                      int32_t bStart, int32_t bLength, bool ignoreCase) {
  // Both strings are released below, after the comparison has used them; a return added in between
  // would leak them.
  CFStringRef ca = STRINGTOCF(a, aStart, aLength);
  CFStringRef cb = STRINGTOCF(b, bStart, bLength);
  // Ignoring case is added to the localized order and does not replace it.
  uint32_t options = kCFCompareLocalized | (ignoreCase ? kCFCompareCaseInsensitive : 0);
  int32_t result = CFSTRINGCOMPARE(ca, cb, options);
  CFRELEASE(ca);
  CFRELEASE(cb);
  return result;
}

}  // namespace sp
