// The look of the themed push button: the state bits a button shows, the text tags its pictures
// are cached under, its sizes, and TButtonTheme, which draws flat three-dimensional frames in
// the colours of its styles. A platform theme may derive from it and draw otherwise.
//
// Threads: main thread only, like the controls; the hook is set during unit initialisation.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "imaging/images/mvImage.h"
#include "ui/controls/mvDrawFrames.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp {

namespace mvThemedButtonTheme {
// A set of bits (the show objects' button state is another type).
using TButtonState = uint32_t;
inline constexpr TButtonState BS_DISABLED = 1;
// The button Return would click.
inline constexpr TButtonState BS_DEFAULT = 2;
// Focused, with focus frames visible.
inline constexpr TButtonState BS_FOCUSED = 4;
// Under the pointer, or pressed by the mouse.
inline constexpr TButtonState BS_HOT = 8;
inline constexpr TButtonState BS_PRESSED = 16;
// The second picture of the default button's pulse.
inline constexpr TButtonState BS_ANIMATED = 32;
}  // namespace mvThemedButtonTheme

inline constexpr float PUSHBUTTONWIDTHASPECT = 3.8125f;
// The frame around a button's caption: horizontal, vertical.
inline constexpr TSize PUSHBUTTONFRAMESIZE{9, 6};

class TButtonTheme : public TFrameControlTheme {
 public:
  using TButtonState = mvThemedButtonTheme::TButtonState;
  using TFrameControlTheme::TFrameControlTheme;

  // The state a picture tag names: "Disabled" alone, else the first of "Normal", "Pressed",
  // "Defaulted", "Hot" found, with the focus bit for "Focused".
  virtual TButtonState GETBUTTONSTATE(const std::u16string& tag);
  // From the height and 3.8125 times the width of "Wg" in the styles' control font, plus the
  // frames; (0, 0) without a frame.
  virtual TSize GETDEFAULTSIZE(TDrawFrame* frame);
  // Where the caption goes; a pressed button's caption sits one pixel right and down.
  virtual TRect GETCLIENTRECT(TButtonState state, TSize size);
  virtual int32_t GETBUTTONWIDTH(int32_t width) { return width + 2 * PUSHBUTTONFRAMESIZE.cx; }
  virtual int32_t GETBUTTONHEIGHT(int32_t height) {
    return height + 2 * PUSHBUTTONFRAMESIZE.cy;
  }
  virtual std::u16string GETDRAWIMAGETAG(TButtonState state);
  // Whether a change of state fades, and over how many milliseconds; this theme never fades.
  virtual bool GETANIMATIONTIME(TButtonState from, TButtonState to, uint32_t& time);
  // The picture of a tag at a size, which the caller owns; nil for an empty size.
  virtual TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset);
  // A picture whose transparent pixels the mouse passes through; this theme has none.
  virtual TImage* GETHITTESTIMAGE(TSize size, TPoint& offset);
};

using TAllocButtonThemeFunc = TButtonTheme* (*)(TControlStyles* styles);
// Makes the button theme of styles that have none yet; the theme goes into the styles' tags. The
// unit's initialisation fills it, a platform unit may replace it.
extern THook<TAllocButtonThemeFunc> ALLOCBUTTONTHEME;

namespace mvThemedButtonTheme {
// A TButtonTheme for the styles.
TButtonTheme* DEFALLOCBUTTONTHEME(TControlStyles* styles);
void InitUnit();
void DoneUnit();
}  // namespace mvThemedButtonTheme

}  // namespace sp
