/*
 * Builds, times and draws what lies above the slides. LOADTHIRDSLIDE reads the project's main
 * section; the logo and the panel's pictures become entries of ImageList, found again through
 * LogoIdx, PanelIdx and ExitIdx, while dialogs live in a list of their own. TIMER changes the
 * opacities of both on one wrapping clock, MOUSEPROC feeds the move detector that decides which
 * way the panel fades, and DRAWTO paints the result and clears the modified flags. One dialog
 * fades at a time, the one at FadeIndex, and its fade waits until DRAWTO has marked it drawn.
 */
#include "ui/overlay/TesThirdSlide3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/core/AssertHook.h"
#include "base/ini/mvIni.h"
#include "base/time/WPTIMEUTILS.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/frame/TesRootItem.h"
#include "engine/input/MouseMoveDetection.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {
namespace TesThirdSlide3 {

namespace {

constexpr uint32_t kDialogFadeMs = 200;
// Opacity changes this small are left alone, so that a settled fade stops asking for frames.
constexpr float kOpacityEpsilon = 0.001f;

// The move detector on the overlay's clock.
class TClockedDetector : public TMouseMoveDetector {
 public:
  explicit TClockedDetector(TClock clock) : Clock(std::move(clock)) {}
  uint32_t GETTIME() override { return Clock(); }

