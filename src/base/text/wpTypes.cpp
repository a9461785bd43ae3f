/*
 * Turns numbers and GUIDs into UTF-16 text and moves fixed-size numbers in and out of byte arrays.
 * PutHex writes digits into an existing string, and PUTGUID builds the GUID layout from such
 * writes, while the other text routines return new strings. The byte-array routines fix the byte
 * order by shifting, so their results do not depend on the machine's own order. They and the
 * in-place hex writers check no bounds.
 */
#include "base/text/wpTypes.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <random>

namespace sp {
namespace {

// Each char becomes one unit, which is right only for ASCII.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void PutHex(std::u16string& s, int32_t pos, uint32_t v, int digits) {
  // Fills from the last digit to the first: 0x2F with 2 digits at pos 1 sets s[1] to F, then s[0]
  // to 2. Higher digits that do not fit are dropped.
  for (int k = digits - 1; k >= 0; --k, v >>= 4) s[pos - 1 + k] = HEXDIGITS[v & 0xF];
}

uint64_t ReadLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Starts at the highest byte: 34 12 (hex) gives 0x12, then 0x1234.
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

namespace wpTypes {

std::u16string INTTOHEX(int64_t value, int32_t digits) {
  // Unsigned, so the shift brings in zeros and the loop ends; -1 gives sixteen F digits.
  uint64_t v = static_cast<uint64_t>(value);
  std::u16string text;
  do {
    text.insert(text.begin(), HEXDIGITS[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  // Compared as signed: a negative digits value converted to size_t would look huge and ask for
  // padding.
  if (static_cast<int64_t>(text.size()) < digits) text.insert(0, digits - text.size(), u'0');
  return text;
}

}  // namespace wpTypes

std::u16string INTTOSTR(int32_t n) { return Widen(std::to_string(n)); }

std::u16string INTTOSTRLEN(int32_t n, int32_t len, char16_t padChar) {
  std::u16string text = INTTOSTR(n);
  // For example -5 with len 4 and padChar '0' gives 00-5.
  if (static_cast<int64_t>(text.size()) < len) text.insert(0, len - text.size(), padChar);
  return text;
}

std::u16string FLOATTOSTR(double x, int32_t digits) {
  if (digits < 0) digits = 0;
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  // The buffer holds the up to 309 integer digits of a double, but a very large digits value can
  // overrun it; the answer is then empty text.
  if (ec != std::errc()) return u"";
  std::string_view text(buf, static_cast<size_t>(end - buf));
  // With 2 digits, 2.50 becomes 2.5 and 100.00 becomes 100: the point stops the loop before the
  // integer zeros. Infinity and NaN have no point and are left alone.
  if (digits > 0 && text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  return Widen(text);
}

void PUTHEXDWORD(std::u16string& s, int32_t pos, uint32_t v) { PutHex(s, pos, v, 8); }
void PUTHEXWORD(std::u16string& s, int32_t pos, uint16_t v) { PutHex(s, pos, v, 4); }
void PUTHEXBYTE(std::u16string& s, int32_t pos, uint8_t v) { PutHex(s, pos, v, 2); }

void PUTGUID(std::u16string& s, int32_t pos, const TGUID& g) {
  PUTHEXDWORD(s, pos, g.D1);
  // pos counts from 1 but s[] from 0, so the hyphen behind the 8 digits is at s[pos + 7] and the
  // next group starts at pos + 9.
  s[pos + 7] = u'-';
  PUTHEXWORD(s, pos + 9, g.D2);
  s[pos + 12] = u'-';
  PUTHEXWORD(s, pos + 14, g.D3);
  s[pos + 17] = u'-';
  PUTHEXBYTE(s, pos + 19, g.D4[0]);
  PUTHEXBYTE(s, pos + 21, g.D4[1]);
  s[pos + 22] = u'-';
  for (int k = 2; k < 8; ++k) PUTHEXBYTE(s, pos + 24 + 2 * (k - 2), g.D4[k]);
}

std::u16string GUID2STR(const TGUID& g) {
  // 36 characters of digits and hyphens plus two braces; the opening brace takes position 1, so
  // the GUID starts at 2.
  std::u16string text(38, u' ');
  text[0] = u'{';
  PUTGUID(text, 2, g);
  text[37] = u'}';
  return text;
}

TGUID CREATEGUID() {
  TGUID g;
  if (COCREATEGUID(g) == 0) return g;
  // One generator per thread, seeded once from the clock, so threads share no generator state.
  thread_local std::minstd_rand random(
      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  uint8_t bytes[16];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 256);
  std::memcpy(&g, bytes, sizeof bytes);
  return g;
}

std::u16string WORDS2WIDESTRING(std::span<const uint16_t> words, int32_t start, int32_t len) {
  std::span<const uint16_t> range = words.subspan(start, len);
  return std::u16string(range.begin(), range.end());
}

bool COMPAREMEMORY(const void* a, const void* b, size_t len) {
  // With len 0 the pointers are not touched, so they may be null.
  return len == 0 || std::memcmp(a, b, len) == 0;
}

uint32_t BYTESTOCARDINAL(const uint8_t* bytes, int32_t index) {
  return static_cast<uint32_t>(ReadLE(bytes + index, 4));
}

uint32_t BYTESTOCARDINALBE(const uint8_t* bytes, int32_t index) {
  const uint8_t* p = bytes + index;
  // Each byte is widened to unsigned before shifting; as a plain int, a first byte of 0x80 or more
  // would shift into the sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int64_t BYTESTOINT64(const uint8_t* bytes, int32_t index) {
  return static_cast<int64_t>(ReadLE(bytes + index, 8));
}

float BYTESTOSINGLE(const uint8_t* bytes, int32_t index) {
  uint32_t bits = BYTESTOCARDINAL(bytes, index);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void CARDINALTOBYTES(uint8_t* bytes, int32_t index, uint32_t value) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int k = 0; k < 4; ++k) bytes[index + k] = static_cast<uint8_t>(value >> (8 * k));
}

void SINGLETOBYTES(uint8_t* bytes, int32_t index, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  CARDINALTOBYTES(bytes, index, bits);
}

}  // namespace sp
