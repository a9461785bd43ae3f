// The screen-saver control the main form uses when it opens a show. Blocking asks the session's
// idle inhibitor (org.freedesktop.ScreenSaver on the session bus) without waiting for its reply,
// so opening a show never waits on the bus; one inhibition is held however often it is asked for,
// and it is released on request and at the end of the process. A refusal, or a bus without the
// service, is logged. The player is never started as a screen saver here: the other two hooks
// answer false.
//
// Threads: main thread only (the replies arrive on the main loop).
#pragma once

#include "base/core/Hooks.h"

namespace sp {

using TScreenSaverProc = bool (*)();

// Set at unit initialisation, nil after finalisation.
extern THook<TScreenSaverProc> INITSCREENSAVER;
// True when the request could be sent (false at once without a session bus).
extern THook<TScreenSaverProc> BLOCKSCREENSAVER;
// True when an inhibition was held or asked for and is now released.
extern THook<TScreenSaverProc> UNBLOCKSCREENSAVER;
extern THook<TScreenSaverProc> ISALREADYSTARTED;

bool INITSCREENSAVERGAP();
bool BLOCKSCREENSAVERGAP();
bool UNBLOCKSCREENSAVERGAP();
bool ISALREADYSTARTEDGAP();

namespace MVSCREENSAVERUTILS {
// True while an inhibition is held (its reply arrived) or asked for.
bool ISBLOCKING();
void InitUnit();
// Releases a held inhibition and closes the bus connection.
void DoneUnit();
}  // namespace MVSCREENSAVERUTILS

}  // namespace sp
