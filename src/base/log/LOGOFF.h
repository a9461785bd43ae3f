// A second, always silent log for the audio and image loaders. Made and freed only by the unit's
// initialisation and finalisation, so any thread may write through it in between.
#pragma once

#include "base/log/wpLog.h"

namespace sp::LOGOFF {

TLog* LOG();
void InitUnit();
void DoneUnit();

}  // namespace sp::LOGOFF
