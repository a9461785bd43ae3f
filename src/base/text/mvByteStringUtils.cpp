/*
 * Decodes UTF-8 bytes into code points and builds hashes and comparisons on that; it also writes
 * numbers as decimal text. Hashes and comparisons of bytes read through READUTF8CHAR, with shorter
 * paths for ASCII that must give the same results, and map each code point with TFold or TSame. A
 * malformed sequence becomes -1 and reading goes on after it: comparisons see the -1, hashes pass
 * over it.
 */
#include "base/text/mvByteStringUtils.h"

#include <cstring>
#include <type_traits>

#include "base/text/TextRange.h"
#include "base/text/mvCaseFolding.h"

namespace sp {
namespace {

constexpr int32_t kInvalid = -1;
constexpr int32_t kLastCodePoint = 0x10FFFF;

// Bytes a lead byte announces (0: not a lead byte) and the value bits it keeps.
struct TLead {
  int Length;
  uint8_t Mask;
};

constexpr TLead ClassifyLead(uint8_t b) {
  if (b < 0x80) return {1, 0x7F};
  if (b < 0xC0) return {0, 0};
  if (b < 0xE0) return {2, 0x1F};
  if (b < 0xF0) return {3, 0x0F};
  if (b < 0xF8) return {4, 0x07};
  // Five- and six-byte forms are consumed as one sequence, and callers turn values past 10FFFF hex
  // into -1. Six bytes carry 1 + 5 * 6 = 31 bits, so the value stays non-negative in an int32_t.
  if (b < 0xFC) return {5, 0x03};
  if (b < 0xFE) return {6, 0x01};
  return {0, 0};
}

constexpr bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// One sequence, without pairing surrogates.
int32_t ReadSequence(std::span<const uint8_t> bytes, int32_t& pos) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  // Out of range, pos is left alone. Inside the bytes every path below moves pos forward, which
  // the loops of HashUtf8 and the comparisons need in order to end.
  if (pos < 0 || pos >= size) return kInvalid;
  const uint8_t lead = bytes[pos];
  const TLead cls = ClassifyLead(lead);
  if (cls.Length == 0) {
    // A run of stray continuation bytes is one malformed sequence: 80 80 41 gives a single -1,
    // then 'A'.
    for (++pos; pos < size && IsContinuation(bytes[pos]);) ++pos;
    return kInvalid;
  }
  uint32_t value = lead & cls.Mask;
  int32_t i = pos + 1;
  for (int k = 1; k < cls.Length; ++k, ++i) {
    // Cut off by the end: the whole rest is the broken sequence.
    if (i >= size) {
      pos = size;
      return kInvalid;
    }
    // A byte that cannot continue the sequence starts the next one.
    if (!IsContinuation(bytes[i])) {
      pos = i;
      return kInvalid;
    }
    // For E2 82 AC value goes from 2 to 82 hex to 20AC hex.
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  pos = i;
  return static_cast<int32_t>(value);
}

constexpr bool IsHigh(int32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLow(int32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

uint32_t AddUnitUtf8(uint32_t h, uint32_t u) {
  if (u < 0x80) return ADDHASHB(h, static_cast<uint8_t>(u));
  if (u < 0x800) {
    h = ADDHASHB(h, static_cast<uint8_t>(0xC0 | (u >> 6)));
    return ADDHASHB(h, static_cast<uint8_t>(0x80 | (u & 0x3F)));
  }
  h = ADDHASHB(h, static_cast<uint8_t>(0xE0 | (u >> 12)));
  h = ADDHASHB(h, static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)));
  return ADDHASHB(h, static_cast<uint8_t>(0x80 | (u & 0x3F)));
}

constexpr int32_t FoldAscii(int32_t c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// A valid code point folded; malformed ones stay -1.
int32_t Fold(int32_t c) {
  // ASCII is folded without a table lookup, and -1 and values past 10FFFF hex are sorted out
  // before FoldCodePoint could see them.
  if (c < 0x80) return c < 0 ? kInvalid : FoldAscii(c);
  return c > kLastCodePoint ? kInvalid : static_cast<int32_t>(FoldCodePoint(static_cast<uint32_t>(c)));
}

// Passed as types, not function pointers, so that each comparison loop inlines its mapping.
struct TFold {
  int32_t operator()(int32_t c) const { return Fold(c); }
};
struct TSame {
  int32_t operator()(int32_t c) const { return c; }
};

// Code points of UTF-8 bytes: ASCII inline, the rest through READUTF8CHAR; past U+10FFFF is
// malformed.
class TUtf8Cursor {
public:
  explicit TUtf8Cursor(std::span<const uint8_t> bytes) : Bytes(bytes) {}
  friend void SkipAsciiFoldedAlike(TUtf8Cursor& a, TUtf8Cursor& b);
  bool AtEnd() const { return Pos >= static_cast<int32_t>(Bytes.size()); }
  int32_t Next() {
    const uint8_t b = Bytes[Pos];
    if (b < 0x80) {
      ++Pos;
      return b;
    }
    const int32_t c = READUTF8CHAR(Bytes, Pos);
    return c > kLastCodePoint ? kInvalid : c;
  }

private:
  std::span<const uint8_t> Bytes;
  int32_t Pos = 0;
};

// Code points of UTF-16 text, surrogate pairs combined.
class TUtf16Cursor {
public:
  explicit TUtf16Cursor(std::u16string_view text) : Text(text) {}
  bool AtEnd() const { return Pos >= Text.size(); }
  int32_t Next() {
    uint32_t c = Text[Pos++];
    // A surrogate without its partner comes out as its own value, as READUTF8CHAR answers for a
    // lone 3-byte form, so both cursors agree on it.
    if (IsHigh(static_cast<int32_t>(c)) && Pos < Text.size() && DECODESURROGATE2(c, Text[Pos]))
      ++Pos;
    return static_cast<int32_t>(c);
  }

private:
  std::u16string_view Text;
  size_t Pos = 0;
};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight ASCII bytes with A-Z turned to a-z.
uint64_t LowerAscii8(uint64_t w) {
  const uint64_t aboveZ = w + 0x2525252525252525ull;   // high bit set from 'Z' + 1 up
  const uint64_t fromA = w + 0x3F3F3F3F3F3F3F3Full;    // high bit set from 'A' up
  return w | (((fromA & ~aboveZ) & kHighBits) >> 2);
}

// Skips the blocks of eight ASCII bytes that fold alike on both sides, the common case of keys.
void SkipAsciiFoldedAlike(TUtf8Cursor& a, TUtf8Cursor& b) {
  const size_t na = a.Bytes.size(), nb = b.Bytes.size();
  size_t pa = static_cast<size_t>(a.Pos), pb = static_cast<size_t>(b.Pos);
  while (pa + 8 <= na && pb + 8 <= nb) {
    uint64_t wa, wb;
    std::memcpy(&wa, a.Bytes.data() + pa, 8);
    std::memcpy(&wb, b.Bytes.data() + pb, 8);
    // The high-bit test must come first, as LowerAscii8 takes ASCII alone. A block that differs is
    // left to the caller's loop, which finds the code points whose difference is the answer.
    if (((wa | wb) & kHighBits) != 0 || LowerAscii8(wa) != LowerAscii8(wb)) break;
    pa += 8;
    pb += 8;
  }
  a.Pos = static_cast<int32_t>(pa);
  b.Pos = static_cast<int32_t>(pb);
}

template <class CursorA, class CursorB, class Map>
int32_t CompareCodePoints(CursorA a, CursorB b, Map map) {
  while (!a.AtEnd() && !b.AtEnd()) {
    if constexpr (std::is_same_v<CursorB, TUtf8Cursor> && std::is_same_v<Map, TFold>) {
      SkipAsciiFoldedAlike(a, b);
      // The skip may have used up one side, and Next reads a byte without asking AtEnd.
      if (a.AtEnd() || b.AtEnd()) break;
    }
    const int32_t diff = map(a.Next()) - map(b.Next());
    if (diff != 0) return diff;
  }
  if (!a.AtEnd()) return 1;
  if (!b.AtEnd()) return -1;
  return 0;
}


// A character above U+FFFF is hashed as its two surrogates, so its 4-byte form and its two 3-byte
// forms give the same hash. The result is therefore not a hash of the raw bytes.
template <class Map>
uint32_t HashUtf8(std::span<const uint8_t> bytes, Map map) {
  uint32_t h = 0;
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // ASCII runs are hashed inline; the rest goes through the UTF-8 reader.
    for (; i < n && bytes[i] < 0x80; ++i)
      h = ADDHASHB(h, static_cast<uint8_t>(map(bytes[i])));
    if (i == n) break;
    int32_t pos = static_cast<int32_t>(i);
    const int32_t c = READUTF8CHAR(bytes, pos);
    h = ADDHASHUNICODE(h, c > kLastCodePoint ? kInvalid : map(c));
    i = static_cast<size_t>(pos);
  }
  return h;
}

}  // namespace

int32_t READUTF8CHAR(std::span<const uint8_t> bytes, int32_t& pos) {
  const int32_t c = ReadSequence(bytes, pos);
  if (!IsHigh(c)) return c;
  int32_t next = pos;
  // ED A0 81 ED B0 80 reads as D801 and DC00 and gives 10000 + 400 + 0 = 10400 hex. Reading
  // through a copy of pos leaves a second sequence that is no low surrogate for the next call.
  const int32_t low = ReadSequence(bytes, next);
  if (!IsLow(low)) return c;
  pos = next;
  return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
}

uint32_t ADDHASH(uint32_t h, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) h = ADDHASHB(h, b);
  return h;
}

