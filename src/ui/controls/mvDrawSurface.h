// The abstract paint target that a frame hands to its controls' DOPAINT. The platform implements
// the drawing operations over its graphics context; tiling an image over a rectangle is done here
// with the surface's own image drawing.
//
// Threads: the thread that owns the frames (the main thread); a surface is used by one paint at a
// time and takes no lock.
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

class TImage;
class TTextElement;

class TDrawSurface : public TRefObject {
 public:
  virtual void FILLRECT(const TRect& r, TFColorA color) = 0;
  // Tiles the image over r on a grid anchored at org: the tiles line up wherever r lies. A
  // missing image, or one without pixels, draws nothing.
  virtual void FILLBRUSH(const TRect& r, TImage* image, TPoint org);
  // The element with its top-left corner at pos, clipped to clip.
  virtual void DRAWTEXT(TTextElement* element, TPoint& pos, const TRect& clip) = 0;
  // The image unscaled with its top-left corner at (x, y); only the part inside r is drawn.
  virtual void DRAWIMAGE(TImage* image, const TRect& r, int32_t x, int32_t y) = 0;
  // The source rectangle of the image mapped onto the basis (origin, x axis, y axis); smooth
  // asks for filtering.
  virtual void DRAWTRANSFORMEDIMAGE(TImage* image, const TBasis& basis, const TRect& source,
                                    uint8_t smooth) = 0;
};

}  // namespace sp
