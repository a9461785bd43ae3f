/*
 * Draws and operates the video-style bar: play button, show buttons, time track with time display,
 * sound button and volume track in one bitmap, and an exit button in another. INIT reads unscaled
 * sizes and pictures from the skin; a scale then has to be set before SETORDER, which makes the
 * first picture. Each size change goes through CheckFit, which picks a scale that leaves room for
 * the time track or marks the bar as too small. Clock, volume and mouse calls change the state and
 * collect part bits, and RENDER repaints just those parts and reports the changed columns. LAYOUT
 * supplies the positions for both drawing and hit tests.
 */
#include "ui/navigation/VideoNavBar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/core/AssertHook.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/mvTextProducer2.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/show/ProjectValueReaders.h"
#include "ui/overlay/TESTEXTTYPES.h"

namespace sp {

using namespace VideoNavBar;

namespace {

constexpr TFColorA kClear = {0, 0, 0, 0};
// A long show (an hour or more) shows hours in its time display.
constexpr double kLongShowMs = 3600000;
// The bar halves its scale while the time track is not this much longer than the knob.
constexpr int64_t kTrackReserve = 100;

// The allocator that was installed before this one; it receives the kinds not handled here.
TAllocNavBarProc gPrevious = nullptr;

// Division rounds toward zero, also for the negative values that arise when something is taller
// than the bar.
int32_t Half(int32_t v) { return v / 2; }

// At least two digits, never cut: 7 gives 07 and 125 gives 125.
std::u16string TwoDigits(int64_t v) {
  std::string text = std::to_string(v);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return std::u16string(text.begin(), text.end());
}

// "MM:SS", or "HH:MM:SS" for a long show.
std::u16string Clock(int64_t seconds, bool withHours) {
  // Without hours the minutes run on past 59: 3725 seconds give 62:05, and with hours 01:02:05.
  const int64_t s = seconds % 60;
  const int64_t m = withHours ? seconds / 60 % 60 : seconds / 60;
  std::u16string text = TwoDigits(m).append(u":").append(TwoDigits(s));
  if (withHours) text = TwoDigits(seconds / 3600).append(u":").append(text);
  return text;
}

// Returns the index of the next piece's digit picture: 0 to 9 for digits, 10 for the colon, 11 for
// the separator. An unknown character gives -1 but still moves at forward, so the loop in DrawTime
// ends. The caller keeps at below the text's length.
int32_t DigitIndexAt(const std::u16string& text, size_t& at) {
  const std::u16string_view separator = DIGITINDEXTOSTRING[11];
  if (std::u16string_view(text).substr(at, separator.size()) == separator) {
    at += separator.size();
    return 11;
  }
  const char16_t c = text[at++];
  if (c == u':') return 10;
  return (c >= u'0' && c <= u'9') ? c - u'0' : -1;
}

// The sound button brings the volume track with it, and one changed show button redraws the whole
// row of them.
uint32_t PartOfButton(int32_t index) {
  if (index == PLAYBUTTON) return rpPlay;
  if (index == SOUNDBUTTON) return rpSound | rpVolume;
  if (index == EXITBUTTON) return rpExit;
  return rpShowButtons;
}

}  // namespace

TCustomNavBar* ALLOCVIDEONAVBAR(const std::u16string& kind) {
  if (kind == u"video") return new TVideoNavBar;
  return gPrevious ? gPrevious(kind) : nullptr;
}

TVideoNavBar::TVideoNavBar() {
  DigitFont = DEFFONTPARAMS;
  DigitFont.Name = std::u16string(DIGITFONT);
}

void TVideoNavBar::DISPOSE() {
  SkinDoc.Reset();
  // The patches are not held by a TRef, so each has to be freed by hand.
  for (T9PATCH* patch : {&Background, &TrackLine, &Knob}) FREE9PATCH(*patch);
  for (auto& sheet : Sheets)
    for (T9PATCH& patch : sheet) FREE9PATCH(patch);
  TimeTrackCache.Reset();
  VolumeTrackCache.Reset();
  DigitPictures.clear();
  TCustomNavBar::DISPOSE();
}

// ---- Skin

void TVideoNavBar::INIT(TIniFile* skin, const std::u16string& prefix) {
  // Takes over the caller's reference to skin. With a null skin the sizes stay as they were and no
  // picture is requested.
  SkinDoc.Reset(skin);
  FolderPrefix = prefix;
  if (!skin) return;
  const auto size = [&](std::u16string_view key) {
    const TIniSection* section = skin->FINDSECTION(u"Pixel positions");
    const TSize s = READSIZE(section ? section->FINDIDENT(key) : nullptr, {0, 0});
    // Negative sizes count as 0, so a skin value cannot make parts overlap by running backwards.
    return TSize{std::max(s.cx, 0), std::max(s.cy, 0)};
  };
  const auto length = [&](std::u16string_view key) {
    return std::max(skin->READINTEGER(u"Pixel positions", key, 0), 0);
  };
  BarSize = size(u"BarSize");
  BtnSize = size(u"BtnSize");
  DigitSize = size(u"DigitSize");
  TrackHeight = length(u"TrackHeight");
  VolumeLength = length(u"VolumeControlLength");
  LeftSpace = length(u"LeftSpace");
  ButtonsTrackSpace = length(u"ButtonsTrackSpace");
  TrackDigitsSpace = length(u"TrackDigitsSpace");
  DigitsSoundBtnSpace = length(u"DigitsSoundBtnSpace");
  SoundBtnTrackSpace = length(u"SoundBtnTrackSpace");
  RightSpace = length(u"RightSpace");
  BgLeft = skin->READINTEGER(u"Common", u"BgLeft", 0);
  BgRight = skin->READINTEGER(u"Common", u"BgRight", 0);
  TrackLineLeft = skin->READINTEGER(u"Common", u"TrackLineLeft", 0);
  TrackLineRight = skin->READINTEGER(u"Common", u"TrackLineRight", 0);
  // Has to follow the reading of BtnSize and the margins, which are used to cut the pictures.
  LoadPictures();
  // The names are fixed by this bar and not read from the skin. Orders refer to them by index: 0
  // is backward and 1 is forward.
  ActionNames->CLEAR();
  ActionNames->ADD(u"backward");
  ActionNames->ADD(u"forward");
}

// The result carries a reference that the caller has to adopt. It is null when the skin names no
// file, nobody handles the request or the handler delivers nothing.
TBitmap* TVideoNavBar::RequestBitmap(std::u16string_view section, std::u16string_view key) {
  const std::u16string name = SkinDoc->READSTRING(section, key, u"");
  if (name.empty() || !OnBitmapRequest) return nullptr;
  TSysBitmap* bitmap = nullptr;
  OnBitmapRequest(this, FolderPrefix + name, bitmap);
  return bitmap;
}

void TVideoNavBar::LoadPictures() {
  // The local TRef gives back the requested reference at the end of the function; the patch has to
  // be made while it is held.
  TRef<TBitmap> back(RequestBitmap(u"Common", u"flnm_back"));
  INIT9PATCH(Background, back.get(), BgLeft, 0, BgRight, 0);
  TRef<TBitmap> line(RequestBitmap(u"Trackbar", u"flnm_Line"));
  INIT9PATCH(TrackLine, line.get(), TrackLineLeft, 0, TrackLineRight, 0);
  TRef<TBitmap> knob(RequestBitmap(u"Trackbar", u"flnm_Polzun"));
  INIT9PATCH(Knob, knob.get(), 0, 0, 0, 0);
  // The keys stand in the order of the button states, because DrawButton picks the sheet by state.
  const std::u16string_view sheetKeys[3] = {u"flnm_Normal", u"flnm_Hover", u"flnm_Click"};
  for (int32_t state = 0; state < 3; ++state) {
    TRef<TBitmap> sheet(RequestBitmap(u"Buttons", sheetKeys[state]));
    CutSheet(Sheets[size_t(state)], sheet.get());
  }
}

// The pictures lie side by side in the sheet, each one button wide: with buttons of 40, picture 3
// covers 120 to 160.
void TVideoNavBar::CutSheet(std::array<T9PATCH, SHEETPICTURES>& sheet, TBitmap* source) {
  for (int32_t k = 0; k < SHEETPICTURES; ++k) {
    const int64_t left = int64_t(k) * BtnSize.cx;
    const TRect cell{SATURATE32(left), 0, SATURATE32(left + BtnSize.cx), BtnSize.cy};
    // The sheet may be narrower than its buttons: the patch keeps what lies on it.
    INIT9PATCHEX(sheet[size_t(k)], BtnSize.cx > 0 ? source : nullptr, cell, 0, 0, 0, 0);
  }
}

// ---- Sizes, layout and the fit

int32_t TVideoNavBar::Scaled(int32_t size) const { return NEARESTSAT(size * CurScale); }

// Each size is rounded on its own from the skin's value. The gaps between the parts are not
// scaled, so LAYOUT adds them as they are.
TSize TVideoNavBar::GETBTNSIZE() const { return {Scaled(BtnSize.cx), Scaled(BtnSize.cy)}; }
TSize TVideoNavBar::GETDIGITSIZE() const { return {Scaled(DigitSize.cx), Scaled(DigitSize.cy)}; }
TSize TVideoNavBar::GETPOLZUNSIZE() const {
  return {Scaled(Knob.Bounds.Width()), Scaled(Knob.Bounds.Height())};
}
int32_t TVideoNavBar::GETBARH() const { return Scaled(BarSize.cy); }
int32_t TVideoNavBar::GETTRACKH() const { return Scaled(TrackHeight); }
int32_t TVideoNavBar::GETVOLUMELENGTH() const { return Scaled(VolumeLength); }

// Two times of five characters, or of eight for a long show, leave two cells for the separator.
int32_t TVideoNavBar::DigitCells() const { return LongTimeFlag ? 18 : 12; }

// The left group is measured from LeftSpace and the right group back from BarWidth; the time track
// gets what remains. Sums are made in 64 bits and saturated at the end. TrackEnd may lie before
// TrackStart, which CheckFit tests for.
TVideoNavBar::TLayout TVideoNavBar::LAYOUT() const {
  const int64_t button = GETBTNSIZE().cx;
  const int64_t volume = GETVOLUMELENGTH();
  TLayout l;
  l.PlayLeft = LeftSpace;
  // The one extra button is play/pause. With two show buttons of 40, LeftSpace 10 and
  // ButtonsTrackSpace 5, the track starts at 135.
  l.TrackStart =
      SATURATE32((int64_t(Order.size()) + 1) * button + LeftSpace + ButtonsTrackSpace);
  // Width 1000, RightSpace 10, volume 100, button 40 and gaps of 5 on both sides of the sound
  // button put the digits' end at 840. Twelve cells of 8 then start at 744.
  const int64_t digitsEnd = int64_t(BarWidth) - RightSpace - volume - SoundBtnTrackSpace - button -
                            DigitsSoundBtnSpace;
  l.DigitsEnd = SATURATE32(digitsEnd);
  l.SoundLeft = SATURATE32(digitsEnd + DigitsSoundBtnSpace);
  const int64_t digitsStart = digitsEnd - int64_t(DigitCells()) * GETDIGITSIZE().cx;
  l.DigitsStart = SATURATE32(digitsStart);
  // The skin's gap between track and digits lies before the digits' cells.
  l.TrackEnd = SATURATE32(digitsStart - TrackDigitsSpace);
  l.VolumeStart = SATURATE32(int64_t(BarWidth) - RightSpace - volume);
  l.VolumeEnd = SATURATE32(int64_t(BarWidth) - RightSpace);
  return l;
}

bool TVideoNavBar::MeetsFit(const TLayout& layout) const {
  return int64_t(layout.TrackStart) + GETPOLZUNSIZE().cx + kTrackReserve < layout.TrackEnd;
}

// Each call starts again from AskedScale, so a bar that was halved can grow back when it gets more
// width. Bitmaps and caches are dropped because they were made for the old sizes.
void TVideoNavBar::CheckFit() {
  const bool rendered = bool(Bitmap);
  Bitmap.Reset();
  ExitBitmap.Reset();
  TimeTrackCache.Reset();
  VolumeTrackCache.Reset();
  DigitPictures.clear();
  LastKnob = INT32_MIN;
  CurScale = AskedScale;
  // Until a scale has been set the bar counts as too small, and orders, times and mouse events are
  // ignored.
  TooSmallFlag = !ScaleSet || !std::isfinite(AskedScale) || AskedScale <= 0 || BarSize.cy <= 0;
  if (!TooSmallFlag) {
    const TLayout unscaled = LAYOUT();
    // A track that is not even longer than its knob at the asked scale ends the attempt. Halving
    // is meant for a track that passes this test but lacks the reserve: with a knob of 16, one of
    // 90 pixels.
    TooSmallFlag = unscaled.TrackEnd <= int64_t(unscaled.TrackStart) + GETPOLZUNSIZE().cx;
  }
  while (!TooSmallFlag && !MeetsFit(LAYOUT())) {
    // Once every scaled size is 0 a smaller scale changes nothing: what does not scale (the
    // gaps) leaves the track too short for good.
    if (GETBTNSIZE().cx == 0 && GETDIGITSIZE().cx == 0 && GETPOLZUNSIZE().cx == 0 &&
        GETVOLUMELENGTH() == 0) {
      TooSmallFlag = true;
      break;
    }
    // Smaller buttons, digits and volume track leave more room for the time track: 1.5 becomes
    // 0.75, then 0.375.
    CurScale /= 2;
  }
  const int32_t height = GETBARH();
  if (height <= 0 || height > MAXBARSIDE || BarWidth <= 0 || BarWidth > MAXBARSIDE)
    TooSmallFlag = true;
  // A bar that had no picture yet stays without one here; SETORDER makes the first.
  if (rendered && !TooSmallFlag) RENDER(rpAll);
}

// ---- Operations from the panel

void TVideoNavBar::SETORDER(const std::vector<int32_t>& order, int32_t count) {
  if (TooSmallFlag) return;
  TCustomNavBar::SETORDER(order, count);
  // One state for each show button and four further slots, all reset, so a press in progress is
  // forgotten.
  States.assign(Order.size() + 4, vbsNormal);
  TotalMs = TotalTime ? TotalTime(this) : 0;
  if (!std::isfinite(TotalMs)) TotalMs = 0;
  // Has to be known before CheckFit, because a long show needs 18 digit cells instead of 12.
  // Exactly one hour already counts as long.
  LongTimeFlag = TotalMs >= kLongShowMs;
  // The buttons and the digit cells take their room from the time track.
  Bitmap.Reset();
  // Bitmap is empty at this point, so CheckFit does not render and the bar is drawn once, by the
  // next line.
  CheckFit();
  if (!TooSmallFlag) RENDER(rpAll);
}

void TVideoNavBar::SETTIME(double time) {
  // During a drag the mouse sets the time; the running clock would pull the knob away from it.
  if (TooSmallFlag || TimeDrag) return;
  if (!std::isfinite(time)) time = 0;
  uint32_t parts = 0;
  // The play button follows the real state at each tick. Without the IsPlaying callback the shown
  // state is kept.
  const bool paused = IsPlaying ? !IsPlaying(this) : ShownPausedFlag;
  if (paused != ShownPausedFlag) {
    ShownPausedFlag = paused;
    parts |= rpPlay;
  }
  if (time != CurTime) {
    CurTime = time;
    // The track is drawn again only when the knob or the time display changes.
    if (TIMEKNOBCENTRE() != LastKnob || TIMETEXT() != LastTimeText) parts |= rpTrack;
  }
  if (parts) RENDER(parts);
}

void TVideoNavBar::SETVOLUME(double volume) {
  if (TooSmallFlag || VolumeDrag) return;
  // A value that is not finite counts as 0, and the rest is limited to 0 to 1.
  volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0;
  if (volume == CurVolume) return;
  CurVolume = volume;
  // The sound button is included because its picture depends on whether the volume is 0.
  RENDER(rpVolume | rpSound);
}

void TVideoNavBar::SETBUFFERWIDTH(int32_t width) {
  BarWidth = std::max(width, 0);
  // Before a scale is set the width is only stored; the call that sets the scale does the fitting.
  if (ScaleSet) CheckFit();
}

void TVideoNavBar::SETBUFFERHEIGHT(int32_t height) {
  ScaleSet = true;
  // Needs BarSize from INIT: a skin bar 40 high asked to be 54 gives 1.35. Without a bar height
  // the scale is 0 and the bar shows nothing.
  AskedScale = BarSize.cy > 0 ? double(height) / BarSize.cy : 0;
  CheckFit();
}

void TVideoNavBar::SETVERTSCALE(double scale) {
  ScaleSet = true;
  AskedScale = scale;
  CheckFit();
}

// ---- Time and volume

double TVideoNavBar::FoldedTime() const {
  // A repeating show's clock runs on past the total: the knob shows the place in the current run.
  if (TotalMs > 0 && CurTime > TotalMs) return std::fmod(CurTime, TotalMs);
  // A time equal to the total is not folded, so the knob can stand at the end. With a total of
  // 60000, 75000 becomes 15000 while 60000 stays.
  return CurTime;
}

// The whole knob stays on the track, so its centre travels the track's length less one knob. From
// 100 to 516 with a knob of 16 the travel is 400, and half of the total time puts the centre at
// 100 + 200 + 8 = 308.
int32_t TVideoNavBar::TIMEKNOBCENTRE() const {
  const TLayout l = LAYOUT();
  const int32_t knob = GETPOLZUNSIZE().cx;
  // A total of 0 would be divided by below; the knob rests at the start instead.
  if (std::fabs(TotalMs) < 0.000001 || CurTime < 0)
    return SATURATE32(int64_t(l.TrackStart) + Half(knob));
  const double travel = double(l.TrackEnd) - knob - l.TrackStart;
  return SATURATE32(int64_t(l.TrackStart) + NEARESTSAT(FoldedTime() * travel / TotalMs) +
                    Half(knob));
}

int32_t TVideoNavBar::VOLUMEKNOBCENTRE() const {
  const TLayout l = LAYOUT();
  const int32_t knob = GETPOLZUNSIZE().cx;
  // On a track shorter than its knob the travel is 0 and the knob stays at the start.
  const double travel = std::max(double(l.VolumeEnd) - l.VolumeStart - knob, 0.0);
  return SATURATE32(int64_t(l.VolumeStart) + NEARESTSAT(CurVolume * travel) + Half(knob));
}

std::u16string TVideoNavBar::TIMETEXT() const {
  const auto seconds = [](double ms) {
    // Rounds to the nearest second, so 1600 ms shows as 2. The upper limit keeps the conversion to
    // an integer in range.
    return ms > 0 ? int64_t(std::min(std::nearbyint(0.001 * ms), 9.0e15)) : int64_t(0);
  };
  return Clock(seconds(FoldedTime()), LongTimeFlag)
      .append(DIGITINDEXTOSTRING[11])
      .append(Clock(seconds(TotalMs), LongTimeFlag));
}

// The inverse of TIMEKNOBCENTRE: on a track from 100 to 516 with a knob of 16, x 308 gives half of
// the total. GrabOffset is taken off so that the knob stays under the point where it was grabbed,
// and positions beyond the ends are held at them.
double TVideoNavBar::TimeFromMouse(int32_t x) const {
  const TLayout l = LAYOUT();
  const int32_t knob = GETPOLZUNSIZE().cx;
  const double travel = double(l.TrackEnd) - l.TrackStart - knob;
  if (travel <= 0) return 0;
  const double low = double(l.TrackStart) + Half(knob);
  const double centre = std::clamp(double(x) - GrabOffset, low, low + travel);
  return (centre - low) / travel * TotalMs;
}

bool TVideoNavBar::VolumeFromMouse(int32_t x, double& volume) const {
  const TLayout l = LAYOUT();
  const int32_t knob = GETPOLZUNSIZE().cx;
  // A track no longer than its knob has no place to take a value from.
  const double travel = double(l.VolumeEnd) - l.VolumeStart - knob;
  // volume is left untouched here, so callers use it only when the answer is true.
  if (travel <= 0) return false;
  const double low = double(l.VolumeStart) + Half(knob);
  const double centre = std::clamp(double(x) - GrabOffset, low, low + travel);
  volume = std::clamp((centre - low) / travel, 0.0, 1.0);
  return true;
}

// ---- Mouse

uint8_t TVideoNavBar::ButtonState(int32_t index) const {
  // States is empty before the first order, so an index outside it reads as normal.
  return index >= 0 && size_t(index) < States.size() ? States[size_t(index)] : vbsNormal;
}

// The state limit matters because DrawButton uses the state as an index into Sheets.
void TVideoNavBar::SetState(int32_t index, uint8_t state) {
  if (!SP_ASSERT(index >= 0 && size_t(index) < States.size(), "video bar: no such button") ||
      !SP_ASSERT(state <= vbsPressed, "video bar: no such button state"))
    return;
  States[size_t(index)] = state;
}

void TVideoNavBar::Report(int32_t index) {
  if (OnObjectClick) OnObjectClick(this, index);
}

// Centres a part vertically: 40 high in a bar of 54 starts at 7. A part taller than the bar gets a
// negative top.
int32_t TVideoNavBar::BandTop(int32_t height) const { return Half(GETBARH() - height); }

bool TVideoNavBar::InBand(int32_t y, int32_t height) const {
  const int64_t top = BandTop(height);
  return y >= top && y < top + height;
}

bool TVideoNavBar::OnTimeTrack(int32_t x) const {
  const TLayout l = LAYOUT();
  return x >= l.TrackStart && x < l.TrackEnd;
}

bool TVideoNavBar::OnVolumeTrack(int32_t x) const {
  const TLayout l = LAYOUT();
  return x >= l.VolumeStart && x < l.VolumeEnd;
}

bool TVideoNavBar::InExitArea() const { return IsExitArea && IsExitArea(); }

// Here x and y are pixels of the square exit bitmap, whose side is the bar's height. The left edge
// has to match the one DrawExit uses.
bool TVideoNavBar::OnExitButton(int32_t x, int32_t y) const {
  const TSize button = GETBTNSIZE();
  const int64_t left = Half(GETBARH() - button.cx), top = BandTop(button.cy);
  return x >= left && x < left + button.cx && y >= top && y < top + button.cy;
}

// Looks at x only; callers check the button band first. A zero button width would divide by zero
// and answers -1.
int32_t TVideoNavBar::ButtonAt(int32_t x) const {
  const int64_t button = GETBTNSIZE().cx;
  if (button <= 0) return -1;
  const TLayout l = LAYOUT();
  const int64_t play = int64_t(x) - l.PlayLeft;
  const int64_t sound = int64_t(x) - l.SoundLeft;
  if (play >= 0 && play < button) return PLAYBUTTON;
  if (sound >= 0 && sound < button) return SOUNDBUTTON;
  // Show buttons follow the play button without a gap. With PlayLeft 10 and buttons of 40, x 95
  // gives 85 / 40 - 1 = 1, the second show button.
  const int64_t k = play / button - 1;
  return play >= button && k < int64_t(Order.size()) ? FIRSTSHOWBUTTON + int32_t(k) : -1;
}

void TVideoNavBar::DOMOUSE(int32_t, uint32_t, int32_t x, int32_t y, int32_t mouse) {
  if (!SP_ASSERT(mouse >= 0 && mouse <= 2, "video bar: unknown mouse action")) return;
  // Tested again after the handlers, because their callbacks can change the bar's size.
  if (TooSmallFlag) return;
  if (mouse == 1) DoDown(x, y);
  if (mouse == 0) DoMove(x, y);
  if (mouse == 2) DoUp(x, y);
  // The exit button shows while the mouse is in the exit area.
  if (!TooSmallFlag && Bitmap && InExitArea() != ExitShown) RENDER(rpExit);
}

void TVideoNavBar::DoDown(int32_t x, int32_t y) {
  // In the exit area the point belongs to the exit bitmap, so it must not be tested against the
  // bar's parts.
  if (InExitArea()) {
    if (!OnExitButton(x, y)) return;
    SetState(EXITBUTTON, vbsPressed);
    Report(-2);
    RENDER(rpExit);
    return;
  }
  // A press on the knob remembers its distance from the centre; a press beside it gives 0, so the
  // centre comes to the mouse. With the centre at 308 and a knob of 16, x 312 gives 4 and x 330
  // gives 0.
  const auto grab = [&](int32_t centre) {
    return std::abs(int64_t(x) - centre) <= Half(GETPOLZUNSIZE().cx) ? SATURATE32(int64_t(x) - centre)
                                                                     : 0;
  };
  uint32_t parts = 0;
  if (InBand(y, GETTRACKH()) && OnTimeTrack(x)) {
    TimeDrag = true;
    // Both values are saved before the report below, which may change them. DoUp uses them to put
    // back the shown state and to resume the show.
    PausedBeforeDrag = ShownPausedFlag;
    PlayingBeforeDrag = IsPlaying ? IsPlaying(this) : !ShownPausedFlag;
    ShownPausedFlag = true;
    GrabOffset = grab(TIMEKNOBCENTRE());
    parts = rpTrack | rpPlay;
    // The report toggles play/pause, so a playing show is paused for the drag; one that is already
    // paused is left alone.
    if (PlayingBeforeDrag) Report(-1);
  } else if (InBand(y, GETTRACKH()) && OnVolumeTrack(x)) {
    VolumeDrag = true;
    GrabOffset = grab(VOLUMEKNOBCENTRE());
  } else if (InBand(y, GETBTNSIZE().cy)) {
    const int32_t pressed = ButtonAt(x);
    if (pressed == PLAYBUTTON) {
      SetState(PLAYBUTTON, vbsPressed);
      // The picture changes at once, without waiting for the next SETTIME to ask for the real
      // state.
      ShownPausedFlag = !ShownPausedFlag;
      parts = rpPlay;
      Report(-1);
    } else if (pressed == SOUNDBUTTON) {
      SetState(SOUNDBUTTON, vbsPressed);
      // Muting at 0.7 saves 0.7 and sets 0; the next press brings 0.7 back.
      if (CurVolume == 0) {
        CurVolume = SavedVolume;
      } else {
        SavedVolume = CurVolume;
        CurVolume = 0;
      }
      parts = rpSound | rpVolume;
      if (OnVolumeChange) OnVolumeChange(this, CurVolume);
    } else if (pressed >= FIRSTSHOWBUTTON) {
      SetState(pressed, vbsPressed);
      parts = rpShowButtons;
      // The reported number is the button's place in Order, counted from 0.
      Report(pressed - FIRSTSHOWBUTTON);
    }
  }
  if (parts) RENDER(parts);
}

// Called before the states are reset and again after the new hover is set, so that both the button
// left and the button entered are redrawn.
uint32_t TVideoNavBar::StateParts() const {
  uint32_t parts = 0;
  for (size_t i = 0; i < States.size(); ++i)
    if (States[i] != vbsNormal) parts |= PartOfButton(int32_t(i));
  return parts;
}

void TVideoNavBar::ResetStates() {
  for (uint8_t& state : States) state = vbsNormal;
}

void TVideoNavBar::DoMove(int32_t x, int32_t y) {
  // While a button is pressed, moves change nothing, so it keeps its pressed picture until the
  // release.
  if (std::find(States.begin(), States.end(), vbsPressed) != States.end()) return;
  uint32_t parts = StateParts();
  ResetStates();
  // Only x counts during a drag, so the mouse may leave the band vertically. Beyond the track's
  // ends the last time is kept.
  if (TimeDrag && OnTimeTrack(x)) {
    CurTime = TimeFromMouse(x);
    parts |= rpTrack;
    if (OnPositionChange) OnPositionChange(this, CurTime);
  }
  double volume = 0;
  if (VolumeDrag && OnVolumeTrack(x) && VolumeFromMouse(x, volume)) {
    CurVolume = volume;
    parts |= rpVolume | rpSound;
    if (OnVolumeChange) OnVolumeChange(this, CurVolume);
  }
  // During a drag no button lights up under the mouse.
  if (!TimeDrag && !VolumeDrag) HoverAt(x, y);
  parts |= StateParts();
  if (parts) RENDER(parts);
}

void TVideoNavBar::HoverAt(int32_t x, int32_t y) {
  if (InExitArea()) {
    if (OnExitButton(x, y)) SetState(EXITBUTTON, vbsHover);
    return;
  }
  if (!InBand(y, GETBTNSIZE().cy)) return;
  if (const int32_t hovered = ButtonAt(x); hovered >= 0) SetState(hovered, vbsHover);
}

void TVideoNavBar::DoUp(int32_t x, int32_t y) {
  // Collected before the reset, since afterwards it is no longer known which buttons need their
  // normal picture back.
  uint32_t parts = StateParts();
  ResetStates();
  const bool timeDrag = TimeDrag, volumeDrag = VolumeDrag;
  if (timeDrag) {
    ShownPausedFlag = PausedBeforeDrag;
    parts |= rpPlay | rpTrack;
    // The second toggle resumes the show that DoDown paused. TimeDrag is still set, so a SETTIME
    // made from within this report is ignored.
    if (PlayingBeforeDrag) Report(-1);
  }
  // In the exit area the coordinates belong to the other bitmap and say nothing about the tracks.
  const bool inTrackBand = InBand(y, GETTRACKH()) && !InExitArea();
  // A drag takes its final time at any height; without one the release has to lie in the track's
  // band.
  if ((timeDrag || inTrackBand) && OnTimeTrack(x)) {
    CurTime = TimeFromMouse(x);
    parts |= rpTrack;
    if (OnPositionChange) OnPositionChange(this, CurTime);
  }
  double volume = 0;
  if ((volumeDrag || inTrackBand) && OnVolumeTrack(x) && VolumeFromMouse(x, volume)) {
    CurVolume = volume;
    parts |= rpVolume | rpSound;
    if (OnVolumeChange) OnVolumeChange(this, CurVolume);
  }
  // Cleared only now, because the two conversions above still need GrabOffset.
  TimeDrag = VolumeDrag = false;
  GrabOffset = 0;
  if (parts) RENDER(parts);
}

// ---- Rendering

bool TVideoNavBar::MakeBitmap() {
  Bitmap.Reset(ALLOCSYSBITMAP(BarWidth, GETBARH(), PF_BGRA8));
  if (!Bitmap) return false;
  Bitmap->FILLRECT(Bitmap->BOUNDS(), kClear);
  DRAW9PATCHBITMAP(Bitmap.get(), Bitmap->BOUNDS(), Background);
  return true;
}

// Repaints full-height columns. The patch is given the whole bar's bounds as well as the range, so
// its stretched picture meets the untouched columns on both sides.
void TVideoNavBar::RestoreBackground(int32_t left, int32_t right) {
  TRect range;
  if (!INTERSECTRECT(range, {left, 0, right, Bitmap->Height}, Bitmap->BOUNDS())) return;
  // Without clearing, the old button or knob would remain visible through translucent parts of the
  // background.
  Bitmap->FILLRECT(range, kClear);
  DRAW9PATCHBITMAPINT(Bitmap.get(), Bitmap->BOUNDS(), range, Background);
}

// Works for the bar and the exit bitmap alike, since both are as high as the bar and BandTop
// centres on that height.
void TVideoNavBar::DrawButton(TBitmap* target, int32_t left, int32_t picture,
                              int32_t stateIndex) {
  const uint8_t state = ButtonState(stateIndex);
  const T9PATCH* patch = &Sheets[state][size_t(picture)];
  // A skin without a hover or pressed sheet shows the normal picture.
  if (!patch->Bitmap) patch = &Sheets[vbsNormal][size_t(picture)];
  const TSize button = GETBTNSIZE();
  const int32_t top = BandTop(button.cy);
  DRAW9PATCHBITMAP(target,
                   {left, top, SATURATE32(int64_t(left) + button.cx),
                    SATURATE32(int64_t(top) + button.cy)},
                   *patch);
}

void TVideoNavBar::DrawTrack(int32_t start, int32_t end, TRef<TDirectBitmap>& cache,
                             int32_t knobCentre) {
  // The band beyond the bar would never show: the cache stays within the bar's height.
  const int32_t height = std::min(GETTRACKH(), Bitmap->Height);
  const int32_t width = SATURATE32(int64_t(end) - start);
  const int32_t top = BandTop(height);
  if (width > 0 && height > 0) {
    // The stretched line is kept between redraws and made again only for a new size. Each track
    // passes a cache of its own, because their lengths differ.
    if (!cache || cache->Width != width || cache->Height != height) {
      cache.Reset(new TDirectBitmap(width, height, PF_BGRA8));
      DRAW9PATCHBITMAP(cache.get(), cache->BOUNDS(), TrackLine);
    }
    DRAW32(Bitmap.get(), cache.get(), {start, top, end, top + height}, cache->BOUNDS(),
           Bitmap->BOUNDS());
  }
  const TSize knob = GETPOLZUNSIZE();
  // Turns the centre back into a left edge with the same rounding that produced it: 308 with a
  // knob of 16 gives 300.
  const int64_t left = int64_t(knobCentre) - Half(knob.cx);
  const int32_t knobTop = BandTop(knob.cy);
  DRAW9PATCHBITMAP(Bitmap.get(),
                   {SATURATE32(left), knobTop, SATURATE32(left + knob.cx),
                    SATURATE32(int64_t(knobTop) + knob.cy)},
                   Knob);
}

void TVideoNavBar::MakeDigitPictures() {
  // Filled with empty entries first, so a failure below still leaves the list non-empty and
  // DrawTime does not try again at each redraw. CheckFit clears it when the scale may have
  // changed.
  DigitPictures.assign(12, TRef<TBitmap>());
  const int32_t height = GETDIGITSIZE().cy;
  if (height <= 0) return;
  TFontParams font = DigitFont;
  TRef<TTextProducer> producer(new TTextProducer);
  for (size_t i = 0; i < 12; ++i) {
    TRef<TStringList> lines(new TStringList);
    lines->ADD(DIGITINDEXTOSTRING[i]);
    producer->SETTEXT(ALLOCVECTORTEXT(font, lines.get()), true);
    TVectorText* text = producer->GetText();
    if (!text) continue;
    // Measured at scale 1 to find the factor that gives the cell's height: a natural height of 20
    // for a cell of 15 is drawn at 0.75.
    const TFloatSize natural = text->GETBMPSIZE(1, producer->LineSpacing);
    if (!(natural.Height > 0)) continue;
    TRef<TImage> image(producer->GETBITMAP(DigitColour, kClear, height / natural.Height));
    TBitmap* bitmap = image ? image->GETORIGINALBITMAP() : nullptr;
    if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0) continue;
    // The copy outlives image, which is released at the end of each pass.
    TRef<TBitmap> copy(new TDirectBitmap(bitmap->Width, bitmap->Height, PF_BGRA8));
    copy->ASSIGNPIXELS(bitmap->BOUNDS(), bitmap, {0, 0}, 0);
    DigitPictures[i] = std::move(copy);
  }
  producer->SETTEXT(nullptr, false);
}

