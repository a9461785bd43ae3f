// The built-in texts of the drawer's fragment shaders (GLSL 1.20), by the drawer's shader index.
#pragma once

#include <cstdint>

namespace sp {

// Empty for an index outside the drawer's shaders.
const char* GETSHADERTEXT(int32_t index);

}  // namespace sp