 private:
  TClock Clock;
};

// "opt_logo_pos" codes in their own order, which differs from the anchors'.
TTEXTCOMMENTALIGN LogoAlign(int32_t code) {
  // Code 0 is the left edge, 4 the centre and 8 the left-bottom corner. READLOGO reads a missing
  // key as 0, so such a logo sits at the left, while a code outside 0..8 goes to the centre.
  static constexpr TTEXTCOMMENTALIGN kCodes[] = {tcaLeft,        tcaTop,        tcaRight,
                                                 tcaBottom,      tcaCenter,     tcaLeftTop,
                                                 tcaRightTop,    tcaRightBottom, tcaLeftBottom};
  return code >= 0 && code < 9 ? kCodes[code] : tcaCenter;
}

TColorProfile* PictureProfile(TImage* image) {
  auto* jpeg = dynamic_cast<TJpegBitmapStore*>(image ? image->Store : nullptr);
  return jpeg ? jpeg->ColorProfile : nullptr;
}

float ReadSingle(TIniList* main, std::u16string_view key, double defaultValue) {
  return CLAMPTOSINGLE(TOFLOAT(main->FINDIDENT(key), defaultValue));
}

// The button names "opt_newnavbutton1" to "opt_newnavbuttonN" in number order. The section is
// walked once, so that a huge count costs nothing; a number without a key gives no name.
std::vector<std::u16string> ButtonNames(TIniList* main, int32_t count) {
  std::vector<std::u16string> names;
  if (count < 1) return names;
  static constexpr std::u16string_view kPrefix = u"opt_newnavbutton";
  std::map<int32_t, std::u16string> found;
  for (TIniItem* item : main->Items) {
    if (!item || !item->ISIDENT()) continue;
    const std::u16string name = GETNAME(item);
    // At least one character must follow the prefix, which makes the look at name[kPrefix.size()]
    // below valid. At most ten may follow, so n stays under 10000000000 and cannot overflow its 64
    // bits.
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 10) continue;
    bool prefix = true;
    for (size_t i = 0; i < kPrefix.size() && prefix; ++i) {
      char16_t c = name[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      prefix = c == kPrefix[i];
    }
    // Refusing a leading zero leaves each number one spelling: "opt_newnavbutton01" is not a
    // second key for button 1, and there is no button 0.
    if (!prefix || name[kPrefix.size()] == u'0') continue;
    int64_t n = 0;
    bool digits = true;
    for (size_t i = kPrefix.size(); i < name.size() && digits; ++i) {
      digits = name[i] >= u'0' && name[i] <= u'9';
      n = n * 10 + (name[i] - u'0');
    }
    // A repeated key: the last one counts, as in every lookup of the section.
    if (digits && n <= count) found[int32_t(n)] = GETVALUE(item);
  }
  // The map runs in ascending number, so button 10 comes after button 2 whatever the order of the
  // keys in the section.
  for (auto& [number, value] : found) names.push_back(std::move(value));
  return names;
}

}  // namespace

// Detector is built from the member Clock, not from the parameter, which may have been moved from
// by then. This relies on Clock being declared before Detector in the class. The window height is
// held at 10 or more.
TThirdSlide::TThirdSlide(const TThirdSlideArgs& args, TClock clock)
    : Clock(clock ? std::move(clock) : TClock(WPTIMEUTILS::TIMEGETTIME)),
      Viewport(args.Viewport),
      Window{args.WindowSize.cx, std::max(args.WindowSize.cy, 10)},
      Root(args.Root),
      Detector(new TClockedDetector(Clock)),
      IsPlaying(args.IsPlaying),
      OnPositionChange(args.OnPositionChange),
      OnVolumeChange(args.OnVolumeChange),
      Accessor(args.Accessor) {
  // Viewport width / size width × size height / viewport height; an empty side changes nothing.
  const double width = double(int64_t(Viewport.Right) - Viewport.Left);
  const double height = double(int64_t(Viewport.Bottom) - Viewport.Top);
  // A 1600 × 900 viewport for a size of 800 × 600 gives 1600 / 800 * 600 / 900 = 1.333, by which
  // GETSCREENRECT widens a picture.
  if (width > 0 && height > 0 && args.ViewportSize.cx > 0 && args.ViewportSize.cy > 0)
    Aspect = CLAMPTOSINGLE(width / args.ViewportSize.cx * args.ViewportSize.cy / height);
  CoordsModified = true;
}

void TThirdSlide::DISPOSE() {
  // The panel goes first, because its drawing callbacks capture this overlay and write to
  // ImageList. The entries borrow the logo's image, so they are cleared before Logo releases it.
  NavPanel.Reset();
  DialogList.clear();
  ImageList.clear();
  Grade.Reset();
  LogoLUT.Reset();
  Logo.Reset();
  Detector.Reset();
  sp::TThirdSlide::DISPOSE();
}

// ---- Building

TThirdSlide* LOADTHIRDSLIDE(const TThirdSlideArgs& args, TClock clock) {
  SP_ASSERT(args.Accessor != nullptr, "");
  auto* overlay = new TThirdSlide(args, std::move(clock));
  TIniList* main = args.Ini ? args.Ini->FINDSECTION(u"main") : nullptr;
  if (!main) return overlay;
  // The logo is read before the panel, so that its entry has the lower index and DRAWTO paints it
  // beneath the panel's pictures.
  overlay->READLOGO(main, args.TargetProfile);
  if (!args.NoPanel1 && !args.NoPanel2) overlay->READPANEL(main, args);
  return overlay;
}

void TThirdSlide::READLOGO(TIniList* main, TColorProfile* target) {
  const std::u16string fileName = GETVALUE(main->FINDIDENT(u"opt_logo_fn"));
  if (fileName.empty() || !TOBOOL(main->FINDIDENT(u"opt_logo"), false)) return;
  const TTEXTCOMMENTALIGN align = LogoAlign(TOINT(main->FINDIDENT(u"opt_logo_pos"), 0));
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  params.Opacity = ReadSingle(main, u"opt_logo_opacity", 100);
  TFloatPoint position, anchor;
  ALIGNOFFSETTOPOSITION(align, ReadSingle(main, u"opt_logo_offset", 0), position, anchor);
  LogoIdx = ADDLOGO(fileName, params, target, ReadSingle(main, u"opt_logo_size", 10), anchor,
                    position);
}

void TThirdSlide::READPANEL(TIniList* main, const TThirdSlideArgs& args) {
  if (!TOBOOL(main->FINDIDENT(u"opt_fcp"), false)) return;
  Keys.SkinFile = GETVALUE(main->FINDIDENT(u"opt_nav_inifile"));
  Keys.ShowBackground = TOBOOL(main->FINDIDENT(u"opt_nav_showbg"), false);
  Keys.Hue = TOINT(main->FINDIDENT(u"opt_nav_hue"), 0);
  Keys.ViewScale = ReadSingle(main, u"opt_nav_viewscale", 10);
  Keys.UseVideoScale = TOBOOL(main->FINDIDENT(u"opt_nav_usevideoscale"), false);
  Keys.Offset = ReadSingle(main, u"opt_nav_offset", 0);
  // The names must keep the order of TTEXTCOMMENTALIGN, since the chosen number is cast straight
  // to it: "Right-Bottom" is number 4, tcaRightBottom.
  Keys.Align = static_cast<TTEXTCOMMENTALIGN>(
      SELECT(main->FINDIDENT(u"opt_cp"),
             {u"Left-Top", u"Top", u"Right-Top", u"Right", u"Right-Bottom", u"Bottom",
              u"Left-Bottom", u"Left", u"Center"},
             true, tcaCenter));
  Keys.Buttons = ButtonNames(main, TOINT(main->FINDIDENT(u"opt_newnavbuttons_count"), 0));
  HideBar = TOBOOL(main->FINDIDENT(u"opt_hidenavbar"), false);
  // Held in 64 bits for the product with 1000 below: 5000000 seconds make 5000000000 ms, which is
  // then cut to 4294967295.
  const int64_t interval = TOINT(main->FINDIDENT(u"opt_nav_hideinterval"), 0);
  FadeOut = TOINT(main->FINDIDENT(u"opt_nav_hidefadeout"), 1000);
  FadeIn = TOINT(main->FINDIDENT(u"opt_nav_fadein"), 500);
  WndBottom = TOBOOL(main->FINDIDENT(u"opt_nav_wndbottom"), true);
  Keys.VideoExit = TOBOOL(main->FINDIDENT(u"opt_nav_videoexit"), true);
  ALIGNOFFSETTOPOSITION(Keys.Align, Keys.Offset, Keys.Position, Keys.Anchor);
  // A bar that hides itself starts out hidden. PanelFadeStart and PanelFadeEnd are still both 0,
  // which PanelFade takes for a finished fade, so the bar stays at opacity 0 until the detector's
  // answer changes.
  Hidden = HideBar;
  // Seconds to milliseconds; a negative rest time counts as none.
  Detector->HideInterval = uint32_t(std::clamp<int64_t>(interval * 1000, 0, UINT32_MAX));
  Detector->RESET(true);
  PanelOpac = HideBar ? 0 : 100;
  Keys.TotalTime = args.TotalTime;
  Keys.Volume = args.Volume;
  ADDNAVPANEL();
}

// Rectangle, callbacks and accessor are set before INITNAVBAR, so that the bar it sets up finds
// them in place. The two lambdas hold a bare this, so the panel must not outlive the overlay. When
// no bar results the answer is false, but NavPanel stays set and goes on receiving timer and mouse
// calls.
bool TThirdSlide::ADDNAVPANEL() {
  NavPanel.Reset(new TNavPanel);
  TNavPanel* panel = NavPanel.get();
  panel->Buttons = Keys.Buttons;
  panel->Hue = Keys.Hue;
  panel->ShowBackground = Keys.ShowBackground;
  const TRect screen = WndBottom ? TRect{0, 0, Window.cx, Window.cy} : Viewport;
  panel->SETSCREENRECT(Keys.ViewScale, Keys.Position, Keys.Anchor, screen);
  panel->IsPlaying = IsPlaying;
  panel->OnPositionChange = OnPositionChange;
  panel->OnVolumeChange = OnVolumeChange;
  panel->Accessor = Accessor;
  panel->DrawBar = [this](TImage* image, const TBitmapExtParams& params, int32_t& index,
                          const TRect& rect) { DRAWNAVPANEL(image, params, index, rect); };
  panel->DrawExit = [this](TImage* image, const TBitmapExtParams& params, int32_t& index,
                           const TRect& rect) { DRAWEXITBTN(image, params, index, rect); };
  panel->INITNAVBAR(Keys.SkinFile, Keys.TotalTime, Keys.Volume, Keys.UseVideoScale,
                    Keys.VideoExit);
  return panel->Bar() != nullptr;
}

int32_t TThirdSlide::ADDLOGO(const std::u16string& fileName, const TBitmapExtParams& params,
                             TColorProfile* target, float size, TFloatPoint anchor,
                             TFloatPoint position) {
  const double viewHeight = double(int64_t(Viewport.Bottom) - Viewport.Top);
  // A logo less than a pixel high is not drawn at all; halving it would never end.
  if (NEARESTSAT(viewHeight * size / 100) < 1) return -1;
  // A blank entry is reserved first, so the caller gets a valid index even when the picture cannot
  // be loaded; DrawEntry skips an entry whose Image is nil.
  const int32_t index = ADDIMAGE(TBMPDATA{});
  if (!Accessor) return index;
  TRef<TImage> image(Accessor->GETIMAGE(fileName));
  TBitmap* bitmap =
      image && image->Store ? image->Store->GETBITMAP(0, nullptr, TSysBitmap::CLASS()) : nullptr;
  if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0) return index;

