// The radio button theme: the check box theme's eight operations for a button whose state is
// checked or not. TRadioButtonTheme is the framework's own look, with glyphs drawn from vector
// outlines and the check box theme's layout; platform themes derive from it.
//
// Threads: main thread only, like the controls; the hook is set during unit initialisation
// (base/core/Hooks.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "ui/controls/mvThemedCheckBoxTheme.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp {

class TRadioButtonTheme : public TFrameControlTheme {
 public:
  using TFrameControlTheme::TFrameControlTheme;

  virtual TSize GETRADIOBUTTONSIZE(TDrawFrame* frame, TSize caption);
  virtual TRect GETRADIOBUTTONTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                                       int32_t captionWidth);
  virtual TRect GETRADIOBUTTONIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft);
  // True: cross-fade over ms from the old look to the new one. This theme never fades.
  virtual bool GETANIMATIONTIME(bool oldChecked, bool newChecked,
                                TCHECKBOXCONTROLSTATE oldControlState,
                                TCHECKBOXCONTROLSTATE newControlState, uint32_t& ms);
  virtual std::u16string GETDRAWIMAGETAG(bool checked, TCHECKBOXCONTROLSTATE controlState);
  // A new picture of the tag at the size, for the caller to own; nil for an empty size.
  virtual TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset);
  virtual TImage* GETHITTESTIMAGE(TSize size, TPoint& offset);
  virtual bool DRAWFOCUS(TDrawSurface* surface, const TRect& r);
};

// The checked state and look a vector radio button tag names (case-sensitive substring tests).
void GETRADIOBUTTONSTATE(const std::u16string& tag, bool& checked,
                         TCHECKBOXCONTROLSTATE& controlState);

// Makes the theme of styles that have none; the theme belongs to the styles.
using TAllocRadioButtonThemeFunc = TRadioButtonTheme* (*)(TControlStyles* styles);
extern THook<TAllocRadioButtonThemeFunc> ALLOCRADIOBUTTONTHEME;

namespace mvThemedRadioButtonTheme {
// ALLOCRADIOBUTTONTHEME makes the vector theme.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedRadioButtonTheme

}  // namespace sp
