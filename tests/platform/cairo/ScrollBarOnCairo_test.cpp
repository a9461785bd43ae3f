// Scroll bars painted by the in-memory frame tree through the context surface over a cairo image
// surface, arrows from the platform's bitmaps: a horizontal bar with its page-forward part held, a
// vertical one with its down arrow held and a disabled vertical one. Compared with a committed
// image; SP_UPDATE_GOLDEN=1 writes it anew (look at it before committing it).
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "CairoControlFixtures.h"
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
  test::GreyFrameColours(styles.get());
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

    TRef<TImageContextSurface> surface = test::PaintedOnLightGrey(root.get(), kWidth, kHeight);

    const std::string golden = std::string(SP_PLATFORM_TEST_DATA) + "/scroll_bars_cairo_golden.png";
    const int worst = test::GoldenDifference(surface->GETTARGET(), golden);
    EXPECT_GE(worst, 0) << golden << " is missing or of another size";
    EXPECT_LE(worst, 8);
  }
  TFrameControl::COLLECTGARBAGECONTROLS();
  // The screens' units are not up in this runner: the arrows they would free at the end go here.
  CLEARARROWCACHE();
}

}  // namespace
}  // namespace sp
