/*
 * Draws and runs a scroll bar whose position is a fraction of the thumb's travel between two arrow
 * buttons. Bar and thumb drive each other: REALIGN places the thumb from Position and PageSize,
 * while a dragged thumb's after-origin event lets the bar's EVENTPROC work the position back, with
 * Updating breaking the loop. Presses on the arrows and track set HotPart, and animation ticks
 * repeat its step for as long as it stays above zero. Arrow pictures come from a cache shared
 * between bars, and the unit functions swap the bar in and out of the allocator hook.
 */
#include "ui/controls/mvSimpleFrameScrollBar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/time/WPTIMEUTILS.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/SysImage.h"
#include "imaging/images/mvImage.h"
#include "imaging/vector/mvRasterizerUtils.h"

namespace sp {

namespace mvSimpleFrameScrollBar {
constinit THook<uint32_t (*)()> CLOCK = WPTIMEUTILS::TIMEGETTIME;
}  // namespace mvSimpleFrameScrollBar

namespace {

constexpr int32_t S = SCROLLSIZE;
// The first repeat waits this long after the press, then each one this much longer.
constexpr uint32_t FIRSTREPEATDELAY = 400;
constexpr int32_t REPEATINTERVAL = 50;

// One slot per arrow kind. Image is the cache's own reference; while it is null the slot counts as
// unfilled, whatever Color holds.
struct TArrowEntry {
  TImage* Image = nullptr;
  TFColorA Color;
};
std::array<TArrowEntry, 8> ARROWCACHE;
// Made by the first arrow that needs it and reused until CLEARARROWCACHE; a later arrow makes a
// new one.
TRasterHelper* RASTER = nullptr;

THook<TAllocFrameScrollBarFunc> gPreviousAlloc;

// Right and bottom edges are outside, so neighbouring parts never both claim a point, and an
// inverted rectangle contains none.
bool Inside(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Halves go to the even neighbour (the default rounding mode); what is not a number counts as 0.
int32_t RoundToEven(double v) {
  if (!std::isfinite(v)) return 0;
  // 2.5 gives 2 and 3.5 gives 4. The clamp comes before the cast because converting a double
  // beyond the int32_t range is undefined.
  return int32_t(std::nearbyint(std::clamp(v, -1073741824.0, 1073741824.0)));
}

// Clears a flag however the guarded work ends.
class TFlagGuard {
 public:
  // The guard does not nest: its end writes 0, not the earlier value, so users test the flag
  // before making one.
  explicit TFlagGuard(uint8_t& flag) : Flag(flag) { Flag = 1; }
  ~TFlagGuard() { Flag = 0; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  uint8_t& Flag;
};

void Fill(TDrawSurface* surface, const TRect& r, TFColorA color) {
  // An inverted rectangle would be drawn mirrored by some surfaces.
  if (!r.IsEmpty()) surface->FILLRECT(r, color);
}

TRect Deflate(const TRect& r) { return {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}; }

// The triangle is (size - 9) high with a base twice as wide. For the bar's 13 by 13 up arrow the
// tip is (6.5, 4) and the base runs from (2.5, 8) to (10.5, 8). A size of 9 or less leaves no
// proper triangle. Kinds 4 to 7 repeat the shapes of 0 to 3; the caller supplies their colour.
TImage* RasteriseArrow(int32_t w, int32_t h, TFColorA color, int32_t kind) {
  if (!RASTER) RASTER = new TRasterHelper;
  const float fw = float(w), fh = float(h);
  const float cx = fw / 2, cy = fh / 2;
  TFloatPoint points[3];
  switch (kind % 4) {
    case 0:  // up
      points[0] = {cx, 4};
      points[1] = {cx - (fh - 9), fh - 5};
      points[2] = {cx + (fh - 9), fh - 5};
      break;
    case 1:  // right
      points[0] = {fw - 4, cy};
      points[1] = {5, cy - (fw - 9)};
      points[2] = {5, cy + (fw - 9)};
      break;
    case 2:  // down
      points[0] = {cx, fh - 4};
      points[1] = {cx - (fh - 9), 5};
      points[2] = {cx + (fh - 9), 5};
      break;
    default:  // left
      points[0] = {4, cy};
      points[1] = {fw - 5, cy - (fw - 9)};
      points[2] = {fw - 5, cy + (fw - 9)};
      break;
  }
  RASTER->RESETTRANSFORM();
  RASTER->PenMode = PEN_FILL;
  RASTER->Color = color;
  RASTER->BEGINPAINT(w, h);
  RASTER->ADDPOLIGON(points, 3, false);
  TDirectBitmap* bitmap = RASTER->ENDPAINT();
  if (!bitmap) return nullptr;
  // The platform's bitmaps when it is up, so that its surfaces draw the arrows directly.
  return ALLOCIMAGEFROMBITMAP ? ALLOCIMAGEFROMBITMAP(bitmap, true, u"scroll arrow")
                              : ALLOCIMAGEWRAPPER(bitmap, true, u"scroll arrow");
}

}  // namespace

// ----- Drawing -----------------------------------------------------------------------------------

namespace mvSimpleFrameScrollBar {

void DRAWFRAME(TDrawSurface* surface, const TRect& r, TFColorA c1, TFColorA c2) {
  if (!surface) return;
  // The c1 edges stop one pixel short, which leaves the top right and bottom left corners to c2.
  Fill(surface, {r.Left, r.Top, r.Left + 1, r.Bottom - 1}, c1);
  Fill(surface, {r.Left, r.Top, r.Right - 1, r.Top + 1}, c1);
  Fill(surface, {r.Right - 1, r.Top, r.Right, r.Bottom}, c2);
  Fill(surface, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, c2);
}

}  // namespace mvSimpleFrameScrollBar

// A raised button has two frames and a pressed one has one, so a 17 pixel button keeps a face of
// 13 or 15 pixels. DOPAINT's arrow offsets rely on these widths.
void DRAWSCROLLBTN(TDrawSurface* surface, TControlStyles* styles, const TRect& r, bool pressed) {
  if (!surface || !styles || r.IsEmpty()) return;
  TRect inner = r;
  if (pressed) {
    mvSimpleFrameScrollBar::DRAWFRAME(surface, inner, styles->ShadowColor, styles->ShadowColor);
    inner = Deflate(inner);
  } else {
    mvSimpleFrameScrollBar::DRAWFRAME(surface, inner, styles->HighlightColor,
                                      styles->DarkShadowColor);
    inner = Deflate(inner);
    mvSimpleFrameScrollBar::DRAWFRAME(surface, inner, styles->LightColor, styles->ShadowColor);
    inner = Deflate(inner);
  }
  Fill(surface, inner, styles->FaceColor);
}

// ----- Arrow cache -------------------------------------------------------------------------------

TImage* GETSCROLLARROW(int32_t w, int32_t h, TFColorA color, int32_t kind) {
  if (!SP_ASSERT(kind >= 0 && kind <= 7, "GetScrollArrow: Invalid Arrow Kind")) return nullptr;
  if (w <= 0 || h <= 0) return nullptr;
  TArrowEntry& entry = ARROWCACHE[size_t(kind)];
  const bool reusable = entry.Image && entry.Image->Params.Width == w &&
                        entry.Image->Params.Height == h && entry.Color == color;
  if (!reusable) {
    // The new picture is made before the old one is let go, so a failed rasterisation leaves the
    // slot as it was.
    TImage* made = RasteriseArrow(w, h, color, kind);
    if (!made) return nullptr;
    FreeAndNil(entry.Image);
    entry.Image = made;
    entry.Color = color;
  }
  // This reference belongs to the caller, who must release it; it keeps the picture alive when the
  // slot is later refilled or cleared.
  sp::_ADDREF(entry.Image);
  return entry.Image;
}

void CLEARARROWCACHE() {
  FreeAndNil(RASTER);
  for (TArrowEntry& entry : ARROWCACHE) FreeAndNil(entry.Image);
}

// ----- TScrollBarThumb ---------------------------------------------------------------------------

TScrollBarThumb::TScrollBarThumb(TDrawFrame* frame, TSimpleScrollBar* scrollBar,
                                 TControlStyles* styles, int32_t marginX, int32_t marginY)
    : TFrameControl(frame), ScrollBar(scrollBar), MarginX(marginX), MarginY(marginY) {
  SP_ASSERT(scrollBar != nullptr, "TScrollBarThumb.Create: ScrollBar not Assigned");
  sp::_ADDREF(styles);
  Styles = styles;
}

void TScrollBarThumb::DISPOSE() {
  Dragging = 0;
  TFrameControl::DISPOSE();
  FreeAndNil(Styles);
}

// Undoes the ADD made at the press in DOMOUSE. Each way of ending a running drag, by release,
// Escape or disabling, comes through here.
void TScrollBarThumb::ENDDRAG() {
  Dragging = 0;
  if (TEventsWithTags* events = GETROOT()->Events) events->REMOVE(CE_KEYBOARDAFTER, this);
}

void TScrollBarThumb::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameControl::EVENTPROC(Sender, EventId, Param);
  if (EventId != CE_KEYBOARDAFTER || !Dragging || !ScrollBar) return;
  auto* key = dynamic_cast<TKeyboardData*>(Param);
  if (!key || key->Action != 2 || key->Key != 27) return;
  // Both references are taken before SETPARAMS, since a change handler may release the controls
  // while ENDDRAG still has to run.
  TRef<TScrollBarThumb> self = TRef<TScrollBarThumb>::Share(this);
  TRef<TSimpleScrollBar> bar = TRef<TSimpleScrollBar>::Share(ScrollBar);
  bar->SETPARAMS(SavedPosition, bar->PageSize);
  ENDDRAG();
}

void TScrollBarThumb::DOPAINT(TDrawSurface* surface) {
  if (GETENABLED()) DRAWSCROLLBTN(surface, Styles, {0, 0, Width, Height}, false);
}

// A press records the starting state, moves place the thumb relative to it, and the release ends
// the drag. The thumb only moves itself; the bar derives the position from the resulting origin
// event.
void TScrollBarThumb::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  // A handler of the events below may release either control; both stay whole until the end.
  TRef<TScrollBarThumb> self = TRef<TScrollBarThumb>::Share(this);
  TRef<TSimpleScrollBar> bar = TRef<TSimpleScrollBar>::Share(ScrollBar);
  TFrameControl::DOMOUSE(mouse);
  if (!mouse || !bar || !GETENABLED()) return;
  switch (mouse->Action) {
    case 1:
      if (mouse->Button != 1 || mouse->ButtonHeld || Dragging) break;
      StartOrigin = GETORIGIN();
      // Kept in absolute coordinates because the thumb moves under the pointer, which shifts the
      // local ones.
      DownPoint = mouse->AbsPos;
      SavedPosition = bar->Position;
      GETROOT()->GETEVENTS()->ADD(CE_KEYBOARDAFTER, this);
      Dragging = 1;
      break;
    case 0: {
      if (!Dragging) break;
      const TPoint origin = GETORIGIN();
      // The thumb's origin plus the local mouse position gives bar coordinates, which is what
      // GETPARTRECT works in.
      if (!Inside(bar->GETPARTRECT(SBP_DRAGTOLERANCE),
                  {origin.X + mouse->Pos.X, origin.Y + mouse->Pos.Y})) {
        // Dragging stays set, so the thumb follows again as soon as the pointer is back within the
        // tolerance.
        bar->SETPARAMS(SavedPosition, bar->PageSize);
        break;
      }
      // A bar too short for its thumb leaves no room: the thumb stays at the low margin.
      const int32_t x = std::clamp(StartOrigin.X - (DownPoint.X - mouse->AbsPos.X), MarginX,
                                   std::max(MarginX, bar->Width - Width - MarginX));
      // With a start of 50, a press at 300 and the pointer now at 330, the thumb goes to 80.
      // Across the bar the limits normally coincide, which pins that coordinate.
      const int32_t y = std::clamp(StartOrigin.Y - (DownPoint.Y - mouse->AbsPos.Y), MarginY,
                                   std::max(MarginY, bar->Height - Height - MarginY));
      SETORIGIN(x, y);
      break;
    }
    case 2:
      if (mouse->Button == 1 && Dragging) ENDDRAG();
      break;
    default:
      break;
  }
}

void TScrollBarThumb::DOENABLECHANGE() {
  // A disabled thumb takes no mouse: a drag it was in ends where it stands.
  if (Dragging && !GETENABLED()) ENDDRAG();
  TFrameControl::DOENABLECHANGE();
  REFRESH();
}

// ----- TSimpleScrollBar --------------------------------------------------------------------------

TSimpleScrollBar::TSimpleScrollBar(TDrawFrame* frame, TControlStyles* styles, TSide side)
    : TFrameScrollBar(frame, styles, side) {
  const bool vertical = GETORIENTATION() == 1;
  if (TDrawFrame* thumbFrame = ADDFRAME()) {
    // The margins keep the thumb off the arrow buttons along the bar. Thumb stays null if no frame
    // was given, so the other methods test it.
    Thumb = new TScrollBarThumb(thumbFrame, this, STYLES(), vertical ? 0 : S, vertical ? S : 0);
    Thumb->GETEVENTS()->ADD(CE_AFTERORIGIN, this);
  }
  GETARROWSBTNS();
}

void TSimpleScrollBar::DISPOSE() {
  // HotPart above zero means STARTANIMATE was called; each place that clears it has to stop the
  // animation too.
  if (HotPart > 0) STOPANIMATE(this);
  HotPart = SBP_NONE;
  // The thumb goes with the children; nothing may reach it from here on.
  Thumb = nullptr;
  TFrameScrollBar::DISPOSE();
  FreeAndNil(ArrowImage1);
  FreeAndNil(ArrowImage2);
}

TControlStyles* TSimpleScrollBar::STYLES() { return Styles ? Styles.get() : GETCONTROLSTYLES(); }

bool TSimpleScrollBar::ISVERTICAL() {
  const int32_t orientation = GETORIENTATION();
  SP_ASSERT(orientation == 0 || orientation == 1, "TSimpleScrollBar: Invalid Orientation");
  return orientation == 1;
}

int32_t TSimpleScrollBar::GETLENGTH() { return ISVERTICAL() ? Height : Width; }

// The same room that REALIGN computes: a bar of 200 with a thumb of 83 leaves 200 - 83 - 34 = 83.
int32_t TSimpleScrollBar::GETSPAN() {
  if (!Thumb) return 0;
  return GETLENGTH() - (ISVERTICAL() ? Thumb->Height : Thumb->Width) - 2 * S;
}

TRect TSimpleScrollBar::GETPARTRECT(int32_t part) {
  const bool vertical = ISVERTICAL();
  // The thumb's centre along the bar, where the two page parts meet. A thumb at 59 that is 83 long
  // gives 59 + 41 = 100, so in a bar of 200 the parts run 17 to 100 and 100 to 183. On a very
  // short bar a page part can come out inverted.
  int32_t c = 0;
  if (Thumb) {
    const TPoint origin = Thumb->GETORIGIN();
    c = vertical ? origin.Y + Thumb->Height / 2 : origin.X + Thumb->Width / 2;
  }
  const int32_t W = Width, H = Height;
  switch (part) {
    case SBP_BACKARROW:
      return {0, 0, S, S};
    case SBP_FORWARDARROW:
      return vertical ? TRect{0, H - S, S, H} : TRect{W - S, 0, W, S};
    case SBP_PAGEBACK:
      return vertical ? TRect{0, S, S, c} : TRect{S, 0, c, S};
    case SBP_PAGEFORWARD:
      return vertical ? TRect{0, c, S, H - S} : TRect{c, 0, W - S, S};
    case SBP_DRAGTOLERANCE:
      return vertical
                 ? TRect{-MAXDISTANCEWIDE, -MAXDISTANCEFAR, W + MAXDISTANCEWIDE, H + MAXDISTANCEFAR}
                 : TRect{-MAXDISTANCEFAR, -MAXDISTANCEWIDE, W + MAXDISTANCEFAR,
                         H + MAXDISTANCEWIDE};
    default:
      return {};
  }
}

int32_t TSimpleScrollBar::HITTEST(int32_t x, int32_t y) {
  if (TFrameControl::HITTEST(x, y) == 0) return SBP_NONE;
  if (Thumb) {
    const TPoint o = Thumb->GETORIGIN();
    if (Inside({o.X, o.Y, o.X + Thumb->Width, o.Y + Thumb->Height}, {x, y})) return SBP_NONE;
  }
  // The first match wins, which matters when a short bar's arrows overlap: at a length of 20 they
  // cover 0 to 17 and 3 to 20, and a point at 10 counts as the forward arrow.
  for (int32_t part : {SBP_PAGEFORWARD, SBP_PAGEBACK, SBP_FORWARDARROW, SBP_BACKARROW})
    if (Inside(GETPARTRECT(part), {x, y})) return part;
  return SBP_NONE;
}

// Updating makes EVENTPROC ignore the origin change caused here. Otherwise rounding would leak
// back into the position: length 200, PageSize 0.5 and Position 0.5 give a thumb of 83, a span of
// 83 and an offset of 17 + 42 = 59, which reads back as 42 / 83, about 0.506.
void TSimpleScrollBar::REALIGN() {
  if (Updating || !Thumb) return;
  TFlagGuard guard(Updating);
  const bool vertical = ISVERTICAL();
  const int32_t length = GETLENGTH();
  const int32_t thumbLength = std::max(RoundToEven(double(length - 2 * S) * PageSize), S);
  const int32_t span = length - thumbLength - 2 * S;
  // Without room the thumb sits right after the back arrow rather than over it.
  const int32_t offset = span > 0 ? S + RoundToEven(double(span) * Position) : S;
  if (vertical) {
    Thumb->SETSIZE(Width, thumbLength);
    Thumb->SETORIGIN(0, offset);
  } else {
    Thumb->SETSIZE(thumbLength, Height);
    Thumb->SETORIGIN(offset, 0);
  }
}

// The inverse of REALIGN for a thumb moved by a drag. While Updating is set here, a DOCHANGE set
// off by SETPARAMS cannot realign the thumb under the pointer.
void TSimpleScrollBar::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameScrollBar::EVENTPROC(Sender, EventId, Param);
  if (!Thumb || Sender != Thumb || EventId != CE_AFTERORIGIN || Updating) return;
  TFlagGuard guard(Updating);
  const int32_t span = GETSPAN();
  // A thumb without room to travel says nothing about the position.
  if (span <= 0) return;
  const TPoint origin = Thumb->GETORIGIN();
  // The thumb's travel starts at S, after the back arrow, so an origin of 17 is position 0 and 17
  // + span is position 1.
  const float position = float(double((ISVERTICAL() ? origin.Y : origin.X) - S) / span);
  SETPARAMS(position, PageSize);
}

