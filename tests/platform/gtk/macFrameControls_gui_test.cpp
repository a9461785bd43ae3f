// The platform's control styles read the desktop theme: each case runs in a fresh process, since
// GTK reads its theme folders and settings once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "FixedGtkTheme.h"
#include "SelfProcess.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "imaging/images/mvImage.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macFrameControls.h"

namespace sp::test {
namespace {

// Each role names one child run. The parent tests at the end pass it to RunSelf, and the child
// tests skip unless InChildProcess finds it, so in an ordinary run the child tests check nothing.
constexpr char kAdwaitaRole[] = "styles-adwaita";
constexpr char kSmallThemeRole[] = "styles-small-theme";
constexpr char kHeadlessRole[] = "styles-headless";

struct TFontSeen {
  std::u16string Family;
  double Points = 0;
  bool Bold = false;
  bool Italic = false;
};

// What a real widget of the kind gets from the theme.
TFontSeen FontOfWidget(GtkWidget* widget) {
  // A new widget has a floating reference; sinking it makes it ours, so the unref at the end can
  // destroy the widget.
  g_object_ref_sink(widget);
  PangoFontDescription* font = nullptr;
  // The font description comes back as a copy that we must free, and the family name belongs to
  // it, so the name is converted before the free below.
  gtk_style_context_get(gtk_widget_get_style_context(widget), GTK_STATE_FLAG_NORMAL,
                        GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  TFontSeen seen;
  seen.Family = UTF8TOWIDESTRING(pango_font_description_get_family(font));
  const double size = double(pango_font_description_get_size(font)) / PANGO_SCALE;
  // An absolute size is in pixels, which at 96 to the inch make three quarters as many points: 20
  // pixels are 15 points. Other sizes are points already, once divided by PANGO_SCALE.
  seen.Points = pango_font_description_get_size_is_absolute(font) ? size * 72.0 / 96.0 : size;
  // Weights above bold count as bold too, and on the next line oblique counts as italic, since
  // ExpectFont compares one style bit for each.
  seen.Bold = pango_font_description_get_weight(font) >= PANGO_WEIGHT_BOLD;
  seen.Italic = pango_font_description_get_style(font) != PANGO_STYLE_NORMAL;
  pango_font_description_free(font);
  g_object_unref(widget);
  return seen;
}

void ExpectFont(const TFontParams& font, const TFontSeen& seen) {
  EXPECT_EQ(font.Name, seen.Family);
  EXPECT_NEAR(font.Size, seen.Points, 0.01);
  EXPECT_EQ((font.Style & fsBold) != 0, seen.Bold);
  EXPECT_EQ((font.Style & fsItalic) != 0, seen.Italic);
}

// Checks the part of the styles that must be the same whatever the theme, which is why the runs
// with a display and the one without both use it.
void ExpectFixedLook(const TControlStyles& styles) {
  struct Case {
    const char* Name;
    TFColorA Got;
    TFColorA Want;
  };
  const Case cases[] = {
      {"first font fill", styles.FirstFontFill, FCOLORA(255, 255, 255, 255)},
      {"face", styles.FaceColor, FCOLORA(255, 255, 255, 255)},
      {"text", styles.TextColor, FCOLORA(64, 64, 64, 255)},
      {"highlight", styles.HighlightColor, FCOLORA(160, 160, 160, 255)},
      {"light", styles.LightColor, FCOLORA(255, 255, 255, 255)},
      {"shadow", styles.ShadowColor, FCOLORA(32, 32, 32, 255)},
      {"dark shadow", styles.DarkShadowColor, FCOLORA(16, 16, 16, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Got.R, c.Want.R);
    EXPECT_EQ(c.Got.G, c.Want.G);
    EXPECT_EQ(c.Got.B, c.Want.B);
    EXPECT_EQ(c.Got.A, c.Want.A);
  }
  EXPECT_EQ(FCOLORTOINT(styles.FirstFont.Colors.Text), 0u);
  EXPECT_EQ(FCOLORTOINT(styles.SecondFont.Colors.Text), 0xFFFFFFu);
  EXPECT_EQ(FCOLORTOINT(styles.ControlFont.Colors.Text), 0u);
  EXPECT_TRUE(styles.FirstFont.GETTRANSPARENT());
  EXPECT_TRUE(styles.SecondFont.GETTRANSPARENT());
  EXPECT_TRUE(styles.ControlFont.GETTRANSPARENT());
  ASSERT_NE(styles.FocusPattern, nullptr);
}

// The styles made on a display with the theme up: fonts from an entry (views) and a label
// (system font), the highlight from the theme's selection colour when it has one.
void CheckStylesAgainstWidgets(bool themeHasSelectionColour) {
  ASSERT_TRUE(INITIALIZEGTK());
  // The font setting fixed, so that the label's font does not follow the machine's desktop.
  g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 10", nullptr);
  // Made only after the font setting is fixed: the fonts are compared below with widgets made
  // under that same setting.
  TRef<TMacControlStyles> styles(new TMacControlStyles);
  ExpectFixedLook(*styles);
  SCOPED_TRACE("fonts");
  ExpectFont(styles->FirstFont, FontOfWidget(gtk_entry_new()));
  ExpectFont(styles->SecondFont, FontOfWidget(gtk_entry_new()));
  ExpectFont(styles->ControlFont, FontOfWidget(gtk_label_new("")));

  GtkWidget* label = g_object_ref_sink(gtk_label_new(""));
  // The lookup fills our own structure, so the label can go before the colour is used. When it
  // answers false, selection is unset and may not be read.
  GdkRGBA selection;
  const bool defined = gtk_style_context_lookup_color(gtk_widget_get_style_context(label),
                                                      "theme_selected_bg_color", &selection);
  g_object_unref(label);
  // Without this check a theme that failed to load could take the other branch below and pass
  // there.
  ASSERT_EQ(defined, themeHasSelectionColour);
  const TFColorA fill = styles->SecondFontFill;
  if (defined) {
    // Channels run from 0 to 1 and are rounded to the nearest byte: 0.5 gives 127.5, plus 0.5 is
    // 128, and 1 gives 255.5, cut to 255.
    EXPECT_EQ(fill.R, uint8_t(selection.red * 255 + 0.5));
    EXPECT_EQ(fill.G, uint8_t(selection.green * 255 + 0.5));
    EXPECT_EQ(fill.B, uint8_t(selection.blue * 255 + 0.5));
    EXPECT_EQ(fill.A, 255);
  } else {
    // What the plain styles' constructor gives.
    const TControlStyles plain;
    EXPECT_EQ(fill, plain.SecondFontFill);
  }
}

TEST(MacControlStylesChild, AdwaitaFontsAndSelection) {
  if (!InChildProcess(kAdwaitaRole)) GTEST_SKIP() << "runs in its own process";
  CheckStylesAgainstWidgets(true);
}

TEST(MacControlStylesChild, SmallThemeWithoutSelectionColour) {
  if (!InChildProcess(kSmallThemeRole)) GTEST_SKIP() << "runs in its own process";
  CheckStylesAgainstWidgets(false);
  // The small theme's own fonts, not the desktop's.
  TRef<TMacControlStyles> styles(new TMacControlStyles);
  EXPECT_EQ(styles->ControlFont.Name, u"DejaVu Serif");
  // The label rule of 15 pixels at 72/96 gives 11.25 points; the entry rule of 20 pixels gives 15
  // below. Fixed numbers here catch an error that FontOfWidget and the styles would share.
  EXPECT_NEAR(styles->ControlFont.Size, 11.25, 0.01);
  EXPECT_EQ(styles->ControlFont.Style, fsBold | fsItalic);
  EXPECT_EQ(styles->FirstFont.Name, u"DejaVu Sans Mono");
  EXPECT_NEAR(styles->FirstFont.Size, 15, 0.01);
  // The entry rule sets neither weight nor slant, so no style bit is expected.
  EXPECT_EQ(styles->FirstFont.Style, 0);
}

TEST(MacControlStylesChild, WithoutADisplay) {
  if (!InChildProcess(kHeadlessRole)) GTEST_SKIP() << "runs in its own process";
  // The runner brought the platform units up without a display.
  ASSERT_EQ(gdk_display_get_default(), nullptr);
  ASSERT_NE(MACCONTROLSTYLES, nullptr);
  EXPECT_EQ(DEFCONTROLSTYLES, MACCONTROLSTYLES);
  ExpectFixedLook(*MACCONTROLSTYLES);
  // With no display to read a theme from, the fonts and the highlight must stay as the base
  // constructor leaves them.
  const TControlStyles plain;
  EXPECT_EQ(MACCONTROLSTYLES->FirstFont.Name, plain.FirstFont.Name);
  EXPECT_EQ(MACCONTROLSTYLES->ControlFont.Size, plain.ControlFont.Size);
  EXPECT_EQ(MACCONTROLSTYLES->SecondFontFill, plain.SecondFontFill);
  EXPECT_EQ(MACCONTROLSTYLES->FocusPattern->Params.Width, 8);
  EXPECT_EQ(MACCONTROLSTYLES->FocusPattern->Params.Height, 8);
}

TEST(MacControlStyles, ReadTheDesktopThemeUnderAdwaita) {
  if (InChildProcess(kAdwaitaRole)) GTEST_SKIP();
  TempFolder config;
  EXPECT_EQ(RunSelf(kAdwaitaRole, "MacControlStylesChild.AdwaitaFontsAndSelection",
                    FixedThemeEnvironment(config, "Adwaita")),
            0);
}

TEST(MacControlStyles, KeepTheDefaultHighlightUnderAThemeWithoutOne) {
  if (InChildProcess(kSmallThemeRole)) GTEST_SKIP();
  TempFolder config;
  TempFolder data;
  // GTK looks for a named theme under themes in XDG_DATA_HOME, so this path has to match the name
  // SpSmall passed below. The sheet defines no theme_selected_bg_color, which makes the lookup in
  // the child fail as that test expects.
  data.Put("themes/SpSmall/gtk-3.0/gtk.css",
           "label { font-family: \"DejaVu Serif\"; font-size: 15px; font-weight: bold;"
           " font-style: italic; }\n"
           "entry { font-family: \"DejaVu Sans Mono\"; font-size: 20px; }\n");
  auto environment = FixedThemeEnvironment(config, "SpSmall");
  environment.emplace_back("XDG_DATA_HOME", data.Path());
  EXPECT_EQ(RunSelf(kSmallThemeRole, "MacControlStylesChild.SmallThemeWithoutSelectionColour",
                    environment),
            0);
}

TEST(MacControlStyles, StartWithoutADisplay) {
  if (InChildProcess(kHeadlessRole)) GTEST_SKIP();
  EXPECT_EQ(RunSelf(kHeadlessRole, "MacControlStylesChild.WithoutADisplay", {{"DISPLAY", ""}}),
            0);
}

}  // namespace
}  // namespace sp::test
