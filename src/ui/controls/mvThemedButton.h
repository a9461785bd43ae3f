// The push button with a look: hot, mouse-pressed and key-pressed flags, with the focus and the
// default state, make a button state; its theme draws one picture per state, cached and
// cross-faded by TThemedControlImages; the button sizes itself by its size modes and lays its
// caption into the theme's client rectangle. A default button may pulse between two pictures
// when its theme grants that animation.
//
// The button takes the focus helper of the tree it is in whenever it joins a tree, and lets go
// of it when it leaves, as it does with the tree's button handler.
//
// Threads: main thread only, like every frame control; the hooks are set during unit
// initialisation.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/mvStdFrameControls.h"
#include "ui/controls/mvThemedButtonTheme.h"
#include "ui/controls/mvThemedControlImages.h"
#include "ui/controls/mvThemedControlsTheme.h"

namespace sp {

class TThemedFrameButton : public TFrameButton {
 public:
  using TButtonState = mvThemedButtonTheme::TButtonState;

  // The theme belongs to the styles' tags. The size modes are applied at once.
  TThemedFrameButton(TDrawFrame* frame, TControlStyles* styles, TButtonTheme* theme);

  // The base button's handling; event 1 of the tree's focus helper repaints.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // Lets go of the old tree's focus helper and takes the new tree's.
  void SETFRAME(TDrawFrame* frame) override;
  void DODEVTHEMECHANGE() override;
  // The picture at its offset, clipped to it.
  void DOPAINT(TDrawSurface* surface) override;
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSELEAVE() override;
  // The size modes against the theme's default size and the caption.
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;
  void DOAFTERSETSIZE() override;
  // Shows the picture of the current state: the same state only invalidates the picture.
  void REFRESH() override;
  void DOENABLECHANGE() override;
  // Losing the focus lets go of both presses.
  void DOFOCUSCHANGE() override;
  // Space: down presses, up after a down clicks.
  void DOKEYBOARD(TKeyboardData* data) override;
  void DOANIMATE() override;
  // The inherited font, in the styles' shadow colour while disabled.
  TFontParams GETCONTROLFONT() override;
  // Through the theme's hit-test picture when it has one, else the whole button.
  int32_t HITTEST(int32_t x, int32_t y) override;
  int32_t GETREQUIREDWIDTH() override;
  int32_t GETREQUIREDHEIGHT(int32_t width) override;
  void DOCAPTIONCHANGE() override;
  void SETHSIZEMODE(TControlSizeModes mode) override;
  void SETVSIZEMODE(TControlSizeModes mode) override;

  TButtonState GETBUTTONSTATE();
  void SETHOT(bool value);
  void SETMOUSEPRESSED(bool value);
  void SETKEYPRESSED(bool value);
  // Applies the size modes to the current size.
  void UPDATEBOUNDS() { SETSIZE(Width, Height); }
  // Places the caption in the client rectangle of the current state and takes its baseline.
  void UPDATECAPTION();

  TButtonTheme* Theme = nullptr;
  uint8_t Hot = 0;
  uint8_t MousePressed = 0;
  uint8_t KeyPressed = 0;
  TRef<TImage> HitTestImage;
  TPoint HitTestOffset;
  // The focus helper of the tree the button is in; nil while it has no frame.
  TRef<TFocusHelper> FocusTracker;
  TRef<TThemedControlImages> Images;
  TButtonState LastState = 0;

 protected:
  void DISPOSE() override;

 private:
  void JOINFOCUSHELPER();
  void LEAVEFOCUSHELPER();
  bool FOCUSVISIBLE();
  // The default button's pulse, when the theme grants it and it can run.
  void STARTPULSE();
  TSize DEFAULTSIZE();

  // The root whose focus helper the button listens to.
  TFrameControl* FocusOwner = nullptr;
  bool HitTestFetched = false;
  bool StartingPulse = false;
};

namespace mvThemedButton {
// The theme is the first TButtonTheme of the styles (DEFCONTROLSTYLES when none are given), or a
// new one from ALLOCBUTTONTHEME. Without any styles the assertion line is written and the answer
// is nil.
TFrameButton* ALLOCTHEMEDBUTTON(TDrawFrame* frame, TControlStyles* styles);
// Puts ALLOCTHEMEDBUTTON into ALLOCFRAMEBUTTON; DoneUnit puts the previous allocator back.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedButton

}  // namespace sp