// The thickness is set after the base call, so it overrides whatever the base chose.
void TSimpleScrollBar::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  TFrameScrollBar::DOADJUSTSIZE(width, height);
  (ISVERTICAL() ? width : height) = S;
}

void TSimpleScrollBar::DOAFTERSETSIZE() {
  REALIGN();
  TFrameScrollBar::DOAFTERSETSIZE();
}

// The thumb is placed before the base call, so code run from there finds it in line with the new
// position.
void TSimpleScrollBar::DOCHANGE(TRefObject* sender) {
  REALIGN();
  TFrameScrollBar::DOCHANGE(sender);
}

void TSimpleScrollBar::DOENABLECHANGE() {
  // The arrow colour depends on the enabled state, so the pictures have to be fetched again.
  GETARROWSBTNS();
  // A disabled bar takes no mouse: a held part lets go without a step.
  if (HotPart > 0 && !GETENABLED()) {
    STOPANIMATE(this);
    INVALIDATERECT(GETPARTRECT(HotPart));
    HotPart = SBP_NONE;
  }
  // The thumb follows the bar's state through the base notification.
  TFrameScrollBar::DOENABLECHANGE();
  REFRESH();
}

// The old references are dropped before new ones are fetched. A vertical bar uses kinds 0 and 2, a
// horizontal one 3 and 1. Adding 4 when disabled uses separate cache slots, so enabled and
// disabled bars do not keep evicting each other's pictures.
void TSimpleScrollBar::GETARROWSBTNS() {
  TControlStyles* styles = STYLES();
  const bool enabled = GETENABLED();
  const TFColorA color = styles ? (enabled ? styles->TextColor : styles->ShadowColor) : TFColorA{};
  const int32_t disabled = enabled ? 0 : 4;
  const bool vertical = ISVERTICAL();
  FreeAndNil(ArrowImage1);
  FreeAndNil(ArrowImage2);
  ArrowImage1 = GETSCROLLARROW(S - 4, S - 4, color, (vertical ? 0 : 3) + disabled);
  ArrowImage2 = GETSCROLLARROW(S - 4, S - 4, color, (vertical ? 2 : 1) + disabled);
}

