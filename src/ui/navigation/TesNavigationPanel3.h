// The navigation panel: hosts the show's navigation bar inside the overlay. It reads the skin
// through the file accessor, lets the skin choose the bar, sizes and places the bar's picture on
// the screen, hands the bar's pictures to the overlay, maps mouse events from device pixels into
// the bar's bitmap and turns the bar's button clicks into show actions.
//
// Threads: engine thread only; no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "imaging/images/mvImage.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "ui/navigation/CustomNavBar.h"

namespace sp {

class TFileAccessor;

// The action code of a mouse event the panel took without a button action; the main form
// ignores it.
inline constexpr TTesAction NAVPANELTAKENACTION = 20;

// The path up to and including its last '\' or '/'; empty without either.
std::u16string EXTRACTPATHEX(std::u16string_view path);

class TNavPanel : public TRefObject {
 public:
  // The overlay's drawing callback: index -1 appends the picture and answers its index.
  using TDrawProc = std::function<void(TImage* image, const TBitmapExtParams& params,
                                       int32_t& index, const TRect& rect)>;

  TNavPanel();

  void SETSCREENRECT(float scale, TFloatPoint position, TFloatPoint anchor, const TRect& screen);
  // Builds the bar from the skin; a skin the accessor cannot open leaves the panel without one.
  void INITNAVBAR(const std::u16string& skinFile, double totalTime, double volume,
                  bool useVideoScale, bool videoExit);
  // The show time in ms, handed to the bar.
  void ONTIMER(double time);
  // Device pixels. action is the panel's answer: a button's action, the taken-event code, or none.
  void MOUSEDOWN1(TObject* sender, int32_t button, uint32_t shift, int32_t x, int32_t y,
                  TTesActionInfo& action);
  void MOUSEUP1(TObject* sender, int32_t button, uint32_t shift, int32_t x, int32_t y,
                TTesActionInfo& action);
  void MOUSEMOVE1(TObject* sender, uint32_t shift, int32_t x, int32_t y, TTesActionInfo& action);
  // Over the bar or, for the video style, over the drawn exit button.
  bool GETMOUSEINPANEL(int32_t x, int32_t y) const;
  // Stores and answers whether the bar asks for its exit area and y lies in the upper half of
  // the screen rectangle.
  bool VIDEOEXITAREA(int32_t x, int32_t y);
  bool ISEXITAREA() const { return ExitArea; }

  // ---- The bar's events
  void ONNAVBARDRAW(TCustomNavBar* sender, const TRect& rect);
  void ONEXITDRAW(TCustomNavBar* sender, const TRect& rect);
  void ONBMPREQUEST(TCustomNavBar* sender, const std::u16string& name, TSysBitmap*& bitmap);
  void OBJECTCLICK(TCustomNavBar* sender, int32_t index);
  double ONGETTOTALTIME(TCustomNavBar*) const { return TotalTime; }

  // ---- Set by the overlay before INITNAVBAR
  // Names in display order.
  std::vector<std::u16string> Buttons;
  bool ShowBackground = false;
  int32_t Hue = 0;
  std::function<bool()> IsPlaying;
  std::function<void(double positionMs)> OnPositionChange;
  std::function<void(double volume)> OnVolumeChange;
  // Not owned.
  TFileAccessor* Accessor = nullptr;
  TDrawProc DrawBar;
  TDrawProc DrawExit;

  // ---- State, for the overlay and for inspection
  TCustomNavBar* Bar() const { return NavBar.get(); }
  TRect BarRect() const { return BarRectangle; }
  TRect ExitRect() const { return ExitRectangle; }
  TRect ScreenRect() const { return Screen; }
  int32_t BarIndex() const { return BarIdx; }
  int32_t ExitIndex() const { return ExitIdx; }
  bool MouseOver() const { return Over; }
  bool ButtonHeld() const { return Held; }
  bool VideoStyle() const { return Video; }
  bool Placed() const { return PlacedFlag; }
  // A device point in the pixels of a bitmap drawn in rect; false for an empty rectangle.
  static bool MAPPOINT(int32_t x, int32_t y, const TRect& rect, int32_t width, int32_t height,
                       int32_t& bx, int32_t& by);

 protected:
  void DISPOSE() override;

 private:
  void Mouse(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse,
             TTesActionInfo& action);

  bool Held = false;
  TRef<TImage> BarImage;
  TRef<TImage> ExitImage;
  int32_t BarIdx = -1;
  int32_t ExitIdx = -1;
  TRef<TCustomNavBar> NavBar;
  TRect BarRectangle{};
  TRect ExitRectangle{};
  float Scale = 0;
  TFloatPoint Position{};
  TFloatPoint Anchor{};
  TRect Screen{};
  bool PlacedFlag = false;
  bool Over = false;
  bool ExitArea = false;
  TTesActionInfo Action;
  double TotalTime = 0;
  bool Video = false;
};

}  // namespace sp
