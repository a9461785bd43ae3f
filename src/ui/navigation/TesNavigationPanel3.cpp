/*
 * Hosts one navigation bar on the screen and stands between it and the overlay. INITNAVBAR reads
 * the skin, lets its VideoStyle value choose the bar and connects the callbacks through which the
 * bar requests pictures and reports redraws and clicks. A redraw places the bar's bitmap on the
 * screen and keeps the resulting rectangle, through which mouse events are later mapped back into
 * bitmap pixels. A click arrives during the bar's DOMOUSE call and lands in Action, which Mouse
 * then returns. SETSCREENRECT has to come before INITNAVBAR, since the bar takes its size from
 * Screen and nothing is drawn without a place.
 */
#include "ui/navigation/TesNavigationPanel3.h"

#include <string>
#include <utility>

#include "base/core/AssertHook.h"
#include "base/forms/ScreenInfo.h"
#include "base/ini/mvIni.h"
#include "base/streams/mvStream.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "ui/overlay/TESTEXTTYPES.h"

namespace sp {

namespace {

// The density the skins' pixel sizes are meant at.
constexpr double kDefaultPixelsPerInch = 96;

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// The right and bottom edges are outside, so an empty rectangle contains no point.
bool InRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

// The separator stays in the result so that a file name can be appended directly:
// skins/blue/bar.ini gives skins/blue/.
std::u16string EXTRACTPATHEX(std::u16string_view path) {
  const size_t at = path.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at + 1));
}

TNavPanel::TNavPanel() = default;

void TNavPanel::DISPOSE() {
  BarImage.Reset();
  ExitImage.Reset();
  NavBar.Reset();
  TRefObject::DISPOSE();
}

void TNavPanel::SETSCREENRECT(float scale, TFloatPoint position, TFloatPoint anchor,
                              const TRect& screen) {
  Scale = scale;
  Position = position;
  Anchor = anchor;
  Screen = screen;
  PlacedFlag = true;
}

// The order of steps matters: the callbacks go in before INIT, which already requests pictures,
// and the size is set before SETORDER, because the video bar ignores an order while it has no
// usable scale.
void TNavPanel::INITNAVBAR(const std::u16string& skinFile, double totalTime, double volume,
                           bool useVideoScale, bool videoExit) {
  NavBar.Reset();
  TotalTime = totalTime;
  if (!SP_ASSERT(Accessor != nullptr, "")) return;
  TRef<TStream> stream(Accessor->GETSTREAM(skinFile));
  if (!stream) return;
  TRef<TIniFile> skin(new TIniFile);
  skin->LOADFROMSTREAM(stream.get());
  stream.Reset();

  Video = skin->READBOOL(u"Common", u"VideoStyle", false);
  if (!ALLOCNAVBAR) return;
  NavBar.Reset(ALLOCNAVBAR(Video ? u"video" : u""));
  if (!NavBar) return;
  TCustomNavBar* bar = NavBar.get();
  bar->OnDraw = [this](TCustomNavBar* sender, const TRect& rect) { ONNAVBARDRAW(sender, rect); };
  if (Video && videoExit) {
    bar->OnExitDraw = [this](TCustomNavBar* sender, const TRect& rect) {
      ONEXITDRAW(sender, rect);
    };
    bar->IsExitArea = [this] { return ISEXITAREA(); };
  }
  bar->OnBitmapRequest = [this](TCustomNavBar* sender, const std::u16string& name,
                                TSysBitmap*& bitmap) { ONBMPREQUEST(sender, name, bitmap); };
  bar->OnObjectClick = [this](TCustomNavBar* sender, int32_t index) { OBJECTCLICK(sender, index); };
  bar->TotalTime = [this](TCustomNavBar* sender) { return ONGETTOTALTIME(sender); };
  // The query is copied into the lambda, so assigning the panel's IsPlaying later does not reach a
  // bar already built.
  if (IsPlaying) bar->IsPlaying = [query = IsPlaying](TCustomNavBar*) { return query(); };
  if (OnPositionChange)
    bar->OnPositionChange = [change = OnPositionChange](TCustomNavBar*, double ms) { change(ms); };
  if (OnVolumeChange)
    bar->OnVolumeChange = [change = OnVolumeChange](TCustomNavBar*, double v) { change(v); };
  bar->ShowBackground = ShowBackground;
  bar->Hue = Hue;

  // Detach passes this function's reference on to the bar, so skin must not be used after this
  // line.
  bar->INIT(skin.Detach(), EXTRACTPATHEX(skinFile));
  bar->SETBUFFERWIDTH(SATURATE32(int64_t(Screen.Right) - Screen.Left));
  if (useVideoScale) {
    // Scale is a percentage of the screen height: 5 on a screen 1080 pixels high asks for a bar of
    // 54.
    bar->SETBUFFERHEIGHT(NEARESTSAT((double(Screen.Bottom) - Screen.Top) * Scale * 0.01));
  } else {
    TScreenInfo* info = CURRENTSCREENINFO();
    // A density of 144 gives a scale of 1.5; without screen information the scale is 1.
    const double ppi = info ? info->GETPPI().cy : kDefaultPixelsPerInch;
    bar->SETVERTSCALE(ppi / kDefaultPixelsPerInch);
  }

  // The project's names pick and order the skin's buttons; names the skin lacks are dropped.
  // Without regard to letter case, like the skin's section names.
  std::vector<int32_t> order;
  const int32_t known = bar->ActionNames->GETCOUNT();
  for (const std::u16string& name : Buttons) {
    // Each entry of order is an index into ActionNames. The first match wins, and a name listed
    // twice in Buttons is added twice.
    const std::u16string wanted = LowerAscii(name);
    for (int32_t i = 0; i < known; ++i)
      if (LowerAscii(bar->ActionNames->GETSTRING(i)) == wanted) {
        order.push_back(i);
        break;
      }
  }
  bar->SETORDER(order, static_cast<int32_t>(order.size()));
  bar->SETTIME(0);
  bar->SETVOLUME(volume);
}

