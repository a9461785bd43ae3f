/*
 * Works out the values an animated picture is timed and cut by: a list of delays bounded by the
 * grid of cells, whether two sets of parameters are equal, and the pixel rectangle of one cell.
 */
#include "presentation/objects/ImageAnimation.h"

#include <algorithm>
#include <string>

#include "base/text/mvStringUtils.h"

namespace sp {

namespace {

// Only the cells of the grid can ever be shown, so a frame count beyond them (or a negative
// one) never sizes the list.
int32_t UsableFrames(const TImageAnimationParams& params) {
  const int64_t columns = std::max(params.Columns, 1);
  const int64_t rows = std::max(params.Rows, 1);
  // The product is taken in 64 bits, as two large 32-bit counts would overflow before the cap
  // applied. A 4 x 3 grid with a frame count of 20 gives 12.
  const int64_t cells = std::min<int64_t>(columns * rows, MAXANIMCELLS);
  return static_cast<int32_t>(std::clamp<int64_t>(params.FrameCount, 0, cells));
}

std::vector<std::u16string_view> SplitAtCommas(std::u16string_view text) {
  std::vector<std::u16string_view> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(u',', start);
    items.push_back(text.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
    if (comma == std::u16string_view::npos) return items;
    start = comma + 1;
  }
}

}  // namespace

void STRINGTODELAYS(std::u16string_view text, TImageAnimationParams& params) {
  // Columns, Rows and FrameCount must be set before the call, as they size the list. For 5 frames,
  // "50,x,80" gives 50, 0, 80, 80, 80; items beyond the last frame are ignored.
  const int32_t frames = UsableFrames(params);
  const std::vector<std::u16string_view> items = SplitAtCommas(text);
  params.Delays.assign(frames, 100);
  if (items.empty()) return;
  int32_t last = 0;
  for (int32_t i = 0; i < frames; ++i) {
    if (size_t(i) < items.size()) last = STRTOINTDEF(items[i], 0);
    params.Delays[i] = last;
  }
}

bool DELAYSEQUAL(const std::vector<int32_t>& a, const std::vector<int32_t>& b) { return a == b; }

bool ISEQUALANIMPARAMS(const TImageAnimationParams& a, const TImageAnimationParams& b) {
  return a.Enabled == b.Enabled && a.Columns == b.Columns && a.Rows == b.Rows &&
         a.FrameCount == b.FrameCount && a.Offset == b.Offset &&
         a.RepetitionCount == b.RepetitionCount && DELAYSEQUAL(a.Delays, b.Delays);
}

TFloatRect CALCRECT(int32_t width, int32_t height, int32_t columns, int32_t rows, int32_t column,
                    int32_t row) {
  const float cellWidth = static_cast<float>(width) / static_cast<float>(std::max(columns, 1));
  const float cellHeight = static_cast<float>(height) / static_cast<float>(std::max(rows, 1));
  // The far edges add 1 in double, so the largest column or row cannot overflow. Cell (1, 2) of a
  // 400 x 300 picture in 4 x 3 is 100, 200, 200, 300.
  return {static_cast<float>(column) * cellWidth, static_cast<float>(row) * cellHeight,
          static_cast<float>(double(column) + 1) * cellWidth,
          static_cast<float>(double(row) + 1) * cellHeight};
}

}  // namespace sp
