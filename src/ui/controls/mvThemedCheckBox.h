// The themed check box: the standard check box with a glyph that its theme draws for each state
// (kept per state tag and cross-faded when the theme asks), a caption beside it, hover and press
// feedback, and a focus frame around the caption. The unit's initialisation makes every check box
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

namespace sp {

class TThemedFrameCheckBox;

// The glyph: a child of the check box that shows its theme's picture for the current state.
class TCheckBoxImage : public TThemedControlAnimatedPart {
 public:
  TCheckBoxImage(TDrawFrame* frame, TThemedFrameCheckBox* owner);

  // Never hit: the mouse goes to the check box.
  int32_t HITTEST(int32_t x, int32_t y) override;
  void UPDATEBOUNDS() override;
  void UPDATEIMAGE() override;
  // The theme's picture of the tag at the part's size.
  void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) override;

  TThemedFrameCheckBox* Owner;
};

class TThemedFrameCheckBox : public TFrameCheckBox {
 public:
  // The glyph part on a new child frame, the tree's focus helper, then the size.
  TThemedFrameCheckBox(TDrawFrame* frame, TControlStyles* styles, TCheckBoxTheme* theme);

  // A change of the caption resizes and realigns; event 1 of the focus helper repaints.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // The focus frame around the caption while focused, when the tree shows focus frames.
  void DOPAINT(TDrawSurface* surface) override;
  // Hover, press and release with button 1; a release clicks only over the control.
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

  // Sets the size again, which sizes the control to its caption.
  void UPDATESIZE();
  // Shows the theme's picture of the current state, cross-faded when the theme asks.
  void UPDATEIMAGE();
  void SETHOT(bool value);
  void SETPRESSED(bool value);
  TCHECKBOXCONTROLSTATE GETCONTROLSTATE();

  // Not owned: the styles own their themes.
  TCheckBoxTheme* Theme = nullptr;
  // Children, freed with the control.
  TCheckBoxImage* ImagePart = nullptr;
  TFrameCaption* Caption = nullptr;
  bool Hot = false;
  bool Pressed = false;
  TCheckBoxState LastState = CBS_UNCHECKED;
  TCHECKBOXCONTROLSTATE LastControlState = 0;
  // The caption stands left of the glyph; nothing in the framework sets it.
  bool CaptionLeft = false;
  TRef<TFocusHelper> FocusSource;

 protected:
  // Lets go of the focus helper once the children are gone.
  void DISPOSE() override;
};

namespace mvThemedCheckBox {
// The control's rectangle in its owner's coordinates; empty for nil.
TRect ControlBounds(TFrameControl* control);
// The hit code of a glyph and caption layout, as TThemedFrameCheckBox.HITTEST answers it; no
// caption for nil. Rectangles hold their left and top edges, not their right and bottom ones.
int32_t CheckLayoutHitTest(const TRect& image, const TRect* caption, bool captionLeft, int32_t x,
                           int32_t y);
// A label caption on a new child frame of control, in the button captions' manner, with control
// bound to its change and disposal; nil without a frame or a caption allocator.
TFrameCaption* MakeLabelCaption(TFrameControl* control, TControlStyles* styles);
// The caption's size the theme sizes the control for: its required width with AutoSize, else its
// current one, and the height it requires for that width; (0, 0) without a caption.
TSize LabelCaptionSize(TFrameCaption* caption, bool autoSize);
// Moves and sizes a child control to r.
void PlaceChild(TFrameControl* child, const TRect& r);
}  // namespace mvThemedCheckBox

// A themed check box with the first check box theme of the styles (DEFCONTROLSTYLES for nil),
// made through ALLOCCHECKBOXTHEME when they have none.
TFrameCheckBox* ALLOCTHEMEDCHECKBOX(TDrawFrame* frame, TControlStyles* styles);

namespace mvThemedCheckBox {
// Stores ALLOCTHEMEDCHECKBOX in ALLOCFRAMECHECKBOX; DoneUnit puts the previous allocator back.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedCheckBox

}  // namespace sp
