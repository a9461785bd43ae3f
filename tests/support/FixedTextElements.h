// Text elements with fixed advances, for layout tests that must not depend on installed fonts.
//
// Every character advances 10 pixels, the ellipsis U+2026 advances 6, a combining mark
// (U+0300..U+036F) and the second half of a surrogate pair advance 0 and continue the character
// before them: no caret position falls inside them. Metrics follow the font size s: ascent
// round(0.8 s), descent s - ascent, height s.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/text/mvTextElement.h"

namespace sp::test {

class TFixedTextElement : public TTextElement {
 public:
  static constexpr int32_t kAdvance = 10;
  static constexpr int32_t kEllipsisAdvance = 6;

  TFixedTextElement(const TFontParams& font, std::u16string text)
      : TTextElement(font, 0), Text(std::move(text)) {
    Length = int32_t(Text.size());
    // A character's advance counts at the boundary after its last unit; boundaries inside it
    // stand where it starts, as a layout measures them.
    Carets.assign(size_t(Length) + 1, 0);
    for (int32_t start = 0; start < Length;) {
      int32_t end = start + 1;
      while (end < Length && Continues(end)) ++end;
      for (int32_t b = start + 1; b < end; ++b) Carets[size_t(b)] = Carets[size_t(start)];
      Carets[size_t(end)] = Carets[size_t(start)] + AdvanceOf(Text[size_t(start)]);
      start = end;
    }
  }

  TFontSize GETFONTSIZE() override {
    const int32_t size = int32_t(std::lround(Font.Size));
    const int32_t ascent = int32_t(std::lround(Font.Size * 0.8));
    return {ascent, size - ascent, size};
  }
  int32_t GETCARETPOS(int32_t index) override {
    return index >= 0 && index <= Length ? Carets[size_t(index)] : 0;
  }
  int32_t GETLIGATURE(int32_t index) override {
    return index >= 0 && index < Length && IsMark(Text[size_t(index)]) ? 1 : 0;
  }
  int32_t GETUNDERLINEWIDTH() override { return 1; }
  int32_t GETUNDERLINEPOS() override { return -1; }
  int32_t GETWIDTHEX(int32_t start, int32_t count) override {
    const int32_t first = std::max(start, 1) - 1;
    const int32_t last = std::min(start - 1 + count, Length);
    return first < last ? Carets[size_t(last)] - Carets[size_t(first)] : 0;
  }
  TTextSize GETTEXTSIZE() override {
    const int32_t total = Carets.back();
    return {0, total, 0, total};
  }
  TTextElement* COPY() override { return Copy(Text); }
  TTextElement* GETSUBELEMENT(int32_t count) override {
    return Copy(Text.substr(0, size_t(std::clamp(count, 0, Length))));
  }

  std::u16string Text;

 private:
  static bool IsMark(char16_t c) { return c >= 0x300 && c <= 0x36F; }
  bool Continues(int32_t i) const {
    const char16_t c = Text[size_t(i)];
    return IsMark(c) || (c >= 0xDC00 && c <= 0xDFFF);
  }
  static int32_t AdvanceOf(char16_t c) { return c == 0x2026 ? kEllipsisAdvance : kAdvance; }
  TFixedTextElement* Copy(const std::u16string& text) {
    auto* copy = new TFixedTextElement(Font, text);
    return copy;
  }

  std::vector<int32_t> Carets;
};

}  // namespace sp::test