  if (!DISABLECOLORMANAGEMENT.load()) {
    // The profile conversion runs on the GPU as a colour-grade lookup through this volume.
    if (TColorTransform* transform = GETCOLORTRANSFORM(PictureProfile(image.get()), target)) {
      LogoLUT.Reset(ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8));
      // The volume must start as the identity, each cell holding its own colour: APPLYPROFILE then
      // turns the cells into converted colours, and the result serves as the lookup that DrawEntry
      // applies to the logo.
      SETIDENTITYVOL24(LogoLUT.get());
      transform->APPLYPROFILE(LogoLUT.get());
      Free(transform);
    }
  }

  // Halved until less than twice the drawn size, then resized once: no oversized texture.
  const double h = double(size) / 100 * viewHeight;
  const double w = double(bitmap->Width) / bitmap->Height * h;
  int32_t width = bitmap->Width, height = bitmap->Height;
  // A 1000 × 500 picture to be drawn 216 × 108 goes to 500 × 250 and then 250 × 125, where 250 is
  // less than 432 and the loop ends. Rounding up keeps both sides at 1 or more.
  while (width >= 2 * w && height >= 2 * h && (width > 1 || height > 1)) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  // The picture as loaded stays the logo if the resize below yields nothing.
  Logo = image;
  if (width != bitmap->Width || height != bitmap->Height) {
    // Any format other than PF_BGRA8 is fetched again as PF_BGR8, so that one of the two resizers
    // fits it.
    TPixelFormat* format = bitmap->PixelFormat == PF_BGRA8 ? PF_BGRA8 : PF_BGR8;
    TBitmap* source = image->Store->GETBITMAP(0, format, TSysBitmap::CLASS());
    if (source) {
      TRef<TSysBitmap> copy(ALLOCSYSBITMAP(width, height, format));
      if (format == PF_BGRA8)
        BMP32_BILINEARRESIZE(source, copy.get());
      else
        BMP24_BILINEARRESIZE(source, copy.get());
      if (TImage* resized = ALLOCIMAGEFROMBITMAP ? ALLOCIMAGEFROMBITMAP(copy.get(), true, u"")
                                                 : nullptr) {
        // The new image has taken over the bitmap, so the reference is given up without a release.
        // When no image was made, copy frees the bitmap itself.
        copy.Detach();
        Logo.Reset(resized);
      }
    }
  }
  image.Reset();
  // The entry only borrows the pointer, so Logo has to hold the image for as long as the entry
  // names it. The rectangle depends on size and on the image's proportions, not on how often it
  // was halved.
  REPLACEIMAGE(index, GETBMPDATA(Logo.get(), params, GETSCREENRECT(Logo.get(), position, anchor,
                                                                    size)));
  return index;
}

