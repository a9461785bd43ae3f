#include "imaging/vector/mvRasterizer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/core/AssertHook.h"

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

inline int32_t RoundToFixed(double x) {
  if (!(x > -2147483647.0)) return -2147483647;
  if (x > 2147483647.0) return 2147483647;
  return int32_t(RoundHalfEven(x));
}

// A crossing rounded to 1/16 pixel and held between 0 and the right limit. Spans are clipped
// there anyway, so clipping the crossings first changes no span and spares the walks the tests;
// rounding commutes with clamping to whole bounds. An edge's x and slope are finite, so no
// crossing is NaN.
inline int32_t RoundToCanvas(double x, double right) {
  x = x < 0.0 ? 0.0 : x;
  x = x > right ? right : x;
  return int32_t(RoundHalfEven(x));
}

}  // namespace

int32_t FLOATTOFIXED(float v) { return RoundToFixed(double(v) * 16.0); }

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

void TOutline::CloseOutline() {
  CloseContour();
  Closed = true;
}

void TOutline::SORTITEMS() {
  CloseOutline();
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
  return RoundToFixed(double(edge.X) + (double(d) + 0.5) * edge.Slope);
}

void TRasterizer::LoadEdge(TActiveEdge& edge, int32_t index) {
  const TOutlineItem& item = Outline->Item(index);
  const int64_t height = item.DY < 0 ? -int64_t(item.DY) : int64_t(item.DY);
  edge.Top = item.Y;
  edge.End = item.Y + height;
  edge.X = double(item.X);
  edge.Slope = double(item.Slope);
  edge.Direction = GETITEMINV(item);
  edge.Next = ChainNext[index];
}

void TRasterizer::ActivateChain(int32_t index) {
  TActiveEdge& edge = Active[ActiveCount++];
  LoadEdge(edge, index);
  edge.LastX = Outline->Item(index).X;
}

// Edges are added contour by contour, so a chain is mostly a run of neighbouring items. A chain
// yields one crossing a sub-scanline, that of whichever of its edges reaches it: the same
// crossings as its edges crossed one by one.
void TRasterizer::LinkChains() {
  const int32_t count = Outline->GetCount();
  ChainNext.assign(count, -1);
  Chained.assign(count, 0);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const TOutlineItem& a = Outline->Item(i);
    const TOutlineItem& b = Outline->Item(i + 1);
    if ((a.DY < 0) != (b.DY < 0)) continue;
    const int64_t aEnd = a.Y + std::abs(int64_t(a.DY));
    const int64_t bEnd = b.Y + std::abs(int64_t(b.DY));
    if (a.DY < 0 && aEnd == b.Y) {  // going down: b continues a below it
      ChainNext[i] = i + 1;
      Chained[i + 1] = 1;
    } else if (a.DY >= 0 && bEnd == a.Y) {  // going up: a lies below b
      ChainNext[i + 1] = i;
      Chained[i] = 1;
    }
  }
}

// Only the first edge of each chain is activated on its own, so only those are put in the order
// of their upper ends (equal ends by index), as the whole edge list would be.
void TRasterizer::SortChainHeads() {
  Heads.clear();
  for (int32_t i = 0; i < int32_t(Chained.size()); ++i)
    if (!Chained[i]) Heads.push_back(i);
  const TOutline& outline = *Outline;
  const auto above = [&outline](int32_t i, int32_t j) {
    const int32_t yi = outline.Item(i).Y, yj = outline.Item(j).Y;
    return yi != yj ? yi < yj : i < j;
  };
  if (Heads.size() > 32) {
    std::sort(Heads.begin(), Heads.end(), above);
    return;
  }
  for (size_t i = 1; i < Heads.size(); ++i) {
    const int32_t h = Heads[i];
    size_t j = i;
    for (; j > 0 && above(h, Heads[j - 1]); --j) Heads[j] = Heads[j - 1];
    Heads[j] = h;
  }
}

// A span [s, e) adds to the pixels from s to its end: the part of the pixel s lies in, and a
// whole pixel for each after it; the same is taken away from e on.
static inline void AddSpanEvents(TRasterizer::TCell* cells, int32_t s, int32_t e) {
  cells[s >> 4] += TRasterizer::PackCell(16 - (s & 15), 16);
  cells[e >> 4] -= TRasterizer::PackCell(16 - (e & 15), 16);
}

