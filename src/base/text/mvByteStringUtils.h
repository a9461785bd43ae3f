// The routines under the byte strings: the UTF-8 reader, the hash step and the hashes and
// comparisons of UTF-8 bytes, plain and case-folded, against bytes or UTF-16 text. The fold-case
// hash of UTF-8 bytes equals that of the same text in UTF-16, so keys stored as UTF-8 are found
// from UTF-16 names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sp {

// The code point at pos, or -1 for a malformed sequence (pos then skips it as the decoding rules
// say); a surrogate pair written as two 3-byte forms is combined.
int32_t READUTF8CHAR(std::span<const uint8_t> bytes, int32_t& pos);

// h := h + b; h := h - (h rotated left by 13).
inline uint32_t ADDHASHB(uint32_t h, uint8_t b) {
  h += b;
  return h - ((h << 13) | (h >> 19));
}
uint32_t ADDHASH(uint32_t h, std::span<const uint8_t> bytes);
// Feeds the 1- to 3-byte UTF-8 form of c; above U+FFFF its two surrogates as 3-byte forms; a c
// above U+10FFFF (or -1) changes nothing.
uint32_t ADDHASHUNICODE(uint32_t h, int32_t c);

uint32_t GETUTF8HASH(std::span<const uint8_t> bytes);
uint32_t GETUTF8HASHFOLDCASE(std::span<const uint8_t> bytes);
// The fold-case hash of a 1-based UTF-16 range.
uint32_t GETSTRINGHASHFOLDCASE(std::u16string_view s, int32_t start, int32_t len);

// Difference of the first differing code points (malformed ones count as -1), or 1 / -1 when the
// byte side, or the other side, goes on after the other has ended.
int32_t COMPAREUTF8BYTESFOLDCASE(std::span<const uint8_t> a, std::span<const uint8_t> b);
int32_t COMPAREUTF8BYTESWITHSTRING(std::span<const uint8_t> a, std::u16string_view s);
int32_t COMPAREUTF8BYTESWITHSTRINGFOLDCASE(std::span<const uint8_t> a, std::u16string_view s);

// Writes the decimal text of n into buf at pos and answers the bytes written, or minus the bytes
// needed when they do not fit (writing nothing).
int32_t NUM2TEXTBYTES(int64_t n, std::span<uint8_t> buf, int32_t pos);
inline uint32_t MINDWORD(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace sp
