// Conversions between the program's UTF-16 strings and the UTF-8 bytes in which file names, the
// project text, skins and logs travel. UTF-16 ranges count from 1, byte arrays from 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

// A growable array of bytes, 0-based; the raw form of UTF-8 text.
using TBYTEDYNARRAY = std::vector<uint8_t>;
// 8-bit string holding UTF-8 bytes; routines taking one count its positions from 1.
using TUTF8String = std::string;

// Stands for a character that a broken UTF-8 sequence could not give.
inline constexpr char16_t REPLACEMENTCHAR = 0xFFFD;

// Byte count of the UTF-8 form of the range; each code unit is encoded by itself, so a surrogate
// pair takes six bytes.
int32_t UTF8SIZEEX(std::u16string_view s, int32_t start, int32_t len);
TUTF8String WIDESTRINGTOUTF8(std::u16string_view s);
TUTF8String WIDESTRINGTOUTF8EX(std::u16string_view s, int32_t start, int32_t len);
// Encodes into buf from pos, never writing at or past min(limit, buf size) and never splitting a
// character; advances pos and answers the code units consumed.
int32_t WIDESTRINGTOUTF8B(std::u16string_view s, int32_t start, int32_t len, TBYTEDYNARRAY& buf,
                          int32_t& pos, int32_t limit);
// Exactly UTF8SIZEEX bytes; empty for an empty range.
TBYTEDYNARRAY STRINGTOUTF8(std::u16string_view s, int32_t start, int32_t len);

std::u16string UTF8TOWIDESTRING(std::string_view s);
// Decodes the 1-based byte range; malformed bytes are reported and decoding goes on.
std::u16string UTF8TOWIDESTRINGEX(std::string_view s, int32_t start, int32_t len);
// The same over a 0-based range of a byte array.
std::u16string UTF8TOWIDESTRINGB(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len);
// Number of UTF-16 code units the 1-based byte range first..last decodes to.
int32_t UTF8LENGTHINT(std::string_view s, int32_t first, int32_t last);

// Splits a code point above U+FFFF into a surrogate pair (true); below it, stores the code point
// in high and answers false.
bool ENCODESURROGATES(uint32_t codePoint, char16_t& high, char16_t& low);

// The decoder shared by the strict and the tolerant readers of UTF-8. Strict decoding reports
// malformed bytes and keeps a bad lead byte as a code unit of its value; tolerant decoding (text
// files) stops silently at the first bad lead byte and drops a sequence cut off by the end.
// A lead byte followed by a non-continuation byte ends as one U+FFFD and that byte is read again.
namespace Utf8Decoder {
enum class TMode { Strict, Tolerant };
size_t DecodedLength(const uint8_t* bytes, size_t count, TMode mode);
std::u16string Decode(const uint8_t* bytes, size_t count, TMode mode);
}  // namespace Utf8Decoder

}  // namespace sp