inline void TRasterizer::CoverSpan(int32_t s, int32_t e) {
  const int32_t p1 = s >> 4;
  const int32_t p2 = (e - 1) >> 4;
  if (p1 < PendingFirst) PendingFirst = p1;
  if (p2 > PendingLast) PendingLast = p2;
  AddSpanEvents(Cells.data(), s, e);
}

#if defined(__SSE2__)
// Writes the lanes of a group of four crossings from the first sub-scanline on, keeping those
// before it (the chain's previous edge); lanes after the edge's last are the next edge's to
// write, or unused.
inline void PutCrossings(int32_t* out, int32_t g, int32_t first, __m128i x) {
  const __m128i lane = _mm_add_epi32(_mm_set1_epi32(g), _mm_set_epi32(3, 2, 1, 0));
  const __m128i mine = _mm_cmpgt_epi32(lane, _mm_set1_epi32(first - 1));
  __m128i* dst = reinterpret_cast<__m128i*>(out + g);
  const __m128i kept = _mm_andnot_si128(mine, _mm_loadu_si128(dst));
  _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(mine, x), kept));
}
#endif

// The crossings of one edge on sub-scanlines k to stop (exclusive) of a row, whose first
// sub-scanline lies base - 0.5 below the edge's upper end, written to out[k..stop); returns their
// sum modulo 2^32. Runs are short on curves, where a chain moves to its next edge every row or
// two, so four sub-scanlines are done at a time.
inline uint32_t EdgeCrossings(double x0, double slope, double base, double right, int32_t k,
                              int32_t stop, int32_t* out) {
#if defined(__SSE2__)
  if (slope == 0.0) {  // a vertical edge, as in most stems
    const int32_t x = RoundToCanvas(x0, right);
    for (int32_t g = k & ~3; g < stop; g += 4) PutCrossings(out, g, k, _mm_set1_epi32(x));
    return uint32_t(x) * uint32_t(stop - k);
  }
  const __m128d vx = _mm_set1_pd(x0), vs = _mm_set1_pd(slope), vr = _mm_set1_pd(right);
  const __m128d zero = _mm_setzero_pd(), magic = _mm_set1_pd(6755399441055744.0);
  const __m128i before = _mm_set1_epi32(k - 1), after = _mm_set1_epi32(stop);
  __m128i sum = _mm_setzero_si128();
  for (int32_t g = k & ~3; g < stop; g += 4) {
    const __m128d t = _mm_set1_pd(base + g);
    __m128d a = _mm_add_pd(vx, _mm_mul_pd(_mm_add_pd(t, _mm_set_pd(1.0, 0.0)), vs));
    __m128d b = _mm_add_pd(vx, _mm_mul_pd(_mm_add_pd(t, _mm_set_pd(3.0, 2.0)), vs));
    // As RoundToCanvas: clamp, then the low 32 bits after adding 1.5 × 2^52.
    a = _mm_add_pd(_mm_min_pd(_mm_max_pd(a, zero), vr), magic);
    b = _mm_add_pd(_mm_min_pd(_mm_max_pd(b, zero), vr), magic);
    const __m128i x = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    PutCrossings(out, g, k, x);
    const __m128i lane = _mm_add_epi32(_mm_set1_epi32(g), _mm_set_epi32(3, 2, 1, 0));
    const __m128i mine =
        _mm_and_si128(_mm_cmpgt_epi32(lane, before), _mm_cmplt_epi32(lane, after));
    sum = _mm_add_epi32(sum, _mm_and_si128(mine, x));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return uint32_t(_mm_cvtsi128_si32(sum));
#else
  uint32_t sum = 0;
  for (; k < stop; ++k) {
    out[k] = RoundToCanvas(x0 + (base + k) * slope, right);
    sum += uint32_t(out[k]);
  }
  return sum;
#endif
}

// Computes the crossings of one chain on the sub-scanlines of the row starting at y0, moving on
// to the chain's next edge where one ends.
void TRasterizer::CollectChainCrossings(TActiveEdge& e, int64_t y0, int32_t* out,
                                        TRowRange& range) {
  const double right = RightLimit;
  int32_t k = int32_t(std::max<int64_t>(e.Top - y0, 0));
  range.First = k;
  int32_t lo = 2147483647, hi = 0;
  uint32_t sum = 0;
  while (k < 16) {
    const int32_t stop = int32_t(std::min<int64_t>(e.End - y0, 16));
    if (stop > k) {
      sum += EdgeCrossings(e.X, e.Slope, double(y0 - e.Top) + 0.5, right, k, stop, out);
      // One edge's crossings move one way, so its ends bound them.
      lo = std::min({lo, out[k], out[stop - 1]});
      hi = std::max({hi, out[k], out[stop - 1]});
      k = stop;
    }
    if (k == 16 || e.Next < 0) break;
    LoadEdge(e, e.Next);
  }
  range.Last = k;
  range.Lo = lo;
  range.Hi = hi;
  range.Sum = sum;
  if (k > range.First) e.LastX = out[k - 1];
}

// Collects the crossings of every active chain on the row and drops the chains that end within
// it.
void TRasterizer::CollectRowCrossings(int64_t y0) {
  const int64_t y1 = y0 + 16;
  TActiveEdge* active = Active.data();
  TRowRange* ranges = RowRanges.data();
  int32_t* rx = RowX.data();
  int32_t kept = 0;
  for (int32_t i = 0; i < ActiveCount; ++i) {
    TActiveEdge& e = active[i];
    ranges[i].Direction = e.Direction;
    CollectChainCrossings(e, y0, rx + size_t(i) * 16, ranges[i]);
    if (e.End <= y1 && e.Next < 0) continue;  // ends within this row (or above it)
    if (kept != i) active[kept] = e;
    ++kept;
  }
  RowChains = ActiveCount;
  ActiveCount = kept;
}

// Keeping the active chains in the order of their last crossings (new ones by their upper end)
// makes the crossings of a row arrive nearly sorted, so sorting each sub-scanline costs little.
// Chains rarely swap between rows: insertion sort.
void TRasterizer::SortActiveByX() {
  TActiveEdge* active = Active.data();
  for (int32_t i = 1; i < ActiveCount; ++i) {
    const TActiveEdge e = active[i];
    int32_t j = i;
    for (; j > 0 && e.LastX < active[j - 1].LastX; --j) active[j] = active[j - 1];
    active[j] = e;
  }
}

// Walks the crossings of one sub-scanline in x order. A span between two crossings is inside
// while the winding, taken in the direction the outside was left by, passes the fill mask;
// everything left of x = 0 is clipped because the first span starts there. Crossings with the
// same x bound no span, so their order among themselves does not matter.
void TRasterizer::CrossScanLine(TCrossing* crossings, int32_t count) {
  SortCrossings(crossings, count);
  int32_t spanStart = 0;
  int32_t winding = 0;
  int32_t enter = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = crossings[i].X;
    const int32_t direction = crossings[i].Direction;
    const int32_t xc = x < RightLimit ? x : RightLimit;
    if (winding == 0) enter = direction;
    if (spanStart < xc) {
      if (((winding * enter) & FillMask) > 0) CoverSpan(spanStart, xc);
      spanStart = xc;
    }
    winding += direction;
    if (x >= RightLimit) break;
  }
}

