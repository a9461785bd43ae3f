// Where an image or video is placed inside its object: aspect-ratio fitting, zoom, position,
// cropping and the border width, safe against degenerate input.
#pragma once

#include <string>

#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

struct TBorderParams {
  bool BorderOn = false;
  bool CropOn = false;
  bool AspectOn = false;
  // Set and read by the show objects; carried unchanged here.
  std::u16string BorderText;
  float BorderWidth = 1.5f;  // percent of the placed rectangle's height
  TFColorA BorderColor = CLA_WHITE;
  float CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;  // percent of the zoomed size
  float AspectRatio = 0;  // width : height; 0 or less is the picture's own
  float Zoom = 100;       // percent, 100 = fit
  TFloatPoint Position;   // -100..100 per axis, percent of the free space, 0 = centred
};

inline const TBorderParams DEF_BORDERPARAMS{};

bool ISEQUALBORDERPARAMS(const TBorderParams& a, const TBorderParams& b);
// Widens a rectangle thinner than 0.001 to 1 inside bounds; true when the result is a proper
// rectangle that overlaps bounds.
bool OKIFYFLOATRECT(TFloatRect& rect, const TFloatRect& bounds);
// The placed rectangle of a picture of size inside its object; scale is the horizontal
// pixel-aspect factor. Degenerate placements give the whole picture.
TFloatRect GETFOOLPROOFRECT(const TBorderParams& params, TSize size, float scale,
                            float& borderWidth);

}  // namespace sp