// An index handed out stays valid for the overlay's life, because entries are replaced in place
// and removed only all together in DISPOSE.
int32_t TThirdSlide::ADDIMAGE(const TBMPDATA& data) {
  ImageList.push_back(data);
  CoordsModified = true;
  return static_cast<int32_t>(ImageList.size()) - 1;
}

void TThirdSlide::REPLACEIMAGE(int32_t index, const TBMPDATA& data) {
  if (index < 0 || index >= static_cast<int32_t>(ImageList.size())) return;
  ImageList[size_t(index)] = data;
  CoordsModified = true;
}

TBMPDATA TThirdSlide::GETBMPDATA(TImage* image, const TBitmapExtParams& params,
                                 const TRect& rect) const {
  TBMPDATA data;
  data.Image = image;
  data.Params = params;
  data.Origin = {float(rect.Left), float(rect.Top)};
  if (image && image->Params.Width > 0 && image->Params.Height > 0) {
    // An image 250 pixels wide drawn 216 wide gets an X axis of 0.864. Without an image, or with
    // one that has no extent, both axes stay zero and nothing is divided.
    data.XAxis = {float(double(int64_t(rect.Right) - rect.Left) / image->Params.Width), 0};
    data.YAxis = {0, float(double(int64_t(rect.Bottom) - rect.Top) / image->Params.Height)};
  }
  return data;
}

