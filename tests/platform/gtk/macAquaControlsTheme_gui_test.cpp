// The desktop look's themes on a display under Adwaita (no user settings, scale 1, the font fixed),
// brought up in the program's order: GTK, the platform's styles, then the widget framework. The
// measured metrics against real GTK widgets, the pictures' sizes and offsets, which theme the
// framework's controls get, and a check box asking for each state's picture once. Runs in a
// child process: GTK reads its theme and settings once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "FixedGtkTheme.h"
#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"
#include "SelfProcess.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "imaging/images/mvImage.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macAquaControlsTheme.h"
#include "platform/gtk/macFrameButtonsTheme.h"
#include "platform/gtk/macFrameControls.h"
#include "ui/UiUnits.h"
#include "ui/controls/mvThemedButton.h"
#include "ui/controls/mvThemedCheckBox.h"
#include "ui/controls/mvThemedRadioButton.h"

namespace sp::test {
namespace {

constexpr char kRole[] = "aqua-controls-adwaita";

// The program's start-up order on a display, for the whole child process.
class AquaControlsOnGtk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!InChildProcess(kRole)) return;
    GtkUp = INITIALIZEGTK();
    if (!GtkUp) return;
    g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 10", nullptr);
    // The runner made the styles before GTK was up: make them again as the program does.
    macFrameControls::DoneUnit();
    macFrameControls::InitUnit();
    InitializeUiUnits();
  }
  static void TearDownTestSuite() {
    if (GtkUp) FinalizeUiUnits();
  }
  void SetUp() override {
    if (!InChildProcess(kRole)) GTEST_SKIP() << "runs in its own process";
    ASSERT_TRUE(GtkUp);
    RootFrame = new TMemoryFrame(&Tree);
    Root.Reset(new TRootControl(RootFrame));
    Root->SETSIZE(400, 300);
  }
  void TearDown() override {
    Root.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
    Styles.Reset();
  }
  void Mouse(TMouseAction action, int32_t x, int32_t y) {
    RootFrame->MOUSE(action, action == 0 ? 0 : 1, {x, y});
  }

  static inline bool GtkUp = false;
  TFrameTree Tree;
  TMemoryFrame* RootFrame = nullptr;
  TRef<TRootControl> Root;
  // Plain styles of a test; they outlive its controls.
  TRef<TControlStyles> Styles;
};

// The margin, border and padding of a real widget's node.
TRect InsetsOfWidget(GtkWidget* widget) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  const GtkStateFlags state = gtk_style_context_get_state(context);
  GtkBorder margin, border, padding;
  gtk_style_context_get_margin(context, state, &margin);
  gtk_style_context_get_border(context, state, &border);
  gtk_style_context_get_padding(context, state, &padding);
  return {margin.left + border.left + padding.left, margin.top + border.top + padding.top,
          margin.right + border.right + padding.right,
          margin.bottom + border.bottom + padding.bottom};
}

TEST_F(AquaControlsOnGtk, TheMetricsAreTheThemesMeasurements) {
  // A real button holding a line of the control font.
  GtkWidget* button = g_object_ref_sink(gtk_button_new_with_label("Wg"));
  // A hidden widget asks for no room.
  gtk_widget_show(button);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(button, &minimum, &natural);
  const TRect insets = InsetsOfWidget(button);
  g_object_unref(button);

  auto* buttons = FINDTHEME<TAquaButtonTheme>(DEFCONTROLSTYLES);
  auto* tabs = FINDTHEME<TAquaTabControlTheme>(DEFCONTROLSTYLES);
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(tabs, nullptr);
  // The themes measure on their first question, not at start-up.
  EXPECT_EQ(buttons->GETDEFAULTSIZE(nullptr), (TSize{70, minimum}));
  EXPECT_EQ(AQUATHEMEMETRICS.DefaultButtonSize, (TSize{70, minimum}));
  EXPECT_EQ(AQUATHEMEMETRICS.TabHeight, THEMETABHEIGHT());
  // The caption's room is the button less the node's border and padding.
  EXPECT_GT(insets.Left, 0);
  EXPECT_EQ(buttons->GETCLIENTRECT(0, {90, 40}),
            (TRect{insets.Left, insets.Top, 90 - insets.Right, 40 - insets.Bottom}));
  // Adwaita's tabs are taller than 27 pixels: the pages begin below them.
  const int32_t tab = AQUATHEMEMETRICS.TabHeight;
  EXPECT_GT(tab, AQUATABPANEOFFSET);
  EXPECT_EQ(tabs->GETTABHEIGHT(nullptr), tab);
  EXPECT_EQ(tabs->GETCLIENTRECT({300, 200}, 0), (TRect{0, tab, 298, 200}));
  EXPECT_EQ(tabs->GETCLIENTRECT({300, 200}, 1), (TRect{0, 0, 298, 200 - tab}));
  EXPECT_EQ(tabs->GETTABBARRECT(0, true, {300, 200}), (TRect{5, 0, 260, tab}));
  EXPECT_EQ(tabs->GETARROWBOUNDS(0, 0, {300, 200}), (TRect{278, tab / 2 - 6, 288, tab / 2 + 6}));
}

