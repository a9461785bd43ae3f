// What a show object's colour-grade holder needs of a colour-grade lookup texture: the rendering
// layer makes the texture for a drawer's screen and a kind, and the holder gives it its starting
// table and its filter chain. The rendering layer fills ALLOCCOLORGRADETEXTURE at start-up; until
// then no texture is made and objects draw without grading.
//
// Threads: textures are made and fed on the engine thread, which draws; the hook is set only
// during unit start-up and shut-down.
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

class TDeviceDrawer;
class TSysBitmap;
class TObjectFilter;

// Kinds of table.
enum : int32_t {
  // A 32 × 32 × 32 volume: channels mixed (filter type 3, or a colour profile).
  CGK_VOLUME = 1,
  // One ramp per channel (filter type 2).
  CGK_LINEAR = 2,
};

class TColorGradeTexture : public TRefObject {
 public:
  // The table the filter starts from; nil for the identity of the kind. With owns the texture
  // frees it; otherwise the caller keeps it alive as long as the texture.
  virtual void SETPROFILE(TSysBitmap* table, bool owns) = 0;
  // The chain that transforms the table (not owned; nil for none); the table is built again.
  virtual void SETTRANSFORM(TObjectFilter* filter) = 0;
};

// A texture of the kind for the screen the drawer draws on; the caller owns it. Nil when the
// rendering layer cannot make one.
using TAllocColorGradeTextureFunc = TColorGradeTexture* (*)(TDeviceDrawer* drawer, int32_t kind);
extern THook<TAllocColorGradeTextureFunc> ALLOCCOLORGRADETEXTURE;

class TColorProfile;
// The starting table of a video object's grading: the identity volume of RGB frames (rgb) or the
// video-range YUV volume, for the profile (the default one when nil). The rendering layer's cache
// owns it; a caller that keeps it takes a reference. Empty until the rendering layer starts.
using TGetVideoGradeProfileFunc = TSysBitmap* (*)(bool rgb, TColorProfile* profile);
extern THook<TGetVideoGradeProfileFunc> GETVIDEOGRADEPROFILE;

}  // namespace sp