void TVideoNavBar::DrawTime() {
  if (DigitPictures.empty()) MakeDigitPictures();
  const std::u16string text = TIMETEXT();
  const TLayout l = LAYOUT();
  // A face wider than the skin's digit cells is cut at the track part's end, never drawn over
  // the sound button, which redraws on its own.
  const TRect range{l.TrackStart, 0, l.DigitsEnd, Bitmap->Height};
  int64_t x = l.DigitsStart;
  Digits.clear();
  for (size_t at = 0; at < text.size();) {
    const int32_t index = DigitIndexAt(text, at);
    // DigitIndexAt has already moved at on, so continue skips the unknown character.
    if (!SP_ASSERT(index >= 0 && index < 12, "video bar: no such digit")) continue;
    Digits.push_back({index, SATURATE32(x)});
    TBitmap* picture = DigitPictures.size() > size_t(index) ? DigitPictures[size_t(index)].get()
                                                            : nullptr;
    if (!picture) {
      // A character without a picture still takes up one cell, which keeps the following ones in
      // place.
      x += GETDIGITSIZE().cx;
      continue;
    }
    const int32_t top = BandTop(picture->Height);
    DRAW32(Bitmap.get(), picture,
           {SATURATE32(x), top, SATURATE32(x + picture->Width), top + picture->Height},
           picture->BOUNDS(), range);
    // Advances by the picture's real width, not by the skin's cell, so the text may end before or
    // after the cells do.
    x += picture->Width;
  }
  // SETTIME compares with this text to decide whether a new time needs a redraw.
  LastTimeText = text;
}

