// What the cairo tests of frame controls share: text elements of the platform's Pango layout for
// the in-memory frame tree, styles with a font every test machine has, and the comparison of what
// was painted on a cairo image surface with a committed golden image in the platform tests' data
// folder. SP_UPDATE_GOLDEN=1 writes the golden anew from the surface first (look at it before
// committing it).
#pragma once

#include <string>

#include "../../support/CairoGolden.h"
#include "../../support/FrameTreeFixtures.h"
#include "platform/cairo/macDrawFrames.h"
#include "platform/pango/macTextElement.h"
#include "ui/controls/mvFrameControls.h"

namespace sp::test {

inline TFrameTree::TTextFactory PangoText() {
  return [](const std::u16string& text, const TFontParams& font) -> TTextElement* {
    auto* element = new TATSUTextElement(font, 0);
    element->SETTEXT(text);
    return element;
  };
}

// DejaVu Sans at 14 in the given colour, drawn without a background.
inline TRef<TControlStyles> DejaVuStyles(TFColor text) {
  TRef<TControlStyles> styles(new TControlStyles);
  styles->ControlFont.Name = u"DejaVu Sans";
  styles->ControlFont.Size = 14;
  styles->ControlFont.Colors.Text = text;
  styles->ControlFont.Colors.BackMode = 1;
  return styles;
}

// The frames' colours of a grey desktop look.
inline void GreyFrameColours(TControlStyles* styles) {
  styles->FaceColor = FCOLORA(212, 208, 200, 255);
  styles->TextColor = FCOLORA(0, 0, 0, 255);
  styles->HighlightColor = FCOLORA(255, 255, 255, 255);
  styles->LightColor = FCOLORA(236, 233, 216, 255);
  styles->ShadowColor = FCOLORA(128, 128, 128, 255);
  styles->DarkShadowColor = FCOLORA(64, 64, 64, 255);
}

// The control tree under root, an in-memory frame tree's root, painted on a light grey image of
// width x height.
inline TRef<TImageContextSurface> PaintedOnLightGrey(TFrameControl* root, int32_t width,
                                                     int32_t height) {
  TRef<TImageContextSurface> surface(new TImageContextSurface(width, height));
  surface->FILLRECT({0, 0, width, height}, {245, 245, 245, 255});
  static_cast<TMemoryFrame*>(root->Frame)->PAINT(surface.get());
  return surface;
}

// The largest difference of one channel between the surface and the golden file of the platform
// tests' data folder; -1 when the golden cannot be read (or written) or differs in size.
inline int GoldenDifference(TImageContextSurface* surface, const std::string& name) {
  return GoldenDifference(surface->GETTARGET(), std::string(SP_PLATFORM_TEST_DATA) + "/" + name);
}

}  // namespace sp::test
