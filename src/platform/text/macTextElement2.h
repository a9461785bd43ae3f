// A line of text laid out glyph by glyph for the vectoriser: every character is outlined in the
// text's font, or in a fallback font when that one lacks it, and placed at the sum of the
// advances before it. Fonts come from fontconfig and FreeType (see FontFaces).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "imaging/text/mvTextElement.h"
#include "imaging/text/mvTextVectorizer.h"
#include "platform/text/FontFaces.h"
#include "platform/text/macFontSelector.h"

namespace sp {

// The font id of a laid-out glyph names the requested font, its bold and italic and the size,
// "Helvetica,BI,12"; with the character as glyph code it is all GETGLYPHPATH2 needs.
std::u16string GLYPHFONTID(const std::u16string& name, float size, TFontStyleSet styles);
// False for a font id that GLYPHFONTID did not make.
bool PARSEGLYPHFONTID(const std::u16string& id, std::u16string& name, float& size,
                      TFontStyleSet& styles);

class TTextElement2 : public TTextElementEx {
 public:
  TTextElement2(const TFontParams& params, const std::u16string& text);

  TFontSize GETFONTSIZE() override;
  // 0-based character boundary, 0 to the length.
  int32_t GETCARETPOS(int32_t index) override;
  int32_t GETLIGATURE(int32_t) override { return 0; }
  int32_t GETUNDERLINEWIDTH() override { return 0; }
  int32_t GETUNDERLINEPOS() override { return 0; }
  int32_t GETWIDTHEX(int32_t start, int32_t count) override;
  TTextSize GETTEXTSIZE() override;
  TTextElement* COPY() override;
  TTextElement* GETSUBELEMENT(int32_t count) override;
  int32_t GETGLYPHCOUNT() override { return int32_t(Glyphs.size()); }
  std::vector<TGlyphInfo> GETGLYPHSINFO() override { return Glyphs; }

  // The outline of a glyph this or another element laid out, y upwards; empty when no font
  // has its character or the id is not one of ours.
  TPath GETGLYPHPATH2(const TGlyphId& glyph);
  // Underline and strike-out of the element's font.
  TFontLineMetrics GETLINEMETRICS() const;

 protected:
  void DISPOSE() override;

 private:
  void CREATEFONT();
  void CONVERTFONTSTYLE();
  void SETTEXT(const std::u16string& text);
  void INITGLYPHINFO();
  TFontSelector* Selector();

  TFontRef FontRef;
  std::u16string FontName;
  float Size = 0;
  TFontStyleSet Styles = 0;
  std::u16string Text;
  std::vector<TGlyphInfo> Glyphs;
  std::vector<int32_t> Carets;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  TRef<TFontSelector> FontSelector;
};

}  // namespace sp
