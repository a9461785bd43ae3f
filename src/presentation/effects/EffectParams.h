// The named parameters of a transition written as one comma list, such as "speed:2,Dir:left".
// Any thread may call it.
#pragma once

#include <string>
#include <string_view>

namespace sp {

// The value of the first entry name:value whose name equals name without regard to case; the
// empty text when there is none.
std::u16string GETCOMMAEFFECTPARAM(std::u16string_view list, std::u16string_view name);

}  // namespace sp
