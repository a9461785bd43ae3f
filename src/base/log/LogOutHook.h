// The procedure through which units below the log write a log line; the log unit points it at
// the current log. Nil while no log unit is up: callers then write nothing.
#pragma once

#include <string_view>

#include "base/core/Hooks.h"

namespace sp {

using TLogOutProc = void (*)(std::u16string_view text);

// Hook: set only by the log unit's initialisation and finalisation (base/core/Hooks.h).
inline constinit THook<TLogOutProc> LOGOUTPROC = nullptr;

}  // namespace sp
