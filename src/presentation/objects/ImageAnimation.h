// The parameters of an animated image (a picture divided into a grid of frames), the parsing of
// its per-frame delays, their comparison and the rectangle of one frame.
//
// Threads: pure functions on values, callable from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/math/FloatGeometry.h"

namespace sp {

struct TImageAnimationParams {
  bool Enabled = false;
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t FrameCount = 1;
  // Milliseconds per frame.
  std::vector<int32_t> Delays;
  int32_t RepetitionCount = 0;
  double Offset = 0;
};

inline const TImageAnimationParams DEF_ANIMPARAMS{};

// The most frames a grid may hold: columns × rows beyond it are taken as this many cells.
inline constexpr int32_t MAXANIMCELLS = 65536;

// Fills params.Delays from a comma list: one delay per frame, as many as the frame count allows
// within the grid; no item gives 100 ms each, a missing item repeats the last one, a non-number
// is 0.
void STRINGTODELAYS(std::u16string_view text, TImageAnimationParams& params);
bool DELAYSEQUAL(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
bool ISEQUALANIMPARAMS(const TImageAnimationParams& a, const TImageAnimationParams& b);
// The frame at (column, row), counted from 0, of a width × height picture in pixels; columns and
// rows below 1 count as 1.
TFloatRect CALCRECT(int32_t width, int32_t height, int32_t columns, int32_t rows, int32_t column,
                    int32_t row);

}  // namespace sp
