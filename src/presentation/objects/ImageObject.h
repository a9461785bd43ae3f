// The image object: a picture of the show (or a generated one) drawn as a textured parallelogram
// in the object's plane, with an optional border and crop, a sprite-sheet animation, a drop
// shadow and colour grading. The text and button objects derive from it and replace how their
// picture is made.
//
// Threads: like every show object, built and read on the slide loader's thread, then timed,
// preloaded and drawn on the engine thread only.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/generators/ShadowGenerator2.h"
#include "presentation/objects/ImageAnimation.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

// "ImageIndex" when the key is absent: the picture is not the slide's main picture.
inline constexpr int32_t NOIMAGEINDEX = -2147483647;

// Filtering.
enum : uint8_t { ifNearest = 0, ifBilinear = 1, ifDefault = 2 };

// What an object's shadow is cut from when it is not its cropped frame.
struct TShadowSource {
  // The picture and its size (level 0).
  std::u16string Name;
  TSize Size{};
  // The blur keeps its share of this size (level 0).
  TSize BlurBase{};
  // The largest blur radius in level-0 pixels; 0 leaves it as it is.
  float BlurCap = 0;
  // Where the picture's top-left lies from the own rectangle's, in picture pixels.
  TFloatPoint Offset{};
};

class TTesImage : public TTesObject {
 public:
  using TTesObject::TTesObject;

  std::u16string ImageName;
  // One reference held; nil until loaded.
  TImage* Image = nullptr;
  // The name the picture was asked for ("Mask: ", frames atlas or effect buffer applied).
  std::u16string LoadedName;
  TSize ImageSize{};
  // Non-zero: the picture is an effect buffer of that number.
  uint8_t ReplaceWithEffectBuffer = 0;
  bool RestoreAlpha = false;
  // Smooth the outer edges (still pictures only).
  bool Antialiased = true;
  uint8_t Filtering = ifDefault;
  float MipLodBias = -0.5f;
  int32_t MipLevel = 0;
  // The screen pixels the whole picture needs, by the rule that chose MipLevel; empty for none.
  TSize FitSize{};
  // The level the drawer prepared; -1 before the first preload.
  int32_t PreloadedLevel = -1;
  int32_t ImageIndex = NOIMAGEINDEX;
  // The sprite frame at the last draw.
  int32_t LastFrame = 0;
  // The colour lookup volume of the picture's profile (owned); nil without a transform.
  TSysBitmap* EmbeddedProfile = nullptr;
  TImageAnimationParams Anim;
  // The border colour in the show's colour profile, alpha kept.
  TFColorA ProfiledBorderColor = CLA_WHITE;
  // Where the picture starts inside the own rectangle: the border width on both axes.
  TFloatPoint CropOffset{};
  // Owned; nil until needed.
  TShadow* Shadow = nullptr;
  // The picture the shadow was cut from, and where its top-left lies (picture pixels).
  std::u16string ShadowFrom;
  TFloatPoint ShadowOffset{};

  // The drawing parameters of the picture.
  virtual TBitmapExtParams GETIMAGEPARAMS(TDeviceDrawer* drawer);
  // The drop shadow under the picture's box, when enabled, with the picture's basis vectors.
  void DRAWIMAGESHADOW(TDeviceDrawer* drawer, float opacity, const T3DVector& u,
                       const T3DVector& v);
  // Loads the picture when none is loaded (see the source for the names asked for).
  virtual void NEEDBITMAP();
  // Percent; the object's opacity here.
  virtual float GETIMAGEOPACITY();

  void INITPARAMS() override;
  bool GETMODIFIED() override;
  // The picture and its shadow first, then the coordinates.
  void UPDATECOORD(bool recurse) override;
  void INTERNALDRAW(TDeviceDrawer* drawer) override;
  TSysBitmap* GETEMBEDDEDPROFILE() override;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  TSize GETORIGSIZE() override;
  void PRELOAD(TDeviceDrawer* drawer) override;
  void UNLOAD(TDeviceDrawer* drawer) override;
  void RESETMODIFIEDFLAGS(bool recurse) override;

  bool ISANIMATED() const { return Anim.Enabled; }
  // The sprite frame of the props' current time.
  int32_t GETCURPARTNUMBER();
  // The own size and picture rectangle from the picture, the border and the animation.
  void UPDATEPARTICLECROPSIZE();
  // Makes the shadow again when its parameters changed.
  void NEEDSHADOW();
  // Prepares the picture in the drawer at the current level, which becomes the floor.
  void PRELOADIMAGE(TDeviceDrawer* drawer, TImage* image);

  // Setters that mark ParamsModified on a change; the name, RestoreAlpha and switching the
  // animation drop the picture, border and animation changes recompute the crop.
  void SETANTIALIASEDBORDER(bool value);
  void SETFILTERING(uint8_t value);
  void SETMIPLODBIAS(float value);
  void SETIMAGENAME(const std::u16string& value);
  void SETRESTALPHA(bool value);
  void SETBORDERPARAMS(const TBorderParams& value);
  void SETANIMPARAMS(const TImageAnimationParams& value);

 protected:
  void DISPOSE() override;
  void CHOOSEMIPLEVEL() override;
  // The scale of the shadow's offset: the object's size.
  virtual float SHADOWSCALE();
  // Only plain still images cast the shadow of their cropped frame.
  virtual bool CASTSFRAMESHADOW();
  // The object's whole picture.
  virtual TShadowSource SHADOWSOURCE();

 private:
  void DropImage();
};

}  // namespace sp