void TSimpleScrollBar::DOPAINT(TDrawSurface* surface) {
  TControlStyles* styles = STYLES();
  if (!surface || !styles) return;
  for (int32_t part : {SBP_BACKARROW, SBP_FORWARDARROW}) {
    const TRect r = GETPARTRECT(part);
    const bool pressed = HotPart == part;
    DRAWSCROLLBTN(surface, styles, r, pressed);
    TImage* arrow = part == SBP_BACKARROW ? ArrowImage1 : ArrowImage2;
    // The 13 pixel picture exactly covers a raised face at offset 2; offset 3 moves it one pixel
    // down and right when pressed.
    const int32_t shift = pressed ? 3 : 2;
    if (arrow && !r.IsEmpty()) surface->DRAWIMAGE(arrow, r, r.Left + shift, r.Top + shift);
  }
  const TFColorA track = MIXFCOLORSA(styles->FaceColor, styles->LightColor);
  for (int32_t part : {SBP_PAGEBACK, SBP_PAGEFORWARD})
    Fill(surface, GETPARTRECT(part), HotPart == part ? styles->TextColor : track);
}

void TSimpleScrollBar::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  // A handler of the events below may release the bar; it stays whole until the end.
  TRef<TSimpleScrollBar> self = TRef<TSimpleScrollBar>::Share(this);
  TFrameScrollBar::DOMOUSE(mouse);
  if (!mouse || !GETENABLED()) return;
  // Starts from the current part, so events that match no case below change nothing.
  int32_t part = HotPart;
  switch (mouse->Action) {
    case 0:
      if (mouse->ButtonHeld && mouse->HeldButton == 1) {
        PressPoint = mouse->Pos;
        const int32_t under = HITTEST(mouse->Pos.X, mouse->Pos.Y);
        // The part is live only while the pointer is over the one first pressed. Sliding off
        // pauses the repeat, and sliding back on steps again at once through SETHOTPART.
        part = under == mouse->HeldHitCode ? under : SBP_NONE;
      }
      break;
    case 1:
      if (mouse->Button == 1 && !mouse->ButtonHeld) {
        PressPoint = mouse->Pos;
        part = HITTEST(mouse->Pos.X, mouse->Pos.Y);
        // Set before SETHOTPART starts the animation, so that no tick measures against an old
        // mark.
        RepeatMark = mvSimpleFrameScrollBar::CLOCK() + FIRSTREPEATDELAY;
      }
      break;
    case 2:
      if (mouse->Button == 1) part = SBP_NONE;
      break;
    default:
      break;
  }
  if (part != HotPart) SETHOTPART(part);
}

