// The platform's glyph vectoriser for texts whose outlines a show does not store: lines are laid
// out by TTextElement2 and glyphs outlined through fontconfig and FreeType, y turned downwards
// for the rasteriser. Its initialisation fills the vectoriser hook.
#pragma once

#include "base/core/SysObj2.h"
#include "imaging/text/mvTextVectorizer.h"
#include "platform/text/macTextElement2.h"

namespace sp {

class TMacVectorizer2 : public TVectorizer {
 public:
  TTextElementEx* ALLOCTEXT(const TFontParams& font, const std::u16string& line) override;
  bool GETGLYPH(const TGlyphId& glyph, TPath& path) override;
  TVectorFontMetrics GETFONTMETRICS(const TFontParams& font) override;
  // Every font name is usable: fontconfig substitutes the ones not installed.
  bool TRUETYPECHECK(const TFontParams&) override { return true; }

 protected:
  void DISPOSE() override;

 private:
  TRef<TTextElement2> Element;
};

TVectorizer* ALLOCMACVECTORIZER();

namespace macTextVectorizer2 {
void InitUnit();
void DoneUnit();
}  // namespace macTextVectorizer2

}  // namespace sp
