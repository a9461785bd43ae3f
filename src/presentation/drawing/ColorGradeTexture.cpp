/*
 * Defines the two hooks through which grading textures and tables are obtained.
 */
#include "presentation/drawing/ColorGradeTexture.h"

namespace sp {

THook<TAllocColorGradeTextureFunc> ALLOCCOLORGRADETEXTURE;
THook<TGetVideoGradeProfileFunc> GETVIDEOGRADEPROFILE;

}  // namespace sp