TRect TThirdSlide::GETSCREENRECT(TImage* image, TFloatPoint position, TFloatPoint anchor,
                                 float size) const {
  // The width follows from the height already rounded: in a viewport 900 high, size 10 gives 90,
  // and a 400 × 200 image with Aspect 1.333 becomes 240 wide. An image without extent gets width
  // 0.
  const int32_t h = NEARESTSAT(double(int64_t(Viewport.Bottom) - Viewport.Top) * size / 100);
  int32_t w = 0;
  if (image && image->Params.Width > 0 && image->Params.Height > 0)
    w = NEARESTSAT(double(h) * image->Params.Width / image->Params.Height * Aspect);
  return POSITIONTOSCREENRECT(position, anchor, Viewport, h, w);
}

// ---- The panel's drawing callbacks

void TThirdSlide::PanelImage(TImage* image, int32_t& index, const TRect& rect, int32_t& own) {
  // The index is the panel's handle and own is the overlay's record of the same entry. A
  // replacement goes to own, and to nowhere if own names no entry; afterwards own takes the
  // handle, by which PanelFade and DRAWTO find the picture.
  if (index == -1) {
    index = ADDIMAGE(GETBMPDATA(image, DEFBITMAPEXTPARAMS, rect));
  } else if (own >= 0 && own < static_cast<int32_t>(ImageList.size())) {
    // The entry keeps its parameters, so that the panel's fade survives a redraw of the bar.
    REPLACEIMAGE(own, GETBMPDATA(image, ImageList[size_t(own)].Params, rect));
  }
  CoordsModified = true;
  own = index;
}

void TThirdSlide::DRAWNAVPANEL(TImage* image, const TBitmapExtParams&, int32_t& index,
                               const TRect& rect) {
  PanelRectangle = rect;
  PanelImage(image, index, rect, PanelIdx);
}

void TThirdSlide::DRAWEXITBTN(TImage* image, const TBitmapExtParams&, int32_t& index,
                              const TRect& rect) {
  ExitRectangle = rect;
  PanelImage(image, index, rect, ExitIdx);
}

// ---- Dialogs

TTesDialog* TThirdSlide::GETLASTDIALOG() {
  return DialogList.empty() ? nullptr : DialogList.back().get();
}

TTesDialog* TThirdSlide::FINDDIALOG(const std::u16string& name, int32_t& index) {
  for (size_t i = 0; i < DialogList.size(); ++i)
    if (DialogList[i]->Name == name) {
      index = static_cast<int32_t>(i);
      return DialogList[i].get();
    }
  // 0 is also the index of a real dialog, so a caller has to test the returned pointer, as
  // ADDDIALOG does.
  index = 0;
  return nullptr;
}

bool TThirdSlide::GETPAUSED() {
  // A modal dialog that is fading out still counts, so the show is held until the dialog has left
  // the list.
  return std::any_of(DialogList.begin(), DialogList.end(),
                     [](const TRef<TTesDialog>& d) { return d->Modal; });
}

