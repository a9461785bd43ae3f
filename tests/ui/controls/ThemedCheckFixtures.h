// The control tree for the themed check box and radio button tests, with styles whose control font
// is 16 pixels high (so the vector themes' glyph is 14 pixels square) and a focus pattern; the
// mouse through the frames, the picture a glyph shows and the paint calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AnimationClock.h"
#include "ControlTreeFixture.h"
#include "RecordingSurface.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/controls/mvThemedAnimatedControl.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp::test {

// A focus helper whose answer the test sets; put in the root's tags before the controls are made.
class TSwitchFocusHelper : public TFocusHelper {
 public:
  using TFocusHelper::TFocusHelper;
  bool FOCUSVISIBLE() override { return Visible; }
  bool Visible = true;
};

class ThemedCheckTree : public ControlTreeTest {
 protected:
  void SetUp() override {
    ControlTreeTest::SetUp();
    Styles->ControlFont.Size = 16;
    Styles->FaceColor = FCOLORA(192, 192, 192, 255);
    Styles->FocusPattern = ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(2, 2, PF_BGRA8), true, u"dots");
  }

  // A mouse event at a point of the root's coordinates: 0 move, 1 down, 2 up, 3 double click.
  void Mouse(TMouseAction action, int32_t x, int32_t y, int32_t button = 1) {
    RootFrame->MOUSE(action, action == 0 ? 0 : button, {x, y});
  }
  // The tag of the picture a glyph part shows; "" for none.
  static std::string Shown(TThemedControlAnimatedPart* part) {
    TImage* image = nullptr;
    TPoint offset;
    if (!part || !part->Images || !part->Images->GETSNAPSHOT(image, offset)) return "";
    return std::string(image->Params.Name.begin(), image->Params.Name.end());
  }
  // The rectangles the focus pattern was drawn into, in the root's coordinates.
  std::vector<TRect> FocusTiles() {
    TRef<TRecordingSurface> surface(new TRecordingSurface);
    RootFrame->PAINT(surface.get());
    std::vector<TRect> out;
    for (const TSurfaceCall& c : surface->Of(TSurfaceCall::Image))
      if (c.Object == Styles->FocusPattern) out.push_back(c.Rect);
    return out;
  }
  static TRect Bounds(const std::vector<TRect>& rects) {
    if (rects.empty()) return {};
    TRect b = rects.front();
    for (const TRect& r : rects)
      b = {std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
           std::max(b.Bottom, r.Bottom)};
    return b;
  }

  TAnimationClock Clock;
};

}  // namespace sp::test
