// What the cairo tests of frame controls share: text elements of the platform's Pango layout for
// the in-memory frame tree, styles with a font every test machine has, and the comparison of what
// was painted on a cairo image surface with a committed golden image in the platform tests' data
// folder. SP_UPDATE_GOLDEN=1 writes the golden anew from the surface first (look at it before
// committing it).
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// The largest difference of one channel between the surface and the golden file name; -1 when
// the golden cannot be read (or written) or differs in size.
inline int GoldenDifference(TImageContextSurface* surface, const std::string& name) {
  cairo_surface_t* target = surface->GETTARGET();
  cairo_surface_flush(target);
  const std::string path = std::string(SP_PLATFORM_TEST_DATA) + "/" + name;
  if (std::getenv("SP_UPDATE_GOLDEN") &&
      cairo_surface_write_to_png(target, path.c_str()) != CAIRO_STATUS_SUCCESS)
    return -1;
  cairo_surface_t* expected = cairo_image_surface_create_from_png(path.c_str());
  const int32_t width = cairo_image_surface_get_width(target);
  const int32_t height = cairo_image_surface_get_height(target);
  int worst = -1;
  if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(expected) == width &&
      cairo_image_surface_get_height(expected) == height) {
    cairo_surface_flush(expected);
    const uint8_t* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    worst = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        const uint32_t got = surface->GETPIXEL(x, y);
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)));
      }
  }
  cairo_surface_destroy(expected);
  return worst;
}

}  // namespace sp::test
