// Drop shadows of show objects: the "Shadow: " identifier and its parameters, the silhouette
// rendering behind each identifier, and the object's handle that draws its shadow.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"
#include "imaging/generators/wpShadowProducer2.h"
#include "imaging/images/ImageDrawer.h"

namespace sp {

// Box gradient directions 0..7 as in the box fill; 8 is uniform.
using TBoxDirection = uint8_t;

struct TShadowParams {
  std::u16string ImageName;
  TFloatRect CropRect;
  TFloatPoint Margin;
  uint8_t MarginAlpha = 255;
  float Size = 0;
  int32_t SpreadIndex = 0;
  uint8_t AlphaFrom = 0;
  uint8_t AlphaTo = 0;
  TBoxDirection Direction = 8;
  int32_t MipLevel = 0;
  bool Is3D = false;
  bool IsAnimated = false;
};

inline constexpr std::u16string_view SHADOWIDPREFIX = u"Shadow: ";
// The shadow colour of an object that does not give its own.
inline constexpr TFColor DEF_SHADOWCOLOR = CL_BLACK;
// The image name of a rectangular (box) shadow.
inline constexpr std::u16string_view BOXSHADOWNAME = u"N\\A";

bool ISEQUALSHADOWPARAMS(const TShadowParams& a, const TShadowParams& b);
std::u16string SHADOWPARAMSTOSTRING(const TShadowParams& params);
TShadowParams STRINGTOSHADOWPARAMS(std::u16string_view identifier);
// Scales a box shadow to about 40000 pixels of area; a box without area is left as it is.
void RENEWSIZE(TShadowParams& params);
// Halves width and height until they fit 700000 pixels and 10000 a side; answers the divider.
int32_t GETDIVIDER(float& width, float& height, int32_t& levels);

class TShadow : public TRefObject {
 public:
  TShadowParams Params;
  bool IsBox = false;
  TRef<TImage> Image;
  float DistanceScale = 1;

  bool ISEQUALPARAMS(const TShadowParams& params) const;
  void COPYPARAMS(const TShadowParams& params) { Params = params; }
  void PRELOAD(TImageDrawer* drawer);
  void UNLOAD(TImageDrawer* drawer);
  void DRAWSHADOW(TImageDrawer* drawer, T3DPoint origin, TFColor color, float opacity, float angle,
                  float distance, T3DVector axisX, T3DVector axisY, TFloatPoint texScale);
};

// image is the object's picture (its format decides between a silhouette and a rectangle).
TShadow* GETSHADOWIMG(TImage* image, const std::u16string& imageName, const TShadowParams& params,
                      TImageSource* fileAccessor, float scale);
TShadow* GETSHADOWBOX(const TShadowParams& params, TImageSource* fileAccessor);

class TShadowGenerator : public TRefObject {
 public:
  explicit TShadowGenerator(TResampleProgress onProgress);
  TRef<TShadowProducer> Producer;
  // The finished shadow picture of the parameters; the caller owns the reference.
  TImage* CREATESHADOW(const TShadowParams& params, TImageSource* fileAccessor);
  // The unblurred PF_BGRA8 silhouette of the parameters, reduced by their divider.
  TSysBitmap* MakeSilhouette(const TShadowParams& params, TImageSource* fileAccessor);
};

}  // namespace sp
