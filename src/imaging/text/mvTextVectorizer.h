// Text as glyph outlines per line: the platform's glyph vectoriser behind its hook, the abstract
// vector text with its line layout, and the simple vector text that asks the vectoriser each time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "base/text/mvStrings.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/text/mvTextElement.h"
#include "imaging/vector/mvRasterizerTypes.h"

namespace sp {

// "Arial" at 72.
extern const TFontParams DEFFONTPARAMS;

// A glyph of one font.
struct TGlyphId {
  std::u16string FontId;
  uint16_t Code = 0;
};

// A font's default ascent and descent and its line metrics (positions upwards from the baseline).
struct TVectorFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  float UnderlinePos = 0;
  float UnderlineThickness = 0;
  float StrikeOutPos = 0;
  float StrikeOutThickness = 0;
};

class TVectorizer : public TRefObject {
 public:
  // A laid-out line for the caller to free.
  virtual TTextElementEx* ALLOCTEXT(const TFontParams& font, const std::u16string& line) = 0;
  // The glyph's outline in units of the layout's font size; false when it has none.
  virtual bool GETGLYPH(const TGlyphId& glyph, TPath& path) = 0;
  virtual TVectorFontMetrics GETFONTMETRICS(const TFontParams& font) = 0;
  virtual bool TRUETYPECHECK(const TFontParams& font) = 0;
};

using TAllocVectorizerFunc = TVectorizer* (*)();
TVectorizer* DEFALLOCVECTORIZER();
// Hook, filled by the platform's initialisation (base/core/Hooks.h); the default makes none.
extern THook<TAllocVectorizerFunc> ALLOCVECTORIZER;

// The extent of one line: ten fields, the last three unused here.
struct TTextItemSize {
  int32_t Leading = 0;
  int32_t Body = 0;
  int32_t Trailing = 0;
  int32_t Total = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  int32_t Reserved[3] = {};
};

struct TSmallGlyphInfo {
  int32_t Leading = 0;
  int32_t Body = 0;
  int32_t Trailing = 0;
  int32_t Width = 0;
  int32_t Metrics[6] = {};
  int32_t Position = 0;
};

// The layout of a vector text's lines at one scale and spacing.
struct TRasterData {
  // Each line's box relative to its origin (the baseline's left end).
  std::vector<TFloatRect> Boxes;
  std::vector<TFloatPoint> Origins;
  // Each line's inked rectangle in the block's frame.
  std::vector<TFloatRect> Ink;
  float BlockWidth = 0;
  float BlockHeight = 0;
  // How far any line's ink reaches beyond its box, per side (never negative).
  float OverLeft = 0, OverTop = 0, OverRight = 0, OverBottom = 0;
};

class TVectorText : public TRefObject {
 public:
  virtual TTextItemSize GETITEMSIZE(int32_t line) = 0;
  virtual int32_t GETGLYPHSCOUNT(int32_t line) = 0;
  // A new path for the caller.
  virtual TPath GETGLYPHDATA(int32_t line, int32_t index) = 0;
  virtual TSmallGlyphInfo GETGLYPHINFO(int32_t line, int32_t index) = 0;

  float GETFONTHEIGHT(double scale) const;
  TRasterData GETRASTERDATA(double scale, double spacing);
  TFloatSize GETBMPSIZE(double scale, double spacing);
  TFloatRect GETBLACKBOX(double scale, double spacing);

  int32_t LineCount = 0;
  TVectorFontMetrics Metrics;
};

// Asks the vectoriser and the laid-out lines on every query.
class TSimpleVectorText : public TVectorText {
 public:
  // Takes over the vectoriser.
  TSimpleVectorText(TVectorizer* vectorizer, const TFontParams& font, TStringList* lines);

  TTextItemSize GETITEMSIZE(int32_t line) override;
  int32_t GETGLYPHSCOUNT(int32_t line) override;
  TPath GETGLYPHDATA(int32_t line, int32_t index) override;
  TSmallGlyphInfo GETGLYPHINFO(int32_t line, int32_t index) override;

 protected:
  void DISPOSE() override;

 private:
  TTextElementEx* Element(int32_t line);
  TGlyphInfo Glyph(int32_t line, int32_t index);

  TRef<TVectorizer> Vectorizer;
  TRef<TList> Elements;
};

// nil when the platform has no vectoriser.
TVectorText* ALLOCVECTORTEXT(const TFontParams& font, TStringList* lines);

}  // namespace sp
