/*
 * Trims UTF-16 strings, fills numbered placeholders in UTF-8 templates and turns text into 32-bit
 * integers. The two public integer routines share one parser that signals failure through its
 * result: one then throws, the other returns the caller's default. The formatter works on bytes
 * and converts to UTF-16 once, at the end.
 */
#include "base/text/mvStringUtils.h"

#include "base/text/mvUTF8.h"

namespace sp {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters count as 10 to 15 even when decimal is being read, so the caller must compare the digit
// with its base.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The integer of s, or false. Hexadecimal takes all 32 bits ("$FFFFFFFF" is -1); decimal must lie
// within the signed range.
bool ParseInt32(std::u16string_view s, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  const bool hex = i < s.size() && s[i] == u'$';
  if (hex) ++i;
  if (i == s.size()) return false;
  const uint64_t base = hex ? 16 : 10;
  // The negative decimal bound is one larger, so "-2147483648" parses. As the bound is checked
  // after each digit, the next multiplication cannot overflow 64 bits.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int digit = HexDigit(s[i]);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > limit) return false;
  }
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  // Unsigned negation is defined for 0x80000000 as well; "-$1" gives 0xFFFFFFFF, which is -1.
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return true;
}

}  // namespace

std::u16string TRIM(std::u16string_view s) {
  size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  size_t last = s.find_last_not_of(u' ');
  return std::u16string(s.substr(first, last - first + 1));
}

std::u16string TRIMRIGHT(std::u16string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] <= u' ') --end;
  return std::u16string(s.substr(0, end));
}

std::u16string FORMATMSGA(std::string_view fmt, const std::vector<std::string>& args) {
  std::string text(fmt);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    size_t digitsEnd = i + 1;
    uint64_t n = 0;
    while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) {
      // Accumulation stops once n exceeds the argument count, so a long run of digits cannot wrap
      // round to a valid number.
      if (n <= args.size()) n = n * 10 + static_cast<uint64_t>(text[digitsEnd] - '0');
      ++digitsEnd;
    }
    size_t width = digitsEnd - i;
    if (width > 1 && n >= 1 && n <= args.size()) {
      const std::string& arg = args[n - 1];
      text.replace(i, width, arg);
      // Steps over the inserted text, so a "%1" inside an argument is not expanded.
      i += arg.size();
    } else {
      // Skipping as far again as was removed leaves "%%1" as "%1".
      text.erase(i, width);
      i += width;
    }
  }
  return UTF8TOWIDESTRING(text);
}

int32_t STRTOINT(std::u16string_view s) {
  int32_t value;
  if (!ParseInt32(s, value))
    throw EConvertError("\"" + WIDESTRINGTOUTF8(s) + "\" is not a valid integer value");
  return value;
}

int32_t STRTOINTDEF(std::u16string_view s, int32_t defaultValue) {
  int32_t value;
  return ParseInt32(s, value) ? value : defaultValue;
}

}  // namespace sp
