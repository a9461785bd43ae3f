// The overlay: the one item drawn above the slides of every frame. It carries the author's logo
// in one of nine places and the open in-show dialogs with their 200 ms fades; the dialogs take
// mouse events before the slides and hold the show while a modal one is open. With "opt_fcp" it
// hosts the navigation panel: the bar's pictures lie above the hider bars, fade out after the
// mouse rests and back in when it moves, and the panel takes mouse events after the dialogs.
//
// Threads: engine thread only: the engine builds it while it opens a show, times it once per
// frame, offers it every mouse event first, opens and closes dialogs on it and frees it when it
// stops. No lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/input/MouseMoveDetection.h"
#include "engine/overlay/ThirdSlideFace.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "presentation/objects/mvTesObjects4.h"
#include "ui/navigation/TesNavigationPanel3.h"
#include "ui/overlay/TESTEXTTYPES.h"

namespace sp {

class TColorProfile;
class TFileAccessor;
class TIniList;
class TRootItem;

// One picture the overlay draws besides the dialogs.
struct TBMPDATA {
  // Not owned by the record.
  TImage* Image = nullptr;
  // Opacity (percent) is what the fades change.
  TBitmapExtParams Params = DEFBITMAPEXTPARAMS;
  // Left and top in device pixels.
  TFloatPoint Origin{};
  TFloatPoint Center{};
  // (drawn width / image width, 0) and (0, drawn height / image height).
  TFlatVector XAxis{};
  TFlatVector YAxis{};
};

// What [main] says about the navigation panel.
struct TNavPanelKeys {
  std::u16string SkinFile;
  bool ShowBackground = false;
  int32_t Hue = 0;
  // Percent of the screen rectangle's height.
  float ViewScale = 10;
  bool UseVideoScale = false;
  // Percent of half the rectangle.
  float Offset = 0;
  TTEXTCOMMENTALIGN Align = tcaCenter;
  TFloatPoint Position{};
  TFloatPoint Anchor{};
  // Names in display order; numbers without a key contribute nothing.
  std::vector<std::u16string> Buttons;
  bool VideoExit = true;
  int32_t TotalTime = 0;
  double Volume = 0;
};

namespace TesThirdSlide3 {

// The program's millisecond clock (32 bits, wraps).
using TClock = std::function<uint32_t()>;

class TThirdSlide : public sp::TThirdSlide {
 public:
  // The empty overlay: no logo, no panel. A nil clock is the program's clock.
  TThirdSlide(const TThirdSlideArgs& args, TClock clock);

  // ---- The engine's operations
  // The dialog fade; with a panel, the bar's time and the panel's fade by idleness.
  void TIMER(double time) override;
  // Offered to the dialogs from the topmost down until one hits an object; then the move
  // detector and the panel (a double click excepted). handled: an object was hit, the mouse is
  // over the panel, or the panel answered an action, which then replaces the dialogs'.
  void MOUSEPROC(uint32_t shift, int32_t x, int32_t y, int32_t button, TMouseAction mouse,
                 TTesActionInfo& action, TTesObject*& hit, bool& handled) override;
  // While a close runs the dialog is freed; a second open of a name closes the open one.
  void ADDDIALOG(TTesDialog* dialog) override;
  // Nothing while a close runs or without dialogs.
  void DELETEDIALOG(int32_t index) override;
  // Removes the dialog at once (-1: the topmost), which must exist; ends a running close.
  void FINISHDELETEDIALOG(int32_t index);
  // The topmost modal dialog fades out, every lower modal one goes at once; non-modal stay.
  void CLOSEALLMODALDIALOGS() override;
  TTesDialog* GETLASTDIALOG() override;
  // The first dialog of exactly that name with its index; nil and 0 without one.
  TTesDialog* FINDDIALOG(const std::u16string& name, int32_t& index);
  bool GETPAUSED() override;
  TNAVPANELSTATUS GETNAVPANELSTATUS() override;
  bool GETPANELSUPPRESSED() const override { return PanelSuppressed; }
  void SETPANELSUPPRESSED(bool value) override { PanelSuppressed = value; }
  // Dialogs lowest first, then the images in index order with the hider below the panel's
  // images (after everything without them); both modified flags cleared.
  void DRAWTO(TDeviceDrawer* drawer) override;

  // ---- Building
  // The logo from [main]: shown with "opt_logo" and a file name.
  void READLOGO(TIniList* main, TColorProfile* target);
  // The panel's keys from [main], in their order; then ADDNAVPANEL.
  void READPANEL(TIniList* main, const TThirdSlideArgs& args);
  // The logo image's entry index, or -1 when its drawn height is below one pixel.
  int32_t ADDLOGO(const std::u16string& fileName, const TBitmapExtParams& params,
                  TColorProfile* target, float size, TFloatPoint anchor, TFloatPoint position);
  // The navigation panel, placed in the window or the viewport, with its bar from the skin;
  // false when the skin gave no bar.
  bool ADDNAVPANEL();
  int32_t ADDIMAGE(const TBMPDATA& data);
  // An index outside the images does nothing.
  void REPLACEIMAGE(int32_t index, const TBMPDATA& data);
  TBMPDATA GETBMPDATA(TImage* image, const TBitmapExtParams& params, const TRect& rect) const;
  // The rectangle of an image size percent of the viewport high, its width by its aspect.
  TRect GETSCREENRECT(TImage* image, TFloatPoint position, TFloatPoint anchor, float size) const;

