/*
 * Switches the platform units on and off in one fixed sequence, with no state of its own. Order
 * matters because a unit may save a hook and replace it: macBitmap keeps the earlier ALLOCBITMAP
 * at start-up and puts it back at shutdown, so a hook laid over it must be gone by then. Start-up
 * and shutdown must therefore stay mirrored when a unit is added.
 */
#include "platform/PlatformUnits.h"

#include "platform/cairo/macBitmap.h"
#include "platform/gtk/MACINPUTTYPES.h"
#include "platform/gtk/OuterLoopIdle.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macFrameControls.h"
#include "platform/gtk/macHIControls.h"
#include "platform/gtk/macOpenGLForm.h"
#include "platform/gtk/macTimer.h"
#include "platform/gtk/wpScreen.h"
#include "platform/pango/macTextOutUtils.h"
#include "platform/pixbuf/macImageLoaders.h"
#include "platform/screensaver/MVSCREENSAVERUTILS.h"
#include "platform/text/macTextVectorizer2.h"

namespace sp {

void InitializePlatformUnits() {
  macTimer::InitUnit();
  macApplication::InitUnit();
  OuterLoopIdle::InitUnit();
  wpScreen::InitUnit();
  MACINPUTTYPES::InitUnit();
  macOpenGLForm::InitUnit();
  macBitmap::InitUnit();
  // After the imaging library's own loaders, which are tried first.
  macImageLoaders::InitUnit();
  macTextVectorizer2::InitUnit();
  MVSCREENSAVERUTILS::InitUnit();
  // At the place of themes and themed controls.
  macFrameControls::InitUnit();
  macHIControls::InitUnit();
}

void FinalizePlatformUnits() {
  macHIControls::DoneUnit();
  macFrameControls::DoneUnit();
  MVSCREENSAVERUTILS::DoneUnit();
  macTextVectorizer2::DoneUnit();
  // Has a finalisation step but no entry in the start-up list; it runs while macBitmap's alpha
  // tables and allocator still stand.
  macTextOutUtils::DoneUnit();
  macBitmap::DoneUnit();
  macOpenGLForm::DoneUnit();
  MACINPUTTYPES::DoneUnit();
  wpScreen::DoneUnit();
  OuterLoopIdle::DoneUnit();
  macApplication::DoneUnit();
  macTimer::DoneUnit();
}

}  // namespace sp
