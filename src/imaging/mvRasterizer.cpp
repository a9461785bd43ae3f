/*
 * Turns outlines into antialiased pixel coverage, working in sixteenths of a pixel both ways.
 * Points become sloped edges in TOutline; RASTERIZEOUTLINE sorts these by their top and moves down
 * the sub-scanlines with a list of the active ones. The spans between their crossings are added to
 * Cells and Carry as differences, and after each pixel row DOCALLBACK sums these up and hands runs
 * of covered pixels to the outline's OnScanLine. Cells, Carry and Coverage must be all zero
 * between rows, because each row adds to what it finds.
 */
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

namespace {

// Round half to even, as the rest of the player rounds, without a library call: adding 1.5 × 2^52
// leaves no fraction bits. Valid for |x| < 2^51, which the callers ensure.
inline double RoundHalfEven(double x) {
  constexpr double magic = 6755399441055744.0;
  // Without fast-math the compiler keeps both steps.
  return (x + magic) - magic;
}

// Clamps before the cast, which would be undefined out of range. NaN fails the first test and
// gives the low limit. INT32_MIN is never returned, so CALCXVALUE can use it as a mark.
inline int32_t RoundToFixed(double x) {
  if (!(x > -2147483647.0)) return -2147483647;
  if (x > 2147483647.0) return 2147483647;
  return int32_t(RoundHalfEven(x));
}

}  // namespace

// A pixel is 16 units: 2.5 becomes 40, and 2.53125, exactly 40.5 units, goes to the even 40.
int32_t FLOATTOFIXED(float v) { return RoundToFixed(double(v) * 16.0); }

TPoint FLOATPOINT2POINT(TFloatPoint p) { return {FLOATTOFIXED(p.X), FLOATTOFIXED(p.Y)}; }

// --- TOutline ------------------------------------------------------------------------------------

TOutline::TOutline() { RESET(); }

// Items keeps its memory for the next outline; only the count says which entries are valid.
void TOutline::RESET() {
  Count = 0;
  Closed = true;
}

// Adds the edge back to the start point, without which the winding would not return to zero.
// Closed is left to the callers to set.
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

// Stores an edge from its smaller y, with the original direction kept in the sign of DY. From (0,
// 0) to (32, 16) gives DY = -16 and Slope = 2, the change of x per sub-scanline. Horizontal edges
// are dropped, as they cross no sub-scanline.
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

// Ends the last contour, so ADDPOINT needs a new STARTPOINT afterwards. Indices are sorted instead
// of the items, with ties kept in the order of entry; a repeated call adds no second closing edge.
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


int32_t TRasterizer::CALCXVALUE(const TOutlineItem& edge, int32_t y) {
  const int64_t d = int64_t(y) - edge.Y;
  const int64_t height = edge.DY < 0 ? -int64_t(edge.DY) : edge.DY;
  if (d < 0 || d >= height) return INT32_MIN;  // the edge has ended
  // The half samples the middle of the sub-scanline: with X = 0, Y = 0 and Slope = 2, y = 3 gives
  // 3.5 * 2 = 7.
  return RoundToFixed(double(edge.X) + (double(d) + 0.5) * edge.Slope);
}

void TRasterizer::Activate(const TOutlineItem& item) {
  const int64_t height = item.DY < 0 ? -int64_t(item.DY) : int64_t(item.DY);
  Active[ActiveCount++] = {item.Y, item.Y + height, double(item.X), double(item.Slope),
                           GETITEMINV(item)};
}

// Drops ended edges, closes the gaps in place and computes the crossings at y. The result counts
// the edges lying left of an earlier one: crossings 10, 30, 20, 25 give 2, and 0 means already
// sorted.
int32_t TRasterizer::UpdateActive(int64_t y) {
  int32_t kept = 0;
  int32_t inversions = 0;
  int32_t largest = INT32_MIN;
  TActiveEdge* active = Active.data();
  int32_t* xs = ActiveX.data();
  for (int32_t i = 0; i < ActiveCount; ++i) {
    const TActiveEdge& e = active[i];
    if (y >= e.End) continue;  // edges join only once y reaches their top
    const int32_t x = RoundToFixed(e.X + (double(y - e.Top) + 0.5) * e.Slope);
    if (x < largest) ++inversions;
    if (x > largest) largest = x;
    if (kept != i) active[kept] = e;
    xs[kept++] = x;
  }
  ActiveCount = kept;
  return inversions;
}

