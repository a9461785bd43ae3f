// The process-wide load callback that the show layer installs: long pixel loops poll it after each
// row so that a closing show can stop them. Unset, the loops run to their end.
#pragma once

#include <functional>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

using TLoadCallback = std::function<bool(TObject* sender)>;

// Hook, installed at unit initialisation (base/core/Hooks.h).
extern THook<TLoadCallback> LOADCALLBACK;

// True when the loop may go on: no callback, or the callback answered true.
bool POLLLOADCALLBACK(TObject* sender);

}  // namespace sp
