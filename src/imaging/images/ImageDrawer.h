// What the generators need of the show layer above: a source of pictures by name (the show's
// file accessor with its image cache) and the image calls of the drawing interface. The show
// layer implements both; tests use fakes.
#pragma once

#include <string>

#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

class TImageSource {
 public:
  virtual ~TImageSource() = default;
  // The picture of that name (a file of the show or a generated identifier) with a reference
  // the caller releases; a missing file gives a placeholder, never nil.
  virtual TImage* GETIMAGE(const std::u16string& name) = 0;
};

// The fields of the drawer's image parameters that the generators set; the rest keep the
// drawer's defaults.
struct TImageDrawParams {
  float Opacity = 100;
  bool Tinted = false;
  TFColor TintColor;
};

class TImageDrawer {
 public:
  virtual ~TImageDrawer() = default;
  // Draws the image as a textured quad from origin along the two axes.
  virtual void DRAWIMAGE(const TImageDrawParams& params, T3DPoint origin, T3DVector axisX,
                         T3DVector axisY, TFloatPoint texScale, TImage* image) = 0;
  virtual void PRELOADIMAGE(TImage* image) = 0;
  virtual void UNLOADIMAGE(TImage* image) = 0;
};

}  // namespace sp
