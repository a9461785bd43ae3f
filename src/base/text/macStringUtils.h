// The platform's string object and its services (casing in the system locale, localized
// comparison), standing on ICU: the string object is an owned UTF-16 buffer, the system locale is
// ICU's default locale, and the localized comparison is an ICU collator of that locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sp {

// An owned platform string; whoever creates one releases it with CFRELEASE.
struct TPlatformString {
  std::u16string Text;
  bool Mutable = false;
};
using CFStringRef = TPlatformString*;

// Comparison options of CFSTRINGCOMPARE.
inline constexpr uint32_t kCFCompareCaseInsensitive = 0x01;
inline constexpr uint32_t kCFCompareLocalized = 0x10;

// A new mutable string holding s; nil (and a reported assertion) when memory runs out.
CFStringRef STRINGTOCF(std::u16string_view s);
// A new immutable string of the 1-based range.
CFStringRef STRINGTOCF(std::u16string_view s, int32_t start, int32_t len);
CFStringRef STRINGTOCFCANCOPY(std::u16string_view s);
CFStringRef STRINGTOCF2(std::u16string_view s);
// A copy of the string's text (empty for nil); releases cf afterwards when asked.
std::u16string CFTOSTRING(CFStringRef cf, bool release);
std::u16string CFTOSTRINGRELEASE(CFStringRef cf);
void CFRELEASE(CFStringRef cf);

// -1, 0 or 1; with kCFCompareLocalized the order of the system locale's collation, otherwise by
// code units; kCFCompareCaseInsensitive ignores letter case.
int32_t CFSTRINGCOMPARE(CFStringRef a, CFStringRef b, uint32_t options);

// The 1-based range case-mapped in the system locale; the result may be longer than the range.
std::u16string MACUPPERCASE(std::u16string_view s, int32_t start, int32_t len);
std::u16string MACLOWERCASE(std::u16string_view s, int32_t start, int32_t len);

}  // namespace sp
