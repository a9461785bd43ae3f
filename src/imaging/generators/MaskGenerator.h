// Grey-level pictures of the preset masks (a rounded rectangle or an ellipse with a soft edge),
// named by their "PresetedMask:" identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/SysObj2.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

struct TMaskParams {
  uint8_t Kind = 0;    // 0 rounded rectangle, 1 ellipse
  float Softness = 0;  // percent of the radius, or of the smaller side for ellipses
  float Radius = 0;    // corner radius in percent of the smaller side
  int32_t Width = 0;
  int32_t Height = 0;
};

inline constexpr std::u16string_view MASKIDPREFIX = u"PresetedMask:";
// Masks are never larger than this on either side, whatever an identifier asks.
inline constexpr int32_t MAXMASKSIDE = 8192;

std::u16string MASKPARAMSTOSTRING(const TMaskParams& params);
TMaskParams STRINGTOMASKPARAMS(std::u16string_view identifier);

// The transitions' filters have a SMOOTH of their own; this one belongs to the masks.
namespace MaskGenerator {
float SMOOTH(float x);
}  // namespace MaskGenerator
// White inside the radius, black outside, a smooth ramp over the soft band; a band of 0 or less
// is a hard edge.
TFColor GETCOLOR24(float soft, float radius, float distance);

using TMaskProgress = std::function<void(TObject* sender, bool& stop)>;

class TMaskGenerator : public TRefObject {
 public:
  TMaskProgress OnProgress;
  // A PF_BGR8 picture of the mask named with its identifier; the caller owns it.
  TImage* CREATEMASK(const TMaskParams& params);

 private:
  void DrawRoundRect(TBitmap* bitmap, const TMaskParams& params);
  void DrawEllipse(TBitmap* bitmap, const TMaskParams& params);
  bool RowDone();
};

}  // namespace sp
