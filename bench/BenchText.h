// Text made for the text benchmarks: a repeatable mix of ASCII words, accented Latin, Greek,
// Cyrillic, CJK and characters above U+FFFF, and the one-time start-up of the base units.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseUnits.h"

namespace sp::bench {

inline void InitializeUnitsOnce() {
  static const bool started = [] {
    InitializeBaseUnits();
    return true;
  }();
  (void)started;
}

// About `units` UTF-16 code units of mixed text; `latinShare` of 8 words are ASCII.
inline std::u16string MixedText(size_t units, int latinShare = 5) {
  static const std::u16string words[] = {
      u"Slide ",     u"Transition ", u"caf\u00E9 ",    u"\u00C9t\u00E9 ",
      u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 ",   // Greek
      u"\u041F\u0440\u0438\u0432\u0435\u0442 ",              // Cyrillic
      u"\u65E5\u672C\u8A9E ",                                // CJK
      u"\U0001F600\U0001F3AC ",                              // above U+FFFF
  };
  std::u16string text;
  text.reserve(units + 16);
  uint32_t state = 12345;
  while (text.size() < units) {
    state = state * 1664525u + 1013904223u;
    const uint32_t pick = (state >> 16) % 8;
    text += pick < static_cast<uint32_t>(latinShare) ? words[pick % 2] : words[pick];
  }
  return text;
}

}  // namespace sp::bench