  // ---- The panel's drawing callbacks. index -1 appends the image and answers its index;
  // otherwise the panel's (exit button's) entry is replaced, keeping its parameters.
  void DRAWNAVPANEL(TImage* image, const TBitmapExtParams& params, int32_t& index,
                    const TRect& rect);
  void DRAWEXITBTN(TImage* image, const TBitmapExtParams& params, int32_t& index,
                   const TRect& rect);

  // ---- State, for the engine's snapshot and for inspection
  const std::vector<TBMPDATA>& Images() const { return ImageList; }
  const std::vector<TRef<TTesDialog>>& Dialogs() const { return DialogList; }
  int32_t LogoIndex() const { return LogoIdx; }
  int32_t PanelImageIndex() const { return PanelIdx; }
  int32_t ExitImageIndex() const { return ExitIdx; }
  TImage* LogoImage() const { return Logo.get(); }
  TSysBitmap* LogoLookup() const { return LogoLUT.get(); }
  TColorGradeWrapper* LogoGrade() const { return Grade.get(); }
  float PixelAspect() const { return Aspect; }
  TSize WindowSize() const { return Window; }
  TRect ViewportRect() const { return Viewport; }
  bool DialogClosing() const { return Closing; }
  int32_t DialogFadeIndex() const { return FadeIndex; }
  TMouseMoveDetector* MoveDetector() const { return Detector.get(); }
  const TNavPanelKeys& PanelKeys() const { return Keys; }
  bool WindowBottom() const { return WndBottom; }
  bool HideNavBar() const { return HideBar; }
  bool PanelHidden() const { return Hidden; }
  int32_t FadeOutTime() const { return FadeOut; }
  int32_t FadeInTime() const { return FadeIn; }
  float PanelOpacity() const { return PanelOpac; }
  TRect PanelRect() const { return PanelRectangle; }
  TRect ExitRect() const { return ExitRectangle; }
  TNavPanel* Panel() const { return NavPanel.get(); }

 protected:
  void DISPOSE() override;

 private:
  // Removes the dialog at index; the fade index follows the dialogs that move down.
  void RemoveDialogAt(int32_t index);
  // A fade-in that another fade replaces ends at full opacity at once.
  void SettleFadeIn();
  void DrawEntry(TDeviceDrawer* drawer, int32_t index);
  void DrawHider(TDeviceDrawer* drawer);
  void PanelImage(TImage* image, int32_t& index, const TRect& rect, int32_t& own);
  void PanelFade();

  TClock Clock;
  float Aspect = 1;
  bool WndBottom = true;
  TRect Viewport{};
  TSize Window{};
  TRootItem* Root = nullptr;
  TRef<TNavPanel> NavPanel;
  TRef<TMouseMoveDetector> Detector;
  std::function<bool()> IsPlaying;
  std::function<void(double positionMs)> OnPositionChange;
  std::function<void(double volume)> OnVolumeChange;
  std::vector<TBMPDATA> ImageList;
  bool HideBar = false;
  int32_t FadeOut = 1000;
  int32_t FadeIn = 500;
  float PanelOpac = 100;
  int32_t PanelIdx = -1;
  int32_t ExitIdx = -1;
  int32_t LogoIdx = -1;
  TFileAccessor* Accessor = nullptr;
  TRef<TImage> Logo;
  TRef<TSysBitmap> LogoLUT;
  TRef<TColorGradeWrapper> Grade;
  // The last is the topmost.
  std::vector<TRef<TTesDialog>> DialogList;
  uint32_t FadeStart = 0;
  uint32_t FadeEnd = 0;
  bool FadePending = false;
  bool Closing = false;
  int32_t FadeIndex = 0;
  float FadeTarget = 0;
  bool Hidden = false;
  // The running panel fade, on the overlay's clock.
  uint32_t PanelFadeStart = 0;
  uint32_t PanelFadeEnd = 0;
  bool PanelSuppressed = false;
  TRect PanelRectangle{};
  TRect ExitRectangle{};
  TNavPanelKeys Keys;
};

// Builds the overlay from [main] of the project text; never nil. A nil clock is the program's.
TThirdSlide* LOADTHIRDSLIDE(const TThirdSlideArgs& args, TClock clock = {});

// Installs the maker into the engine's hook; DoneUnit puts the previous one back.
void InitUnit();
void DoneUnit();

}  // namespace TesThirdSlide3

}  // namespace sp