void TNavPanel::ONTIMER(double time) {
  if (NavBar) NavBar->SETTIME(time);
}

// ---- Drawing

void TNavPanel::ONNAVBARDRAW(TCustomNavBar* sender, const TRect&) {
  // The changed rectangle is ignored: each redraw hands over the whole picture.
  if (!DrawBar || !PlacedFlag || !sender || !sender->Bitmap) return;
  TSysBitmap* bitmap = sender->Bitmap.get();
  if (bitmap->Width <= 0 || bitmap->Height <= 0) return;
  TRect rect;
  if (Video) {
    rect = POSITIONTOSCREENRECT({0, 100}, {0, 100}, Screen, bitmap->Height, bitmap->Width);
  } else {
    // Scale is a project value: the products saturate instead of overflowing.
    const int32_t h = NEARESTSAT((double(Screen.Bottom) - Screen.Top) * Scale / 100);
    // The width keeps the bitmap's proportions: 800 by 40 at a height of 54 becomes 1080 wide.
    const int32_t w = NEARESTSAT(double(bitmap->Width) * h / bitmap->Height);
    rect = POSITIONTOSCREENRECT(Position, Anchor, Screen, h, w);
  }
  // Stored before the image is made, so mouse mapping works even when no image results.
  BarRectangle = rect;
  BarImage.Reset();
  if (!ALLOCIMAGEFROMBITMAP) return;
  BarImage.Reset(ALLOCIMAGEFROMBITMAP(bitmap, false, u""));
  // BarIdx starts at -1, so the first call appends the picture; the index it answers is passed
  // again on later redraws.
  if (BarImage) DrawBar(BarImage.get(), DEFBITMAPEXTPARAMS, BarIdx, rect);
}

void TNavPanel::ONEXITDRAW(TCustomNavBar* sender, const TRect& rect) {
  if (!DrawExit || !PlacedFlag || !sender || !sender->ExitBitmap) return;
  // The button sits in the top right corner at its bitmap's own size: a side of 54 on a screen
  // ending at 1920 starts at 1866.
  ExitRectangle = {SATURATE32(int64_t(Screen.Right) - rect.Width()), Screen.Top, Screen.Right,
                   SATURATE32(int64_t(Screen.Top) + rect.Height())};
  ExitImage.Reset();
  if (!ALLOCIMAGEFROMBITMAP) return;
  ExitImage.Reset(ALLOCIMAGEFROMBITMAP(sender->ExitBitmap.get(), false, u""));
  if (ExitImage) DrawExit(ExitImage.get(), DEFBITMAPEXTPARAMS, ExitIdx, ExitRectangle);
}

// On failure bitmap is left as the caller set it. On success it carries a reference that the
// caller has to adopt.
void TNavPanel::ONBMPREQUEST(TCustomNavBar*, const std::u16string& name, TSysBitmap*& bitmap) {
  if (!SP_ASSERT(Accessor != nullptr, "")) return;
  TRef<TImage> image(Accessor->GETIMAGE(name));
  if (!image || !image->Store) return;
  TBitmap* level = image->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS());
  if (!level || level->Width <= 0 || level->Height <= 0) return;
  // A copy of its own: the bar keeps it after the shared picture is gone.
  TSysBitmap* copy = ALLOCSYSBITMAP(level->Width, level->Height, PF_BGRA8);
  if (!copy) return;
  copy->ASSIGN(level);
  bitmap = copy;
}

// ---- Mouse

bool TNavPanel::GETMOUSEINPANEL(int32_t x, int32_t y) const {
  return InRect(BarRectangle, x, y) || (Video && InRect(ExitRectangle, x, y));
}

