// The check box theme: the eight operations through which a themed check box sizes itself, lays
// out its glyph and caption, names and draws the picture of each state and frames its focused
// caption. TCheckBoxTheme is the framework's own look, with glyphs drawn from vector outlines;
// platform themes derive from it. The layout helpers below are shared with the radio button's
// vector theme.
//
// Threads: main thread only, like the controls; the hook is set during unit initialisation
// (base/core/Hooks.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "ui/controls/mvStdFrameControls.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp {

class TDrawFrame;
class TDrawSurface;
class TImage;

// Bits of a control's look beside its check state.
using TCHECKBOXCONTROLSTATE = uint32_t;
inline constexpr TCHECKBOXCONTROLSTATE CBCS_DISABLED = 1;
inline constexpr TCHECKBOXCONTROLSTATE CBCS_HOT = 2;
inline constexpr TCHECKBOXCONTROLSTATE CBCS_PRESSED = 4;

// The gap between glyph and caption, and the room kept for the focus frame.
inline constexpr int32_t CHECKBOXSPACEWIDTH = 4;
inline constexpr int32_t CHECKBOXFOCUSFRAMESIZE = 2;

class TCheckBoxTheme : public TFrameControlTheme {
 public:
  using TFrameControlTheme::TFrameControlTheme;

  // The whole control for a caption of that size.
  virtual TSize GETCHEKBOXSIZE(TDrawFrame* frame, TSize caption);
  virtual TRect GETCHEKBOXTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                                   int32_t captionWidth);
  virtual TRect GETCHEKBOXIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft);
  // True: cross-fade over ms from the old look to the new one. This theme never fades.
  virtual bool GETANIMATIONTIME(TCheckBoxState oldState, TCheckBoxState newState,
                                TCHECKBOXCONTROLSTATE oldControlState,
                                TCHECKBOXCONTROLSTATE newControlState, uint32_t& ms);
  virtual std::u16string GETDRAWIMAGETAG(TCheckBoxState state,
                                         TCHECKBOXCONTROLSTATE controlState);
  // A new picture of the tag at the size, for the caller to own; nil for an empty size.
  virtual TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset);
  virtual TImage* GETHITTESTIMAGE(TSize size, TPoint& offset);
  // Frames the caption's rectangle r; True when the theme draws focus frames.
  virtual bool DRAWFOCUS(TDrawSurface* surface, const TRect& r);
};

// The check state and look a vector check box tag names (case-sensitive substring tests).
void GETCHECKBOXSTATE(const std::u16string& tag, TCheckBoxState& state,
                      TCHECKBOXCONTROLSTATE& controlState);
// "Disabled", "Pressed", "Hot" or "Normal": the look part of the vector themes' tags.
std::u16string VECTORTAGBASE(TCHECKBOXCONTROLSTATE controlState);

// The layout of the vector check box and radio button themes, after the line height of the
// styles' control font as the frame measures it.
TSize VECTORCHECKSIZE(TControlStyles* styles, TDrawFrame* frame, TSize caption);
TRect VECTORCHECKTEXTRECT(TControlStyles* styles, TDrawFrame* frame, TSize size,
                          bool captionLeft, int32_t captionWidth);
// A square glyph of at least 13 pixels at 96 pixels per inch, scaled to the frame's device and
// centred vertically.
TRect VECTORCHECKIMAGERECT(TControlStyles* styles, TDrawFrame* frame, TSize size,
                           bool captionLeft);
// r widened by a pixel left and right, framed with the styles' focus pattern.
void VECTORDRAWFOCUS(TControlStyles* styles, TDrawSurface* surface, const TRect& r);

// Makes the theme of styles that have none; the theme belongs to the styles.
using TAllocCheckBoxThemeFunc = TCheckBoxTheme* (*)(TControlStyles* styles);
extern THook<TAllocCheckBoxThemeFunc> ALLOCCHECKBOXTHEME;

namespace mvThemedCheckBoxTheme {
// ALLOCCHECKBOXTHEME makes the vector theme.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedCheckBoxTheme

}  // namespace sp
