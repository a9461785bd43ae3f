// Number and GUID text, and raw little- and big-endian numbers in byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/core/SysObj2.h"

namespace sp {

inline constexpr char HEXDIGITS[] = "0123456789ABCDEF";

namespace wpTypes {
// Upper-case hexadecimal of the value taken as unsigned, zero-padded to at least digits
// characters and at least one digit long.
std::u16string INTTOHEX(int64_t value, int32_t digits);
}  // namespace wpTypes

std::u16string INTTOSTR(int32_t n);
// Decimal text left-filled with padChar to len characters; the fill goes before a minus sign.
std::u16string INTTOSTRLEN(int32_t n, int32_t len, char16_t padChar);
// Fixed-point text with '.' as separator; with digits > 0, trailing zeros of the fraction and
// then a bare point are dropped.
std::u16string FLOATTOSTR(double x, int32_t digits);

// The 38-character braced GUID text.
std::u16string GUID2STR(const TGUID& g);
// Write hexadecimal digits into an existing string at the 1-based pos, which must have room.
void PUTGUID(std::u16string& s, int32_t pos, const TGUID& g);
void PUTHEXDWORD(std::u16string& s, int32_t pos, uint32_t v);
void PUTHEXWORD(std::u16string& s, int32_t pos, uint16_t v);
void PUTHEXBYTE(std::u16string& s, int32_t pos, uint8_t v);
// A new GUID from the system; random bytes when the system cannot make one.
TGUID CREATEGUID();

// The len 16-bit values from index start as UTF-16 text; the range must lie inside words.
std::u16string WORDS2WIDESTRING(std::span<const uint16_t> words, int32_t start, int32_t len);
bool COMPAREMEMORY(const void* a, const void* b, size_t len);

// Raw numbers at a 0-based index; the caller guarantees the bytes are there.
uint32_t BYTESTOCARDINAL(const uint8_t* bytes, int32_t index);
uint32_t BYTESTOCARDINALBE(const uint8_t* bytes, int32_t index);
int64_t BYTESTOINT64(const uint8_t* bytes, int32_t index);
float BYTESTOSINGLE(const uint8_t* bytes, int32_t index);
void CARDINALTOBYTES(uint8_t* bytes, int32_t index, uint32_t value);
void SINGLETOBYTES(uint8_t* bytes, int32_t index, float value);

}  // namespace sp
