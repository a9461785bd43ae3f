/*
 * Paints the lines of a vector text into a bitmap by feeding glyph outlines and underline bars to
 * a raster helper. GETBITMAP keeps the current scale and offsets in members, and the helper's
 * transform reads them through MODIFYPOINT, so they must be set before a path is added. Lines are
 * placed in the whole picture even when only a part is painted, and the background is blended in
 * last.
 */
#include "imaging/text/mvTextProducer2.h"

#include <cmath>

#include "base/math/SaturatedInt.h"

namespace sp {

TPath GETUNDERLINEBAR(float left, float top, float right, float bottom) {
  TPath p;
  ALLOCPATHITEMEX(p, left, top, PK_MOVETO);
  ALLOCPATHITEMEX(p, right, top, PK_LINETO);
  ALLOCPATHITEMEX(p, right, bottom, PK_LINETO);
  ALLOCPATHITEMEX(p, left, bottom, PK_LINETO);
  return p;
}

void TTextProducer::DISPOSE() {
  SETTEXT(nullptr, false);
  Helper.Reset();
  TRefObject::DISPOSE();
}

// Frees the former text only if it was owned and is a different one; passing the same text again
// just changes who owns it.
void TTextProducer::SETTEXT(TVectorText* text, bool owns) {
  if (OwnsText && Text != text) Free(Text);
  Text = text;
  OwnsText = owns && text;
}

TFloatPoint TTextProducer::MODIFYPOINT(TFloatPoint p) const {
  return {static_cast<float>(p.X * CurScale + GlyphOffsetX),
          static_cast<float>(p.Y * CurScale + GlyphOffsetY)};
}

// Takes unscaled units relative to the baseline, with y growing downwards: position -2 and
// thickness 1 give a bar from 2 to 3 below it.
void TTextProducer::PaintBar(float right, float position, float thickness) {
  Helper->ADDPATH(GETUNDERLINEBAR(0, -position, right, -position + thickness), false);
}

void TTextProducer::ComposeOverBackground(TBitmap* bitmap, TFColorA background) {
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < bitmap->Width; ++x) {
      if (row[x].A == 255) continue;
      if (row[x].A == 0) {
        row[x] = background;
        continue;
      }
      // Partly covered pixels, such as glyph edges, are drawn over a copy of the background, which
      // then replaces them.
      TFColorA composed = background;
      DRAWFCOLORATOFCOLORA(composed, row[x]);
      row[x] = composed;
    }
    if (Stopped()) break;
  }
}

TImage* TTextProducer::GETBITMAP(bool underline, bool strikeOut, const std::u16string& name,
                                 TFloatPoint offset, double scale, TFColorA background,
                                 TFColorA textColour) {
  if (!Text) return nullptr;
  const TRasterData layout = Text->GETRASTERDATA(scale, LineSpacing);
  const TFloatSize size = Text->GETBMPSIZE(scale, LineSpacing);
  const int32_t width = SATURATEDCEIL(size.Width);
  const int32_t height = SATURATEDCEIL(size.Height);
  const bool part = !Part.IsEmpty();
  // Where the painted bitmap's origin lies in the whole picture.
  const double partX = part ? Part.Left : 0, partY = part ? Part.Top : 0;

  if (!Helper) Helper.Reset(new TRasterHelper);
  Helper->PenMode = PEN_FILL;
  Helper->Color = textColour;
  Helper->SETTRANSFORM([this](TFloatPoint p) { return MODIFYPOINT(p); });
  CurScale = scale;
  if (part)
    Helper->BEGINPAINT(Part.Width(), Part.Height());
  else
    Helper->BEGINPAINT(width, height);

  // One pixel of margin, and room for ink that reaches left of or above the line boxes.
  const float marginX = 1 + std::ceil(layout.OverLeft);
  const float marginY = 1 + std::ceil(layout.OverTop);
  for (int32_t i = 0; i < Text->LineCount; ++i) {
    const TFloatRect& box = layout.Boxes[i];
    TFloatPoint origin{offset.X + layout.Origins[i].X + marginX,
                       offset.Y + layout.Origins[i].Y + marginY};
    // Width is that of the whole picture, also for a part. With width 200 and a box from 10 to
    // 110, centring adds 100 - 60 = 40 and right alignment 200 - 110 = 90.
    if (Alignment == 1) origin.X += float(width) / 2 - (box.Left + box.Right) / 2;
    if (Alignment == 2) origin.X += float(width) - box.Right;
    // Rounded outwards so that partly covered pixels are included. The rectangles are relative to
    // the part and may be negative for a line left of it; they add to what the list already holds,
    // so a caller reusing the producer clears it first.
    ADDRECT(InvalidateRects, {SATURATEDFLOOR(origin.X + box.Left - partX),
                              SATURATEDFLOOR(origin.Y + box.Top - partY),
                              SATURATEDCEIL(origin.X + box.Right - partX),
                              SATURATEDCEIL(origin.Y + box.Bottom - partY)});
    for (int32_t j = 0; j < Text->GETGLYPHSCOUNT(i); ++j) {
      const TSmallGlyphInfo info = Text->GETGLYPHINFO(i, j);
      // MODIFYPOINT scales the outline but not the offset, so the glyph's position is scaled here:
      // 30 at scale 2 moves it by 60.
      GlyphOffsetX = double(origin.X) + info.Position * scale - partX;
      GlyphOffsetY = double(origin.Y) - partY;
      Helper->ADDPATH(Text->GETGLYPHDATA(i, j), false);
    }
    if (underline || strikeOut) {
      const TTextItemSize item = Text->GETITEMSIZE(i);
      const float right = float(double(item.Body) + item.Trailing);
      // The glyph loop left the offset at the last glyph; the bars start at the line's origin.
      GlyphOffsetX = double(origin.X) - partX;
      GlyphOffsetY = double(origin.Y) - partY;
      if (underline) PaintBar(right, Text->Metrics.UnderlinePos, Text->Metrics.UnderlineThickness);
      if (strikeOut) PaintBar(right, Text->Metrics.StrikeOutPos, Text->Metrics.StrikeOutThickness);
    }
    // A stop skips the remaining lines, but the painting begun above is still ended and what was
    // painted is returned.
    if (Stopped()) break;
  }
  TDirectBitmap* bitmap = Helper->ENDPAINT();
  Helper->RESETTRANSFORM();
  if (!bitmap) return nullptr;
  TFColorA clear = textColour;
  clear.A = 0;
  // A background equal to the text colour with alpha 0 needs no blending and leaves the painted
  // bitmap as it is.
  if (!(background == clear)) ComposeOverBackground(bitmap, background);
  return ALLOCIMAGEFROMBITMAP(bitmap, true, name);
}

// Mind the order of the colours: text first here, background first in the longer overload.
TImage* TTextProducer::GETBITMAP(TFColorA textColour, TFColorA background, double scale) {
  return GETBITMAP(false, false, u"", ZERROPOINT, scale, background, textColour);
}

}  // namespace sp
