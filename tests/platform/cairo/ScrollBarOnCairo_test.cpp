// Scroll bars painted by the in-memory frame tree through the context surface over a cairo image
// surface, arrows from the platform's bitmaps: a horizontal bar with its page-forward part held, a
// vertical one with its down arrow held and a disabled vertical one. Compared with a committed
// image; SP_UPDATE_GOLDEN=1 writes it anew (look at it before committing it).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../support/FrameTreeFixtures.h"
#include "platform/cairo/macDrawFrames.h"
#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvSimpleFrameScrollBar.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 120, kHeight = 130;

// A left-button press at a point of the bar, as a frame delivers it.
void PressAt(TFrameControl* bar, TPoint local) {
  TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
  mouse->Action = 1;
  mouse->Button = 1;
  mouse->Pos = local;
  mouse->AbsPos = bar->CLIENTTOABSOLUTE(local.X, local.Y);
  mouse->HitCode = bar->MOUSEHITTEST(mouse.get());
  bar->DOMOUSE(mouse.get());
}

TEST(ScrollBarOnCairo, HeldAndDisabledBarsMatchTheGoldenImage) {
  test::TFrameTree tree;
  TRef<TControlStyles> styles(new TControlStyles);
  styles->FaceColor = FCOLORA(212, 208, 200, 255);
  styles->TextColor = FCOLORA(0, 0, 0, 255);
  styles->HighlightColor = FCOLORA(255, 255, 255, 255);
  styles->LightColor = FCOLORA(236, 233, 216, 255);
  styles->ShadowColor = FCOLORA(128, 128, 128, 255);
  styles->DarkShadowColor = FCOLORA(64, 64, 64, 255);
  {
    TRef<TRootControl> root(new TRootControl(new test::TMemoryFrame(&tree)));
    root->SETSIZE(kWidth, kHeight);
    auto* horizontal = new TSimpleScrollBar(root->ADDFRAME(), styles.get(), 1);
    horizontal->SETORIGIN(6, 6);
    horizontal->SETSIZE(108, 0);
    horizontal->SETPARAMS(0.2f, 0.3f);
    auto* vertical = new TSimpleScrollBar(root->ADDFRAME(), styles.get(), 0);
    vertical->SETORIGIN(20, 30);
    vertical->SETSIZE(0, 94);
    vertical->SETPARAMS(0.5f, 0.4f);
    auto* disabled = new TSimpleScrollBar(root->ADDFRAME(), styles.get(), 2);
    disabled->SETORIGIN(60, 30);
    disabled->SETSIZE(0, 94);
    disabled->SETPARAMS(0.7f, 0.25f);
    disabled->SETENABLED(false);
    PressAt(horizontal, {100 - 17, 8});
    PressAt(vertical, {8, 94 - 5});
    ASSERT_EQ(horizontal->HotPart, SBP_PAGEFORWARD);
    ASSERT_EQ(vertical->HotPart, SBP_FORWARDARROW);

    TRef<TImageContextSurface> surface(new TImageContextSurface(kWidth, kHeight));
    surface->FILLRECT({0, 0, kWidth, kHeight}, {245, 245, 245, 255});
    static_cast<test::TMemoryFrame*>(root->Frame)->PAINT(surface.get());
    cairo_surface_flush(surface->GETTARGET());

    const std::string golden = std::string(SP_PLATFORM_TEST_DATA) + "/scroll_bars_cairo_golden.png";
    if (std::getenv("SP_UPDATE_GOLDEN")) {
      ASSERT_EQ(cairo_surface_write_to_png(surface->GETTARGET(), golden.c_str()),
                CAIRO_STATUS_SUCCESS);
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << golden;
    ASSERT_EQ(cairo_image_surface_get_width(expected), kWidth);
    ASSERT_EQ(cairo_image_surface_get_height(expected), kHeight);
    cairo_surface_flush(expected);
    const uint8_t* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    int worst = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        const uint32_t got = surface->GETPIXEL(x, y);
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)));
      }
    cairo_surface_destroy(expected);
    EXPECT_LE(worst, 8);
  }
  TFrameControl::COLLECTGARBAGECONTROLS();
  // The screens' units are not up in this runner: the arrows they would free at the end go here.
  CLEARARROWCACHE();
}

}  // namespace
}  // namespace sp
