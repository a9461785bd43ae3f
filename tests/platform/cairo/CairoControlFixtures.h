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

// The largest difference of one channel between the surface and the golden file of the platform
// tests' data folder; -1 when the golden cannot be read (or written) or differs in size.
inline int GoldenDifference(TImageContextSurface* surface, const std::string& name) {
  return GoldenDifference(surface->GETTARGET(), std::string(SP_PLATFORM_TEST_DATA) + "/" + name);
}

}  // namespace sp::test
