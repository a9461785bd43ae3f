// The number parsers of the byte strings and of UTF-16 text, and the list views that feed them,
// on arbitrary bytes; integers are checked against a plain reference parse.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "FuzzSetup.h"
#include "base/text/mvByteString.h"
#include "base/text/mvByteStringLists.h"
#include "base/text/mvStringUtils.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// Blanks (08, 20), one sign and decimal digits, as a 64-bit value when it fits.
std::optional<int64_t> ReferenceInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == 0x08 || s[i] == 0x20)) ++i;
  std::string digits;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') digits = "-";
    ++i;
  }
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  digits.append(s.substr(i));
  int64_t value;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void CheckIntegers(const TByteString& bs, std::string_view text) {
  const std::optional<int64_t> expected = ReferenceInteger(text);
  const int64_t a = bs.TOINT64DEF(1, 0, INT32_MAX), b = bs.TOINT64DEF(2, 0, INT32_MAX);
  CHECK(expected ? (a == *expected && b == *expected) : (a == 1 && b == 2));
  const int32_t c = bs.TOINTDEF(1, 0, INT32_MAX), d = bs.TOINTDEF(2, 0, INT32_MAX);
  const bool fits32 = expected && *expected >= INT32_MIN && *expected <= INT32_MAX;
  CHECK(fits32 ? (c == *expected && d == *expected) : (c == 1 && d == 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TByteString bs = BYTESTRING(TBYTEDYNARRAY(data, data + size));
  CheckIntegers(bs, text);
  const double f = bs.TOFLOATDEF(-1.5, 0, INT32_MAX);
  if (ReferenceInteger(text) && std::abs(*ReferenceInteger(text)) < (int64_t{1} << 53))
    CHECK(f == static_cast<double>(*ReferenceInteger(text)));
  bs.HEXTOINTDEF(0, 0, INT32_MAX);
  bs.TOBOOL(0, INT32_MAX);
  STRTOINTDEF(bs.TOSTRING(0, INT32_MAX), 0);

  // Fields of a comma list and of a parameter list, and every line, parsed the same way.
  const TCommaList list = COMMALIST(bs, ',');
  for (int32_t i = 0; i < list.GETCOUNT(); ++i) {
    int32_t start, len;
    if (list.GETITEMPOS(i, start, len)) CHECK(start >= 0 && start + len <= bs.GETLEN());
    list.TOINT(i, 0);
    list.TOFLOAT(i, 0);
  }
  TPListParser parser;
  parser.ADDFIELD(u"x", 0);
  parser.ADDFIELD(u"Y", 2);
  TByteStringList values;
  parser.PARSE(values, bs, ':', ';');
  CHECK(values.GETCOUNT() == 3);
  for (int32_t i = 0; i < values.GETCOUNT(); ++i) values[i].TOFLOATDEF(0, 0, INT32_MAX);
  int32_t start = 0, len = 0;
  for (bool more = FIRSTLINE(bs, start, len); more; more = NEXTLINE(bs, start, len))
    CHECK(start >= 0 && len >= 0 && start + len <= bs.GETLEN());
  return 0;
}
