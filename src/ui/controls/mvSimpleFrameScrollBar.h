// The drawn scroll bar of the frame controls: two arrow buttons, a track split at the thumb into a
// page-back and a page-forward part, and a draggable thumb child. Holding an arrow or the track
// steps once, then repeats on the animation ticks after a first delay until the thumb reaches the
// pointer; a drag that strays too far from the bar snaps back until the pointer returns, and
// Escape cancels it. The arrow pictures are rasterised triangles kept in a small cache.
//
// Threads: main thread only, like every frame control; the arrow cache and the clock hook are
// unit globals of that thread.
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"
#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvStdFrameControls.h"

namespace sp {

class TImage;

// The bar's thickness, each arrow button's length and the thumb's shortest length.
inline constexpr int32_t SCROLLSIZE = 17;
// How far the pointer may stray from a dragged bar, along it and across it.
inline constexpr int32_t MAXDISTANCEFAR = 64;
inline constexpr int32_t MAXDISTANCEWIDE = 128;

// The parts of a bar, as GETPARTRECT and HITTEST number them.
enum : int32_t {
  SBP_NONE = 0,
  SBP_BACKARROW = 1,
  SBP_FORWARDARROW = 2,
  SBP_PAGEBACK = 3,
  SBP_PAGEFORWARD = 4,
  SBP_DRAGTOLERANCE = 5,
};

class TSimpleScrollBar;

class TScrollBarThumb : public TFrameControl {
 public:
  // margins: how far from the bar's ends the thumb stays, (S, 0) along a horizontal bar.
  TScrollBarThumb(TDrawFrame* frame, TSimpleScrollBar* scrollBar, TControlStyles* styles,
                  int32_t marginX, int32_t marginY);

  // Escape on the root's keyboard-after event cancels a running drag.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // A raised button face while enabled; nothing while disabled.
  void DOPAINT(TDrawSurface* surface) override;
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOENABLECHANGE() override;

  // The owning bar; the thumb lives and dies with it.
  TSimpleScrollBar* ScrollBar = nullptr;
  // The bar's position at the press, restored when the drag strays or is cancelled.
  float SavedPosition = 0;
  TPoint StartOrigin;
  // The absolute mouse position at the press.
  TPoint DownPoint;
  uint8_t Dragging = 0;
  // A reference of the thumb's own.
  TControlStyles* Styles = nullptr;
  int32_t MarginX = 0;
  int32_t MarginY = 0;

 protected:
  void DISPOSE() override;

 private:
  // Ends the drag and drops the binding to the root's keyboard events.
  void ENDDRAG();
};

class TSimpleScrollBar : public TFrameScrollBar {
 public:
  TSimpleScrollBar(TDrawFrame* frame, TControlStyles* styles, TSide side);

  // The thumb's after-origin event turns a drag into a position.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // The arrow buttons, then the two track parts; the thumb paints itself.
  void DOPAINT(TDrawSurface* surface) override;
  // Presses, holds and releases of the arrows and the track, while enabled.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  // The thickness is always SCROLLSIZE.
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;
  void DOAFTERSETSIZE() override;
  void DOENABLECHANGE() override;
  void DOCHANGE(TRefObject* sender) override;
  // Repeats the held part's step once the delay has passed.
  void DOANIMATE() override;
  // The part under (x, y): 0 outside and on the thumb.
  int32_t HITTEST(int32_t x, int32_t y) override;

  // The rectangle of a part (SBP_...) in the bar's coordinates; empty for any other number.
  TRect GETPARTRECT(int32_t part);
  // Places and sizes the thumb from the position and page size.
  void REALIGN();
  // One step of the held part, ending the repeat once the thumb reaches the press point.
  void PROCESSHITCHANGE();
  // Remakes both arrow pictures for the orientation and the enable state.
  void GETARROWSBTNS();
  // The bar's length along its orientation.
  int32_t GETLENGTH();
  // Room the thumb can travel in; 0 or less when the bar is too short for its thumb.
  int32_t GETSPAN();

  TScrollBarThumb* Thumb = nullptr;
  // Set while the thumb is placed from the position, or the position taken from the thumb.
  uint8_t Updating = 0;
  TImage* ArrowImage1 = nullptr;
  TImage* ArrowImage2 = nullptr;
  int32_t HotPart = SBP_NONE;
  // Where the held part was pressed or the pointer last moved while held (local coordinates).
  TPoint PressPoint;
  // The clock reading after which the next repeat may come.
  uint32_t RepeatMark = 0;

 protected:
  void DISPOSE() override;

 private:
  void SETHOTPART(int32_t part);
  TControlStyles* STYLES();
  // GETORIENTATION as a flag; another orientation than 0 or 1 is reported and taken as 0.
  bool ISVERTICAL();
};

// A raised or pressed button face over r in the styles' colours.
void DRAWSCROLLBTN(TDrawSurface* surface, TControlStyles* styles, const TRect& r, bool pressed);

// A new reference to the cached arrow of kind 0..7 (up, right, down, left; 4..7 the same in a
// disabled colour), remade when the size or the colour differs; nil for another kind.
TImage* GETSCROLLARROW(int32_t w, int32_t h, TFColorA color, int32_t kind);
// Frees the cached arrows and the rasteriser.
void CLEARARROWCACHE();

TFrameScrollBar* ALLOCSIMPLEFRAMESCROLLBAR(TDrawFrame* frame, TControlStyles* styles, TSide side);

namespace mvSimpleFrameScrollBar {

// A one-pixel frame drawn on a surface: left and top edges in c1, right and bottom in c2. Not the
// bitmap frame of the imaging library.
void DRAWFRAME(TDrawSurface* surface, const TRect& r, TFColorA c1, TFColorA c2);

// The clock of the auto-repeat, in milliseconds; the program's clock unless a test replaces it.
extern THook<uint32_t (*)()> CLOCK;

// Installs the simple bar into the scroll-bar allocator hook.
void InitUnit();
// Empties the hook again, frees the arrow cache and puts the clock back.
void DoneUnit();

}  // namespace mvSimpleFrameScrollBar

}  // namespace sp
