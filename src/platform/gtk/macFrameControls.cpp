#include "platform/gtk/macFrameControls.h"

#include "platform/cairo/macBitmap.h"
#include "platform/gtk/MACTHEMES.h"
#include "platform/gtk/macAquaControlsTheme.h"
#include "platform/gtk/macFrameButtonsTheme.h"
#include "ui/controls/mvStdFrameControls.h"

namespace sp {

TMacControlStyles* MACCONTROLSTYLES = nullptr;

namespace {

// Fills the font's name, size and style from the theme font; kept as they are without a display.
void ReadThemeFont(uint16_t fontId, TFontParams& font) {
  GETTHEMEFONTPARAMS(fontId, font.Name, font.Size, font.Style);
}

void SetTextOnClearBackground(TFontParams& font, TFColor text) {
  font.Colors.Text = text;
  font.SETTRANSPARENT(true);
}

// A blank 8 × 8 bitmap of the platform made into an image: the focus frames' brush.
TImage* MakeFocusPattern() {
  TBitmap* bitmap = ALLOCBITMAP(8, 8, MACPIXELFORMAT, TMacBitmap::CLASS(), nullptr, {});
  if (!bitmap) return nullptr;
  TImage* image = ALLOCIMAGEFROMBITMAP(bitmap, true, u"");
  if (!image) Free(bitmap);
  return image;
}

}  // namespace

TMacControlStyles::TMacControlStyles() {
  ReadThemeFont(kThemeViewsFont, FirstFont);
  SetTextOnClearBackground(FirstFont, FCOLOR(0, 0, 0));
  FirstFontFill = FCOLORA(255, 255, 255, 255);

  ReadThemeFont(kThemeViewsFont, SecondFont);
  SetTextOnClearBackground(SecondFont, FCOLOR(255, 255, 255));
  GETTHEMECOLORA(kThemeBrushAlternatePrimaryHighlightColor, SecondFontFill);

  ReadThemeFont(kThemeSystemFont, ControlFont);
  SetTextOnClearBackground(ControlFont, FCOLOR(0, 0, 0));

  FaceColor = FCOLORA(255, 255, 255, 255);
  TextColor = FCOLORA(64, 64, 64, 255);
  HighlightColor = FCOLORA(160, 160, 160, 255);
  LightColor = FCOLORA(255, 255, 255, 255);
  ShadowColor = FCOLORA(32, 32, 32, 255);
  DarkShadowColor = FCOLORA(16, 16, 16, 255);

  FocusPattern = MakeFocusPattern();
}

namespace macFrameControls {

// The check box and radio button themes come first in the tags, so that the themed controls'
// allocators take them over the framework's vector-drawn ones.
void InitUnit() {
  MACCONTROLSTYLES = new TMacControlStyles;
  DEFCONTROLSTYLES = MACCONTROLSTYLES;
  new TAquaCheckBoxTheme(MACCONTROLSTYLES);
  new TAquaRadioButtonTheme(MACCONTROLSTYLES);
  INITAQUATHEME(MACCONTROLSTYLES);
  // A focused button does not become the default button.
  DEFAULTBYFOCUS = 0;
}

// The styles free their themes with themselves.
void DoneUnit() {
  DEFAULTBYFOCUS = 1;
  if (DEFCONTROLSTYLES == MACCONTROLSTYLES) DEFCONTROLSTYLES = nullptr;
  FreeAndNil(MACCONTROLSTYLES);
}

}  // namespace macFrameControls

}  // namespace sp
