// A second, always silent log for the audio and image loaders.
#pragma once

#include "base/log/wpLog.h"

namespace sp::LOGOFF {

TLog* LOG();
void InitUnit();
void DoneUnit();

}  // namespace sp::LOGOFF
