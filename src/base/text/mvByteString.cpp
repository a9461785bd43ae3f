/*
 * Implements immutable byte strings over a shared array, the parsing of numbers from them, and a
 * builder for new ones. A string is a window of Offset and Len: SHARE makes another window on the
 * same array, while the parsers and comparisons reach the bytes through VIEW, which cuts the range
 * first. The builder's insertions have ALLOCATE open a gap in its buffer and then fill it, and
 * CLOSE turns the buffer into a string. Byte ranges count from 0, ranges in UTF-16 text from 1.
 */
#include "base/text/mvByteString.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/text/TextRange.h"
#include "base/text/mvByteStringUtils.h"
#include "base/text/wpTypes.h"

namespace sp {
namespace {

using TBytes = std::span<const uint8_t>;

constexpr bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Skips leading bytes 08 and 20 (not tabs), then takes at most one sign.
TBytes SkipSignPrefix(TBytes bytes, bool& negative) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == 0x08 || bytes[i] == 0x20)) ++i;
  negative = false;
  // A second sign stays in the rest, where the digit check refuses it, so "+-5" yields the
  // default.
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  return bytes.subspan(i);
}

// The magnitude of a string of decimal digits if it does not exceed limit.
bool ParseMagnitude(TBytes digits, uint64_t limit, uint64_t& value) {
  // Without this a lone sign or an empty range would parse as 0 instead of giving the default.
  if (digits.empty()) return false;
  value = 0;
  for (uint8_t b : digits) {
    if (!IsDigit(b)) return false;
    // With the limit 2147483647 and 214748364 read so far, a 7 still fits, while an 8 lowers the
    // bound to 214748363 and fails.
    const uint64_t digit = b - '0';
    // Checked before the step, so no digit string can wrap around.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

template <class T>
T ParseSigned(TBytes bytes, T defaultValue) {
  bool negative;
  TBytes digits = SkipSignPrefix(bytes, negative);
  using U = std::make_unsigned_t<T>;
  // The negative side reaches one further, so -2147483648 parses as a 32-bit value while
  // 2147483648 does not.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
  uint64_t magnitude;
  if (!ParseMagnitude(digits, limit, magnitude)) return defaultValue;
  const U bits = static_cast<U>(magnitude);
  // Negating in the unsigned type avoids signed overflow for the lowest value, whose magnitude the
  // signed type cannot hold.
  return static_cast<T>(negative ? static_cast<U>(0 - bits) : bits);
}

// 10 to the power e by repeated squaring, in extended precision.
long double PowerOfTen(int64_t e) {
  long double result = 1, square = 10;
  // The bits of the exponent choose the squares: for 5, binary 101, the result takes 10 and then
  // 10000. A negative exponent takes the reciprocal at the end.
  for (uint64_t n = static_cast<uint64_t>(e < 0 ? -e : e); n != 0; n >>= 1, square *= square)
    if (n & 1) result *= square;
  return e < 0 ? 1 / result : result;
}

double ParseFloat(TBytes bytes, double defaultValue) {
  bool negative;
  TBytes rest = SkipSignPrefix(bytes, negative);
  if (rest.empty()) return defaultValue;
  // The mantissa collects the digits as if there were no point, and each digit behind the point
  // lowers the exponent by one. "12.5e3" gives 125 with exponent -1 + 3 = 2, thus 12500.
  long double mantissa = 0;
  int64_t exponent = 0;
  bool point = false;
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    if (rest[i] == '.') {
      if (point) return defaultValue;
      point = true;
    } else if (IsDigit(rest[i])) {
      mantissa = mantissa * 10 + (rest[i] - '0');
      if (point) --exponent;
    } else {
      break;
    }
  }
  if (i < rest.size()) {
    // Anything but an exponent mark behind the number, or a mark with nothing after it, makes the
    // whole text invalid.
    if ((rest[i] != 'E' && rest[i] != 'e') || i + 1 == rest.size()) return defaultValue;
    // The exponent parser's default doubles as its failure mark.
    constexpr int32_t kNoExponent = 2147483647;
    // The exponent follows the integer rules, with leading blanks and one sign allowed. An
    // exponent equal to the mark itself is refused too.
    const int32_t e = ParseSigned<int32_t>(rest.subspan(i + 1), kNoExponent);
    if (e == kNoExponent) return defaultValue;
    exponent += e;
  }
  long double value = exponent == 0 ? mantissa : mantissa * PowerOfTen(exponent);
  return static_cast<double>(negative ? -value : value);
}

int HexDigit(uint8_t b) {
  if (IsDigit(b)) return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

}  // namespace

// A null array makes an empty string. The length is read from the member because the argument has
// already been moved from.
TByteString::TByteString(std::shared_ptr<const TBYTEDYNARRAY> bytes)
    : Bytes(std::move(bytes)), Len(Bytes ? static_cast<int32_t>(Bytes->size()) : 0) {}

int32_t TByteString::GETSUBLEN(int32_t start, int32_t len) const {
  return static_cast<int32_t>(CutRange0(Len, start, len).Count);
}

std::span<const uint8_t> TByteString::VIEW(int32_t start, int32_t len) const {
  TTextRange r = CutRange0(Len, start, len);
  // Leaves before the array is touched, because an empty string may have none.
  if (r.Count == 0) return {};
  // The range is relative to this window: with Offset 10 and Len 5, VIEW(2, 9) covers array bytes
  // 12 to 14. The span does not keep the array alive.
  return TBytes(*Bytes).subspan(Offset + r.Offset, r.Count);
}

TByteString TByteString::SHARE(int32_t start, int32_t len) const {
  TTextRange r = CutRange0(Len, start, len);
  if (r.Count == 0) return EMPTYSTR;
  // Copying the handle keeps the array alive, so even a short piece holds the whole array in
  // memory.
  TByteString part = *this;
  part.Offset = Offset + static_cast<int32_t>(r.Offset);
  part.Len = static_cast<int32_t>(r.Count);
  return part;
}

TByteString TByteString::COPY(int32_t start, int32_t len, bool forceCopy) const {
  TTextRange r = CutRange0(Len, start, len);
  if (r.Count == 0) return EMPTYSTR;
  // The full range is answered by sharing. With forceCopy the bytes get an array of their own,
  // detached from a larger one.
  if (!forceCopy && r.Count == static_cast<size_t>(Len)) return *this;
  TBytes part = VIEW(start, len);
  return BYTESTRING(TBYTEDYNARRAY(part.begin(), part.end()));
}

int32_t TByteString::MOVE(int32_t start, int32_t len, TBYTEDYNARRAY& buf, int32_t bufStart) const {
  if (bufStart < 0 || static_cast<size_t>(bufStart) >= buf.size()) return 0;
  TBytes part = VIEW(start, len);
  // The room left in the buffer limits the copy: six bytes into a buffer of eight at index 5 copy
  // three.
  const size_t count = std::min(part.size(), buf.size() - bufStart);
  if (count) std::memcpy(buf.data() + bufStart, part.data(), count);
  return static_cast<int32_t>(count);
}

bool TByteString::ISEQUAL(const TByteString& other, int32_t start, int32_t len) const {
  TBytes theirs = other.VIEW(start, len);
  // The range applies to the other string only and is compared with the whole of this one. Unequal
  // lengths settle it before any byte is read.
  if (theirs.size() != static_cast<size_t>(Len)) return false;
  // The same bytes at the same place need no comparing.
  if (Len == 0 || (Bytes == other.Bytes && theirs.data() == VIEW().data())) return true;
  return std::memcmp(VIEW().data(), theirs.data(), theirs.size()) == 0;
}

bool TByteString::ISEQUALBYTES(std::span<const uint8_t> buf, int32_t start, int32_t len) const {
  TTextRange r = CutRange0(buf.size(), start, len);
  if (r.Count != static_cast<size_t>(Len)) return false;
  return Len == 0 || std::memcmp(VIEW().data(), buf.data() + r.Offset, r.Count) == 0;
}

int32_t TByteString::SCANTO(int32_t start, const TCODESET& set) const {
  // A start outside the string is moved to its nearest end, and a scan that finds nothing answers
  // Len.
  int32_t i = std::clamp(start, 0, Len);
  while (i < Len && !set.test(GETCHAR(i))) ++i;
  return i;
}

int32_t TByteString::SCANWHILE(int32_t start, const TCODESET& set) const {
  int32_t i = std::clamp(start, 0, Len);
  while (i < Len && set.test(GETCHAR(i))) ++i;
  return i;
}

std::u16string TByteString::TOSTRING(int32_t start, int32_t len) const {
  TBytes part = VIEW(start, len);
  return Utf8Decoder::Decode(part.data(), part.size(), Utf8Decoder::TMode::Strict);
}

int32_t TByteString::TOINTDEF(int32_t defaultValue, int32_t start, int32_t len) const {
  return ParseSigned<int32_t>(VIEW(start, len), defaultValue);
}

int64_t TByteString::TOINT64DEF(int64_t defaultValue, int32_t start, int32_t len) const {
  return ParseSigned<int64_t>(VIEW(start, len), defaultValue);
}

double TByteString::TOFLOATDEF(double defaultValue, int32_t start, int32_t len) const {
  return ParseFloat(VIEW(start, len), defaultValue);
}

int32_t TByteString::HEXTOINTDEF(int32_t defaultValue, int32_t start, int32_t len) const {
  // No sign or prefix is accepted and an empty range gives 0, not the default. The value builds up
  // unsigned, so FFFFFFFF becomes -1, and of more than eight digits the last eight count.
  uint32_t value = 0;
  for (uint8_t b : VIEW(start, len)) {
    const int digit = HexDigit(b);
    if (digit < 0) return defaultValue;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

bool TByteString::TOBOOL(int32_t start, int32_t len) const {
  // VIEW would move a negative start to 0, so it has to be refused here.
  if (start < 0) return false;
  TBytes part = VIEW(start, len);
  return part.size() == 1 && part[0] == '1';
}

uint32_t TByteString::GETUTF8HASH(int32_t start, int32_t len) const {
  // The sp:: is needed because the member of the same name hides the free function.
  return sp::GETUTF8HASH(VIEW(start, len));
}

uint32_t TByteString::GETUTF8HASHFOLDCASE(int32_t start, int32_t len) const {
  return sp::GETUTF8HASHFOLDCASE(VIEW(start, len));
}

int32_t TByteString::COMPAREFOLDCASE(const TByteString& other, int32_t start, int32_t len) const {
  return COMPAREUTF8BYTESFOLDCASE(VIEW(), other.VIEW(start, len));
}

int32_t TByteString::COMPARESTRING(std::u16string_view s, int32_t start, int32_t len) const {
  TTextRange r = CutRange1(s.size(), start, len);
  return COMPAREUTF8BYTESWITHSTRING(VIEW(), s.substr(r.Offset, r.Count));
}

int32_t TByteString::COMPARESTRINGFOLDCASE(std::u16string_view s, int32_t start,
                                           int32_t len) const {
  // The range given cuts s, while this string takes part in full length.
  return COMPARESUBSTRINGFOLDCASE(s, start, len, 0, Len);
}

int32_t TByteString::COMPARESUBSTRINGFOLDCASE(std::u16string_view s, int32_t sStart, int32_t sLen,
                                              int32_t start, int32_t len) const {
  TTextRange r = CutRange1(s.size(), sStart, sLen);
  return COMPAREUTF8BYTESWITHSTRINGFOLDCASE(VIEW(start, len), s.substr(r.Offset, r.Count));
}

TByteString BYTESTRING(TBYTEDYNARRAY bytes) {
  if (bytes.empty()) return EMPTYSTR;
  return TByteString(std::make_shared<const TBYTEDYNARRAY>(std::move(bytes)));
}

TByteString STRINGTOBYTESTRING(std::u16string_view s, int32_t start, int32_t len) {
  return BYTESTRING(STRINGTOUTF8(s, start, len));
}

TByteString GUIDTOBYTESTRING(const TGUID& g) {
  const std::u16string text = GUID2STR(g);
  return STRINGTOBYTESTRING(text, 1, static_cast<int32_t>(text.size()));
}

std::shared_ptr<const TBYTEDYNARRAY> GETBYTES(const TByteString& bs) {
  const auto& shared = bs.SharedBytes();
  if (bs.ISEMPTY()) return nullptr;
  // The shared array can be handed out only when the window covers all of it; a part is copied
  // into an array of its own.
  if (bs.GETOFFSET() == 0 && static_cast<size_t>(bs.GETLEN()) == shared->size()) return shared;
  TBytes part = bs.VIEW();
  return std::make_shared<const TBYTEDYNARRAY>(part.begin(), part.end());
}

// Opens a gap of n bytes at pos and answers where it really begins. Callers must write at the
// answer, since pos may have been moved. The size of Bytes is the capacity; Len counts the bytes
// in use.
int32_t TByteStringBuilder::ALLOCATE(int32_t pos, int32_t n, int32_t fill) {
  n = std::max(n, 0);
  if (Bytes.empty()) {
    pos = 0;
    Len = n;
    // At least 16 bytes, since doubling a capacity of zero would never end.
    Bytes.assign(std::max(n, 16), 0);
  } else {
    // As unsigned, a negative position is larger than any length, so -1 appends just as a position
    // past the end does.
    if (static_cast<uint32_t>(pos) > static_cast<uint32_t>(Len)) pos = Len;
    // Capacity 16 with 14 bytes in use and 20 to add needs 34 and grows to 64. Growing may move
    // the storage, so earlier pointers into it become stale.
    size_t capacity = Bytes.size();
    while (capacity < static_cast<size_t>(Len) + n) capacity *= 2;
    Bytes.resize(capacity, 0);
    std::memmove(Bytes.data() + pos + n, Bytes.data() + pos, static_cast<size_t>(Len - pos));
    Len += n;
  }
  // A fill outside 0 to 255, such as the -1 passed by the insertions, leaves the gap for the
  // caller to write.
  if (fill >= 0 && fill <= 255) std::memset(Bytes.data() + pos, fill, static_cast<size_t>(n));
  return pos;
}

int32_t TByteStringBuilder::INSERT(int32_t pos, const TByteString& bs, int32_t start, int32_t len) {
  return INSERTBYTES(pos, bs.VIEW(start, len), 0, INT32_MAX);
}

int32_t TByteStringBuilder::INSERTBYTES(int32_t pos, std::span<const uint8_t> buf, int32_t start,
                                        int32_t len) {
  TTextRange r = CutRange0(buf.size(), start, len);
  pos = ALLOCATE(pos, static_cast<int32_t>(r.Count), -1);
  if (r.Count) std::memcpy(Bytes.data() + pos, buf.data() + r.Offset, r.Count);
  return pos;
}

int32_t TByteStringBuilder::INSERTSTRING(int32_t pos, std::u16string_view s, int32_t start,
                                         int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  std::u16string_view range = s.substr(r.Offset, r.Count);
  // Measured first so that the gap is the size of the encoded text, which must match what the
  // converter writes into it.
  const int32_t size = UTF8SIZEEX(range, 1, INT32_MAX);
  pos = ALLOCATE(pos, size, -1);
  // The converter gets a separate index, so pos stays the start of the insertion for the answer.
  int32_t at = pos;
  WIDESTRINGTOUTF8B(range, 1, INT32_MAX, Bytes, at, pos + size);
  return pos;
}

int32_t TByteStringBuilder::INSERTINT(int32_t pos, int32_t n) { return INSERTINT64(pos, n); }

int32_t TByteStringBuilder::INSERTINT64(int32_t pos, int64_t n) {
  // The longest value, -9223372036854775808, takes 20 characters.
  uint8_t text[24];
  const int32_t count = NUM2TEXTBYTES(n, text, 0);
  return INSERTBYTES(pos, std::span<const uint8_t>(text, static_cast<size_t>(count)), 0, count);
}

int32_t TByteStringBuilder::INSERTFLOAT(int32_t pos, double x, int32_t digits) {
  const std::u16string text = FLOATTOSTR(x, digits);
  return INSERTSTRING(pos, text, 1, INT32_MAX);
}

int32_t TByteStringBuilder::INSERTGUID(int32_t pos, const TGUID& g) {
  const std::u16string text = GUID2STR(g);
  return INSERTSTRING(pos, text, 1, INT32_MAX);
}

TByteString TByteStringBuilder::CLOSE() {
  TBYTEDYNARRAY bytes;
  bytes.swap(Bytes);
  // Cuts off the spare capacity, which must happen before Len is cleared. With Bytes swapped out
  // and Len at 0, the builder can start again.
  bytes.resize(static_cast<size_t>(Len));
  Len = 0;
  return BYTESTRING(std::move(bytes));
}

}  // namespace sp