// Has to run before FadeIndex moves on: TIMER changes only the dialog at FadeIndex, so one left
// halfway through its fade-in would stay half transparent.
void TThirdSlide::SettleFadeIn() {
  if (Closing || FadeIndex < 0 || FadeIndex >= static_cast<int32_t>(DialogList.size())) return;
  TTesDialog* dialog = DialogList[size_t(FadeIndex)].get();
  if (dialog->Opacity != 100) {
    dialog->Opacity = 100;
    ParamsModified = true;
  }
}

void TThirdSlide::ADDDIALOG(TTesDialog* dialog) {
  if (!dialog) return;
  // Takes over the caller's reference, so that the early returns below free the new dialog.
  TRef<TTesDialog> held(dialog);
  if (Closing) return;
  int32_t open = 0;
  if (FINDDIALOG(dialog->Name, open)) {
    DELETEDIALOG(open);
    return;
  }
  SettleFadeIn();
  DialogList.push_back(std::move(held));
  CoordsModified = true;
  // Only marks the fade as due. TIMER sets its start once the dialog has been drawn, so a slow
  // first frame takes nothing off the fade.
  FadePending = true;
  FadeIndex = static_cast<int32_t>(DialogList.size()) - 1;
}

void TThirdSlide::DELETEDIALOG(int32_t index) {
  // Without a dialog no fade would ever end the close, and every later request would be dropped.
  if (Closing || DialogList.empty()) return;
  // An index outside the list, such as -1, means the topmost dialog.
  if (index < 0 || index >= static_cast<int32_t>(DialogList.size()))
    index = static_cast<int32_t>(DialogList.size()) - 1;
  SettleFadeIn();
  // Nothing is removed yet: TIMER lowers the opacity and calls FINISHDELETEDIALOG once it is below
  // 1.
  Closing = true;
  FadePending = true;
  FadeIndex = index;
}

void TThirdSlide::RemoveDialogAt(int32_t index) {
  // The reference is moved out so that the dialog is released at the end of the function, when the
  // list and the fade state already agree again.
  TRef<TTesDialog> removed = std::move(DialogList[size_t(index)]);
  DialogList.erase(DialogList.begin() + index);
  CoordsModified = true;
  // With the fade at index 3, removing dialog 1 moves it to 2. Removing the fading dialog itself
  // ends the fade and any close, so that new requests are accepted again.
  if (index < FadeIndex) {
    --FadeIndex;
  } else if (index == FadeIndex) {
    FadeIndex = -1;
    FadePending = false;
    Closing = false;
  }
}

void TThirdSlide::FINISHDELETEDIALOG(int32_t index) {
  if (index == -1) index = static_cast<int32_t>(DialogList.size()) - 1;
  if (SP_ASSERT(index >= 0 && index < static_cast<int32_t>(DialogList.size()), ""))
    RemoveDialogAt(index);
  Closing = false;
}

void TThirdSlide::CLOSEALLMODALDIALOGS() {
  int32_t top = -1;
  // Going downwards, a removal shifts only dialogs already visited. With modal ones at 0, 2 and 4,
  // top starts at 4, drops to 3 and then 2 as the lower two go, and dialog 2 is the one faded out.
  for (int32_t i = static_cast<int32_t>(DialogList.size()) - 1; i >= 0; --i) {
    if (!DialogList[size_t(i)]->Modal) continue;
    if (top < 0) {
      top = i;
      continue;
    }
    RemoveDialogAt(i);
    --top;
  }
  if (top >= 0) DELETEDIALOG(top);
}

// ---- Timer and mouse

