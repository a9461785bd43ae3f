// Names of a show's loose files on this system: shows write their names with '\' and were made
// on file systems that ignore letter case. Every opening or existence test of a loose show file
// goes through here.
//
// Threads: any; nothing is kept between calls.
#pragma once

#include <string>
#include <string_view>

namespace sp {

// '\' read as '/'.
std::u16string SLASHEDNAME(std::u16string_view name);
// The name of the existing file meant by name: the name itself with '\' read as '/' when it
// exists so; otherwise each missing element looked up in its folder without regard to letter
// case. Empty when there is no such file (folders do not count).
std::u16string FINDLOOSEFILE(std::u16string_view name);

}  // namespace sp
