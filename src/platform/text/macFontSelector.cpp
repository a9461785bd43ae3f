#include "platform/text/macFontSelector.h"

namespace sp {

namespace {

// The names tried after the text's own font, in order. Most are not installed here: fontconfig
// answers a metric twin or its default font for them, which counts only when it has the glyph.
const char16_t* const HELPERFONTS[] = {
    u"Times New Roman", u"Helvetica", u"Arial", u"Arial Rounded MT Bold", u"Courier", u"Times",
    u"Hiragino Mincho Pro", u"Hiragino Mincho ProN", u"Hiragino Kaku Gothic ProN",
    u"Hiragino Kaku Gothic Std", u"Hiragino Kaku Gothic StdN", u"STHeiti", u"STHeiti Light",
    u"Arial Unicode MS", u"Courier New", u"Helvetica Neue", u"Microsoft Sans Serif",
    u"Apple Braille", u"Apple Chancery", u"Apple LiGothic", u"Apple LiSung", u"Apple Symbols",
    u"Thonburi", u"Devanagari MT", u"Geeza Pro", u"InaiMathi", u"Lucida Grande", u"Kailasa",
    u"Futura", u"Gill Sans", u"Impact", u"Optima", u"Palatino", u"Arial-Rounded"};

}  // namespace

TFontSelector::TFontSelector() {
  FallbackCount = uint16_t(std::size(HELPERFONTS));
  SETHELPERFONTS();
}

void TFontSelector::SETHELPERFONTS() {
  FallbackFonts.assign(std::begin(HELPERFONTS), std::end(HELPERFONTS));
}

bool TFontSelector::Accept(const TFontRef& font, char16_t ch) {
  const uint32_t glyph = font ? font->GlyphFor(ch) : 0;
  // Glyph numbers of the fonts we outline stay below 65536.
  if (glyph == 0 || glyph > 0xFFFF) return false;
  LastGlyph = uint16_t(glyph);
  return true;
}

TFontRef TFontSelector::GETFONT(char16_t ch, float size, TFontStyleSet styles) {
  LastGlyph = 0;
  if (!PreferredFont.empty()) {
    TFontRef font = TFontFace::FindByName(PreferredFont, size, styles);
    if (Accept(font, ch)) return font;
  }
  for (uint16_t i = 0; i < FallbackCount && i < FallbackFonts.size(); ++i) {
    TFontRef font = TFontFace::FindByName(FallbackFonts[i], size, styles);
    if (Accept(font, ch)) return font;
  }
  // None of the names has it: any installed font that does, such as a CJK font.
  TFontRef font = TFontFace::FindForCharacter(PreferredFont, ch, size, styles);
  return Accept(font, ch) ? font : nullptr;
}

}  // namespace sp
