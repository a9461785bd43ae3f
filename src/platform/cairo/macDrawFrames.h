// The frame controls' draw surface over a cairo context: rectangles, images and the platform's
// text lines drawn straight into the context. cairo's y axis runs down like the frames', so
// nothing is flipped except the text line, which draws into a context whose y axis points up.
// TImageContextSurface draws into an image surface of its own (the frame controls' tests paint
// through it); the printer surface draws into a print job's page.
//
// Threads: the thread that owns the context (the main thread for frames and printing); a surface
// is used by one paint at a time and takes no lock.
#pragma once

#include <cstdint>

#include "base/core/Types.h"
#include "ui/controls/mvDrawSurface.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace sp {

class TContextSurface : public TDrawSurface {
 public:
  // Not owned: whoever obtained the context releases it. Nil: every call draws nothing.
  cairo_t* Context = nullptr;
  int32_t Reserved = 0;

  // Alpha 0 leaves the target as it was.
  void FILLRECT(const TRect& r, TFColorA color) override;
  // Only a laid-out line of the platform's text element is drawn, its top-left corner at pos,
  // clipped to clip; the clip is filled with the background first when the element is opaque.
  void DRAWTEXT(TTextElement* element, TPoint& pos, const TRect& clip) override;
  // Upright, unscaled, top-left corner at (x, y), clipped to r.
  void DRAWIMAGE(TImage* image, const TRect& r, int32_t x, int32_t y) override;
  // A basis without area (zero or parallel axes) draws nothing.
  void DRAWTRANSFORMEDIMAGE(TImage* image, const TBasis& basis, const TRect& source,
                            uint8_t smooth) override;

  // The surface's rectangle in its own coordinates.
  virtual TRect GETSURFACEBOUNDS() = 0;
  // The context's origin is bottom-left and drawing must be flipped; never on cairo.
  virtual bool NEEDTRANSLATE() { return false; }
};

// A context surface over an ARGB32 image surface of its own, cleared to transparent.
class TImageContextSurface : public TContextSurface {
 public:
  TImageContextSurface(int32_t width, int32_t height);
  TRect GETSURFACEBOUNDS() override { return {0, 0, Width, Height}; }
  // The target; the surface keeps it. Flush before reading its pixels.
  cairo_surface_t* GETTARGET() const { return Target; }
  // The pixel at (x, y) as premultiplied 0xAARRGGBB; 0 outside.
  uint32_t GETPIXEL(int32_t x, int32_t y);

 protected:
  void DISPOSE() override;

 private:
  int32_t Width = 0;
  int32_t Height = 0;
  cairo_surface_t* Target = nullptr;
};

}  // namespace sp
