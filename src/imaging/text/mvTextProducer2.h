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
  TFloatPoint GlyphOffset;
  float CurScale = 1;
};

}  // namespace sp
