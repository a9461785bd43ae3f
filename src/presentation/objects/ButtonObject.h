// The button object: a face generated from a skin (a folder of the show with "btn.ini" and its
// pictures) as wide as its label needs, with a face for each mouse state (normal, hover, click)
// tinted by hue, saturation and lightness. Its label is its first child when that is a text.
//
// Threads: like every show object, built and read on the slide loader's thread, then timed,
// preloaded and drawn on the engine thread only. The skin's producer belongs to the slide host.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/generators/ButtonGenerator2.h"
#include "presentation/objects/ImageObject.h"

namespace sp {

class TTesText;

// The skin a button falls back to when its own is not in the show.
inline constexpr std::u16string_view DEFBUTTONTHEME = u"aqua";

class TTesButton : public TTesImage {
 public:
  using TTesImage::TTesImage;

  std::u16string Theme;
  // The face's height from the skin and its width fitted to the label, in pixels.
  int32_t ButtonHeight = 0;
  int32_t ButtonWidth = 0;
  // The face must be made (or taken from the prepared ones) again.
  bool FaceChanged = true;
  TButtonState State = bsNormal;
  double LastTime = 0;
  // Percent.
  float BtnOpacity = 100;
  // Kept as read: the label follows the button's object opacity.
  float TxtOpacity = 100;
  // Room beside the label and the least width, percent of the face height.
  float BtnOffsetX = 100;
  float BtnMinWidth = 0;
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Lightness = 0;
  // The first child when it is a text; not owned (it is a child).
  TTesText* Label = nullptr;
  // The faces prepared in the drawer for each state (references held) and their identifiers.
  TImage* NormalFace = nullptr;
  TImage* HoverFace = nullptr;
  TImage* ClickFace = nullptr;
  std::u16string NormalFaceName, HoverFaceName, ClickFaceName;
  // The producer of the loaded skin (the host keeps it); nil while no skin is loaded.
  TButtonProducer* Producer = nullptr;
  // The skin's label colour, which a new label takes.
  TFColor SkinTextColor = CL_BLACK;

  // ---- Overrides
  void INITPARAMS() override;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  // The children, then Label from the first of them.
  void LOADSUBOBJECTS() override;
  void INTERNALSETTIME(double t, bool recurse) override;
  void UPDATECOORD(bool recurse) override;
  void PRELOAD(TDeviceDrawer* drawer) override;
  void UNLOAD(TDeviceDrawer* drawer) override;
  void NEEDBITMAP() override;
  float GETIMAGEOPACITY() override;

  // ---- Own
  // Loads the skin of Theme, or of the fallback when the show has no such skin.
  void INITIALIZE();
  // The face width for a label of that width-to-height ratio.
  void FITBUTTON(double aspect);
  std::u16string GETDIRECTORY() const { return Theme; }
  void SETDIRECTORY(const std::u16string& theme);
  // The label's vertical room, percent of the face height: 100 minus the label's scale in its
  // first key frame.
  float GETBTNOFFSETY();
  void SETBTNOFFSETY(float value);
  void SETBTNMINWIDTH(float value);
  void SETBTNOFFSETX(float value);
  void SETBTNOPACITY(float value);
  void SETTXTOPACITY(float value);
  void SETHUE(int32_t value);
  void SETSATURATION(int32_t value);
  void SETLIGHTNESS(int32_t value);
  void SETSTATE(TButtonState state);

 protected:
  void DISPOSE() override;
  float SHADOWSCALE() override;

 private:
  void DropFaces();
  TImage*& PreparedFace(TButtonState state, std::u16string*& name);
  bool SkinRead = false;
};

}  // namespace sp