void TThirdSlide::TIMER(double time) {
  if (NavPanel) {
    NavPanel->ONTIMER(time);
    if (HideBar) PanelFade();
  }
  if (FadeIndex < 0 || FadeIndex >= static_cast<int32_t>(DialogList.size())) return;
  TTesDialog* dialog = DialogList[size_t(FadeIndex)].get();
  if (!dialog->Drawn) return;
  // Tested before this tick's step, so the dialog leaves on the tick after the one that brought it
  // below 1.
  if (Closing && dialog->Opacity < 1) {
    FINISHDELETEDIALOG(FadeIndex);
    return;
  }
  const uint32_t now = Clock();
  if (FadePending) {
    FadeStart = now;
    FadeEnd = now + kDialogFadeMs;
    FadePending = false;
  }
  // Differences of the wrapping clock, so that a fade across its wrap runs like any other.
  double progress = 100;
  // A fade begun at 4294967200 ends at 104 after the wrap. At clock 4 the differences are 100 left
  // and 100 of 200 elapsed, which gives a progress of 50.
  if (int32_t(FadeEnd - now) > 0) {
    const double total = double(int32_t(FadeEnd - FadeStart));
    progress = std::clamp(double(int32_t(now - FadeStart)) / total * 100, 0.0, 100.0);
  }
  FadeTarget = float(Closing ? 100 - progress : progress);
  if (std::fabs(FadeTarget - dialog->Opacity) > kOpacityEpsilon) {
    dialog->Opacity = FadeTarget;
    ParamsModified = true;
  }
}

void TThirdSlide::PanelFade() {
  const uint32_t now = Clock();
  // Differences of the wrapping clock, as for the dialogs; a fade of no length has ended.
  const int32_t length = int32_t(PanelFadeEnd - PanelFadeStart);
  double progress = 100;
  if (int32_t(PanelFadeEnd - now) > 0 && length > 0)
    progress = std::clamp(double(int32_t(now - PanelFadeStart)) / length * 100, 0.0, 100.0);
  // Resting over the panel keeps it shown.
  if (NavPanel->MouseOver()) Detector->RESET(false);
  const bool hidden = Detector->ISHIDDEN();
  if (hidden != Hidden) {
    // The new fade starts at the level the interrupted one had reached.
    Hidden = hidden;
    const int64_t fade = std::max<int64_t>(hidden ? FadeOut : FadeIn, 0);
    // If a fade-out is 30% done when the mouse moves, a fade-in of 500 ms ends 150 ms from now and
    // so counts as begun 350 ms ago. The next tick finds 70% progress and opacity 70, the level
    // already on screen.
    PanelFadeEnd = uint32_t(now + uint32_t(std::llround(double(fade) * progress / 100)));
    PanelFadeStart = uint32_t(PanelFadeEnd - uint32_t(fade));
    return;
  }
  PanelOpac = float(hidden ? 100 - progress : progress);
  // Each picture is compared on its own, so an entry added in the middle of a fade is brought to
  // the panel's level too. An index of -1 is passed over.
  for (int32_t index : {PanelIdx, ExitIdx}) {
    if (index < 0 || index >= static_cast<int32_t>(ImageList.size())) continue;
    float& opacity = ImageList[size_t(index)].Params.Opacity;
    if (std::fabs(opacity - PanelOpac) > kOpacityEpsilon) {
      opacity = PanelOpac;
      ParamsModified = true;
    }
  }
}

void TThirdSlide::MOUSEPROC(uint32_t shift, int32_t x, int32_t y, int32_t button,
                            TMouseAction mouse, TTesActionInfo& action, TTesObject*& hit,
                            bool& handled) {
  action = DEFACTION;
  hit = nullptr;
  SP_ASSERT(mouse <= maDoubleClick, "");
  for (auto it = DialogList.rbegin(); it != DialogList.rend() && !hit; ++it) {
    TTesDialog* dialog = it->get();
    hit = dialog->MOUSEPROC(shift, float(x), float(y), button, mouse, action, true);
    if (dialog->GETMODIFIED()) ParamsModified = true;
  }
  // Runs for every event, even one a dialog has hit, so the detector also follows the mouse over
  // the dialogs.
  Detector->MOVEDETECT(x, y);
  bool panelAction = false;
  if (NavPanel) {
    // The panel answers into a separate record, so that its silence leaves the dialogs' action as
    // it was.
    TTesActionInfo local;
    switch (mouse) {
      case maDown:
        NavPanel->MOUSEDOWN1(this, button, shift, x, y, local);
        break;
      case maMove:
        NavPanel->MOUSEMOVE1(this, shift, x, y, local);
        break;
      case maUp:
        NavPanel->MOUSEUP1(this, button, shift, x, y, local);
        break;
      default:
        // A double click is the slides' and the dialogs' only.
        break;
    }
    if (!(local == DEFACTION)) {
      action = local;
      // The hit object belongs to a dialog, while the action now comes from the panel; the two
      // must not be returned together.
      hit = nullptr;
      panelAction = true;
    }
  }
  handled = hit != nullptr || panelAction || (NavPanel && NavPanel->MouseOver());
}

