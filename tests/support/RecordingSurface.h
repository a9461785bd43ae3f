// A draw surface that keeps every call with its arguments, for the frame controls' paint tests.
// Text elements are named by their text when they are fixed-advance elements (FixedTextElements.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FixedTextElements.h"
#include "imaging/images/mvImage.h"
#include "ui/controls/mvDrawSurface.h"

namespace sp::test {

struct TSurfaceCall {
  enum TKind { FillRect, Text, Image, TransformedImage };
  TKind Kind = FillRect;
  TRect Rect;  // the fill, the clip of a text, the visible part of an image, a source rectangle
  TFColorA Color;
  TPoint Pos;  // where a text or an image goes
  const void* Object = nullptr;  // the element or the image
  std::u16string ElementText;
  TBasis Basis;
  uint8_t Smooth = 0;
};

class TRecordingSurface : public TDrawSurface {
 public:
  void FILLRECT(const TRect& r, TFColorA color) override {
    TSurfaceCall c;
    c.Kind = TSurfaceCall::FillRect;
    c.Rect = r;
    c.Color = color;
    Calls.push_back(c);
  }
  void DRAWTEXT(TTextElement* element, TPoint& pos, const TRect& clip) override {
    TSurfaceCall c;
    c.Kind = TSurfaceCall::Text;
    c.Rect = clip;
    c.Pos = pos;
    c.Object = element;
    if (auto* fixed = dynamic_cast<TFixedTextElement*>(element)) c.ElementText = fixed->Text;
    Calls.push_back(c);
  }
  void DRAWIMAGE(TImage* image, const TRect& r, int32_t x, int32_t y) override {
    TSurfaceCall c;
    c.Kind = TSurfaceCall::Image;
    c.Rect = r;
    c.Pos = {x, y};
    c.Object = image;
    Calls.push_back(c);
  }
  void DRAWTRANSFORMEDIMAGE(TImage* image, const TBasis& basis, const TRect& source,
                            uint8_t smooth) override {
    TSurfaceCall c;
    c.Kind = TSurfaceCall::TransformedImage;
    c.Rect = source;
    c.Object = image;
    c.Basis = basis;
    c.Smooth = smooth;
    Calls.push_back(c);
  }

  // The calls of one kind.
  std::vector<TSurfaceCall> Of(TSurfaceCall::TKind kind) const {
    std::vector<TSurfaceCall> out;
    for (const TSurfaceCall& c : Calls)
      if (c.Kind == kind) out.push_back(c);
    return out;
  }

  std::vector<TSurfaceCall> Calls;
};

}  // namespace sp::test