// A sub-scanline holds a few crossings, mostly near their order already: insertion sort.
void TRasterizer::SortCrossings(TCrossing* crossings, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const TCrossing c = crossings[i];
    int32_t j = i;
    for (; j > 0 && c.X < crossings[j - 1].X; --j) crossings[j] = crossings[j - 1];
    crossings[j] = c;
  }
}

// Adds (sign 1) or takes away (sign -1) the span events of a chain's crossings on sub-scanlines
// first to last. A chain crossing them within one pixel, as stems and the steep parts of curves
// do, needs one sum; otherwise each crossing adds its own, with one addition as a cell packs
// both events. The pending range may grow by the pixels of empty spans, whose events cancel:
// their coverage is 0 and no run is emitted for them.
inline void TRasterizer::AddChainEvents(int32_t chain, int32_t sign, int32_t first, int32_t last) {
  const TRowRange& range = RowRanges[chain];
  const int32_t* x = RowX.data() + size_t(chain) * 16;
  const int32_t lo = range.Lo, hi = range.Hi;
  TCell* cells = Cells.data();
  const int32_t n = last - first;
  if ((lo >> 4) == (hi >> 4)) {
    uint32_t sum = range.Sum;
    if (first != range.First || last != range.Last) {
      sum = 0;
      for (int32_t k = first; k < last; ++k) sum += uint32_t(x[k]);
    }
    const int32_t pixel = lo >> 4;
    // The fractions of n crossings in one pixel are their sum less n times the pixel's start.
    const int32_t fractions = int32_t(sum - uint32_t(16 * n) * uint32_t(pixel));
    cells[pixel] += uint64_t(int64_t(sign)) * PackCell(16 * n - fractions, 16 * n);
  } else {
    const uint64_t factor = uint64_t(int64_t(sign));
    for (int32_t k = first; k < last; ++k)
      cells[x[k] >> 4] += factor * PackCell(16 - (x[k] & 15), 16);
  }
  if (sign > 0)
    PendingFirst = std::min(PendingFirst, lo >> 4);
  else
    PendingLast = std::max(PendingLast, (hi - 1) >> 4);
}

