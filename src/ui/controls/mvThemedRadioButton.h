// The themed radio button: the standard radio button with the themed check box's glyph, caption,
// hover, press and focus frame, and group behaviour among its siblings: the radio buttons with
// one owner form a group (other controls between them do not split it) with one checked button
// and one tab stop, and the arrow keys move between its enabled buttons. The unit's
// initialisation makes every radio button of the framework a themed one.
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

class TThemedFrameRadioButton;

// The glyph: a child of the radio button that shows its theme's picture for the current state.
class TRadioButtonImage : public TThemedControlAnimatedPart {
 public:
  TRadioButtonImage(TDrawFrame* frame, TThemedFrameRadioButton* owner);

  // Never hit: the mouse goes to the radio button.
  int32_t HITTEST(int32_t x, int32_t y) override;
  void UPDATEBOUNDS() override;
  void UPDATEIMAGE() override;
  void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) override;

  TThemedFrameRadioButton* Owner;
};

class TThemedFrameRadioButton : public TFrameRadioButton {
 public:
  // As the themed check box; then the group's tab stop when it has none, and checked when no
  // other button of the group is.
  TThemedFrameRadioButton(TDrawFrame* frame, TControlStyles* styles, TRadioButtonTheme* theme);

  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  void DOPAINT(TDrawSurface* surface) override;
  // As the check box, but a press always takes the focus.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSELEAVE() override;
  void DOADJUSTSIZE(int32_t& width, int32_t& height) override;
  void DOENABLECHANGE() override;
  // Becoming active makes the button its group's tab stop.
  void DOACTIVECHANGE(bool active) override;
  // The arrows move the focus to the group's previous or next enabled button, wrapping.
  void DOKEYBOARD(TKeyboardData* data) override;
  int32_t HITTEST(int32_t x, int32_t y) override;
  TFrameCaption* GETCAPTION() override;
  void REALIGN() override;
  // Checking the button unchecks the rest of the group and makes it the group's tab stop.
  void DOCHECKEDCHANGE() override;

  void UPDATESIZE();
  void UPDATEIMAGE();
  void SETHOT(bool value);
  void SETPRESSED(bool value);
  TCHECKBOXCONTROLSTATE GETCONTROLSTATE();

  // Unchecks every other button of the group, enabled or not.
  void UNCHECKNEARRADIOBUTTONS();
  // Every other button of the group stops being a tab stop.
  void UNTABSTOPNEARRADIOBUTTONS();
  // A tab stop exactly when no other button of the group is one.
  void TRYSETTABSTOP();
  // Checked when no other button of the group is.
  void TRYSETCHECKED();

  // Not owned: the styles own their themes.
  TRadioButtonTheme* Theme = nullptr;
  TRadioButtonImage* ImagePart = nullptr;
  TFrameCaption* Caption = nullptr;
  bool Hot = false;
  bool Pressed = false;
  bool LastState = false;
  TCHECKBOXCONTROLSTATE LastControlState = 0;
  // The caption stands left of the glyph; nothing in the framework sets it.
  bool CaptionLeft = false;
  TRef<TFocusHelper> FocusSource;

 protected:
  void DISPOSE() override;
};

// The first themed radio button from start among its siblings, walking forward or backward
// (continuing at the other end when wrap is set and start has an owner), enabled ones only when
// onlyEnabled is set; nil when the walk comes back to start or runs off the end.
TThemedFrameRadioButton* GETNEARRADIOBUTTON(TFrameControl* start, bool forward,
                                            bool onlyEnabled, bool wrap);

namespace mvThemedRadioButton {
// Named after the standard controls' hook it is stored in: a themed radio button with the first
// radio button theme of the styles (DEFCONTROLSTYLES for nil), made through ALLOCRADIOBUTTONTHEME
// when they have none.
TFrameRadioButton* ALLOCFRAMERADIOBUTTON(TDrawFrame* frame, TControlStyles* styles);

// Stores the allocator in the standard hook; DoneUnit puts the previous one back.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedRadioButton

}  // namespace sp
