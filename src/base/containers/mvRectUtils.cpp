#include "base/containers/mvRectUtils.h"

#include <algorithm>

namespace sp {

namespace {

constexpr size_t FIRST_CAPACITY = 4;

// Integer coordinates wrap on overflow rather than trap.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The entries in use, never past the end of the array even when Count was set wrongly.
size_t UsedCount(const TRectList& list) {
  return list.Count <= 0 ? 0 : std::min(static_cast<size_t>(list.Count), list.Rects.size());
}

}  // namespace

void RECTMOVE(TRect& r, int32_t dx, int32_t dy) {
  r.Left = WrappingAdd(r.Left, dx);
  r.Right = WrappingAdd(r.Right, dx);
  r.Top = WrappingAdd(r.Top, dy);
  r.Bottom = WrappingAdd(r.Bottom, dy);
}

void CLEARRECTS(TRectList& list) {
  std::vector<TRect>().swap(list.Rects);
  list.Count = 0;
}

int32_t ADDRECT(TRectList& list, const TRect& r) {
  if (!(r.Left < r.Right && r.Top < r.Bottom)) return -1;
  if (!SP_ASSERT(list.Count >= 0 && static_cast<size_t>(list.Count) <= list.Rects.size(), ""))
    return -1;
  if (static_cast<size_t>(list.Count) == list.Rects.size())
    list.Rects.resize(list.Rects.empty() ? FIRST_CAPACITY : list.Rects.size() * 2);
  list.Rects[list.Count] = r;
  return list.Count++;
}

bool PTINRECTLIST(const TRectList& list, int32_t x, int32_t y) {
  size_t used = UsedCount(list);
  for (size_t i = 0; i < used; ++i) {
    const TRect& r = list.Rects[i];
    if (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom) return true;
  }
  return false;
}

}  // namespace sp
