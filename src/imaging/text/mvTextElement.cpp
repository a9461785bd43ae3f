/*
 * Measures stretches of a laid-out line and derives break positions and paint rectangles from
 * them. The line breaker shortens a candidate until its measured width fits, and a width is
 * remembered when its stretch touches either end of the line. Both rectangles rest on the
 * platform's font and text sizes and do not use the width caches.
 */
#include "imaging/text/mvTextElement.h"

#include <algorithm>

namespace sp {

TTextElement::TTextElement(const TFontParams& font, TRunDirectionOverride direction)
    : Direction(direction), Font(font) {}

int32_t TTextElement::GETSUBSTRINGWIDTH(int32_t start, int32_t count) {
  if (start == 1 && count >= Length) return GETTEXTWIDTH();
  // Out-of-range arguments go to the platform's measurement as they are, since they could index
  // outside the caches.
  if (count < 1 || start < 1 || start > Length) return GETWIDTHEX(start, count);
  count = std::min(count, Length - start + 1);
  const bool prefix = start == 1;
  const bool suffix = start + count - 1 == Length;
  const auto cache = [this](std::vector<int32_t>& widths) -> int32_t& {
    // Minus 1 marks a width not yet measured; the slot for count characters is count - 1.
    if (widths.empty()) widths.assign(Length, -1);
    return widths[0];
  };
  if (prefix) {
    cache(PrefixWidths);
    if (PrefixWidths[count - 1] >= 0) return PrefixWidths[count - 1];
  }
  if (suffix) {
    cache(SuffixWidths);
    if (SuffixWidths[count - 1] >= 0) return SuffixWidths[count - 1];
  }
  const int32_t width = GETWIDTHEX(start, count);
  if (prefix) PrefixWidths[count - 1] = width;
  if (suffix) SuffixWidths[count - 1] = width;
  return width;
}

int32_t TTextElement::GETLINEBREAKCOUNT(int32_t start, int32_t width, const TNextBreakFunc& next) {
  start = std::clamp(start, 1, std::max(Length, 1));
  int32_t n = Length - start + 1;
  if (GETTEXTWIDTH() <= width) return n;
  while (n > 0 && GETSUBSTRINGWIDTH(start, n) > width) {
    const int32_t shorter = next ? next(start, n) : n - 1;
    // A candidate that is not shorter would ask for ever: take one character less instead.
    n = shorter < n ? shorter : n - 1;
  }
  // The result is 0 when not even one character fits.
  return std::max(n, 0);
}

TRect TTextElement::GETBACKGROUNDRECT(TPoint origin) {
  const TFontSize size = GETFONTSIZE();
  return {origin.X, origin.Y, origin.X + GETTEXTWIDTH(), origin.Y + size.Height};
}

TRect TTextElement::GETINVALIDATERECT(TPoint origin) {
  const TFontSize size = GETFONTSIZE();
  const TTextSize text = GETTEXTSIZE();
  TRect r{0, origin.Y, 0, origin.Y + size.Height};
  const bool lines = (Font.Style & (fsUnderline | fsStrikeOut)) != 0;
  if (!GETTRANSPARENT() || lines) {
    r.Left = std::min(origin.X, origin.X + text.Leading);
    const int32_t bodyEnd = origin.X + text.Leading + text.Body;
    // With origin 10, leading -2, body 50 and trailing -3 the sides are 8 and 58, then 59 with the
    // extra pixel.
    r.Right = std::max(bodyEnd, bodyEnd + text.Trailing);
  } else {
    r.Left = origin.X + text.Leading;
    r.Right = r.Left + text.Body;
  }
  r.Right += 1;
  if (Font.Style & fsUnderline)
    r.Bottom = std::max(r.Bottom, r.Top + size.Ascent - GETUNDERLINEPOS() + GETUNDERLINEWIDTH());
  return r;
}

}  // namespace sp
