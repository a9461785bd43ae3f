// The procedure through which units below the log write a log line; the log unit points it at
// the current log. Nil while no log unit is up: callers then write nothing.
#pragma once

#include <string_view>

namespace sp {

using TLogOutProc = void (*)(std::u16string_view text);

inline TLogOutProc LOGOUTPROC = nullptr;

}  // namespace sp
