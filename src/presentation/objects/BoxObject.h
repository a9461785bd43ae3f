// The box object of the classes "Box", "Frame" and "Splitter": a rectangle filled with one colour
// or a two-colour gradient in the object's plane, optionally over a drop shadow. A splitter also
// marks where a slide starts drawing under a custom transition.
//
// Threads: like every show object, built on the slide loader's thread, then timed, preloaded and
// drawn on the engine thread only.
#pragma once

#include <cstdint>

#include "imaging/generators/ShadowGenerator2.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

// FillMode.
enum : uint8_t {
  bfSolid = 0,
  bfHGradient = 1,
  bfVGradient = 2,
  bfTLBRGradient = 3,
  bfTRBLGradient = 4,
};

// At most this opacity (percent) a box counts as transparent: it rounds to an alpha of 0.
inline constexpr float BOXTRANSPARENTOPACITY = 0.00196f;

class TTesBox : public TTesObject {
 public:
  using TTesObject::TTesObject;

  uint8_t FillMode = bfSolid;
  // As written (sRGB), with their alphas.
  TFColorA Color1 = CLA_BLACK;
  TFColorA Color2 = CLA_BLACK;
  // In the show's colour profile, alphas kept.
  TFColorA ProfiledColor1 = CLA_BLACK;
  TFColorA ProfiledColor2 = CLA_BLACK;
  bool Antialiased = false;
  // The parameters of the last draw.
  TBoxExtParams BoxParams{};
  // Owned; nil until needed.
  TShadow* Shadow = nullptr;

  void INTERNALDRAW(TDeviceDrawer* drawer) override;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  // The shadow, its picture in the drawer, then the children.
  void PRELOAD(TDeviceDrawer* drawer) override;
  void UNLOAD(TDeviceDrawer* drawer) override;

  TBoxExtParams GETBOXPARAMS();
  // Nothing of the box would show.
  bool ISTRANSPARENT();
  // Makes the shadow again when its parameters changed.
  void NEEDSHADOW(TDeviceDrawer* drawer);

 protected:
  void DISPOSE() override;
};

}  // namespace sp
