/*
 * Converts between UTF-16 and UTF-8. Conversions that return a new string or array first measure
 * the output and then fill a buffer of exactly that size, so both steps must agree unit for unit.
 * Encoding treats each code unit separately and does not join surrogate pairs. Decoding goes
 * through a single walk whose callback either counts units or stores them, while the mode decides
 * how malformed input is handled.
 */
#include "base/text/mvUTF8.h"

#include <algorithm>

#include "base/core/SysObj2.h"
#include "base/text/TextRange.h"

namespace sp {
namespace {

// Must agree with PutUtf8Unit, since buffers are sized from it. Surrogates fall in the last case,
// three bytes each.
constexpr int Utf8UnitSize(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

// Writes the 1- to 3-byte form of one code unit at out; answers the bytes written.
int PutUtf8Unit(char16_t u, uint8_t* out) {
  if (u < 0x80) {
    out[0] = static_cast<uint8_t>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    return 2;
  }
  // U+20AC, for example, becomes 0xE2 0x82 0xAC.
  out[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
  return 3;
}

size_t EncodedSize(std::u16string_view units) {
  size_t size = 0;
  for (char16_t u : units) size += Utf8UnitSize(u);
  return size;
}

// Encodes units into out, which holds exactly EncodedSize(units) bytes.
void EncodeInto(std::u16string_view units, uint8_t* out) {
  for (char16_t u : units) out += PutUtf8Unit(u, out);
}

std::u16string_view Range1(std::u16string_view s, int32_t start, int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  return s.substr(r.Offset, r.Count);
}

// Lead byte classes: the continuation bytes a lead announces and the value bits it keeps.
struct TLead {
  int Continuations;  // -1: not a lead byte
  uint8_t Mask;
};

// Bytes 0x80 to 0xBF and 0xF8 to 0xFF cannot start a character and give -1.
constexpr TLead ClassifyLead(uint8_t b) {
  if (b < 0x80) return {0, 0x7F};
  if (b >= 0xC0 && b <= 0xDF) return {1, 0x1F};
  if (b >= 0xE0 && b <= 0xEF) return {2, 0x0F};
  if (b >= 0xF0 && b <= 0xF7) return {3, 0x07};
  return {-1, 0};
}

// Needs a code point of at least 0x10000, or the subtraction wraps. U+1F600 leaves 0xF600, which
// gives 0xD83D and 0xDE00.
void SplitSurrogates(uint32_t codePoint, char16_t& high, char16_t& low) {
  uint32_t v = codePoint - 0x10000;
  high = static_cast<char16_t>(0xD800 | ((v >> 10) & 0x3FF));
  low = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
}

constexpr bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// One walk over the bytes for both passes, so the length pass and the filling pass cannot
// disagree. Put receives each code unit; Report is true only on the filling pass.
template <class Put>
void Walk(const uint8_t* p, size_t n, Utf8Decoder::TMode mode, bool report, Put&& put) {
  const bool strict = mode == Utf8Decoder::TMode::Strict;
  size_t i = 0;
  while (i < n) {
    uint8_t lead = p[i];
    TLead cls = ClassifyLead(lead);
    if (cls.Continuations < 0) {
      if (!strict) return;
      // Tied to the filling pass so that a bad byte is not reported by the length pass too.
      if (report) SP_ASSERT(false, "");
      put(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    uint32_t value = lead & cls.Mask;
    // The lead is consumed before its continuations are examined, so even a broken sequence moves
    // the walk forward.
    ++i;
    bool broken = false;
    for (int k = 0; k < cls.Continuations && !broken; ++k) {
      if (i >= n) {
        if (!strict) return;  // a character cut off by the end of a text file is dropped
        broken = true;
      } else if (!IsContinuation(p[i])) {
        // i stays on the offending byte, which is read next as a lead: 0xE2 0x41 gives U+FFFD and
        // then "A".
        broken = true;
      } else {
        value = (value << 6) | (p[i] & 0x3F);
        ++i;
      }
    }
    if (broken) {
      if (report && strict) SP_ASSERT(false, "");
      put(REPLACEMENTCHAR);
      continue;
    }
    // One- to three-byte forms hold at most 16 bits, so only a four-byte form can need a pair
    // here. Surrogates encoded as three bytes each pass through the other branch as single units,
    // which restores a pair written by the encoders above.
    if (value > 0xFFFF) {
      char16_t high, low;
      if (report && strict) SP_ASSERT(value <= 0x10FFFF, "");
      SplitSurrogates(value, high, low);
      put(high);
      put(low);
    } else {
      put(static_cast<char16_t>(value));
    }
  }
}

}  // namespace

namespace Utf8Decoder {

size_t DecodedLength(const uint8_t* bytes, size_t count, TMode mode) {
  size_t length = 0;
  Walk(bytes, count, mode, false, [&](char16_t) { ++length; });
  return length;
}

std::u16string Decode(const uint8_t* bytes, size_t count, TMode mode) {
  // The store in the second walk is unchecked and relies on this length, so both walks must get
  // the same bytes and mode.
  std::u16string text(DecodedLength(bytes, count, mode), u'\0');
  size_t at = 0;
  Walk(bytes, count, mode, true, [&](char16_t u) { text[at++] = u; });
  return text;
}

}  // namespace Utf8Decoder

int32_t UTF8SIZEEX(std::u16string_view s, int32_t start, int32_t len) {
  return static_cast<int32_t>(EncodedSize(Range1(s, start, len)));
}

TUTF8String WIDESTRINGTOUTF8(std::u16string_view s) {
  return WIDESTRINGTOUTF8EX(s, 1, INT32_MAX);
}

TUTF8String WIDESTRINGTOUTF8EX(std::u16string_view s, int32_t start, int32_t len) {
  std::u16string_view units = Range1(s, start, len);
  TUTF8String text(EncodedSize(units), '\0');
  EncodeInto(units, reinterpret_cast<uint8_t*>(text.data()));
  return text;
}

int32_t WIDESTRINGTOUTF8B(std::u16string_view s, int32_t start, int32_t len, TBYTEDYNARRAY& buf,
                          int32_t& pos, int32_t limit) {
  if (start < 1 || pos < 0) return 0;
  std::u16string_view units = Range1(s, start, len);
  const int64_t end = std::min<int64_t>(limit, static_cast<int64_t>(buf.size()));
  int32_t consumed = 0;
  for (char16_t u : units) {
    // A unit that does not fit leaves pos just after the last whole one, so a caller can resume at
    // start plus the returned count. The halves of a surrogate pair are tested separately and may
    // end up in different buffers.
    if (pos + Utf8UnitSize(u) > end) break;
    pos += PutUtf8Unit(u, buf.data() + pos);
    ++consumed;
  }
  return consumed;
}

TBYTEDYNARRAY STRINGTOUTF8(std::u16string_view s, int32_t start, int32_t len) {
  std::u16string_view units = Range1(s, start, len);
  TBYTEDYNARRAY bytes(EncodedSize(units));
  int32_t pos = 0;
  // units is already cut to the range, so counting restarts at 1. The buffer fits exactly; a
  // smaller count would mean that the measured size and the encoder disagree.
  int32_t consumed = WIDESTRINGTOUTF8B(units, 1, static_cast<int32_t>(units.size()), bytes, pos,
                                       static_cast<int32_t>(bytes.size()));
  SP_ASSERT(consumed == static_cast<int32_t>(units.size()), "");
  return bytes;
}

std::u16string UTF8TOWIDESTRING(std::string_view s) { return UTF8TOWIDESTRINGEX(s, 1, INT32_MAX); }

std::u16string UTF8TOWIDESTRINGEX(std::string_view s, int32_t start, int32_t len) {
  TTextRange r = CutRange1(s.size(), start, len);
  return Utf8Decoder::Decode(reinterpret_cast<const uint8_t*>(s.data()) + r.Offset, r.Count,
                             Utf8Decoder::TMode::Strict);
}

std::u16string UTF8TOWIDESTRINGB(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len) {
  TTextRange r = CutRange0(bytes.size(), start, len);
  return Utf8Decoder::Decode(bytes.data() + r.Offset, r.Count, Utf8Decoder::TMode::Strict);
}

int32_t UTF8LENGTHINT(std::string_view s, int32_t first, int32_t last) {
  // Both bounds are inclusive: 3 to 5 is three bytes. Widening before the subtraction keeps it
  // from overflowing.
  TTextRange r = CutRange1(s.size(), first, static_cast<int64_t>(last) - first + 1);
  return static_cast<int32_t>(Utf8Decoder::DecodedLength(
      reinterpret_cast<const uint8_t*>(s.data()) + r.Offset, r.Count, Utf8Decoder::TMode::Strict));
}

bool ENCODESURROGATES(uint32_t codePoint, char16_t& high, char16_t& low) {
  if (codePoint < 0x10000) {
    // low is left untouched here; the false result tells the caller to use high alone.
    high = static_cast<char16_t>(codePoint);
    return false;
  }
  SP_ASSERT(codePoint <= 0x10FFFF, "");
  SplitSurrogates(codePoint, high, low);
  return true;
}

}  // namespace sp