// Active and ActiveX must be reordered together, since CrossScanLine reads both at the same index.
void TRasterizer::SortActive(int32_t inversions) {
  if (inversions == 0) return;
  int32_t* xs = ActiveX.data();
  TActiveEdge* active = Active.data();
  if (inversions <= 4) {
    // Nearly sorted: a stable insertion pass costs little.
    for (int32_t i = 1; i < ActiveCount; ++i) {
      const int32_t x = xs[i];
      const TActiveEdge e = active[i];
      int32_t j = i;
      for (; j > 0 && x < xs[j - 1]; --j) {
        xs[j] = xs[j - 1];
        active[j] = active[j - 1];
      }
      xs[j] = x;
      active[j] = e;
    }
    return;
  }
  std::vector<int32_t> order(ActiveCount);
  for (int32_t i = 0; i < ActiveCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [xs](int32_t a, int32_t b) { return xs[a] < xs[b]; });
  std::vector<TActiveEdge> edges(active, active + ActiveCount);
  std::vector<int32_t> values(xs, xs + ActiveCount);
  for (int32_t i = 0; i < ActiveCount; ++i) {
    active[i] = edges[order[i]];
    xs[i] = values[order[i]];
  }
}

// Needs s < e. Adds a span as differences, so its cost does not depend on its length: 20 to 40
// puts 12 in pixel 1 and, once summed, 16 - 8 = 8 in pixel 2, together the span's 20 units.
inline void TRasterizer::CoverSpan(int32_t s, int32_t e) {
  const int32_t p1 = s >> 4;
  const int32_t p2 = (e - 1) >> 4;
  if (p1 < PendingFirst) PendingFirst = p1;
  if (p2 > PendingLast) PendingLast = p2;
  int32_t* cells = Cells.data();
  int32_t* carry = Carry.data();
  cells[p1] += 16 - (s & 15);
  carry[p1 + 1] += 16;
  const int32_t pe = e >> 4;
  cells[pe] -= 16 - (e & 15);
  carry[pe + 1] -= 16;
}

// Walks the sorted crossings of one sub-scanline. A span between two crossings is inside while
// the winding, taken in the direction the outside was left by, passes the fill mask; everything
// left of x = 0 is clipped because the first span starts there.
void TRasterizer::CrossScanLine() {
  const int32_t* xs = ActiveX.data();
  const TActiveEdge* active = Active.data();
  int32_t spanStart = 0;
  int32_t winding = 0;
  int32_t enter = 1;
  for (int32_t i = 0; i < ActiveCount; ++i) {
    const int32_t x = xs[i];
    const int32_t direction = active[i].Direction;
    const int32_t xc = x < RightLimit ? x : RightLimit;
    // Multiplying by the entering direction makes the winding positive inside contours of either
    // orientation: -1 * -1 = 1.
    if (winding == 0) enter = direction;
    if (spanStart < xc) {
      if (((winding * enter) & FillMask) > 0) CoverSpan(spanStart, xc);
      spanStart = xc;
    }
    winding += direction;
    // The crossings are sorted, so the rest lie at or beyond the limit too.
    if (x >= RightLimit) break;
  }
}

// Handles 16 sub-scanlines at once when no edge ends or changes order within the row. The caller
// makes sure that none starts there. Every refusal comes before the first CoverSpan, so the caller
// can take the slow way with nothing to undo.
bool TRasterizer::CrossWholeRow(int64_t y0) {
  const int32_t n = ActiveCount;
  const int64_t last = y0 + 15;
  TActiveEdge* active = Active.data();
  for (int32_t i = 0; i < n; ++i)
    if (active[i].End <= last) return false;
  if (RowX.size() < size_t(n) * 16) RowX.resize(size_t(n) * 16);
  int32_t* rx = RowX.data();
  for (int32_t i = 0; i < n; ++i) {
    const TActiveEdge& e = active[i];
    const double base = double(y0 - e.Top) + 0.5;
    int32_t* out = rx + size_t(i) * 16;
    // The same arithmetic as a single crossing, in a loop the compiler can keep in registers.
    for (int32_t k = 0; k < 16; ++k) {
      double x = e.X + (base + k) * e.Slope;
      x = x < -2147483647.0 ? -2147483647.0 : (x > 2147483647.0 ? 2147483647.0 : x);
      out[k] = int32_t(RoundHalfEven(x));
    }
  }
  // The walk below is the same on every sub-scanline only when the edges keep one order.
  for (int32_t i = 1; i < n; ++i) {
    const int32_t* a = rx + size_t(i - 1) * 16;
    const int32_t* b = rx + size_t(i) * 16;
    for (int32_t k = 0; k < 16; ++k)
      if (a[k] > b[k]) return false;
  }
  if (InsideAfter.size() < size_t(n)) InsideAfter.resize(size_t(n));
  // With one order for the whole row, the winding after each edge is worked out just once.
  int32_t winding = 0;
  int32_t enter = 1;
  for (int32_t i = 0; i < n; ++i) {
    if (winding == 0) enter = active[i].Direction;
    winding += active[i].Direction;
    InsideAfter[i] = ((winding * enter) & FillMask) > 0;
  }
  const int32_t right = RightLimit;
  for (int32_t i = 1; i < n; ++i) {
    if (!InsideAfter[i - 1]) continue;
    const int32_t* a = rx + size_t(i - 1) * 16;
    const int32_t* b = rx + size_t(i) * 16;
    for (int32_t k = 0; k < 16; ++k) {
      // The span starts where the previous crossing was, never left of 0 or right of the limit.
      int32_t s = a[k] < right ? a[k] : right;
      if (s < 0) s = 0;
      const int32_t e = b[k] < right ? b[k] : right;
      if (s < e) CoverSpan(s, e);
    }
  }
  return true;
}

