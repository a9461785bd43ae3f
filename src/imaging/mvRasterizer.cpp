#include "imaging/mvRasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/AssertHook.h"

namespace sp {

namespace {

int32_t SaturateToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, -2147483647, 2147483647));
}

}  // namespace

int32_t FLOATTOFIXED(float v) {
  // Half-way values round to even, like the rest of the player's rounding.
  const double scaled = double(v) * 16.0;
  if (!(scaled > -2147483647.0)) return -2147483647;  // also NaN
  if (scaled > 2147483647.0) return 2147483647;
  return int32_t(std::nearbyint(scaled));
}

TPoint FLOATPOINT2POINT(TFloatPoint p) { return {FLOATTOFIXED(p.X), FLOATTOFIXED(p.Y)}; }

// --- TOutline ------------------------------------------------------------------------------------

TOutline::TOutline() { RESET(); }

void TOutline::RESET() {
  Count = 0;
  Closed = true;
}

void TOutline::CloseContour() {
  if (Closed) return;
  AddEdge(LastPt, FLOATPOINT2POINT(StartPt));
  LastPt = FLOATPOINT2POINT(StartPt);
}

void TOutline::STARTPOINT(TFloatPoint p) {
  CloseContour();
  StartPt = p;
  LastPt = FLOATPOINT2POINT(p);
  Closed = false;
}

void TOutline::ADDPOINT(TFloatPoint p) {
  if (Closed) {
    SP_ASSERT(false, "TOutline.AddPoint Error: No Start Point or Closed Outline");
    return;
  }
  const TPoint q = FLOATPOINT2POINT(p);
  AddEdge(LastPt, q);
  LastPt = q;
}

void TOutline::AddEdge(TPoint a, TPoint q) {
  if (a.Y == q.Y) return;
  TOutlineItem item;
  const int64_t dy = int64_t(a.Y) - q.Y;
  item.DY = SaturateToInt32(dy);
  if (a.Y < q.Y) {
    item.X = a.X;
    item.Y = a.Y;
    item.Slope = float(double(int64_t(q.X) - a.X) / double(-dy));
  } else {
    item.X = q.X;
    item.Y = q.Y;
    item.Slope = float(double(int64_t(a.X) - q.X) / double(dy));
  }
  if (Count >= int32_t(Items.size())) Items.resize(Items.empty() ? 16 : Items.size() * 2);
  Items[Count++] = item;
}

void TOutline::SORTITEMS() {
  CloseContour();
  Closed = true;
  SortedIndex.resize(Count);
  for (int32_t i = 0; i < Count; ++i) SortedIndex[i] = i;
  std::sort(SortedIndex.begin(), SortedIndex.end(), [this](int32_t i, int32_t j) {
    return Items[i].Y != Items[j].Y ? Items[i].Y < Items[j].Y : i < j;
  });
}

// --- TRasterizer ---------------------------------------------------------------------------------

int32_t TRasterizer::CALCXVALUE(const TOutlineItem& edge, int32_t y) const {
  const int64_t d = int64_t(y) - edge.Y;
  const int64_t height = edge.DY < 0 ? -int64_t(edge.DY) : edge.DY;
  if (d < 0 || d >= height) return INT32_MIN;  // the edge has ended
  const double x = double(edge.X) + (double(d) + 0.5) * edge.Slope;
  if (!(x > -2147483647.0)) return -2147483647;
  if (x > 2147483647.0) return 2147483647;
  return int32_t(std::nearbyint(x));
}

int32_t TRasterizer::UpdateActive(int32_t y) {
  int32_t kept = 0;
  int32_t inversions = 0;
  int32_t largest = INT32_MIN;
  for (int32_t i = 0; i < ActiveCount; ++i) {
    const int32_t x = CALCXVALUE(Outline->Item(Active[i].Index), y);
    if (x == INT32_MIN) continue;
    if (x < largest) ++inversions;
    largest = std::max(largest, x);
    Active[kept++] = {Active[i].Index, x};
  }
  ActiveCount = kept;
  return inversions;
}

