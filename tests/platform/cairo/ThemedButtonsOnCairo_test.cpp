// Themed push buttons in their main states (normal, pressed by the mouse, default, focused with a
// dotted focus frame, disabled), painted by the in-memory frame tree through the context surface
// over a cairo image surface with the platform's Pango text element; the theme's pictures are the
// platform's bitmaps. Compared with a committed image; SP_UPDATE_GOLDEN=1 writes it anew (look at
// it before committing it).
#include <gtest/gtest.h>

#include <string>

#include "CairoControlFixtures.h"
#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/cairo/macDrawFrames.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvThemedButton.h"

namespace sp {
namespace {

using namespace mvThemedButtonTheme;

constexpr int32_t kWidth = 260, kHeight = 100;

// Every other pixel of a row opaque black, the others transparent.
TImage* DottedPattern() {
  TMacBitmap* bitmap = ALLOCMACBITMAP(2, 1);
  auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(0));
  row[0] = CLA_BLACK;
  row[1] = CLA_TRANSPARENT;
  return ALLOCMACIMAGEWRAPPER(bitmap, true, u"dots");
}

TEST(ThemedButtonsOnCairo, MainStatesMatchTheGoldenImage) {
  test::TFrameTree tree;
  tree.MakeText = test::PangoText();
  TRef<TControlStyles> styles = test::DejaVuStyles({0, 0, 0});
  test::GreyFrameColours(styles.get());
  styles->FocusPattern = DottedPattern();
  // The screens' units are not up in this runner: theme and buttons are made directly, and the
  // buttons' captions come from the caption unit's allocator for this test only.
  const TAllocFrameCaptionFunc savedCaption = ALLOCFRAMECAPTION;
  ALLOCFRAMECAPTION = DEFALLOCFRAMECAPTION;
  auto* theme = new TButtonTheme(styles.get());
  // The focused button shows the focus alone, not the default that focus would give it.
  const uint8_t savedByFocus = DEFAULTBYFOCUS;
  DEFAULTBYFOCUS = 0;
  {
    TRef<TRootControl> root(new TRootControl(new test::TMemoryFrame(&tree)));
    root->SETSIZE(kWidth, kHeight);
    auto button = [&](const char16_t* caption, TPoint at) {
      auto* b = new TThemedFrameButton(root->ADDFRAME(), styles.get(), theme);
      b->GETCAPTION()->SETTEXT(caption);
      b->SETORIGIN(at.X, at.Y);
      return b;
    };
    TThemedFrameButton* normal = button(u"Normal", {6, 6});
    TThemedFrameButton* pressed = button(u"Pressed", {134, 6});
    TThemedFrameButton* defaulted = button(u"Default", {6, 38});
    TThemedFrameButton* focused = button(u"Focused", {134, 38});
    TThemedFrameButton* disabled = button(u"Disabled", {6, 70});
    pressed->SETHOT(true);
    pressed->SETMOUSEPRESSED(true);
    defaulted->ButtonHandler->SETDEFAULT(defaulted);
    focused->SETFOCUS();
    disabled->SETENABLED(false);
    const struct {
      TThemedFrameButton* Button;
      TButtonState State;
    } expected[] = {{normal, 0},
                    {pressed, BS_PRESSED | BS_HOT},
                    {defaulted, BS_DEFAULT},
                    {focused, BS_FOCUSED},
                    {disabled, BS_DISABLED}};
    for (const auto& e : expected) {
      ASSERT_EQ(e.Button->GETBUTTONSTATE(), e.State);
      // Sized by the theme from the font: room for each in its cell of the picture.
      ASSERT_LE(e.Button->Width, 122);
      ASSERT_LE(e.Button->Height, 30);
    }

    TRef<TImageContextSurface> surface = test::PaintedOnLightGrey(root.get(), kWidth, kHeight);
    const int worst = test::GoldenDifference(surface.get(), "themed_buttons_cairo_golden.png");
    EXPECT_GE(worst, 0) << "the golden image is missing or of another size";
    EXPECT_LE(worst, 8);
  }
  TFrameControl::COLLECTGARBAGECONTROLS();
  DEFAULTBYFOCUS = savedByFocus;
  ALLOCFRAMECAPTION = savedCaption;
}

}  // namespace
}  // namespace sp