// The bar reads the stored answer back through ISEXITAREA during DOMOUSE, so this has to run
// before the event is passed on. On a screen from 0 to 1080 the area ends above y 540.
bool TNavPanel::VIDEOEXITAREA(int32_t, int32_t y) {
  ExitArea = NavBar && NavBar->IsExitArea &&
             double(y) < (double(Screen.Top) + double(Screen.Bottom)) * 0.5;
  return ExitArea;
}

bool TNavPanel::MAPPOINT(int32_t x, int32_t y, const TRect& rect, int32_t width, int32_t height,
                         int32_t& bx, int32_t& by) {
  // A point outside rect is not refused; it maps outside the bitmap, which lets a drag or a
  // leaving mouse reach the bar. With rect from 100 to 300 and a bitmap 400 wide, x 150 maps to
  // 100.
  if (rect.IsEmpty() || width <= 0 || height <= 0) return false;
  // In double and saturated: the leave point (2^31 − 1 on both axes) lands far off the bar.
  bx = NEARESTSAT((double(x) - rect.Left) / (double(rect.Right) - rect.Left) * width);
  by = NEARESTSAT((double(y) - rect.Top) / (double(rect.Bottom) - rect.Top) * height);
  return true;
}

// The answer is collected in Action, which OBJECTCLICK fills while DOMOUSE runs; it is cleared
// first so that an earlier click is not returned again.
void TNavPanel::Mouse(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse,
                      TTesActionInfo& action) {
  Action = DEFACTION;
  // Over still holds the previous event's result, so the move that leaves the panel gets through
  // and the bar can drop its hover. Held lets moves and the release through after a press on the
  // panel, wherever the mouse is.
  bool go = GETMOUSEINPANEL(x, y) || Over || (mouse != 1 && Held);
  if (mouse != 0 && button != 1) go = false;
  if (go && NavBar) {
    int32_t bx = 0, by = 0;
    bool mapped = false;
    // The exit button has a bitmap of its own, so the area decides which rectangle and size the
    // point is mapped with.
    if (VIDEOEXITAREA(x, y)) {
      TSysBitmap* exit = NavBar->ExitBitmap.get();
      mapped = exit && MAPPOINT(x, y, ExitRectangle, exit->Width, exit->Height, bx, by);
    } else {
      TSysBitmap* bar = NavBar->Bitmap.get();
      mapped = bar && MAPPOINT(x, y, BarRectangle, bar->Width, bar->Height, bx, by);
    }
    if (mapped) NavBar->DOMOUSE(mouse == 0 ? 1 : button, shift, bx, by, mouse);
  }
  if (go) {
    if (mouse == 1) Held = true;
    if (mouse == 2) Held = false;
    // Computed after DOMOUSE, because a redraw during that call may have moved the rectangles.
    Over = GETMOUSEINPANEL(x, y);
    // The bar's background takes the event too: it reaches no slide and runs no binding.
    if (Over && Action.Action == 0) Action.Action = NAVPANELTAKENACTION;
  }
  action = Action;
}

void TNavPanel::MOUSEDOWN1(TObject*, int32_t button, uint32_t shift, int32_t x, int32_t y,
                           TTesActionInfo& action) {
  Mouse(button, shift, x, y, 1, action);
}

void TNavPanel::MOUSEUP1(TObject*, int32_t button, uint32_t shift, int32_t x, int32_t y,
                         TTesActionInfo& action) {
  Mouse(button, shift, x, y, 2, action);
}

void TNavPanel::MOUSEMOVE1(TObject*, uint32_t shift, int32_t x, int32_t y,
                           TTesActionInfo& action) {
  Mouse(1, shift, x, y, 0, action);
}

// ---- Clicks

void TNavPanel::OBJECTCLICK(TCustomNavBar* sender, int32_t index) {
  if (!sender) return;
  if (Video && index < 0) {
    // The video bar's own buttons: play/pause and exit.
    if (index == -1) Action.Action = 5;
    if (index == -2) Action.Action = 1;
    return;
  }
  // The index counts places in Order, not in ActionNames: with Order {1, 0}, index 0 means the
  // skin's second name.
  if (index < 0 || index >= static_cast<int32_t>(sender->Order.size())) return;
  const std::u16string name =
      LowerAscii(sender->ActionNames->GETSTRING(sender->Order[size_t(index)]));
  static constexpr std::pair<std::u16string_view, TTesAction> kActions[] = {
      {u"exit", 1}, {u"backward", 2}, {u"forward", 3}, {u"help", 4},
      {u"pause", 5}, {u"print", 6},   {u"home", 7}};
  // A name that is not in the table leaves Action unchanged, so Mouse reports the event only as
  // taken.
  for (const auto& [word, code] : kActions)
    if (name == word) Action.Action = code;
}

}  // namespace sp