void TRasterizer::SortActive(int32_t inversions) {
  if (inversions == 0) return;
  const auto byX = [](const TActiveEdge& a, const TActiveEdge& b) { return a.X < b.X; };
  if (inversions <= 4) {
    // Nearly sorted: a stable insertion pass costs little.
    for (int32_t i = 1; i < ActiveCount; ++i) {
      const TActiveEdge e = Active[i];
      int32_t j = i;
      for (; j > 0 && e.X < Active[j - 1].X; --j) Active[j] = Active[j - 1];
      Active[j] = e;
    }
  } else {
    std::sort(Active.begin(), Active.begin() + ActiveCount, byX);
  }
}

void TRasterizer::CoverSpan(int32_t s, int32_t e) {
  const int32_t p1 = s >> 4;
  const int32_t p2 = (e - 1) >> 4;
  PendingFirst = std::min(PendingFirst, p1);
  PendingLast = std::max(PendingLast, p2);
  uint16_t* cov = Coverage.data();
  if (p1 == p2) {
    cov[p1] = uint16_t(cov[p1] + ((e - 1) & 15) - (s & 15) + 1);
    return;
  }
  cov[p1] = uint16_t(cov[p1] + 16 - (s & 15));
  cov[p2] = uint16_t(cov[p2] + ((e - 1) & 15) + 1);
  for (int32_t p = p1 + 1; p < p2; ++p) cov[p] = uint16_t(cov[p] + 16);
}

void TRasterizer::ADDX(int32_t x, int32_t direction) {
  const int32_t xc = std::min(x, RightLimit);
  if (Winding == 0) EnterDirection = direction;
  if (SpanStart < xc) {
    if (((Winding * EnterDirection) & FillMask) > 0) CoverSpan(SpanStart, xc);
    SpanStart = xc;
  }
  Winding += direction;
}

void TRasterizer::DOCALLBACK(int32_t subScanLine) {
  const int32_t row = subScanLine >> 4;
  std::span<uint16_t> cov(Coverage);
  int32_t x = PendingFirst;
  while (x <= PendingLast) {
    if (cov[x] == 0) {
      ++x;
      continue;
    }
    int32_t last = x;
    while (last + 1 <= PendingLast && cov[last + 1] != 0) ++last;
    Outline->OnScanLine(Outline, row, x, last, cov);
    std::fill(cov.begin() + x, cov.begin() + last + 1, uint16_t(0));
    x = last + 1;
  }
  PendingFirst = 2147483647;
  PendingLast = 0;
}

void TRasterizer::RASTERIZEOUTLINE(TOutline* outline, int32_t width, int32_t height) {
  if (!outline || !outline->OnScanLine || outline->GetCount() == 0) return;
  if (width < 1 || height < 1) return;
  Outline = outline;
  outline->SORTITEMS();
  FillMask = outline->EvenOdd ? 1 : -1;
  ActiveCount = 0;
  Active.resize(outline->GetCount());
  RightLimit = int32_t(std::min<int64_t>(int64_t(width) * 16, 2147483647));
  if (Coverage.empty()) Coverage.resize(width);
  if (int32_t(Coverage.size()) < width) {
    size_t n = Coverage.size();
    while (n < size_t(width)) n *= 2;
    Coverage.assign(n, 0);
  }

  const std::vector<int32_t>& sorted = outline->SortIndex();
  const int32_t count = outline->GetCount();
  int32_t next = 0;
  const auto nextY = [&] { return next < count ? outline->Item(sorted[next]).Y : 2147483647; };
  const int64_t bottom = int64_t(height) * 16;
  int64_t y = std::max(outline->Item(sorted[0]).Y, 0);
  PendingFirst = 2147483647;
  PendingLast = 0;
  const auto pending = [&] { return PendingFirst <= PendingLast; };

  while (y < bottom) {
    while (nextY() <= y) Active[ActiveCount++] = {sorted[next++], 0};
    const int32_t inversions = UpdateActive(int32_t(y));
    if (ActiveCount == 0) {
      if (next >= count) {
        if (pending()) DOCALLBACK(int32_t(y));
        break;
      }
    } else {
      SortActive(inversions);
      SpanStart = 0;
      Winding = 0;
      for (int32_t i = 0; i < ActiveCount; ++i) {
        const TActiveEdge& e = Active[i];
        ADDX(e.X, GETITEMINV(outline->Item(e.Index)));
        if (e.X >= RightLimit) break;
      }
    }
    ++y;
    if ((y & 15) == 0 && pending()) DOCALLBACK(int32_t(y - 1));
  }
  Outline = nullptr;
}

}  // namespace sp
