// The edge list of a shape and the scan-line rasteriser that turns it into anti-aliased coverage:
// coordinates in fixed point with 4 fractional bits, 16 sub-scanlines a pixel row, one 16-bit
// coverage word a pixel (256 for a fully covered pixel).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/core/RunTimeTypes.h"
#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"

namespace sp {

// One non-horizontal edge; X and Y are its upper end (smaller y).
struct TOutlineItem {
  int32_t X = 0;
  int32_t Y = 0;
  // The edge's height; negative when it was added going down. Its sign is the winding direction.
  int32_t DY = 0;
  // Change of x per 1/16 pixel of y.
  float Slope = 0;
};

// -1 for an edge added going down, +1 otherwise.
inline int32_t GETITEMINV(const TOutlineItem& item) { return item.DY < 0 ? -1 : 1; }

// Float coordinate to 1/16 pixel, saturated to the 32-bit range.
int32_t FLOATTOFIXED(float v);
TPoint FLOATPOINT2POINT(TFloatPoint p);

class TOutline;
// (outline, pixel row, first pixel, last pixel, coverage row indexed by pixel).
using TScanLineCallback =
    std::function<void(TOutline* outline, int32_t y, int32_t x1, int32_t x2,
                       std::span<uint16_t> coverage)>;

class TOutline : public TRefObject {
 public:
  TOutline();

  void RESET();
  // Closes an open contour back to its start point, then starts a new one at p.
  void STARTPOINT(TFloatPoint p);
  void ADDPOINT(TFloatPoint p);
  // Closes the open contour and orders the edges by upper y, then by index.
  void SORTITEMS();
  // Closes the open contour and marks the outline closed, as SORTITEMS does, without sorting.
  void CloseOutline();

  int32_t GetCount() const { return Count; }
  const TOutlineItem& Item(int32_t i) const { return Items[i]; }
  const std::vector<int32_t>& SortIndex() const { return SortedIndex; }

  // True: even-odd rule; false: nonzero winding.
  bool EvenOdd = false;
  TScanLineCallback OnScanLine;

 private:
  void AddEdge(TPoint a, TPoint q);
  void CloseContour();

  std::vector<TOutlineItem> Items;
  int32_t Count = 0;
  bool Closed = true;
  TFloatPoint StartPt;
  TPoint LastPt;
  std::vector<int32_t> SortedIndex;
};

class TRasterizer : public TRefObject {
 public:
  // What the spans starting (or, taken away, ending) in a pixel add: Part to the pixel itself,
  // Whole to every pixel after it, packed as Whole × 2^32 + Part modulo 2^64 so that one
  // addition records both; each is well within 32 bits, so both can be taken back out.
  using TCell = uint64_t;
  static constexpr TCell PackCell(int32_t part, int32_t whole) {
    return (uint64_t(uint32_t(whole)) << 32) + uint64_t(int64_t(part));
  }

  void RASTERIZEOUTLINE(TOutline* outline, int32_t width, int32_t height);
  // x of the edge on sub-scanline y, or INT32_MIN when the edge does not reach it.
  static int32_t CALCXVALUE(const TOutlineItem& edge, int32_t y);

 private:
  // A chain of edges being crossed, with what the inner loop needs at hand: the edge reaching
  // the current sub-scanline and the edge that takes over where it ends.
  struct TActiveEdge {
    int64_t Top;
    int64_t End;  // first sub-scanline below the edge
    double X;
    double Slope;
    int32_t Direction;
    // The crossing on the last sub-scanline crossed, or the upper end's x before the first.
    int32_t LastX;
    int32_t Next;  // item index of the following edge of the chain, or -1
  };

  // The sub-scanlines of the current row, from First up to Last (exclusive), that a chain
  // crosses, and its direction.
  struct TRowRange {
    int32_t First;
    int32_t Last;
    int32_t Direction;
    // The least and greatest crossing and their sum (modulo 2^32) over those sub-scanlines.
    int32_t Lo;
    int32_t Hi;
    uint32_t Sum;
  };

  // One edge crossing a sub-scanline.
  struct TCrossing {
    int32_t X;
    int32_t Direction;
  };

  void LinkChains();
  void SortChainHeads();
  void LoadEdge(TActiveEdge& edge, int32_t index);
  void ActivateChain(int32_t index);
  void CrossRow(int64_t y0);
  void CollectRowCrossings(int64_t y0);
  void CollectChainCrossings(TActiveEdge& edge, int64_t y0, int32_t* out, TRowRange& range);
  void SortActiveByX();
  bool CrossOrderedPiece(const int32_t* piece, int32_t n, int32_t first, int32_t last);
  void AddChainEvents(int32_t chain, int32_t sign, int32_t first, int32_t last);
  void CrossEachScanLine(const int32_t* piece, int32_t n, int32_t first, int32_t last);
  void CrossScanLine(TCrossing* crossings, int32_t count);
  static void SortCrossings(TCrossing* crossings, int32_t count);
  void CoverSpan(int32_t s, int32_t e);
  void DOCALLBACK(int32_t subScanLine);

  TOutline* Outline = nullptr;
  std::vector<TActiveEdge> Active;
  int32_t ActiveCount = 0;
  int32_t FillMask = 0;
  // The coverage row handed to the scan-line callback.
  std::vector<uint16_t> Coverage;
  // Spans are recorded as events at their two ends (see TCell), summed along the row when it
  // is emitted, so that a long span costs no more than a short one.
  std::vector<TCell> Cells;
  // Edges that continue one another (same direction, the second starting where the first
  // ends) are crossed as one chain, so that a row where one ends and the next begins can still
  // be crossed whole. Next edge of each item's chain (-1 for none), and whether an item is
  // reached only through its chain.
  std::vector<int32_t> ChainNext;
  std::vector<uint8_t> Chained;
  // The items that start a chain, by upper end.
  std::vector<int32_t> Heads;
  // The crossings of every active chain on the 16 sub-scanlines of the row, 16 a chain, and the
  // sub-scanlines each reaches.
  std::vector<int32_t> RowX;
  std::vector<TRowRange> RowRanges;
  int32_t RowChains = 0;
  // The chains crossing every sub-scanline of one piece of the row, and the crossings of one
  // sub-scanline when a piece cannot be crossed whole.
  std::vector<int32_t> PieceChains;
  std::vector<TCrossing> Crossings;
  int32_t RightLimit = 0;
  int32_t PendingFirst = 2147483647;
  int32_t PendingLast = 0;
};

}  // namespace sp
