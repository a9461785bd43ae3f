// The themed check box: the standard check box with a glyph that its theme draws for each state
// (kept per state tag and cross-faded when the theme asks), a caption beside it, hover and press
// feedback, and a focus frame around the caption. The themed radio button shares all of this
// through TThemedCheckControl and adds its group. The unit's initialisation makes every check box
// of the framework a themed one.
//
// Threads: main thread only, like every frame control; the hooks are set during unit
// initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/mvStdFrameControls.h"
#include "ui/controls/mvThemedAnimatedControl.h"
#include "ui/controls/mvThemedCheckBoxTheme.h"
#include "ui/controls/mvThemedControlsTheme.h"
#include "ui/controls/mvThemedRadioButtonTheme.h"

namespace sp {

// What a glyph part asks of the control whose glyph it shows.
class TCheckGlyphOwner {
 public:
  virtual void REALIGN() = 0;
  virtual void UPDATEIMAGE() = 0;
  // The theme's picture of the tag at the size, for the caller to own; nil without a theme.
  virtual TImage* GETGLYPHIMAGE(const std::u16string& tag, TSize size, TPoint& offset) = 0;

 protected:
  ~TCheckGlyphOwner() = default;
};

// The glyph: a child of the check box or radio button that shows its theme's picture for the
// current state.
class TCheckBoxImage : public TThemedControlAnimatedPart {
 public:
  TCheckBoxImage(TDrawFrame* frame, TCheckGlyphOwner* owner);

  // Never hit: the mouse goes to the control.
  int32_t HITTEST(int32_t x, int32_t y) override;
  void UPDATEBOUNDS() override;
  void UPDATEIMAGE() override;
  // The owner's theme's picture of the tag at the part's size.
  void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) override;

  // The control this part is a child of; it outlives the part.
  TCheckGlyphOwner* Owner;
};

// How a check box and a radio button differ under the shared themed behaviour: the standard
// control, the theme with its operations' names, the state, and which presses take the focus.
struct TCheckBoxKind {
  using TStd = TFrameCheckBox;
  using TTheme = TCheckBoxTheme;
  using TState = TCheckBoxState;
  // A state outside 0..2 is reported and read as unchecked.
  static TState STATE(TFrameCheckBox* control);
  static TSize SIZE(TTheme* theme, TDrawFrame* frame, TSize caption) {
    return theme->GETCHEKBOXSIZE(frame, caption);
  }
  static TRect TEXTRECT(TTheme* theme, TDrawFrame* frame, TSize size, bool captionLeft,
                        int32_t captionWidth) {
    return theme->GETCHEKBOXTEXTRECT(frame, size, captionLeft, captionWidth);
  }
  static TRect IMAGERECT(TTheme* theme, TDrawFrame* frame, TSize size, bool captionLeft) {
    return theme->GETCHEKBOXIMAGERECT(frame, size, captionLeft);
  }
  // Only a tab stop takes the focus when pressed.
  static bool FOCUSONPRESS(TFrameCheckBox* control) { return control->GETTABSTOP(); }
};

struct TRadioButtonKind {
  using TStd = TFrameRadioButton;
  using TTheme = TRadioButtonTheme;
  using TState = bool;
  static TState STATE(TFrameRadioButton* control) { return control->Checked != 0; }
  static TSize SIZE(TTheme* theme, TDrawFrame* frame, TSize caption) {
    return theme->GETRADIOBUTTONSIZE(frame, caption);
  }
  static TRect TEXTRECT(TTheme* theme, TDrawFrame* frame, TSize size, bool captionLeft,
                        int32_t captionWidth) {
    return theme->GETRADIOBUTTONTEXTRECT(frame, size, captionLeft, captionWidth);
  }
  static TRect IMAGERECT(TTheme* theme, TDrawFrame* frame, TSize size, bool captionLeft) {
    return theme->GETRADIOBUTTONIMAGERECT(frame, size, captionLeft);
  }
  // A radio button always takes the focus when pressed.
  static bool FOCUSONPRESS(TFrameRadioButton*) { return true; }
};

template <class TKind>
class TThemedCheckControl : public TKind::TStd, public TCheckGlyphOwner {
 public:
  using TStd = typename TKind::TStd;
  using TTheme = typename TKind::TTheme;
  using TState = typename TKind::TState;

  // The glyph part on a new child frame, the tree's focus helper, then the size.
  TThemedCheckControl(TDrawFrame* frame, TControlStyles* styles, TTheme* theme);

  // A change of the caption resizes and realigns; event 1 of the focus helper repaints.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // The focus frame around the caption while focused, when the tree shows focus frames.
  void DOPAINT(TDrawSurface* surface) override;
  // Hover, press and release with button 1; a release clicks only over the control. A press
  // lies over the control even without a move before it.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSELEAVE() override;
  // To the theme's size for the caption: both sides with AutoSize, the height alone without.
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;
  void DOENABLECHANGE() override;
  // 0 nothing, 1 the gap between glyph and caption, 2 the glyph, 3 the caption.
  int32_t HITTEST(int32_t x, int32_t y) override;
  // The caption on a child frame, made on first use; nil without a frame or an allocator.
  TFrameCaption* GETCAPTION() override;
  // Places the glyph and the caption where the theme says.
  void REALIGN() override;
  void DOCHECKEDCHANGE() override;
  // Shows the theme's picture of the current state, cross-faded when the theme asks.
  void UPDATEIMAGE() override;
  TImage* GETGLYPHIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override;

  // Sets the size again, which sizes the control to its caption.
  void UPDATESIZE() { this->SETSIZE(this->Width, this->Height); }
  void SETHOT(bool value);
  void SETPRESSED(bool value);
  TCHECKBOXCONTROLSTATE GETCONTROLSTATE();

  // Not owned: the styles own their themes.
  TTheme* Theme = nullptr;
  // Children, freed with the control.
  TCheckBoxImage* ImagePart = nullptr;
  TFrameCaption* Caption = nullptr;
  bool Hot = false;
  bool Pressed = false;
  TState LastState{};
  TCHECKBOXCONTROLSTATE LastControlState = 0;
  // The caption stands left of the glyph; nothing in the framework sets it.
  bool CaptionLeft = false;
  TRef<TFocusHelper> FocusSource;

 protected:
  // Lets go of the focus helper once the children are gone.
  void DISPOSE() override;
};

extern template class TThemedCheckControl<TCheckBoxKind>;
extern template class TThemedCheckControl<TRadioButtonKind>;

class TThemedFrameCheckBox : public TThemedCheckControl<TCheckBoxKind> {
 public:
  using TThemedCheckControl::TThemedCheckControl;
};

// A themed check box with the first check box theme of the styles (DEFCONTROLSTYLES for nil),
// made through ALLOCCHECKBOXTHEME when they have none.
TFrameCheckBox* ALLOCTHEMEDCHECKBOX(TDrawFrame* frame, TControlStyles* styles);

namespace mvThemedCheckBox {
// The control's rectangle in its owner's coordinates; empty for nil.
TRect ControlBounds(TFrameControl* control);

// Stores ALLOCTHEMEDCHECKBOX in ALLOCFRAMECHECKBOX; DoneUnit puts the previous allocator back.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedCheckBox

}  // namespace sp