// Moves the animation and the pressed look from the old part to the new one, then takes the first
// step without waiting for a tick. For SBP_NONE that last call does nothing.
void TSimpleScrollBar::SETHOTPART(int32_t part) {
  if (HotPart > 0) {
    STOPANIMATE(this);
    INVALIDATERECT(GETPARTRECT(HotPart));
  }
  HotPart = part;
  if (HotPart > 0) {
    STARTANIMATE(this);
    INVALIDATERECT(GETPARTRECT(HotPart));
  }
  PROCESSHITCHANGE();
}

// Serves both the first step and the repeats. Its callers, DOMOUSE through SETHOTPART and
// DOANIMATE, hold a reference to the bar, as SETPARAMS may run handlers that release it. The
// position is passed on without a range check here.
void TSimpleScrollBar::PROCESSHITCHANGE() {
  float position = Position;
  switch (HotPart) {
    case SBP_BACKARROW:
      position -= SmallChange;
      break;
    case SBP_FORWARDARROW:
      position += SmallChange;
      break;
    case SBP_PAGEBACK:
      position -= LargeChange;
      break;
    case SBP_PAGEFORWARD:
      position += LargeChange;
      break;
    default:
      return;
  }
  // Both page parts are invalidated before and after the change, because their common edge moves
  // with the thumb.
  INVALIDATERECT(GETPARTRECT(SBP_PAGEBACK));
  INVALIDATERECT(GETPARTRECT(SBP_PAGEFORWARD));
  SETPARAMS(position, PageSize);
  INVALIDATERECT(GETPARTRECT(SBP_PAGEBACK));
  INVALIDATERECT(GETPARTRECT(SBP_PAGEFORWARD));
  // A handler may have disabled the bar during SETPARAMS, which already stopped the animation and
  // cleared HotPart.
  if (HotPart <= 0) return;
  // The repeat ends once the thumb has reached the point the part was held at.
  bool onThumb = false;
  if (Thumb) {
    const TPoint o = Thumb->GETORIGIN();
    onThumb = Inside({o.X, o.Y, o.X + Thumb->Width, o.Y + Thumb->Height}, PressPoint);
  }
  // Stepping moves the page parts, so the held one may no longer contain the press point. An
  // arrow's rectangle stays put, so holding it normally repeats until the release.
  if (!Inside(GETPARTRECT(HotPart), PressPoint) || onThumb) {
    STOPANIMATE(this);
    INVALIDATERECT(GETPARTRECT(HotPart));
    HotPart = SBP_NONE;
  }
}