// Crosses sub-scanlines first to last (exclusive) of the row as one piece when the given chains,
// which all cross each of them, keep one order on all: then the spans lie between the same
// neighbours on each, inside or not alike. False (nothing done) otherwise.
bool TRasterizer::CrossOrderedPiece(const int32_t* piece, int32_t n, int32_t first, int32_t last) {
  const int32_t* rx = RowX.data();
  const TRowRange* chains = RowRanges.data();
  for (int32_t j = 1; j < n; ++j) {
    // Chains apart over the whole row need no closer look.
    if (chains[piece[j - 1]].Hi <= chains[piece[j]].Lo) continue;
    const int32_t* a = rx + size_t(piece[j - 1]) * 16;
    const int32_t* b = rx + size_t(piece[j]) * 16;
    int32_t swapped = 0;  // summed without branches
    for (int32_t k = first; k < last; ++k) swapped |= int32_t(a[k] > b[k]);
    if (swapped) return false;
  }
  // A span between two chains starts at the first and ends at the second: each chain adds the
  // start events of the span after it and takes away the end events of the span before it,
  // which cancel where both spans are inside.
  int32_t winding = 0;
  int32_t enter = 1;
  int32_t insideBefore = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t direction = chains[piece[j]].Direction;
    if (winding == 0) enter = direction;
    winding += direction;
    const int32_t insideAfter = j + 1 < n && ((winding * enter) & FillMask) > 0;
    if (insideAfter != insideBefore)
      AddChainEvents(piece[j], insideAfter - insideBefore, first, last);
    insideBefore = insideAfter;
  }
  return true;
}

// Gathers the crossings of each sub-scanline of a piece in chain order, which is close to x
// order, and walks them.
void TRasterizer::CrossEachScanLine(const int32_t* piece, int32_t n, int32_t first,
                                    int32_t last) {
  const TRowRange* chains = RowRanges.data();
  const int32_t* rx = RowX.data();
  TCrossing* crossings = Crossings.data();
  for (int32_t k = first; k < last; ++k) {
    for (int32_t j = 0; j < n; ++j)
      crossings[j] = {rx[size_t(piece[j]) * 16 + k], chains[piece[j]].Direction};
    CrossScanLine(crossings, n);
  }
}

// The row is cut where chains start or end, so that the same chains cross every sub-scanline of
// a piece; most rows are one piece.
void TRasterizer::CrossRow(int64_t y0) {
  SortActiveByX();
  CollectRowCrossings(y0);
  const TRowRange* chains = RowRanges.data();
  uint32_t cuts = 1u | (1u << 16);
  for (int32_t i = 0; i < RowChains; ++i) cuts |= (1u << chains[i].First) | (1u << chains[i].Last);
  int32_t* piece = PieceChains.data();
  if (cuts == (1u | (1u << 16))) {  // every chain crosses the whole row or none of it
    int32_t n = 0;
    for (int32_t i = 0; i < RowChains; ++i)
      if (chains[i].Last > chains[i].First) piece[n++] = i;
    if (n > 0 && !CrossOrderedPiece(piece, n, 0, 16)) CrossEachScanLine(piece, n, 0, 16);
    return;
  }
  for (int32_t first = 0; first < 16;) {
    int32_t last = first + 1;
    while (!((cuts >> last) & 1)) ++last;
    int32_t n = 0;
    for (int32_t i = 0; i < RowChains; ++i)
      if (chains[i].First <= first && chains[i].Last >= last) piece[n++] = i;
    if (n > 0 && !CrossOrderedPiece(piece, n, first, last))
      CrossEachScanLine(piece, n, first, last);
    first = last;
  }
}

