/*
 * Plugs TTextElement2 into the vectoriser hook: lines become new elements, glyph outlines are
 * flipped for the rasteriser, and the previous hook is kept for DoneUnit to restore.
 */
#include "platform/text/macTextVectorizer2.h"

namespace sp {

TTextElementEx* TMacVectorizer2::ALLOCTEXT(const TFontParams& font, const std::u16string& line) {
  return new TTextElement2(font, line);
}

bool TMacVectorizer2::GETGLYPH(const TGlyphId& glyph, TPath& path) {
  // One element without text serves every glyph, since the id itself carries name, size and
  // styles.
  if (!Element) Element.Reset(new TTextElement2(DEFFONTPARAMS, u""));
  path = Element->GETGLYPHPATH2(glyph);
  // Font outlines have y upwards, the rasteriser's y runs downwards.
  for (int32_t i = 0; i < path.Count; ++i) path.Items[size_t(i)].Y *= -1.0f;
  return path.Count > 0;
}

TVectorFontMetrics TMacVectorizer2::GETFONTMETRICS(const TFontParams& font) {
  // Empty text is enough: the constructor still finds the font and its metrics, and has no
  // characters to measure.
  TRef<TTextElement2> element(new TTextElement2(font, u""));
  const TFontSize size = element->GETFONTSIZE();
  const TFontLineMetrics lines = element->GETLINEMETRICS();
  return {size.Ascent, size.Descent, lines.UnderlinePos, lines.UnderlineThickness,
          lines.StrikeOutPos, lines.StrikeOutThickness};
}

void TMacVectorizer2::DISPOSE() {
  Element.Reset();
  TVectorizer::DISPOSE();
}

TVectorizer* ALLOCMACVECTORIZER() { return new TMacVectorizer2; }

namespace macTextVectorizer2 {

namespace {
TAllocVectorizerFunc PREVALLOC = nullptr;
}  // namespace

void InitUnit() {
  PREVALLOC = ALLOCVECTORIZER;
  ALLOCVECTORIZER = ALLOCMACVECTORIZER;
}

void DoneUnit() {
  // DEFALLOCVECTORIZER steps in when no earlier hook was saved.
  ALLOCVECTORIZER = PREVALLOC ? PREVALLOC : DEFALLOCVECTORIZER;
  PREVALLOC = nullptr;
  FontFaces::DoneUnit();
}

}  // namespace macTextVectorizer2

}  // namespace sp
