// Reads path data in the SVG path syntax into paths for the rasteriser. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/math/FloatGeometry.h"
#include "imaging/vector/mvRasterizerTypes.h"

namespace sp {

// Characters 0 to 32.
bool ISSVGSPACE(char c);

// The first position at or after pos whose character is not in charset (length + 1 at the end).
int32_t SCANWHILE(std::string_view text, std::string_view charset, int32_t pos);
// One number at pos, then spaces and one comma skipped; false (pos unchanged) when the run of
// number characters is empty or does not convert as a whole.
bool PARSESVGFLOAT(std::string_view text, int32_t& pos, float& value);
bool PARSESVGFLOATPOINT(std::string_view text, int32_t& pos, TFloatPoint& point);
// Appends the parsed items; 0 when the whole text was read, otherwise where parsing stopped.
int32_t PARSESVGPATH(std::string_view text, TPath& path);
// A new path, empty when the text could not be read to its end.
TPath PARSESVGPATHEX(std::string_view text);

}  // namespace sp
