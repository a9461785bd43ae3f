/*
 * Converts file names between raw bytes and UTF-16 so that names that are not valid UTF-8 survive
 * the round trip. FILENAMETOTEXT decodes what is well formed and turns each remaining byte into a
 * lone low surrogate, 0xDC00 plus the byte; TEXTTOFILENAME turns these back into bytes. This is
 * unambiguous because DecodeOne refuses encoded surrogates, so a decoded name holds no other lone
 * ones. FILENAMEFORDISPLAY goes one way only.
 */
#include "base/files/FileNameText.h"

#include <cstdint>

namespace sp {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool IsHigh(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u < 0xE000; }
// Escapes start at 0xDC80 because a byte below 0x80 always decodes and is never escaped.
bool IsEscape(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// The length of the well-formed UTF-8 sequence at the start of bytes and its code point; 0 when
// there is none (a stray byte, a cut or overlong sequence, an encoded surrogate, beyond U+10FFFF).
size_t DecodeOne(std::string_view bytes, uint32_t& code) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  // Needs at least one byte; the caller's loop ensures it.
  const uint8_t lead = b(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t min = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    code = code << 6 | (b(i) & 0x3F);
  }
  // Refuses, for example, E0 80 80 (overlong), ED A0 80 (U+D800) and F4 90 80 80 (U+110000).
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
  return length;
}

void PutUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::u16string FILENAMETOTEXT(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    uint32_t code = 0;
    const size_t length = DecodeOne(bytes, code);
    if (length == 0) {
      // Only one byte is consumed, and decoding resumes at the next: E2 82 41 becomes 0xDCE2,
      // 0xDC82 and "A".
      text += static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (code < 0x10000) {
      text += static_cast<char16_t>(code);
    } else {
      // U+1F600 leaves 0xF600 after the subtraction, which gives the pair 0xD83D 0xDE00.
      text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string TEXTTOFILENAME(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Pairs are tested before escapes because a low half may lie in the escape range: U+10080 is
    // 0xD800 0xDC80.
    if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
      PutUtf8(0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00), bytes);
    } else if (IsEscape(u)) {
      bytes += static_cast<char>(u - kEscapeBase);
    } else {
      // Any other lone surrogate cannot have come from a name; it goes as the system would take
      // it from any other program, encoded on its own.
      PutUtf8(u, bytes);
    }
  }
  return bytes;
}

// Replaces each lone surrogate, escaped bytes included, with U+FFFD. Different names can then look
// alike, so the result must not be turned back into a file name.
std::u16string FILENAMEFORDISPLAY(std::u16string_view text) {
  std::u16string shown(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (IsHigh(shown[i]) && i + 1 < shown.size() && IsLow(shown[i + 1]))
      ++i;
    else if (IsHigh(shown[i]) || IsLow(shown[i]))
      shown[i] = kReplacement;
  }
  return shown;
}

}  // namespace sp
