// A panel with a brush and a centred text, and image controls drawn plainly over a background
// colour, through a rotated and scaled basis, and disabled at half alpha, painted by the in-memory
// frame tree through the context surface over a cairo image surface with the platform's Pango
// text element. Compared with a committed image; SP_UPDATE_GOLDEN=1 writes it anew (look at it
// before committing it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CairoControlFixtures.h"
#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/cairo/macDrawFrames.h"
#include "ui/controls/mvCommFrameControls.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 200, kHeight = 100;

class TSolidBrush : public TFrameBrush {
 public:
  explicit TSolidBrush(TFColorA color) : Color(color) {}
  void PAINT(TDrawSurface* surface, const TRect& r) override { surface->FILLRECT(r, Color); }
  TFColorA Color;
};

// 24 × 24 in four quadrants: opaque red, green at alpha 128, opaque blue, and a transparent one
// with a diagonal of opaque black; straight alpha.
TRef<TImage> QuadrantImage() {
  TMacBitmap* bitmap = ALLOCMACBITMAP(24, 24);
  for (int32_t y = 0; y < 24; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < 24; ++x) {
      TFColorA c;
      if (x < 12 && y < 12)
        c = FCOLORA(220, 40, 40, 255);
      else if (y < 12)
        c = FCOLORA(40, 180, 60, 128);
      else if (x < 12)
        c = FCOLORA(40, 60, 200, 255);
      else
        c = x == y ? CLA_BLACK : CLA_TRANSPARENT;
      row[x] = c;
    }
  }
  return TRef<TImage>(ALLOCMACIMAGEWRAPPER(bitmap, true, u"quadrants"));
}

TEST(CommFrameControlsOnCairo, PanelAndImagesMatchTheGoldenImage) {
  test::TFrameTree tree;
  tree.MakeText = test::PangoText();
  TRef<TControlStyles> styles = test::DejaVuStyles({20, 20, 60});
  styles->CtrlBrush = new TSolidBrush(FCOLORA(210, 225, 240, 255));
  TControlStyles* saved = DEFCONTROLSTYLES;
  DEFCONTROLSTYLES = styles.get();
  TRef<TImage> picture = QuadrantImage();
  {
    TRef<TRootControl> root(new TRootControl(new test::TMemoryFrame(&tree)));
    root->SETSIZE(kWidth, kHeight);
    // The screens' units are not up in this runner: the controls are made directly.
    TFramePanel* panel = DEFALLOCFRAMEPANEL(root->ADDFRAME(), nullptr);
    panel->SETORIGIN(4, 4);
    panel->SETSIZE(192, 28);
    panel->SETTEXT(u"Panel text");

    TFrameImage* plain = DEFALLOCFRAMEIMAGE(root->ADDFRAME(), nullptr);
    plain->SETORIGIN(4, 40);
    plain->SETSIZE(32, 32);
    plain->SETIMAGE(picture.get(), false);
    plain->SETBKCOLOR(FCOLORA(250, 240, 160, 255));

    // A quarter of the way round and half as large again, the picture's corner at (40, 2).
    TFrameImage* turned = DEFALLOCFRAMEIMAGE(root->ADDFRAME(), nullptr);
    turned->SETORIGIN(50, 40);
    turned->SETSIZE(70, 56);
    turned->SETIMAGE(picture.get(), false);
    turned->DrawMode = 1;
    const float c = 1.5f * std::cos(0.5f), s = 1.5f * std::sin(0.5f);
    turned->SETBASIS({40, 2}, {c, s}, {-s, c});

    TFrameImage* disabled = DEFALLOCFRAMEIMAGE(root->ADDFRAME(), nullptr);
    disabled->SETORIGIN(140, 40);
    disabled->SETSIZE(32, 32);
    disabled->SETIMAGE(picture.get(), false);
    disabled->SETENABLED(false);

    TRef<TImageContextSurface> surface = test::PaintedOnLightGrey(root.get(), kWidth, kHeight);
    const int worst = test::GoldenDifference(surface.get(), "comm_frame_controls_cairo_golden.png");
    EXPECT_GE(worst, 0) << "the golden image is missing or of another size";
    EXPECT_LE(worst, 8);
  }
  TFrameControl::COLLECTGARBAGECONTROLS();
  DEFCONTROLSTYLES = saved;
}

}  // namespace
}  // namespace sp
