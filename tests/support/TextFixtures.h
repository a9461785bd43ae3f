// A hand-made test font ("TestFont") as a glyph-cache stream, and a scripted vectoriser that lays
// out its letters, so that text pixels do not depend on the fonts installed.
//
// Units: the font is taken at size 100; y grows downwards from the baseline. Glyph "A" (code 65)
// is a 50 × 70 square, "B" (66) a triangle whose top side is a quadratic curve peaking 70 above
// the baseline; both advance 70 with 10 on either side. The font's ascent is 80, its descent 20.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"
#include "imaging/text/mvGlyphCache.h"

namespace sp::test {

inline constexpr const char16_t* kTestFont = u"TestFont";
inline constexpr float kTestSize = 100;

inline TPath TestGlyphPath(uint16_t code) {
  TPath p;
  if (code == 65) {
    ALLOCPATHITEMEX(p, 10, -70, PK_MOVETO);
    ALLOCPATHITEMEX(p, 60, -70, PK_LINETO);
    ALLOCPATHITEMEX(p, 60, 0, PK_LINETO);
    ALLOCPATHITEMEX(p, 10, 0, PK_LINETO);
    ALLOCPATHITEMEX(p, 10, -70, PK_CLOSE);
  } else if (code == 66) {
    ALLOCPATHITEMEX(p, 10, 0, PK_MOVETO);
    ALLOCPATHITEMEX(p, 35, -140, PK_QUADRATIC);
    ALLOCPATHITEMEX(p, 60, 0, PK_LINETO);
    ALLOCPATHITEMEX(p, 10, 0, PK_CLOSE);
  }
  return p;
}

inline TGlyphInfo TestGlyphInfo(uint16_t code, int32_t position = 0) {
  TGlyphInfo g;
  g.FontId = kTestFont;
  g.Code = code;
  g.RefSize = kTestSize;
  g.Leading = 10;
  g.Body = 50;
  g.Trailing = 10;
  g.Width = 70;
  g.Metrics[0] = 70;
  g.Metrics[1] = 0;
  g.Position = position;
  return g;
}

inline TVectorFontMetrics TestFontMetrics() { return {80, 20, -10, 5, 30, 5}; }

inline void WriteWide(TStream* s, const std::u16string& text) {
  s->WRITEINTEGER(int32_t(text.size()));
  s->WRITEWIDESTRING(text);
}

// The "VectTextCache: TestFont" stream.
inline TRef<TStream> TestFontCacheStream() {
  TRef<TStream> s(new TMemoryStream);
  s->WRITEINTEGER(2);
  WriteWide(s.get(), kTestFont);
  for (uint16_t code : {65, 66}) {
    const TGlyphInfo g = TestGlyphInfo(code);
    const TPath path = TestGlyphPath(code);
    s->WRITEWORD(g.Code);
    for (int32_t v : {g.Leading, g.Body, g.Trailing, g.Metrics[0], g.Metrics[1]}) s->WRITEINTEGER(v);
    s->WRITESINGLE(g.RefSize);
    s->WRITEINTEGER(path.Count);
    for (int32_t i = 0; i < path.Count; ++i) {
      s->WRITESINGLE(path.Items[i].X);
      s->WRITESINGLE(path.Items[i].Y);
      s->WRITEINTEGER(path.Items[i].Kind);
    }
  }
  s->SETPOSITION(0);
  return s;
}

// Loads the test font into GLYPHSTORAGE (once) and answers its cache.
inline TGlyphCache* LoadTestFont() {
  int32_t index = 0;
  if (TGlyphCache* c = GLYPHSTORAGE->FINDFONT(kTestFont, index)) return c;
  TGlyphCache* cache = new TGlyphCache;
  READCACHEFROMSTREAM(cache, TestFontCacheStream().get());
  GLYPHSTORAGE->ADDCACHE(cache);
  return cache;
}

// A vector text of the given lines of "A" and "B" letters in the test font at size.
inline TRef<TCachedVectorText> TestText(const std::vector<std::u16string>& lines,
                                        float size = kTestSize) {
  TRef<TCachedVectorText> t(new TCachedVectorText(int32_t(lines.size())));
  t->Metrics = TestFontMetrics();
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = 0; j < lines[i].size(); ++j)
      t->GETLINE(int32_t(i))->ADD(kTestFont, lines[i][j], int32_t(j) * 70, size);
  return t;
}

// A laid-out line of the test font: one glyph a character at 70-unit steps.
class TScriptedElement : public TTextElementEx {
 public:
  TScriptedElement(const TFontParams& font, std::u16string text)
      : TTextElementEx(font, 0), Text(std::move(text)) {
    Length = int32_t(Text.size());
  }
  TFontSize GETFONTSIZE() override { return {80, 20, 100}; }
  int32_t GETCARETPOS(int32_t index) override { return (index - 1) * 70; }
  int32_t GETLIGATURE(int32_t) override { return 1; }
  int32_t GETUNDERLINEWIDTH() override { return 5; }
  int32_t GETUNDERLINEPOS() override { return -10; }
  int32_t GETWIDTHEX(int32_t, int32_t count) override {
    ++Measured;
    return count * 70;
  }
  TTextSize GETTEXTSIZE() override { return {10, Length * 70 - 20, 10, Length * 70}; }
  TTextElement* COPY() override { return new TScriptedElement(Font, Text); }
  TTextElement* GETSUBELEMENT(int32_t count) override {
    return new TScriptedElement(Font, Text.substr(0, size_t(std::clamp(count, 0, Length))));
  }
  int32_t GETGLYPHCOUNT() override { return Length; }
  std::vector<TGlyphInfo> GETGLYPHSINFO() override {
    std::vector<TGlyphInfo> glyphs;
    for (int32_t i = 0; i < Length; ++i) {
      TGlyphInfo g = TestGlyphInfo(Text[i], i * 70);
      g.FontId = Font.Name;
      glyphs.push_back(g);
    }
    return glyphs;
  }
  int32_t Measured = 0;

 private:
  std::u16string Text;
};

// Knows only the test font; counts the outlines it is asked for.
class TScriptedVectorizer : public TVectorizer {
 public:
  static inline int32_t GlyphRequests = 0;
  TTextElementEx* ALLOCTEXT(const TFontParams& font, const std::u16string& line) override {
    return new TScriptedElement(font, line);
  }
  bool GETGLYPH(const TGlyphId& glyph, TPath& path) override {
    ++GlyphRequests;
    path = TestGlyphPath(glyph.Code);
    return path.Count > 0;
  }
  TVectorFontMetrics GETFONTMETRICS(const TFontParams&) override { return TestFontMetrics(); }
  bool TRUETYPECHECK(const TFontParams& font) override { return font.Name == kTestFont; }
};

inline TVectorizer* AllocScriptedVectorizer() { return new TScriptedVectorizer; }

// Installs the scripted vectoriser for a scope.
struct ScriptedVectorizerScope {
  TAllocVectorizerFunc Saved = ALLOCVECTORIZER;
  ScriptedVectorizerScope() { ALLOCVECTORIZER = AllocScriptedVectorizer; }
  ~ScriptedVectorizerScope() { ALLOCVECTORIZER = Saved; }
};

}  // namespace sp::test