TEST_F(AquaControlsOnGtk, EveryPictureCoversItsRectangle) {
  auto* buttons = FINDTHEME<TAquaButtonTheme>(DEFCONTROLSTYLES);
  auto* tabs = FINDTHEME<TAquaTabControlTheme>(DEFCONTROLSTYLES);
  auto* checks = FINDTHEME<TAquaCheckBoxTheme>(DEFCONTROLSTYLES);
  auto* radios = FINDTHEME<TAquaRadioButtonTheme>(DEFCONTROLSTYLES);
  ASSERT_TRUE(buttons && tabs && checks && radios);
  struct Case {
    const char* Name;
    TImage* Image;
    TPoint Offset;
    TSize Size;
    TPoint WantOffset;
    const char16_t* Tag;
  };
  std::vector<Case> cases(7);
  cases[0] = {"button", nullptr, {}, {80, 34}, {0, 0}, u"fhp"};
  cases[0].Image = buttons->GETDRAWIMAGE(cases[0].Tag, cases[0].Size, cases[0].Offset);
  cases[1] = {"tab", nullptr, {}, {60, 36}, {0, 0}, u"hs"};
  cases[1].Image = tabs->GETDRAWTABIMAGE(cases[1].Tag, 3, cases[1].Size, TCO_END, cases[1].Offset);
  cases[2] = {"strip", nullptr, {}, {300, 200}, {0, 0}, u"b"};
  cases[2].Image = tabs->GETDRAWIMAGE(cases[2].Tag, cases[2].Size, cases[2].Offset);
  cases[3] = {"arrow 0", nullptr, {}, {11, 17}, {0, -1}, u"s"};
  cases[3].Image = tabs->GETARROWIMAGE(cases[3].Tag, 0, cases[3].Offset);
  cases[4] = {"arrow 1", nullptr, {}, {11, 17}, {-1, -1}, u"hs"};
  cases[4].Image = tabs->GETARROWIMAGE(cases[4].Tag, 1, cases[4].Offset);
  cases[5] = {"check", nullptr, {}, {20, 20}, {0, 0}, u"Cdh"};
  cases[5].Image = checks->GETDRAWIMAGE(cases[5].Tag, cases[5].Size, cases[5].Offset);
  cases[6] = {"radio", nullptr, {}, {20, 20}, {0, 0}, u"chp"};
  cases[6].Image = radios->GETDRAWIMAGE(cases[6].Tag, cases[6].Size, cases[6].Offset);
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Image, nullptr);
    EXPECT_EQ(c.Image->Params.Width, c.Size.cx);
    EXPECT_EQ(c.Image->Params.Height, c.Size.cy);
    EXPECT_EQ(c.Offset, c.WantOffset);
    EXPECT_EQ(c.Image->Params.Name, c.Tag);
    Free(c.Image);
  }
}

TEST_F(AquaControlsOnGtk, ControlsOfTheDefaultStylesGetTheDesktopThemesAndPlainOnesTheirOwn) {
  auto* check = dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), nullptr));
  auto* radio =
      dynamic_cast<TThemedFrameRadioButton*>(ALLOCFRAMERADIOBUTTON(Root->ADDFRAME(), nullptr));
  auto* button = dynamic_cast<TThemedFrameButton*>(ALLOCFRAMEBUTTON(Root->ADDFRAME(), nullptr));
  auto* tabs = dynamic_cast<TThemedTabControl*>(ALLOCTABCONTROL(Root->ADDFRAME(), nullptr));
  ASSERT_TRUE(check && radio && button && tabs);
  EXPECT_EQ(typeid(*check->Theme), typeid(TAquaCheckBoxTheme));
  EXPECT_EQ(typeid(*radio->Theme), typeid(TAquaRadioButtonTheme));
  EXPECT_EQ(typeid(*button->Theme), typeid(TAquaButtonTheme));
  EXPECT_EQ(typeid(*tabs->Theme), typeid(TAquaTabControlTheme));
  // A new button has exactly the theme's default size: the measured button height.
  EXPECT_EQ((TSize{button->Width, button->Height}), AQUATHEMEMETRICS.DefaultButtonSize);
  // Nothing was added to the default styles.
  EXPECT_EQ(DEFCONTROLSTYLES->Tags->GetCount(), 4);

  Styles.Reset(new TControlStyles);
  TControlStyles* plain = Styles.get();
  auto* ownCheck = dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), plain));
  auto* ownRadio =
      dynamic_cast<TThemedFrameRadioButton*>(ALLOCFRAMERADIOBUTTON(Root->ADDFRAME(), plain));
  auto* ownButton = dynamic_cast<TThemedFrameButton*>(ALLOCFRAMEBUTTON(Root->ADDFRAME(), plain));
  ASSERT_TRUE(ownCheck && ownRadio && ownButton);
  EXPECT_EQ(typeid(*ownCheck->Theme), typeid(TCheckBoxTheme));
  EXPECT_EQ(typeid(*ownRadio->Theme), typeid(TRadioButtonTheme));
  EXPECT_EQ(typeid(*ownButton->Theme), typeid(TButtonTheme));
  // The framework has no tab control theme of its own.
  EXPECT_EQ(ALLOCTABCONTROL(Root->ADDFRAME(), plain), nullptr);
}