uint32_t ADDHASHUNICODE(uint32_t h, int32_t c) {
  if (c < 0 || c > kLastCodePoint) return h;
  if (c <= 0xFFFF) return AddUnitUtf8(h, static_cast<uint32_t>(c));
  const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
  h = AddUnitUtf8(h, 0xD800 | (v >> 10));
  return AddUnitUtf8(h, 0xDC00 | (v & 0x3FF));
}

uint32_t GETUTF8HASH(std::span<const uint8_t> bytes) { return HashUtf8(bytes, TSame()); }

uint32_t GETUTF8HASHFOLDCASE(std::span<const uint8_t> bytes) { return HashUtf8(bytes, TFold()); }

// Feeds folded code points through the same step as HashUtf8 with TFold. The two must change
// together, or UTF-16 names stop finding keys stored as UTF-8.
uint32_t GETSTRINGHASHFOLDCASE(std::u16string_view s, int32_t start, int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  uint32_t h = 0;
  for (TUtf16Cursor c(s.substr(r.Offset, r.Count)); !c.AtEnd();)
    h = ADDHASHUNICODE(h, TFold()(c.Next()));
  return h;
}

int32_t COMPAREUTF8BYTESFOLDCASE(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return CompareCodePoints(TUtf8Cursor(a), TUtf8Cursor(b), TFold());
}