TNAVPANELSTATUS TThirdSlide::GETNAVPANELSTATUS() {
  if (!NavPanel) return 0;
  // Tested before Hidden, so the mouse over the panel reports 2 even if the panel counts as
  // hidden.
  if (NavPanel->MouseOver()) return 2;
  return Hidden ? 0 : 1;
}

// ---- Drawing

void TThirdSlide::DrawHider(TDeviceDrawer* drawer) {
  if (Root) Root->DRAWHIDER(drawer);
}

void TThirdSlide::DrawEntry(TDeviceDrawer* drawer, int32_t index) {
  TBMPDATA& entry = ImageList[size_t(index)];
  if (!entry.Image) return;
  if (index == LogoIdx && LogoLUT) {
    // Made at the first draw, since SETTYPE needs a drawer. GradeA and GradeB are the same
    // wrapper, so the mix has a single lookup to draw on.
    if (!Grade) Grade.Reset(new TColorGradeWrapper(nullptr));
    Grade->SETTYPE(drawer, FILTERTYPE_MIXING, LogoLUT.get());
    entry.Params.ColorGrade.Kind = 1;
    entry.Params.ColorGrade.Blend = 0;
    entry.Params.ColorGrade.GradeA = Grade.get();
    entry.Params.ColorGrade.GradeB = Grade.get();
  }
  drawer->DRAWIMAGE(entry.Image, _3DPOINT(entry.Origin, 0), entry.Center,
                    _3DVECTOR(entry.XAxis, 0), _3DVECTOR(entry.YAxis, 0), entry.Params);
}

void TThirdSlide::DRAWTO(TDeviceDrawer* drawer) {
  if (!drawer) return;
  for (const TRef<TTesDialog>& dialog : DialogList) {
    drawer->DRAWITEM(dialog.get());
    // Lets TIMER start the dialog's fade.
    dialog->Drawn = true;
  }
  // The panel lies above the bars that hide what is outside the viewport; without its pictures
  // the bars come last.
  const int32_t count = static_cast<int32_t>(ImageList.size());
  // The lower of the panel's two indices. With the logo at 0, the bar at 1 and the exit button at
  // 2, the order is logo, hider, bar, exit button, so the hider also covers what the logo shows
  // outside the viewport.
  int32_t hiderAt = -1;
  if (!PanelSuppressed)
    for (int32_t index : {PanelIdx, ExitIdx})
      if (index >= 0 && index < count && (hiderAt < 0 || index < hiderAt)) hiderAt = index;
  for (int32_t i = 0; i < count; ++i) {
    if (i == hiderAt) DrawHider(drawer);
    if (PanelSuppressed && (i == PanelIdx || i == ExitIdx)) continue;
    DrawEntry(drawer, i);
  }
  if (hiderAt < 0) DrawHider(drawer);
  ParamsModified = false;
  CoordsModified = false;
}

// ---- Unit

namespace {
TLoadThirdSlideProc gPrevious;
}  // namespace

void InitUnit() {
  // Through the function type: assigned directly, the hook would be wrapped as a callable.
  gPrevious = static_cast<const TLoadThirdSlideProc&>(sp::LOADTHIRDSLIDE);
  // The hook takes one argument, so the clock falls back to its default and the overlay runs on
  // the program's clock.
  sp::LOADTHIRDSLIDE = [](const TThirdSlideArgs& args) -> sp::TThirdSlide* {
    return TesThirdSlide3::LOADTHIRDSLIDE(args);
  };
}

void DoneUnit() {
  // Needs an InitUnit before it: without one gPrevious is empty, and the hook would be emptied
  // too.
  sp::LOADTHIRDSLIDE = gPrevious;
  gPrevious = nullptr;
}

}  // namespace TesThirdSlide3
}  // namespace sp