// A press at clock 1000 sets the mark to 1400. At 1100 the signed difference is -300 and nothing
// happens; the first repeat needs a reading of 1451 or later. Across the wrap, a mark of
// 4294967290 and a reading of 50 still differ by 56.
void TSimpleScrollBar::DOANIMATE() {
  TRef<TSimpleScrollBar> self = TRef<TSimpleScrollBar>::Share(this);
  TFrameScrollBar::DOANIMATE();
  if (HotPart <= 0) return;
  const uint32_t now = mvSimpleFrameScrollBar::CLOCK();
  // A signed difference: the mark lies ahead of the clock after a press, and the clock wraps.
  if (int32_t(now - RepeatMark) > REPEATINTERVAL) {
    // The mark restarts from the current reading, so a late tick gives one step and missed ones
    // are not made up.
    RepeatMark = now;
    PROCESSHITCHANGE();
  }
}

// ----- Allocator and unit ------------------------------------------------------------------------

TFrameScrollBar* ALLOCSIMPLEFRAMESCROLLBAR(TDrawFrame* frame, TControlStyles* styles, TSide side) {
  // Callers without styles of their own get the default ones.
  return new TSimpleScrollBar(frame, styles ? styles : DEFCONTROLSTYLES, side);
}

namespace mvSimpleFrameScrollBar {

// Must be paired with DoneUnit: a second call in between would save this allocator as the previous
// one.
void InitUnit() {
  gPreviousAlloc = ALLOCFRAMESCROLLBAR;
  ALLOCFRAMESCROLLBAR = ALLOCSIMPLEFRAMESCROLLBAR;
}

// Puts back the allocator that InitUnit found, which need not be null. Bars still alive keep their
// own references to the arrows released here.
void DoneUnit() {
  ALLOCFRAMESCROLLBAR = gPreviousAlloc;
  gPreviousAlloc = nullptr;
  CLEARARROWCACHE();
  CLOCK = WPTIMEUTILS::TIMEGETTIME;
}

}  // namespace mvSimpleFrameScrollBar

}  // namespace sp
