// The abstract laid-out line of text that the platform's text layout implements: measurements,
// width caches of prefixes and suffixes, line breaking and the rectangles it paints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// One laid-out glyph as the platform reports it.
struct TGlyphInfo {
  std::u16string FontId;
  uint16_t Code = 0;
  // The font size at which outline and metrics were taken.
  float RefSize = 0;
  int32_t Leading = 0;
  int32_t Body = 0;
  int32_t Trailing = 0;
  int32_t Width = 0;  // the sum of the three
  // Ascent, descent and four further metrics.
  int32_t Metrics[6] = {};
  // The glyph's origin in the line.
  int32_t Position = 0;
};

struct TFontSize {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
};

struct TTextSize {
  int32_t Leading = 0;
  int32_t Body = 0;
  int32_t Trailing = 0;
  int32_t Total = 0;
};

// Which way the runs of a line go: 0 natural, others forced by the platform's layout.
using TRunDirectionOverride = uint8_t;

// (start, characters that did not fit) → the next shorter break candidate.
using TNextBreakFunc = std::function<int32_t(int32_t start, int32_t count)>;

class TTextElement : public TRefObject {
 public:
  TTextElement(const TFontParams& font, TRunDirectionOverride direction);

  virtual TFontSize GETFONTSIZE() = 0;
  virtual int32_t GETCARETPOS(int32_t index) = 0;
  virtual int32_t GETLIGATURE(int32_t index) = 0;
  virtual int32_t GETUNDERLINEWIDTH() = 0;
  virtual int32_t GETUNDERLINEPOS() = 0;
  // Width of count characters from the 1-based start.
  virtual int32_t GETWIDTHEX(int32_t start, int32_t count) = 0;
  virtual TTextSize GETTEXTSIZE() = 0;
  // The characters from start (1-based) that fit in width.
  virtual int32_t GETLINEBREAKCOUNT(int32_t start, int32_t width, const TNextBreakFunc& next);
  virtual TTextElement* COPY() = 0;
  // A new element of the first count characters, in the same font and direction; the caller
  // owns it.
  virtual TTextElement* GETSUBELEMENT(int32_t count) = 0;
  // Replaces the text and background colours in place; the measurements stay.
  virtual void SETFONTCOLORS(const TFontColors& colors) { Font.Colors = colors; }
  virtual TRect GETINVALIDATERECT(TPoint origin);
  virtual TRect GETBACKGROUNDRECT(TPoint origin);

  int32_t GETTEXTWIDTH() { return GETTEXTSIZE().Total; }
  bool GETTRANSPARENT() const { return Font.GETTRANSPARENT(); }
  int32_t GETSUBSTRINGWIDTH(int32_t start, int32_t count);
  int32_t GetLength() const { return Length; }
  const TFontParams& GetFont() const { return Font; }

 protected:
  std::vector<int32_t> PrefixWidths;
  std::vector<int32_t> SuffixWidths;
  TRunDirectionOverride Direction = 0;
  int32_t Length = 0;
  TFontParams Font;
};

// A text element that also gives its laid-out glyphs.
class TTextElementEx : public TTextElement {
 public:
  using TTextElement::TTextElement;
  virtual int32_t GETGLYPHCOUNT() = 0;
  virtual std::vector<TGlyphInfo> GETGLYPHSINFO() = 0;
};

}  // namespace sp
