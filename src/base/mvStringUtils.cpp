/*
 * Trims UTF-16 text and fills numbered placeholders in UTF-8 text, which is widened only at the
 * end.
 */
#include "base/mvStringUtils.h"

#include "base/mvUTF8.h"

namespace sp {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::u16string TRIM(std::u16string_view s) {
  size_t first = s.find_first_not_of(u' ');
  // Empty or all spaces; past this test the search from the end must find something.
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
      // Stops growing once n is too large, so a long digit run cannot overflow: with two arguments
      // "%123" leaves n at 12 and is removed whole.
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

}  // namespace sp
