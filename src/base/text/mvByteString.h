// UTF-8 text handled as bytes, without converting it to UTF-16: TByteString is an immutable range
// (offset and length) over one shared byte array, so sub-ranges cost no copy; TByteStringBuilder
// is the growable buffer that makes them. Starts are 0-based; a negative start counts as 0 and a
// length is cut to the bytes available.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/core/SysObj2.h"
#include "base/text/mvUTF8.h"

namespace sp {

// A set of byte values, for scanning.
using TCODESET = std::bitset<256>;

class TByteString {
public:
  TByteString() = default;
  // Shares the whole of an array.
  explicit TByteString(std::shared_ptr<const TBYTEDYNARRAY> bytes);

  int32_t GETLEN() const { return Len; }
  // The byte at i; 0 outside the string.
  uint8_t GETCHAR(int32_t i) const { return i >= 0 && i < Len ? (*Bytes)[Offset + i] : 0; }
  bool ISEMPTY() const { return Len == 0; }
  // len cut to the bytes after start, never negative.
  int32_t GETSUBLEN(int32_t start, int32_t len) const;
  // The bytes of the range, valid while this string lives.
  std::span<const uint8_t> VIEW(int32_t start = 0, int32_t len = INT32_MAX) const;
  // The range sharing this string's array.
  TByteString SHARE(int32_t start, int32_t len) const;
  // The range as a string of its own: the whole string without forceCopy is shared; any other
  // range, or forceCopy, gets a new array.
  TByteString COPY(int32_t start, int32_t len, bool forceCopy) const;
  // Copies the range into buf at bufStart, cut to the room left; answers the bytes copied.
  int32_t MOVE(int32_t start, int32_t len, TBYTEDYNARRAY& buf, int32_t bufStart) const;
  // True when this string equals the range of other byte for byte.
  bool ISEQUAL(const TByteString& other, int32_t start, int32_t len) const;
  bool ISEQUALBYTES(std::span<const uint8_t> buf, int32_t start, int32_t len) const;
  // Index of the first byte at or after start that is (SCANTO) or is not (SCANWHILE) in set, or
  // the length.
  int32_t SCANTO(int32_t start, const TCODESET& set) const;
  int32_t SCANWHILE(int32_t start, const TCODESET& set) const;
  std::u16string TOSTRING(int32_t start, int32_t len) const;

  // Strict number parsers: blanks (bytes 08 and 20) and one sign in front, nothing after the
  // number; anything else gives the default.
  int32_t TOINT(int32_t start, int32_t len) const { return TOINTDEF(0, start, len); }
  int32_t TOINTDEF(int32_t defaultValue, int32_t start, int32_t len) const;
  int64_t TOINT64DEF(int64_t defaultValue, int32_t start, int32_t len) const;
  double TOFLOATDEF(double defaultValue, int32_t start, int32_t len) const;
  // Hexadecimal digits only, no prefix or sign; an empty range gives 0.
  int32_t HEXTOINTDEF(int32_t defaultValue, int32_t start, int32_t len) const;
  // True only for exactly the one byte "1".
  bool TOBOOL(int32_t start, int32_t len) const;

  uint32_t GETUTF8HASH(int32_t start, int32_t len) const;
  uint32_t GETUTF8HASHFOLDCASE(int32_t start, int32_t len) const;
  // This whole string against the range of other, case-folded: 0 when equal, else the difference
  // of the first differing code points, or 1 / -1 when this side, or the other, is longer.
  int32_t COMPAREFOLDCASE(const TByteString& other, int32_t start, int32_t len) const;
  // This whole string against a 1-based UTF-16 range, by exact code points or case-folded.
  int32_t COMPARESTRING(std::u16string_view s, int32_t start, int32_t len) const;
  int32_t COMPARESTRINGFOLDCASE(std::u16string_view s, int32_t start, int32_t len) const;
  // The byte range (start, len) against the UTF-16 range (sStart, sLen), case-folded.
  int32_t COMPARESUBSTRINGFOLDCASE(std::u16string_view s, int32_t sStart, int32_t sLen,
                                   int32_t start, int32_t len) const;

  const std::shared_ptr<const TBYTEDYNARRAY>& SharedBytes() const { return Bytes; }
  int32_t GETOFFSET() const { return Offset; }

private:
  std::shared_ptr<const TBYTEDYNARRAY> Bytes;
  int32_t Offset = 0;
  int32_t Len = 0;
};

inline const TByteString EMPTYSTR{};

// Wraps an array without copying its bytes.
TByteString BYTESTRING(TBYTEDYNARRAY bytes);
// The UTF-8 form of a 1-based UTF-16 range (surrogates as two 3-byte forms).
TByteString STRINGTOBYTESTRING(std::u16string_view s, int32_t start, int32_t len);
TByteString GUIDTOBYTESTRING(const TGUID& g);
// The string's bytes: its shared array when the string covers all of it, else a new one.
std::shared_ptr<const TBYTEDYNARRAY> GETBYTES(const TByteString& bs);

// A growable byte buffer; CLOSE hands its bytes over as a TByteString.
class TByteStringBuilder {
public:
  // Opens n bytes at pos (any pos past the end, negative ones included, appends) and answers
  // where they are; fill 0-255 sets them, any other fill leaves them.
  int32_t ALLOCATE(int32_t pos, int32_t n, int32_t fill);
  int32_t INSERT(int32_t pos, const TByteString& bs, int32_t start, int32_t len);
  int32_t INSERTBYTES(int32_t pos, std::span<const uint8_t> buf, int32_t start, int32_t len);
  // Encodes a 1-based UTF-16 range in place.
  int32_t INSERTSTRING(int32_t pos, std::u16string_view s, int32_t start, int32_t len);
  int32_t INSERTINT(int32_t pos, int32_t n);
  int32_t INSERTINT64(int32_t pos, int64_t n);
  int32_t INSERTFLOAT(int32_t pos, double x, int32_t digits);
  int32_t INSERTGUID(int32_t pos, const TGUID& g);
  int32_t GETLEN() const { return Bytes.empty() ? 0 : Len; }
  int32_t CAPACITY() const { return static_cast<int32_t>(Bytes.size()); }
  // The built bytes, and the builder emptied.
  TByteString CLOSE();

private:
  TBYTEDYNARRAY Bytes;
  int32_t Len = 0;
};

}  // namespace sp
