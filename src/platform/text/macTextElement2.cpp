/*
 * Lays out a line of text and hands out the outlines of its glyphs. The constructor does the whole
 * layout: it settles font name and size, picks the element's font, stores the text, then measures
 * it one UTF-16 unit at a time and sums the rounded advances into Carets. Later position and width
 * queries just read Carets. A laid-out glyph holds a font id and a character, not a font, so
 * GETGLYPHPATH2 repeats the selection made during layout, through the same kind of selector.
 */
#include "platform/text/macTextElement2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sp {

namespace {

void WriteLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Rounded to whole pixels, kept inside 32 bits for absurd sizes.
int32_t Pixels(double v) {
  // A NaN would pass through the clamp, and converting it to an integer is undefined, so it
  // becomes 0 first.
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

std::u16string GLYPHFONTID(const std::u16string& name, float size, TFontStyleSet styles) {
  std::u16string id = name + u",";
  if (styles & fsBold) id += u'B';
  if (styles & fsItalic) id += u'I';
  char digits[32];
  // Without a precision to_chars writes the shortest digits that read back as the same float, so
  // 10.5 becomes "10.5" and the parser recovers the exact size.
  const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  id += u',';
  id.append(digits, end);
  return id;
}

bool PARSEGLYPHFONTID(const std::u16string& id, std::u16string& name, float& size,
                      TFontStyleSet& styles) {
  // Split from the right, because a font name may itself hold commas: "A,B,I,9" gives size 9,
  // letters "I" and name "A,B".
  const size_t sizeComma = id.rfind(u',');
  if (sizeComma == std::u16string::npos || sizeComma == 0) return false;
  const size_t styleComma = id.rfind(u',', sizeComma - 1);
  // The name is never empty: an element without one uses its default font.
  if (styleComma == std::u16string::npos || styleComma == 0) return false;
  const std::u16string letters = id.substr(styleComma + 1, sizeComma - styleComma - 1);
  if (letters != u"" && letters != u"B" && letters != u"I" && letters != u"BI") return false;
  std::string digits;
  for (char16_t c : id.substr(sizeComma + 1)) {
    // Tested before the narrowing below: U+0131 cut to eight bits would pass for the digit 1.
    if (c > 0x7F) return false;
    digits += char(c);
  }
  float value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || !(value > 0)) return false;
  // The outputs are written only after the whole id has passed, so a refused id leaves them as
  // they were.
  name = id.substr(0, styleComma);
  size = value;
  styles = (letters.find(u'B') != std::u16string::npos ? fsBold : 0) |
           (letters.find(u'I') != std::u16string::npos ? fsItalic : 0);
  return true;
}

TTextElement2::TTextElement2(const TFontParams& params, const std::u16string& text)
    : TTextElementEx(params, 0), FontName(params.Name), Size(params.Size), Styles(params.Style) {
  // The order matters: CREATEFONT replaces a missing name or size that the later steps use, and
  // INITGLYPHINFO needs the final font and Length.
  CREATEFONT();
  CONVERTFONTSTYLE();
  SETTEXT(text);
  INITGLYPHINFO();
}

void TTextElement2::DISPOSE() {
  FontSelector.Reset();
  FontRef.reset();
  TTextElementEx::DISPOSE();
}

void TTextElement2::CREATEFONT() {
  if (FontName.empty()) {
    FontName = u"Helvetica";
    WriteLine("Use default font");
  }
  // A negative or unreadable size would mirror or lose every outline: it is no size at all.
  if (!(Size > 0) || !std::isfinite(Size)) {
    Size = 12;
    WriteLine("Use default font size");
  }
  FontRef = TFontFace::FindByName(FontName, Size, 0);
}

void TTextElement2::CONVERTFONTSTYLE() {
  if (!(Styles & (fsBold | fsItalic))) return;
  // When no styled face is found FontRef stays the plain one, but Styles keeps its bits, so glyph
  // ids and the selector still ask for them.
  TFontRef styled = TFontFace::FindByName(FontName, Size, Styles);
  if (styled && styled->HasStyles())
    FontRef = styled;
  else
    WriteLine("Font style can't be converted");
}

void TTextElement2::SETTEXT(const std::u16string& text) {
  Text = text;
  Length = int32_t(std::min<size_t>(Text.size(), INT32_MAX));
  PrefixWidths.clear();
  SuffixWidths.clear();
}

TFontSelector* TTextElement2::Selector() {
  if (!FontSelector) FontSelector.Reset(new TFontSelector);
  return FontSelector.get();
}

void TTextElement2::INITGLYPHINFO() {
  Ascent = FontRef ? Pixels(FontRef->Ascent()) : 0;
  Descent = FontRef ? Pixels(FontRef->Descent()) : 0;
  TFontSelector* selector = Selector();
  selector->PreferredFont = FontName;
  const std::u16string fontId = GLYPHFONTID(FontName, Size, Styles);
  Glyphs.assign(size_t(Length), {});
  // One caret more than characters: entry 0 is the left edge and the last entry the width of the
  // line.
  Carets.assign(size_t(Length) + 1, 0);
  int64_t x = 0;
  for (int32_t i = 0; i < Length; ++i) {
    TGlyphInfo& g = Glyphs[size_t(i)];
    g.FontId = fontId;
    g.Code = Text[size_t(i)];
    g.RefSize = Size;
    g.Metrics[0] = Ascent;
    g.Metrics[1] = Descent;
    if (TFontRef font = selector->GETFONT(Text[size_t(i)], Size, Styles)) {
      // Read at once, as the next GETFONT call replaces LastGlyph.
      const uint16_t glyph = selector->LastGlyph;
      g.Body = g.Width = Pixels(font->Advance(glyph));
      // After ascent and descent, the glyph's box: x, y, width, height, y upwards.
      const TGlyphBounds box = font->Bounds(glyph);
      g.Metrics[2] = Pixels(box.X);
      g.Metrics[3] = Pixels(box.Y);
      g.Metrics[4] = Pixels(box.Width);
      g.Metrics[5] = Pixels(box.Height);
    }
    g.Position = Pixels(double(x));
    // Sums the rounded widths: two advances of 7.4 give carets 0, 7 and 14, not 15. The sum is 64
    // bits wide and is limited only when stored.
    x += g.Width;
    Carets[size_t(i) + 1] = Pixels(double(x));
  }
}

TFontSize TTextElement2::GETFONTSIZE() { return {Ascent, Descent, Pixels(double(Ascent) + Descent)}; }

int32_t TTextElement2::GETCARETPOS(int32_t index) {
  return Carets[size_t(std::clamp(index, 0, Length))];
}

int32_t TTextElement2::GETWIDTHEX(int32_t start, int32_t count) {
  // start counts from 1 and the range is cut to the text. With carets 0, 7, 14, 21, start 2 and
  // count 5 give first 2 and end 4, so 21 - 7 = 14. The 64-bit sum keeps a huge count from
  // overflowing.
  const int64_t first = std::max<int64_t>(start, 1);
  const int64_t end = std::min<int64_t>(int64_t(start) + count, int64_t(Length) + 1);
  if (end <= first) return 0;
  return Carets[size_t(end - 1)] - Carets[size_t(first - 1)];
}

TTextSize TTextElement2::GETTEXTSIZE() {
  const int32_t total = Carets.back();
  return {0, total, 0, total};
}

TTextElement* TTextElement2::COPY() { return new TTextElement2(Font, Text); }

TTextElement* TTextElement2::GETSUBELEMENT(int32_t count) {
  return new TTextElement2(Font, Text.substr(0, size_t(std::clamp(count, 0, Length))));
}

TPath TTextElement2::GETGLYPHPATH2(const TGlyphId& glyph) {
  TPath path;
  std::u16string name;
  float size = 0;
  TFontStyleSet styles = 0;
  if (!PARSEGLYPHFONTID(glyph.FontId, name, size, styles)) return path;
  TFontSelector* selector = Selector();
  // The selector is shared with the layout, so the name from the id has to be set before each
  // selection; the id may come from an element with another font.
  selector->PreferredFont = name;
  TFontRef font = selector->GETFONT(char16_t(glyph.Code), size, styles);
  if (font && !font->Outline(selector->LastGlyph, path)) path = {};
  return path;
}

TFontLineMetrics TTextElement2::GETLINEMETRICS() const {
  return FontRef ? FontRef->LineMetrics() : TFontLineMetrics{};
}

}  // namespace sp
