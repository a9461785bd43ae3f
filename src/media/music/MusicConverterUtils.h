// Source names of the music side that are not files of the show.
#pragma once

#include <string_view>

namespace sp {
// A source name that begins with this is a path on disk, opened directly and not from the show.
inline constexpr std::u16string_view DIRECTLOADPREFIX = u"LoadFromDisk:";
}  // namespace sp
