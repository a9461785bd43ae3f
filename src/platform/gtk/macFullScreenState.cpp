/*
 * Release and restore reach the target only when the flags show that a change is due, and a held
 * release outlasts activations until an explicit restore clears it.
 */
#include "platform/gtk/macFullScreenState.h"

namespace sp {

void TFullScreenState::EVENTFULLSCREEN(TGLContext* context, bool contextFullScreen) {
  Context = context;
  FullScreenMode = context && contextFullScreen;
  FullScreenActive = context != nullptr;
}

void TFullScreenState::EVENTRELEASESCREEN(bool untilRestore) {
  if (FullScreenMode && FullScreenActive && Context) DORELEASESCREEN(untilRestore);
}

void TFullScreenState::EVENTAPPACTIVATED() {
  if (Context && FullScreenMode) DORESTORESCREEN(false);
}

void TFullScreenState::DORELEASESCREEN(bool hold) {
  // Once set, the hold survives a later release without one, and it is recorded even when the
  // screen is already given up.
  if (!HeldRelease) HeldRelease = hold;
  if (!FullScreenActive) return;
  Target->RELEASEFULLSCREEN();
  FullScreenActive = false;
}

void TFullScreenState::DORESTORESCREEN(bool explicitRestore) {
  if (HeldRelease && !explicitRestore) return;
  HeldRelease = false;
  // A show that never went full screen is not put there by a restore request.
  if (!FullScreenActive && Context && FullScreenMode)
    FullScreenActive = Target->RESTOREFULLSCREEN();
}

}  // namespace sp
