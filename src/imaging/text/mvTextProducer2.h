// Turns a vector text into a bitmap: lays its lines out, paints every glyph outline with the
// rasteriser, adds underline and strike-out bars, and composes the result over a background.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/containers/mvRectUtils.h"
#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/text/mvTextVectorizer.h"
#include "imaging/vector/mvRasterizerUtils.h"

namespace sp {

// True stops the work.
using TProducerProgress = std::function<bool()>;

// The closed rectangle as a path: left top, right top, right bottom, left bottom.
TPath GETUNDERLINEBAR(float left, float top, float right, float bottom);

class TTextProducer : public TRefObject {
 public:
  // Frees the previous text when it was owned; a nil text is never owned.
  void SETTEXT(TVectorText* text, bool owns);
  TVectorText* GetText() const { return Text; }

  // A new image of the text; nil without a text.
  TImage* GETBITMAP(bool underline, bool strikeOut, const std::u16string& name, TFloatPoint offset,
                    double scale, TFColorA background, TFColorA textColour);
  TImage* GETBITMAP(TFColorA textColour, TFColorA background, double scale);

  float LineSpacing = 0;
  uint8_t Alignment = 0;
  // When not empty, only this rectangle of the whole picture is painted, into a bitmap of its
  // size; the lines are still laid out and aligned in the whole.
  TRect Part{};
  TProducerProgress OnProgress;
  // The box of every line painted, where it was painted.
  TRectList InvalidateRects;

 protected:
  void DISPOSE() override;

 private:
  TFloatPoint MODIFYPOINT(TFloatPoint p) const;
  bool Stopped() const { return OnProgress && OnProgress(); }
  void PaintBar(float right, float position, float thickness);
  void ComposeOverBackground(TBitmap* bitmap, TFColorA background);

  TVectorText* Text = nullptr;
  bool OwnsText = false;
  TRef<TRasterHelper> Helper;
  // In double: far parts of a huge text lie millions of pixels from the picture's origin.
  double GlyphOffsetX = 0, GlyphOffsetY = 0;
  double CurScale = 1;
};

}  // namespace sp
