#include "ui/UiUnits.h"

#include "ui/controls/MVFRAMEFORMS.h"
#include "ui/controls/mvCommFrameControls.h"
#include "ui/controls/mvCtrlVectorDraw.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvInputTypes.h"
#include "ui/controls/mvStdFrameControls.h"
#include "ui/controls/mvThemedButton.h"
#include "ui/controls/mvThemedButtonTheme.h"
#include "ui/controls/mvThemedCheckBox.h"
#include "ui/controls/mvThemedCheckBoxTheme.h"
#include "ui/controls/mvThemedControlsTheme.h"
#include "ui/controls/mvThemedRadioButton.h"
#include "ui/controls/mvThemedRadioButtonTheme.h"
#include "ui/controls/mvThemedTabControl.h"
#include "ui/dialogs/mvShellDialogs.h"
#include "ui/forms/mvFormUtils.h"
#include "ui/navigation/NavBar2.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {

// The shell fills the dialog units' hooks; the overlay installs its maker into the engine's hook.
// The widget base comes first, at its place in the program's start-up order. The common bar's
// allocator comes before the video-style bar's, which chains after it.
void InitializeUiUnits() {
  mvInputTypes::InitUnit();
  MVFRAMEFORMS::InitUnit();
  mvFrameControls::InitUnit();
  mvFrameCaption::InitUnit();
  mvStdFrameControls::InitUnit();
  mvCommFrameControls::InitUnit();
  NavBar2::InitUnit();
  VideoNavBar::InitUnit();
  TesThirdSlide3::InitUnit();
  mvThemedControlsTheme::InitUnit();
  mvThemedButtonTheme::InitUnit();
  mvThemedButton::InitUnit();
  mvThemedCheckBoxTheme::InitUnit();
  mvThemedRadioButtonTheme::InitUnit();
  mvThemedCheckBox::InitUnit();
  mvThemedRadioButton::InitUnit();
  mvThemedTabControl::InitUnit();
}

void FinalizeUiUnits() {
  mvThemedTabControl::DoneUnit();
  mvThemedRadioButton::DoneUnit();
  mvThemedCheckBox::DoneUnit();
  mvThemedRadioButtonTheme::DoneUnit();
  mvThemedCheckBoxTheme::DoneUnit();
  mvCtrlVectorDraw::DoneUnit();
  mvThemedButton::DoneUnit();
  mvThemedButtonTheme::DoneUnit();
  mvThemedControlsTheme::DoneUnit();
  TesThirdSlide3::DoneUnit();
  VideoNavBar::DoneUnit();
  NavBar2::DoneUnit();
  mvFormUtils::DoneUnit();
  mvShellDialogs::DoneUnit();
  mvCommFrameControls::DoneUnit();
  mvStdFrameControls::DoneUnit();
  mvFrameCaption::DoneUnit();
  mvFrameControls::DoneUnit();
  MVFRAMEFORMS::DoneUnit();
  mvInputTypes::DoneUnit();
}

}  // namespace sp