void TRasterizer::DOCALLBACK(int32_t subScanLine) {
  const int32_t row = subScanLine >> 4;
  int32_t* cells = Cells.data();
  int32_t* carry = Carry.data();
  uint16_t* cov = Coverage.data();
  // Sum the events into coverage words, clearing them; the events of a span that ends on a
  // pixel boundary reach two slots past its last pixel.
  const int32_t limit = std::min<int32_t>(PendingLast + 3, int32_t(Cells.size()));
  int32_t running = 0;
  for (int32_t p = PendingFirst; p < limit; ++p) {
    running += carry[p];
    const int32_t v = cells[p] + running;
    if (p <= PendingLast) cov[p] = uint16_t(v);
    cells[p] = 0;
    carry[p] = 0;
  }
  std::span<uint16_t> coverage(Coverage);
  int32_t x = PendingFirst;
  while (x <= PendingLast) {
    // A zero word splits the row into separate runs, so the callback gets no uncovered pixels;
    // last is inclusive.
    if (cov[x] == 0) {
      ++x;
      continue;
    }
    int32_t last = x;
    while (last + 1 <= PendingLast && cov[last + 1] != 0) ++last;
    Outline->OnScanLine(Outline, row, x, last, coverage);
    // Cleared only after the callback has read the run; skipped words are zero already.
    std::fill(cov + x, cov + last + 1, uint16_t(0));
    x = last + 1;
  }
  // First greater than last means that nothing is pending.
  PendingFirst = 2147483647;
  PendingLast = 0;
}

void TRasterizer::RASTERIZEOUTLINE(TOutline* outline, int32_t width, int32_t height) {
  if (!outline || !outline->OnScanLine || outline->GetCount() == 0) return;
  if (width < 1 || height < 1) return;
  Outline = outline;
  outline->SORTITEMS();
  // The mask 1 keeps the lowest bit, so a winding of 2 counts as outside; -1 keeps all bits, so it
  // counts as inside.
  FillMask = outline->EvenOdd ? 1 : -1;
  ActiveCount = 0;
  Active.resize(outline->GetCount());
  ActiveX.resize(outline->GetCount());
  RightLimit = int32_t(std::min<int64_t>(int64_t(width) * 16, 2147483647));
  if (Coverage.empty()) Coverage.resize(width);
  if (int32_t(Coverage.size()) < width) {
    size_t n = Coverage.size();
    while (n < size_t(width)) n *= 2;
    Coverage.assign(n, 0);
  }
  // The two extra slots take the closing events of a span that ends at the right border: with
  // width 2 and e = 32, CoverSpan writes to slots 2 and 3.
  if (Cells.size() < Coverage.size() + 2) {
    Cells.assign(Coverage.size() + 2, 0);
    Carry.assign(Coverage.size() + 2, 0);
  }

  const std::vector<int32_t>& sorted = outline->SortIndex();
  const int32_t count = outline->GetCount();
  int32_t next = 0;
  int64_t nextY = outline->Item(sorted[0]).Y;
  const int64_t bottom = int64_t(height) * 16;
  // An outline that begins above the image starts at 0; edges that ended before are activated and
  // dropped at once by UpdateActive.
  int64_t y = std::max<int64_t>(nextY, 0);
  PendingFirst = 2147483647;
  PendingLast = 0;

  while (y < bottom) {
    // The quick way needs the start of a row and no new edge before its end. When it refuses, the
    // row is done line by line, as y is no multiple of 16 until the next one.
    if ((y & 15) == 0 && ActiveCount > 0 && nextY > y + 15 && y + 16 <= bottom &&
        CrossWholeRow(y)) {
      y += 16;
      if (PendingFirst <= PendingLast) DOCALLBACK(int32_t(y - 1));
      continue;
    }
    while (nextY <= y) {
      Activate(outline->Item(sorted[next++]));
      nextY = next < count ? outline->Item(sorted[next]).Y : 2147483647;
    }
    const int32_t inversions = UpdateActive(y);
    if (ActiveCount == 0) {
      // No edge is active or still to come: the unfinished row is delivered and the loop ends. In
      // a gap between shapes the loop just goes on.
      if (next >= count) {
        if (PendingFirst <= PendingLast) DOCALLBACK(int32_t(y));
        break;
      }
    } else {
      SortActive(inversions);
      CrossScanLine();
    }
    ++y;
    // Here y already belongs to the next row, so y - 1 names the finished one: 32 gives 31 >> 4 =
    // 1.
    if ((y & 15) == 0 && PendingFirst <= PendingLast) DOCALLBACK(int32_t(y - 1));
  }
  Outline = nullptr;
}

}  // namespace sp
