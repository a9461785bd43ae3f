/*
 * Lays lines of text out one below the other at a given scale and measures the result, with glyph
 * outlines supplied by a vectoriser that comes through a hook. One pass over the lines yields
 * their boxes, baselines and ink, and both the bitmap size and the black box are derived from it.
 * Nothing of that layout is kept, so each query runs it again. The concrete text has the
 * vectoriser make one element per line on construction; later queries read those elements.
 */
#include "imaging/text/mvTextVectorizer.h"

#include <algorithm>
#include <cmath>

namespace sp {

const TFontParams DEFFONTPARAMS{u"Arial", 72, 0, {}};

TVectorizer* DEFALLOCVECTORIZER() { return nullptr; }
// constinit sets the default before any dynamic initialiser runs, so a hook filled during start-up
// is not overwritten.
constinit THook<TAllocVectorizerFunc> ALLOCVECTORIZER = DEFALLOCVECTORIZER;

float TVectorText::GETFONTHEIGHT(double scale) const {
  return float((double(Metrics.Ascent) + Metrics.Descent) * scale);
}

TRasterData TVectorText::GETRASTERDATA(double scale, double spacing) {
  TRasterData data;
  const double ascent = double(Metrics.Ascent) * scale;
  // The pitch comes from the font, not from the line's own extent, so lines stay evenly spaced;
  // taller ink shows up in the Over fields instead.
  const double pitch = (double(Metrics.Ascent) + Metrics.Descent) * scale;
  double y = 0;
  for (int32_t i = 0; i < LineCount; ++i) {
    const TTextItemSize size = GETITEMSIZE(i);
    // Rounded outwards to whole pixels, while the ink below stays exact.
    const TFloatRect box{0, float(std::floor(-ascent)), float(std::ceil(size.Total * scale)),
                         float(std::ceil(Metrics.Descent * scale))};
    // Extra spacing goes between lines only, as spacing / 200 of the pitch. With ascent 80,
    // descent 20, scale 1 and spacing 100, the baselines are at 80 and 230 and two lines are 250
    // high.
    if (i > 0) y += pitch * spacing / 200;
    // A line's origin is its baseline, one ascent below the top of its slot.
    const TFloatPoint origin{0, float(y + ascent)};
    y += pitch;
    data.Boxes.push_back(box);
    data.Origins.push_back(origin);
    data.BlockWidth = std::max(data.BlockWidth, FLOATRECTWIDTH(box));

    const float inkLeft = float(size.Leading * scale);
    const float inkRight = float((double(size.Leading) + size.Body) * scale);
    const float inkTop = float(-double(size.Ascent) * scale);
    const float inkBottom = float(size.Descent * scale);
    data.Ink.push_back({origin.X + inkLeft, origin.Y + inkTop, origin.X + inkRight,
                        origin.Y + inkBottom});
    // Box and ink are both relative to the baseline here. A leading of -3 at scale 1 puts the ink
    // at -3 and gives an OverLeft of 3.
    data.OverLeft = std::max(data.OverLeft, box.Left - inkLeft);
    data.OverRight = std::max(data.OverRight, inkRight - box.Right);
    data.OverTop = std::max(data.OverTop, box.Top - inkTop);
    data.OverBottom = std::max(data.OverBottom, inkBottom - box.Bottom);
  }
  data.BlockHeight = float(y);
  return data;
}

// Overhangs are rounded up so that no ink is cut off, and 2 pixels are added each way: a width of
// 120 with an OverLeft of 1.2 gives 124. A text without lines gives 2 by 2.
TFloatSize TVectorText::GETBMPSIZE(double scale, double spacing) {
  const TRasterData d = GETRASTERDATA(scale, spacing);
  const float w = std::round(d.BlockWidth) + std::ceil(d.OverLeft) + std::ceil(d.OverRight) + 2;
  const float h = std::round(d.BlockHeight) + std::ceil(d.OverTop) + std::ceil(d.OverBottom) + 2;
  return {std::max(w, 1.0f), std::max(h, 1.0f)};
}

TFloatRect TVectorText::GETBLACKBOX(double scale, double spacing) {
  const TRasterData d = GETRASTERDATA(scale, spacing);
  TFloatRect box{0, 0, 0, 0};
  bool any = false;
  for (const TFloatRect& ink : d.Ink) {
    // Lines without ink must not stretch the box towards their origin.
    if (ISFLOATRECTEMPTY(ink)) continue;
    box = any ? TFloatRect{std::min(box.Left, ink.Left), std::min(box.Top, ink.Top),
                           std::max(box.Right, ink.Right), std::max(box.Bottom, ink.Bottom)}
              : ink;
    any = true;
  }
  // Keeps the box at least 1 by 1; without any ink it is 0, 0, 1, 1.
  box.Right = std::max(box.Right, box.Left + 1);
  box.Bottom = std::max(box.Bottom, box.Top + 1);
  return box;
}

// --- TSimpleVectorText ---------------------------------------------------------------------------

TSimpleVectorText::TSimpleVectorText(TVectorizer* vectorizer, const TFontParams& font,
                                     TStringList* lines)
    : Vectorizer(vectorizer), Elements(new TList) {
  Metrics = Vectorizer->GETFONTMETRICS(font);
  LineCount = lines ? lines->GETCOUNT() : 0;
  // Elements are added in line order, so a line's number is its index in the list.
  for (int32_t i = 0; i < LineCount; ++i)
    Elements->ADD(Vectorizer->ALLOCTEXT(font, lines->GETSTRING(i)));
}

void TSimpleVectorText::DISPOSE() {
  if (Elements) Elements->FREEITEMS();
  Elements.Reset();
  Vectorizer.Reset();
  TVectorText::DISPOSE();
}

TTextElementEx* TSimpleVectorText::Element(int32_t line) {
  return static_cast<TTextElementEx*>(Elements->GETITEMS(line));
}

// Fetches the line's glyph list anew on each call; a missing element or an index out of range
// gives a default glyph.
TGlyphInfo TSimpleVectorText::Glyph(int32_t line, int32_t index) {
  TTextElementEx* e = Element(line);
  if (!e) return {};
  const std::vector<TGlyphInfo> glyphs = e->GETGLYPHSINFO();
  return index >= 0 && index < int32_t(glyphs.size()) ? glyphs[index] : TGlyphInfo{};
}

TTextItemSize TSimpleVectorText::GETITEMSIZE(int32_t line) {
  TTextItemSize size;
  TTextElementEx* e = Element(line);
  // A line without an element has no width but keeps the font's height.
  if (!e) {
    size.Ascent = Metrics.Ascent;
    size.Descent = Metrics.Descent;
  } else {
    const TTextSize t = e->GETTEXTSIZE();
    const TFontSize f = e->GETFONTSIZE();
    size = {t.Leading, t.Body, t.Trailing, t.Total, f.Ascent, f.Descent, 0, {}};
  }
  size.Height = size.Ascent + size.Descent;
  return size;
}

int32_t TSimpleVectorText::GETGLYPHSCOUNT(int32_t line) {
  TTextElementEx* e = Element(line);
  return e ? e->GETGLYPHCOUNT() : 0;
}

TPath TSimpleVectorText::GETGLYPHDATA(int32_t line, int32_t index) {
  const TGlyphInfo g = Glyph(line, index);
  TPath path;
  // On failure the count is cleared, so nothing the vectoriser may have written is drawn.
  if (!Vectorizer->GETGLYPH({g.FontId, g.Code}, path)) path.Count = 0;
  return path;
}

TSmallGlyphInfo TSimpleVectorText::GETGLYPHINFO(int32_t line, int32_t index) {
  const TGlyphInfo g = Glyph(line, index);
  TSmallGlyphInfo info{g.Leading, g.Body, g.Trailing, g.Width, {}, g.Position};
  std::copy(std::begin(g.Metrics), std::end(g.Metrics), info.Metrics);
  return info;
}

TVectorText* ALLOCVECTORTEXT(const TFontParams& font, TStringList* lines) {
  TVectorizer* v = ALLOCVECTORIZER();
  return v ? new TSimpleVectorText(v, font, lines) : nullptr;
}

}  // namespace sp
