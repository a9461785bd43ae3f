#include "presentation/drawing/ColorGradeTexture.h"

namespace sp {

THook<TAllocColorGradeTextureFunc> ALLOCCOLORGRADETEXTURE;

}  // namespace sp