void TRasterizer::DOCALLBACK(int32_t subScanLine) {
  const int32_t row = subScanLine >> 4;
  TCell* cells = Cells.data();
  uint16_t* cov = Coverage.data();
  const std::span<uint16_t> coverage(Coverage);
  // Sums the events into coverage words, clearing them, and hands each run of covered pixels
  // over as soon as it ends. The end of a span that ends on a pixel boundary lies one pixel past
  // its last.
  int32_t whole = 0;
  int32_t runStart = -1;
  const int32_t last = PendingLast;
  for (int32_t p = PendingFirst; p <= last; ++p) {
    const int32_t part = int32_t(uint32_t(cells[p]));
    const uint16_t c = uint16_t(part + whole);
    whole += int32_t(uint32_t((cells[p] - uint64_t(int64_t(part))) >> 32));
    cells[p] = 0;
    cov[p] = c;
    if (c != 0) {
      if (runStart < 0) runStart = p;
    } else if (runStart >= 0) {
      Outline->OnScanLine(Outline, row, runStart, p - 1, coverage);
      std::fill(cov + runStart, cov + p, uint16_t(0));
      runStart = -1;
    }
  }
  cells[last + 1] = 0;
  if (runStart >= 0) {
    Outline->OnScanLine(Outline, row, runStart, last, coverage);
    std::fill(cov + runStart, cov + last + 1, uint16_t(0));
  }
  PendingFirst = 2147483647;
  PendingLast = 0;
}

void TRasterizer::RASTERIZEOUTLINE(TOutline* outline, int32_t width, int32_t height) {
  if (!outline || !outline->OnScanLine || outline->GetCount() == 0) return;
  if (width < 1 || height < 1) return;
  Outline = outline;
  outline->CloseOutline();
  FillMask = outline->EvenOdd ? 1 : -1;
  ActiveCount = 0;
  Active.resize(outline->GetCount());
  LinkChains();
  RightLimit = int32_t(std::min<int64_t>(int64_t(width) * 16, 2147483647));
  if (Coverage.empty()) Coverage.resize(width);
  if (int32_t(Coverage.size()) < width) {
    size_t n = Coverage.size();
    while (n < size_t(width)) n *= 2;
    Coverage.assign(n, 0);
  }
  if (Cells.size() < Coverage.size() + 2) Cells.assign(Coverage.size() + 2, 0);

  SortChainHeads();
  // No more chains than heads are ever active at once.
  const size_t chains = Heads.size();
  if (RowX.size() < chains * 16) RowX.resize(chains * 16);
  if (RowRanges.size() < chains) RowRanges.resize(chains);
  if (Crossings.size() < chains) Crossings.resize(chains);
  if (PieceChains.size() < chains) PieceChains.resize(chains);
  const int32_t* sorted = Heads.data();
  const int32_t count = int32_t(Heads.size());
  int32_t next = 0;
  int64_t nextY = outline->Item(sorted[0]).Y;
  const int64_t bottom = int64_t(height) * 16;
  int64_t y = std::max<int64_t>(nextY, 0);
  PendingFirst = 2147483647;
  PendingLast = 0;

  // A pixel row at a time: edges that start within a row join it before it is crossed.
  int64_t y0 = y & ~int64_t(15);
  while (y0 < bottom) {
    while (nextY < y0 + 16) {
      ActivateChain(sorted[next++]);
      nextY = next < count ? outline->Item(sorted[next]).Y : 2147483647;
    }
    if (ActiveCount == 0) {
      if (next >= count) break;
      y0 = nextY & ~int64_t(15);  // skip the empty rows up to the next edge
      continue;
    }
    CrossRow(y0);
    if (PendingFirst <= PendingLast) DOCALLBACK(int32_t(y0 + 15));
    y0 += 16;
  }
  Outline = nullptr;
}

}  // namespace sp