int32_t COMPAREUTF8BYTESWITHSTRING(std::span<const uint8_t> a, std::u16string_view s) {
  return CompareCodePoints(TUtf8Cursor(a), TUtf16Cursor(s), TSame());
}

int32_t COMPAREUTF8BYTESWITHSTRINGFOLDCASE(std::span<const uint8_t> a, std::u16string_view s) {
  return CompareCodePoints(TUtf8Cursor(a), TUtf16Cursor(s), TFold());
}

int32_t NUM2TEXTBYTES(int64_t n, std::span<uint8_t> buf, int32_t pos) {
  // Negating as unsigned also works for INT64_MIN, whose magnitude 9223372036854775808 does not
  // fit an int64_t; its 19 digits fit the array.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint8_t digits[20];
  int32_t count = 0;
  do {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int32_t need = count + (n < 0 ? 1 : 0);
  // The room is checked before the first write: -45 needs 3 bytes, so with 2 left the answer is
  // -3. The 64-bit sum keeps a pos near INT32_MAX from overflowing.
  if (pos < 0 || static_cast<int64_t>(pos) + need > static_cast<int64_t>(buf.size())) return -need;
  if (n < 0) buf[pos++] = '-';
  while (count > 0) buf[pos++] = digits[--count];
  return need;
}

}  // namespace sp
