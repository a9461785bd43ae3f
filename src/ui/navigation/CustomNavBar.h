// The abstract navigation bar that the navigation panel drives, the allocator hook through which
// the bar units offer their bars, and the readers of the skin's value lists (bounds, main cell,
// action sections) that every bar shares.
//
// Threads: engine thread only; a bar belongs to the panel that made it. ALLOCNAVBAR is set at
// unit initialisation, while no thread runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/text/mvStrings.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

class TIniFile;

// The seven action names a skin may give its buttons, lower case.
inline constexpr std::u16string_view NAVACTIONNAMES[] = {u"home",  u"backward", u"forward",
                                                          u"pause", u"print",    u"help",
                                                          u"exit"};

// Items of a comma-separated value list: each trimmed of surrounding blanks; a comma between
// double quotes does not split, and the quotes stay in the item. An empty text gives no items.
std::vector<std::u16string> EXTRACTPARAMS(std::u16string_view text);
// Bounds x, y, w, h as the rectangle (x, y, x + w, y + h); items that are no number count as 0,
// negative sizes as 0, and the sums saturate. Another number of items is reported and gives the
// empty rectangle.
TRect GETRECTFROMLIST(const std::vector<std::u16string>& list);
// An item as a 32-bit integer, or defaultValue when it is no such number.
int32_t NAVVALUETOINT(std::u16string_view item, int32_t defaultValue);

// The main cell of [CellWithObjects] "Cell": column and row from two items (an item that is no
// number counts as 1). Another number of items is reported; column and row are then 0, which no
// cell has.
void READMAINCELL(TIniFile* skin, int32_t& column, int32_t& row);
// The name parts of the "Action-" sections, in file order: the prefix in any letter case, the
// name one of the seven (in any letter case, answered lower case), each name once.
std::vector<std::u16string> READACTIONNAMES(TIniFile* skin);

class TCustomNavBar : public TRefObject {
 public:
  using TRectEvent = std::function<void(TCustomNavBar* sender, const TRect& rect)>;
  using TIndexEvent = std::function<void(TCustomNavBar* sender, int32_t index)>;
  using TBoolQuery = std::function<bool(TCustomNavBar* sender)>;
  // The bar owns the bitmap it receives; a request that delivers nothing leaves it nil.
  using TBitmapRequest =
      std::function<void(TCustomNavBar* sender, const std::u16string& name, TSysBitmap*& bitmap)>;
  using TDoubleQuery = std::function<double(TCustomNavBar* sender)>;
  using TDoubleEvent = std::function<void(TCustomNavBar* sender, double value)>;

  TCustomNavBar();

  // Takes ownership of the skin document; prefix is the skin's folder, joined before every
  // bitmap name.
  virtual void INIT(TIniFile* skin, const std::u16string& prefix) = 0;
  // Keeps the first count entries of order (indices into the action names).
  virtual void SETORDER(const std::vector<int32_t>& order, int32_t count);
  // Coordinates in pixels of the bar's bitmap; mouse 0 move, 1 down, 2 up.
  virtual void DOMOUSE(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse) = 0;
  // Show time in ms.
  virtual void SETTIME(double time) = 0;
  virtual void SETVOLUME(double volume) = 0;
  virtual void SETBUFFERWIDTH(int32_t width) = 0;
  virtual void SETBUFFERHEIGHT(int32_t height) = 0;
  virtual void SETVERTSCALE(double scale) = 0;

  // The skin's action names in skin order.
  TRef<TStringList> ActionNames;
  // For each button place, an index into the action names.
  std::vector<int32_t> Order;
  // The rendered bar, PF_BGRA8; nil until the first render.
  TRef<TSysBitmap> Bitmap;
  // The exit button (video-style bar only).
  TRef<TSysBitmap> ExitBitmap;

  TRectEvent OnDraw;
  TRectEvent OnExitDraw;
  TIndexEvent OnObjectClick;
  TBoolQuery IsPlaying;
  TBitmapRequest OnBitmapRequest;
  TDoubleQuery TotalTime;
  TDoubleEvent OnPositionChange;
  TDoubleEvent OnVolumeChange;
  std::function<bool()> IsExitArea;
  bool ShowBackground = false;
  // Degrees.
  int32_t Hue = 0;

 protected:
  void DISPOSE() override;
};

// Answers a new bar for a kind ("video" or empty); each bar unit chains to the one before it.
using TAllocNavBarProc = TCustomNavBar* (*)(const std::u16string& kind);
extern THook<TAllocNavBarProc> ALLOCNAVBAR;

}  // namespace sp
