// A small tree of frame controls painted by the in-memory frame tree through the context surface
// over a cairo image surface, with the platform's Pango text element: a root, a caption shortened
// with an ellipsis beside a child control, and a brush of tiles. Compared with a committed image;
// SP_UPDATE_GOLDEN=1 writes it anew (look at it before committing it).
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "CairoControlFixtures.h"
#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/cairo/macDrawFrames.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 160, kHeight = 60;

// A checker of two colours, 4 × 4 pixels a square.
TRef<TImage> CheckerImage() {
  TMacBitmap* bitmap = ALLOCMACBITMAP(8, 8);
  for (int32_t y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < 8; ++x)
      row[x] = ((x / 4 + y / 4) % 2) ? TFColorA{200, 120, 40, 255} : TFColorA{40, 160, 220, 255};
  }
  return TRef<TImage>(ALLOCMACIMAGEWRAPPER(bitmap, true, u"checker"));
}

// Fills itself with a brush of tiles anchored at its origin.
class TBrushControl : public TFrameControl {
 public:
  TBrushControl(TDrawFrame* frame, TImage* image) : TFrameControl(frame), Image(image) {}
  void DOPAINT(TDrawSurface* surface) override {
    surface->FILLBRUSH({0, 0, Width, Height}, Image, {0, 0});
  }

 private:
  TImage* Image;
};

// A plain square child of the caption.
class TBoxControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DOPAINT(TDrawSurface* surface) override {
    surface->FILLRECT({0, 0, Width, Height}, {30, 30, 30, 255});
  }
};

TEST(FrameControlsOnCairo, ASmallTreeMatchesTheGoldenImage) {
  test::TFrameTree tree;
  tree.MakeText = test::PangoText();
  TRef<TControlStyles> styles = test::DejaVuStyles({20, 20, 20});
  TControlStyles* saved = DEFCONTROLSTYLES;
  DEFCONTROLSTYLES = styles.get();
  TRef<TImage> checker = CheckerImage();
  {
    TRef<TRootControl> root(new TRootControl(new test::TMemoryFrame(&tree)));
    root->SETSIZE(kWidth, kHeight);
    auto* brush = new TBrushControl(root->ADDFRAME(), checker.get());
    brush->SETORIGIN(4, 36);
    brush->SETSIZE(150, 18);
    // The screens' units are not up in this runner: the caption is made directly.
    auto* caption = new TFrameCaption(root->ADDFRAME());
    caption->SETTEXT(u"A caption far too long for its place");
    caption->SETORIGIN(4, 6);
    caption->SETSIZE(150, 24);
    auto* box = new TBoxControl(caption->ADDFRAME());
    box->SETSIZE(12, 12);

    TRef<TImageContextSurface> surface = test::PaintedOnLightGrey(root.get(), kWidth, kHeight);
    const int worst = test::GoldenDifference(surface.get(), "frame_controls_cairo_golden.png");
    EXPECT_GE(worst, 0) << "the golden image is missing or of another size";
    EXPECT_LE(worst, 8);
  }
  TFrameControl::COLLECTGARBAGECONTROLS();
  DEFCONTROLSTYLES = saved;
}

}  // namespace
}  // namespace sp