TEST_F(AquaControlsOnGtk, ATabControlOfTheDefaultStylesPaintsTheStripAndItsTabs) {
  auto* tabs = dynamic_cast<TThemedTabControl*>(ALLOCTABCONTROL(Root->ADDFRAME(), nullptr));
  ASSERT_NE(tabs, nullptr);
  tabs->SETSIZE(300, 200);
  for (const char16_t* caption : {u"One", u"Two", u"Three"})
    tabs->ADDPAGE()->GETCAPTION()->SETTEXT(caption);
  tabs->SETSELECTED(tabs->GETPAGE(1));
  TRef<TRecordingSurface> surface(new TRecordingSurface);
  RootFrame->PAINT(surface.get());
  std::vector<std::string> drawn;
  for (const TSurfaceCall& call : surface->Of(TSurfaceCall::Image)) {
    const auto* image = static_cast<const TImage*>(call.Object);
    drawn.push_back(std::to_string(image->Params.Width) + "x" +
                    std::to_string(image->Params.Height) + " " +
                    WIDESTRINGTOUTF8(image->Params.Name));
  }
  // The strip first, then the tabs with the selected one last, each as wide as its caption
  // (10 pixels a character) and the theme's 24 pixels.
  const std::string tab = std::to_string(AQUATHEMEMETRICS.TabHeight);
  const std::vector<std::string> want = {"300x200 ", "54x" + tab + " ", "74x" + tab + " ",
                                         "54x" + tab + " s"};
  EXPECT_EQ(drawn, want);
}

// The desktop's check box theme, counting the pictures it is asked for.
class TCountingAquaCheckBoxTheme : public TAquaCheckBoxTheme {
 public:
  using TAquaCheckBoxTheme::TAquaCheckBoxTheme;
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override {
    TImage* image = TAquaCheckBoxTheme::GETDRAWIMAGE(tag, size, offset);
    ++Asked[WIDESTRINGTOUTF8(tag) + (image ? "" : " (none)")];
    return image;
  }
  std::map<std::string, int> Asked;
};

TEST_F(AquaControlsOnGtk, ACaptionlessCheckBoxIsClickableAndAsksOncePerState) {
  Styles.Reset(new TControlStyles);
  auto* theme = new TCountingAquaCheckBoxTheme(Styles.get());
  auto* box =
      dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), Styles.get()));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->Theme, theme);
  box->SETORIGIN(10, 10);
  // Without a caption the box is the glyph's 20 pixels square, glyph and all.
  EXPECT_EQ(box->Width, 20);
  EXPECT_EQ(box->Height, 20);
  EXPECT_EQ(box->ImagePart->Width, 20);
  EXPECT_EQ(box->ImagePart->Height, 20);

  const auto shown = [&] {
    TImage* image = nullptr;
    TPoint offset;
    if (!box->ImagePart->Images->GETSNAPSHOT(image, offset)) return std::string();
    return WIDESTRINGTOUTF8(image->Params.Name);
  };
  EXPECT_EQ(shown(), "U");
  Mouse(0, 20, 20);
  EXPECT_EQ(shown(), "Uh");
  // Two clicks there and back, then a third: every look has been seen before.
  for (int click = 0; click < 3; ++click) {
    Mouse(1, 20, 20);
    Mouse(2, 20, 20);
  }
  EXPECT_EQ(box->State, CBS_CHECKED);
  EXPECT_EQ(shown(), "Ch");
  box->SETSTATE(CBS_MIXED);
  EXPECT_EQ(shown(), "Nh");
  box->SETENABLED(false);
  EXPECT_EQ(shown(), "Nd");
  box->SETENABLED(true);
  box->DOMOUSELEAVE();
  box->SETSTATE(CBS_UNCHECKED);
  EXPECT_EQ(shown(), "U");
  const std::map<std::string, int> once = {{"U", 1},   {"Uh", 1}, {"Uhp", 1}, {"Ch", 1},
                                           {"Chp", 1}, {"Nh", 1}, {"Nd", 1},  {"N", 1}};
  EXPECT_EQ(theme->Asked, once);
}

TEST(AquaControlsTheme, OnADisplayUnderAdwaita) {
  if (InChildProcess(kRole)) GTEST_SKIP();
  TempFolder config;
  EXPECT_EQ(RunSelf(kRole, "AquaControlsOnGtk.*", FixedThemeEnvironment(config)), 0);
}

}  // namespace
}  // namespace sp::test