void TVideoNavBar::DrawExit() {
  const int32_t side = GETBARH();
  if (!ExitBitmap || ExitBitmap->Width != side) ExitBitmap.Reset(ALLOCSYSBITMAP(side, side, PF_BGRA8));
  if (!ExitBitmap) return;
  ExitBitmap->FILLRECT(ExitBitmap->BOUNDS(), kClear);
  // Remembered so that DOMOUSE notices when the mouse enters or leaves the exit area.
  ExitShown = InExitArea();
  // Outside the area the cleared bitmap is still handed over by RENDER, which makes the button
  // disappear from the screen.
  if (!ExitShown) return;
  DRAW9PATCHBITMAP(ExitBitmap.get(), ExitBitmap->BOUNDS(), Background);
  DrawButton(ExitBitmap.get(), Half(side - GETBTNSIZE().cx), spExit, EXITBUTTON);
}

void TVideoNavBar::RENDER(uint32_t parts) {
  if (TooSmallFlag) return;
  if (!Bitmap) {
    if (!MakeBitmap()) return;
    // A new bitmap holds only the background, so all parts have to be drawn whatever was asked
    // for.
    parts = rpAll;
  }
  const TLayout l = LAYOUT();
  const int32_t button = GETBTNSIZE().cx;
  // Start values that contain no column: if only the exit part is drawn, left stays above right
  // and OnDraw is not called.
  int64_t left = INT64_MAX, right = INT64_MIN;
  // Restores the background below a part and widens the reported span, so it has to run before the
  // part is drawn.
  const auto redraw = [&](int64_t from, int64_t to) {
    left = std::min(left, from);
    right = std::max(right, to);
    RestoreBackground(SATURATE32(from), SATURATE32(to));
  };
  if (parts & rpPlay) {
    redraw(l.PlayLeft, int64_t(l.PlayLeft) + button);
    // The button shows what a click will do: the play picture while paused, the pause picture
    // while playing.
    DrawButton(Bitmap.get(), l.PlayLeft, ShownPausedFlag ? spPlay : spPause, PLAYBUTTON);
  }
  if (parts & rpShowButtons) {
    const int64_t first = int64_t(l.PlayLeft) + button;
    redraw(first, first + int64_t(button) * int64_t(Order.size()));
    for (size_t k = 0; k < Order.size(); ++k) {
      // The order holds indices into ActionNames and is checked against its count; a name other
      // than backward gets the forward picture.
      const bool backward = Order[k] >= 0 && Order[k] < ActionNames->GETCOUNT() &&
                            ActionNames->GETSTRING(Order[k]) == u"backward";
      DrawButton(Bitmap.get(), SATURATE32(first + int64_t(button) * int64_t(k)),
                 backward ? spBackward : spForward, FIRSTSHOWBUTTON + int32_t(k));
    }
  }
  if (parts & rpTrack) {
    // The range reaches to DigitsEnd because track and time display are redrawn together.
    redraw(l.TrackStart, l.DigitsEnd);
    LastKnob = TIMEKNOBCENTRE();
    DrawTrack(l.TrackStart, l.TrackEnd, TimeTrackCache, LastKnob);
    DrawTime();
  }
  if (parts & rpSound) {
    redraw(l.SoundLeft, int64_t(l.SoundLeft) + button);
    DrawButton(Bitmap.get(), l.SoundLeft, CurVolume == 0 ? spMuted : spSound, SOUNDBUTTON);
  }
  if (parts & rpVolume) {
    redraw(l.VolumeStart, l.VolumeEnd);
    DrawTrack(l.VolumeStart, l.VolumeEnd, VolumeTrackCache, VOLUMEKNOBCENTRE());
  }
  TRect changed;
  // One span covers all changed parts, including untouched columns between them: play and volume
  // together report nearly the whole bar.
  if (left < right && OnDraw &&
      INTERSECTRECT(changed, {SATURATE32(left), 0, SATURATE32(right), Bitmap->Height},
                    Bitmap->BOUNDS()))
    OnDraw(this, changed);
  if ((parts & rpExit) && OnExitDraw) {
    DrawExit();
    if (ExitBitmap) OnExitDraw(this, ExitBitmap->BOUNDS());
  }
}

namespace VideoNavBar {

void InitUnit() {
  // Must run once before DoneUnit: a second call would store this allocator as its own
  // predecessor, and any other kind would then recurse without end.
  gPrevious = ALLOCNAVBAR;
  ALLOCNAVBAR = ALLOCVIDEONAVBAR;
}

void DoneUnit() {
  // Puts back what InitUnit found, so units that installed an allocator later have to be undone
  // first.
  ALLOCNAVBAR = gPrevious;
  gPrevious = nullptr;
}

}  // namespace VideoNavBar
}  // namespace sp
