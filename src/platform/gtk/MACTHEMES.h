// The desktop theme's colours and fonts for the frame controls' styles. Underneath stands GTK's
// CSS theme: a style context per widget node (no widget is made), read with
// gtk_style_context_lookup_color and the node's font property.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// The theme brush of the alternate primary highlight (the selection's background).
inline constexpr int16_t kThemeBrushAlternatePrimaryHighlightColor = -5;
// Theme font ids: the system font of controls and the font of views (lists, entries).
inline constexpr uint16_t kThemeSystemFont = 0;
inline constexpr uint16_t kThemeViewsFont = 3;

// The brush as a colour; False, with colour unchanged, for a brush the theme does not define (or
// without a display). Main thread only.
bool GETTHEMECOLOR(int16_t brush, TFColor& colour);
// The same into the RGB of colour, alpha 255 on success.
bool GETTHEMECOLORA(int16_t brush, TFColorA& colour);

// The theme font's family, size in points and style; False, with the outputs unchanged, without a
// display. Main thread only.
bool GETMACOS104FONT(uint16_t fontId, std::u16string& name, float& size, TFontStyleSet& style);
bool GETTHEMEFONTPARAMS(uint16_t fontId, std::u16string& name, float& size, TFontStyleSet& style);

}  // namespace sp
