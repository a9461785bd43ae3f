// The filters that do not grow a shape from a centre (the dissolve, the mosaic of randomly
// ordered cells, the slide and the push) and the factory that turns a slide's transition record
// into its filter.
//
// Threads: engine thread only. The mosaic draws its cells' order from a generator of its own, so
// other threads drawing random numbers neither disturb it nor race with it. The hooks are set only
// during unit start-up and shut-down.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "engine/transitions/mvDrawFilter.h"

namespace sp {

class TDrawItem;
class TIniSection;
class TTesEffect;

// The same steps as the run-time library's 32-bit generator, on a state of its own.
class TRandom32 {
 public:
  explicit TRandom32(uint32_t seed) : State(seed) {}
  // state * 1664525 + 1013904223, modulo 2^32.
  uint32_t Next();
  // [0, 1) from the low 23 bits of the next state.
  float NextFloat();

 private:
  uint32_t State;
};

// Every vertex gets 255 * Phase / Length.
class TAlphaFilter : public TDrawFilter {
 public:
  void GENPHASE(TEffController* controller) override;
};

// Cells fade in one after another in an order fixed by the seed. Spread staggers them: 0 makes
// all cells fade together (a dissolve), 1000 almost one by one.
class TRandomFilter : public TDrawFilter {
 public:
  TRandomFilter(int32_t cols, int32_t rows, uint32_t seed) : Cols(cols), Rows(rows), Seed(seed) {}

  int32_t Cols;
  int32_t Rows;
  // [column * Rows + row]: the level at which each cell starts fading in, plus 255.
  std::vector<int32_t> Delays;
  uint32_t Seed;
  float Spread = 0;

  // Clamps the columns and rows to 1 .. the bounds' width and height, then draws the delays.
  void INIT(const TRect& bounds, float length, float edgeWidth) override;
  void GENPHASE(TEffController* controller) override;
  void DRAWPHASE(TEffTile* tile, int32_t level);
  int32_t GetDelay(int32_t column, int32_t row) const;
};

// The incoming slide moves in over the outgoing one: 1 from the left, 2 from the right, 3 from the
// top, 4 from the bottom.
class TSlideFilter : public TDrawFilter {
 public:
  explicit TSlideFilter(int32_t direction);

  int32_t Direction;

  void GENPHASE(TEffController* controller) override;
  // Where the incoming slide lies relative to its place, for a viewport of this size.
  TFlatVector GetIncomingOffset(double width, double height) const;
};

// The incoming slide pushes the outgoing one out: both move together.
class TPushFilter : public TSlideFilter {
 public:
  using TSlideFilter::TSlideFilter;

  TTransitionRole GetRole() const override { return trPush; }
  TFlatVector GETPREVOFFS(const TRect& viewport) override;
};

// Sends an axis-aligned quad to the tile as the triangles [(x1,y1), (x2,y1), (x1,y2)] and
// [(x2,y1), (x2,y2), (x1,y2)].
void DRRECT(TEffTile* tile, float x1, float y1, float x2, float y2, float a11, float a21, float a22,
            float a12);

// The custom transition's filter for a slide; empty until that unit starts.
using TGetSlideFilterProc = TDrawFilter* (*)(TDrawItem* item, TIniSection* section, bool flag);
extern THook<TGetSlideFilterProc> GETSLIDEFILTER;

// The filter of a transition record, not initialised; nil when the record's options select none.
TDrawFilter* GETFILERCLASS(TSize size, const TTesEffect* effect, double length, TDrawItem* item,
                           bool flag);
// The filter, initialised on rect with the length and a soft edge of edgeFactor times the
// rectangle's width; nil for a nil effect or when the options select none. The caller owns it.
TDrawFilter* GETFILTER(const TRect& rect, const TTesEffect* effect, double length,
                       double edgeFactor, TDrawItem* item, bool flag);

namespace Dev3DEffects2 {
// Fills the drawing layer's filter hook; DoneUnit restores what it held before.
void InitUnit();
void DoneUnit();
}  // namespace Dev3DEffects2

}  // namespace sp
