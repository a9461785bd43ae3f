// Turns a silhouette picture into the finished shadow: its alpha blurred and contoured, coloured
// with one colour.
#pragma once

#include "base/core/SysObj2.h"
#include "imaging/generators/DropShadow2.h"
#include "imaging/images/mvImage.h"

namespace sp {

class TShadowProducer : public TRefObject {
 public:
  explicit TShadowProducer(TResampleProgress onProgress);

  TRef<TDropShadow> DropShadow;
  TResampleProgress OnProgress;
  TFColorA Color = CLA_WHITE;
  double Size = 2;

  TCurvesData& GETSPREAD() { return DropShadow->Curves; }
  // A new PF_BGRA8 image of the blurred alpha of image's level 0 in Color; the caller owns it.
  TImage* GENERATESHADOW(TImage* image);
};

}  // namespace sp
