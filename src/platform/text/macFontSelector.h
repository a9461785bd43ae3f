// Picks, character by character, a font that has a glyph for it: the text's own font first, then
// a fixed list of fallback names, then whatever installed font fontconfig finds for the character.
// Names are resolved by fontconfig, glyphs looked up with FreeType (see FontFaces).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "imaging/pixels/mvColorTypes.h"
#include "platform/text/FontFaces.h"

namespace sp {

class TFontSelector : public TRefObject {
 public:
  TFontSelector();

  // The first font with a glyph for ch, in the styles' bold and italic; its glyph is kept in
  // LastGlyph. Nil, and LastGlyph 0, when no installed font has the character.
  TFontRef GETFONT(char16_t ch, float size, TFontStyleSet styles);

  std::vector<std::u16string> FallbackFonts;
  uint16_t FallbackCount = 0;
  uint16_t LastGlyph = 0;
  // Tried first when not empty.
  std::u16string PreferredFont;

 private:
  void SETHELPERFONTS();
  bool Accept(const TFontRef& font, char16_t ch);
};

}  // namespace sp
