// The frame controls' check box and radio button in the desktop's look. Underneath stands the GTK
// theme through MACTHEMEUTILS: a check button's check node and a radio button's radio node,
// drawn with gtk_render_* into platform bitmaps at the size the theme gives the node, centred in
// the glyph's rectangle; no widget is made. The glyph shows focus and hovering itself, so no
// focus frame is drawn around the caption. Without a display the pictures are nil.
//
// Threads: main thread only, like the controls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gtk/MACTHEMEUTILS.h"
#include "ui/controls/mvThemedCheckBoxTheme.h"
#include "ui/controls/mvThemedRadioButtonTheme.h"

namespace sp {

// The glyph's column, and the height of a radio button or of a check box without a caption.
inline constexpr int32_t AQUACHECKBOXGLYPHSIZE = 20;

// "U" unchecked, "N" mixed or "C" checked, then "d" disabled, "h" hot, "p" pressed.
std::u16string AQUACHECKBOXTAG(TCheckBoxState state, TCHECKBOXCONTROLSTATE controlState);
// The first letter gives the check state (any other reads as unchecked); each control letter
// found sets its bit.
void AQUACHECKBOXSTATE(const std::u16string& tag, TCheckBoxState& state,
                       TCHECKBOXCONTROLSTATE& controlState);
// "c" when checked, then "d", "h", "p" as for the check box.
std::u16string AQUARADIOBUTTONTAG(bool checked, TCHECKBOXCONTROLSTATE controlState);
void AQUARADIOBUTTONSTATE(const std::u16string& tag, bool& checked,
                          TCHECKBOXCONTROLSTATE& controlState);

// A check box tag as drawn (INITCHECKBOXINFO): value 0 off, 1 on, 2 mixed.
TThemeDrawInfo AQUACHECKBOXDRAWINFO(const std::u16string& tag);
// A radio button tag as drawn: value 1 and checked when the tag has "c"; insensitive when
// disabled, else active when pressed; prelight when hot and not disabled.
void FILLRADIOBUTTONINFO(TThemeDrawInfo& info, const std::u16string& tag);

class TAquaCheckBoxTheme : public TCheckBoxTheme {
 public:
  using TCheckBoxTheme::TCheckBoxTheme;

  // The caption beside a 20-pixel glyph column; as high as the caption, or 20 without one, so
  // that a check box without a caption can still be seen and clicked.
  TSize GETCHEKBOXSIZE(TDrawFrame* frame, TSize caption) override;
  TRect GETCHEKBOXTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                           int32_t captionWidth) override;
  TRect GETCHEKBOXIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft) override;
  // The picture switches at once.
  bool GETANIMATIONTIME(TCheckBoxState oldState, TCheckBoxState newState,
                        TCHECKBOXCONTROLSTATE oldControlState,
                        TCHECKBOXCONTROLSTATE newControlState, uint32_t& ms) override;
  std::u16string GETDRAWIMAGETAG(TCheckBoxState state, TCHECKBOXCONTROLSTATE controlState) override;
  // Exactly the size, at (0, 0); nil for an empty size or without a display.
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override;
  TImage* GETHITTESTIMAGE(TSize size, TPoint& offset) override;
  // Draws nothing: False.
  bool DRAWFOCUS(TDrawSurface* surface, const TRect& r) override;
};

class TAquaRadioButtonTheme : public TRadioButtonTheme {
 public:
  using TRadioButtonTheme::TRadioButtonTheme;

  TSize GETRADIOBUTTONSIZE(TDrawFrame* frame, TSize caption) override;
  TRect GETRADIOBUTTONTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                               int32_t captionWidth) override;
  TRect GETRADIOBUTTONIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft) override;
  bool GETANIMATIONTIME(bool oldChecked, bool newChecked, TCHECKBOXCONTROLSTATE oldControlState,
                        TCHECKBOXCONTROLSTATE newControlState, uint32_t& ms) override;
  std::u16string GETDRAWIMAGETAG(bool checked, TCHECKBOXCONTROLSTATE controlState) override;
  // Drawn by DRAWTHEMEDBUTTON, which gives the offset; nil for an empty size.
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override;
  TImage* GETHITTESTIMAGE(TSize size, TPoint& offset) override;
  bool DRAWFOCUS(TDrawSurface* surface, const TRect& r) override;
};

}  // namespace sp
