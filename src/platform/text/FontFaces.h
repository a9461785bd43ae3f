// The platform's font object behind the glyph vectoriser: installed fonts are looked up with
// fontconfig and read with FreeType, which give glyph lookups, metrics and outlines at a size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/pixels/mvColorTypes.h"
#include "imaging/vector/mvRasterizerTypes.h"

namespace sp {

class TFontFace;
// Faces are immutable and shared; the font file stays open while any face of it lives.
using TFontRef = std::shared_ptr<const TFontFace>;

// Upwards from the baseline, in pixels at the face's size.
struct TFontLineMetrics {
  float UnderlinePos = 0;
  float UnderlineThickness = 0;
  float StrikeOutPos = 0;
  float StrikeOutThickness = 0;
};

// A glyph's bounding box, y upwards.
struct TGlyphBounds {
  float X = 0, Y = 0, Width = 0, Height = 0;
};

struct TFaceFile;

class TFontFace {
 public:
  // The installed outline font fontconfig gives for the family and the bold and italic bits of
  // styles, at size pixels an em; an unknown family gives fontconfig's substitute. Nil only
  // when no font can be opened at all.
  static TFontRef FindByName(const std::u16string& family, float size, TFontStyleSet styles);
  // Fontconfig's choice of a font that has the character, led by the family and styles; nil
  // when no installed font has it.
  static TFontRef FindForCharacter(const std::u16string& family, char32_t ch, float size,
                                   TFontStyleSet styles);

  TFontFace(std::shared_ptr<TFaceFile> file, float size, bool hasStyles);

  // 0 when the font has no glyph for the character.
  uint32_t GlyphFor(char32_t ch) const;
  float Ascent() const;
  float Descent() const;
  float Advance(uint32_t glyph) const;
  // Appends the glyph's outline, y upwards; false when the glyph has no outline to give.
  bool Outline(uint32_t glyph, TPath& path) const;
  TGlyphBounds Bounds(uint32_t glyph) const;
  TFontLineMetrics LineMetrics() const;
  std::u16string Family() const;
  float Size() const { return FontSize; }
  // False when bold or italic was asked for and the family has no such face.
  bool HasStyles() const { return StylesFound; }

 private:
  float Scale() const;

  std::shared_ptr<TFaceFile> File;
  float FontSize = 0;
  bool StylesFound = true;
};

namespace FontFaces {
// Loads fontconfig's configuration and font list on a thread of its own (once a process), so
// that the first text finds them ready instead of loading them on its own way; a lookup in the
// meantime waits for that load. Threads: any.
void LOADCONFIGAHEAD();
// Closes every cached font file; faces still held stay usable.
void DoneUnit();
}  // namespace FontFaces

}  // namespace sp
