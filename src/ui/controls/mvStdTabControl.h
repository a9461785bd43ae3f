// The tab control of the frame-control framework as an interface: a strip of tabs along one side
// and a stack of pages of which one is shown, with a common page behind them all. The look and
// the layout come from a descendant (the themed tab control); the rest of the program makes tab
// controls through ALLOCTABCONTROL.
//
// Threads: main thread only, like every frame control; the hook is set during unit
// initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

class TFrameCaption;

// 0 tabs at their natural widths, scrolled by arrows; 1 all tabs squeezed into the strip.
using TTABLAYOUTMODE = uint8_t;
// 0 the strip along the top, pages below it; any other value along the bottom.
using TTABSLOCATION = uint8_t;
// 1 centred; the theme gives the default.
using TTABALIGN = uint8_t;
// Bit 1: the tab is cut at its start by the strip's edge; bit 2: cut at its end.
using TTABCUTOFF = uint8_t;
// 0 first, 1 middle, 2 last, 3 single, 4 first touching the strip's start, 5 last touching its
// end.
using TTABPOSITION = uint8_t;
// State bits of a tab part as the theme reads them: 2 hot, 4 selected (or pressed, for an arrow).
using TTABPARTSTATE = uint8_t;
// Bit value 1: the control's width follows its content; 2: its height does.
using TTABCONTENTALIGN = uint32_t;

inline constexpr TTABCUTOFF TCO_START = 1;
inline constexpr TTABCUTOFF TCO_END = 2;
inline constexpr TTABCONTENTALIGN TCA_WIDTH = 1;
inline constexpr TTABCONTENTALIGN TCA_HEIGHT = 2;

// One page of a tab control. A page never takes the mouse itself; its children do.
class TFramePage : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

  int32_t HITTEST(int32_t x, int32_t y) override;

  // The control that carries the page's caption (its tab); nil for a page without a tab.
  virtual TFrameControl* GETCAPTIONCONTROL() = 0;
  // The caption on the page's tab; nil for a page without a tab.
  virtual TFrameCaption* GETCAPTION() = 0;
  // Whether the page's tab is shown in the strip. Not the frame's visibility, which
  // TFrameControl::GETVISIBLE answers.
  virtual bool GETVISIBLE() = 0;
  virtual void SETVISIBLE(bool value) = 0;
};

class TFrameTabControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

  // Nil outside 0 .. count - 1.
  virtual TFramePage* GETPAGE(int32_t index) = 0;
  virtual int32_t GETPAGESCOUNT() = 0;
  virtual void SETLOCATION(TTABSLOCATION value) = 0;
  virtual TTABSLOCATION GETLOCATION() = 0;
  virtual void SETALIGMENT(TTABALIGN value) = 0;
  virtual TTABALIGN GETALIGMENT() = 0;
  virtual TFramePage* GETSELECTED() = 0;
  virtual void SETSELECTED(TFramePage* page) = 0;
  virtual TTABLAYOUTMODE GETMODE() = 0;
  virtual void SETMODE(TTABLAYOUTMODE value) = 0;
  virtual int32_t GETFIXEDWIDTH() = 0;
  virtual void SETFIXEDWIDTH(int32_t value) = 0;
  virtual TTABCONTENTALIGN GETCONTENTALIGN() = 0;
  virtual void SETCONTENTALIGN(TTABCONTENTALIGN value) = 0;
  // The page shown behind every page; always there.
  virtual TFramePage* GETCOMMONPAGE() = 0;
  // A new page with its tab, the last in tab order.
  virtual TFramePage* ADDPAGE() = 0;
};

using TAllocTabControlFunc = TFrameTabControl* (*)(TDrawFrame* frame, TControlStyles* styles);
// Makes tab controls; empty until a unit that implements one installs its allocator.
extern THook<TAllocTabControlFunc> ALLOCTABCONTROL;

}  // namespace sp
