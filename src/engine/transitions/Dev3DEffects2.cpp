#include "engine/transitions/Dev3DEffects2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "presentation/effects/mvTesTypes2.h"

namespace sp {

THook<TGetSlideFilterProc> GETSLIDEFILTER;

namespace {

double WidthOf(const TRect& r) { return static_cast<double>(r.Right) - r.Left; }
double HeightOf(const TRect& r) { return static_cast<double>(r.Bottom) - r.Top; }

int32_t ClampCount(int32_t count, double pixels) {
  const double most = std::clamp(pixels, 1.0, double{std::numeric_limits<int32_t>::max()});
  return std::clamp(count, 1, static_cast<int32_t>(most));
}

}  // namespace

uint32_t TRandom32::Next() {
  State = State * 1664525u + 1013904223u;
  return State;
}

float TRandom32::NextFloat() {
  const uint32_t bits = (Next() & 0x007FFFFFu) | 0x3F800000u;
  return std::bit_cast<float>(bits) - 1.0f;
}

void DRRECT(TEffTile* tile, float x1, float y1, float x2, float y2, float a11, float a21, float a22,
            float a12) {
  const TPointInfo first[3] = {{x1, y1, a11}, {x2, y1, a21}, {x1, y2, a12}};
  const TPointInfo second[3] = {{x2, y1, a21}, {x2, y2, a22}, {x1, y2, a12}};
  tile->ADDTRANSTRIANGLE(first);
  tile->ADDTRANSTRIANGLE(second);
}

// --- TAlphaFilter

void TAlphaFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const float alpha = static_cast<float>(std::clamp(255.0 * Phase * InvLength, 0.0, 255.0));
  const float l = static_cast<float>(OutRect.Left);
  const float t = static_cast<float>(OutRect.Top);
  const float r = static_cast<float>(OutRect.Right);
  const float b = static_cast<float>(OutRect.Bottom);
  TEffTile* tile = controller->GETMULTITILE();
  tile->BEGINDRAW(true, false);
  const TPointInfo first[3] = {{l, t, alpha}, {r, t, alpha}, {l, b, alpha}};
  const TPointInfo second[3] = {{r, b, alpha}, {l, b, alpha}, {r, t, alpha}};
  tile->ADDTRANSTRIANGLE(first);
  tile->ADDTRANSTRIANGLE(second);
  tile->ENDDRAW();
}

// --- TRandomFilter

void TRandomFilter::INIT(const TRect& bounds, float length, float edgeWidth) {
  TDrawFilter::INIT(bounds, length, edgeWidth);
  // The counts come from the project text unchecked: no cell may be thinner than a pixel.
  Cols = ClampCount(Cols, WidthOf(Bounds));
  Rows = ClampCount(Rows, HeightOf(Bounds));
  const int32_t range = TRUNCSAT(100.0 * std::max(0.0f, Spread));
  TRandom32 random(Seed);
  Delays.assign(static_cast<size_t>(Cols) * static_cast<size_t>(Rows), 0);
  // Rows outer, columns inner: the order fixes which cell gets which value.
  for (int32_t row = 0; row < Rows; ++row) {
    for (int32_t col = 0; col < Cols; ++col) {
      Delays[static_cast<size_t>(col) * static_cast<size_t>(Rows) + static_cast<size_t>(row)] =
          TRUNCSAT(static_cast<double>(random.NextFloat()) * range);
    }
  }
}

int32_t TRandomFilter::GetDelay(int32_t column, int32_t row) const {
  if (column < 0 || column >= Cols || row < 0 || row >= Rows || Delays.empty()) return 0;
  return Delays[static_cast<size_t>(column) * static_cast<size_t>(Rows) + static_cast<size_t>(row)];
}

void TRandomFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const double spread = std::max(0.0f, Spread);
  const int32_t level = TRUNCSAT(Phase * InvLength * (100.0 * spread + 256.0) - 256.0);
  TEffTile* tile = controller->GETMULTITILE();
  tile->BEGINDRAW(true, false);
  DRAWPHASE(tile, level);
  tile->ENDDRAW();
}

void TRandomFilter::DRAWPHASE(TEffTile* tile, int32_t level) {
  // Without INIT there are no delays to draw.
  if (Delays.size() != static_cast<size_t>(Cols) * static_cast<size_t>(Rows)) return;
  const float w = static_cast<float>(WidthOf(OutRect) / Cols);
  const float h = static_cast<float>(HeightOf(OutRect) / Rows);
  const float left = static_cast<float>(OutRect.Left);
  const float top = static_cast<float>(OutRect.Top);
  for (int32_t row = 0; row < Rows; ++row) {
    for (int32_t col = 0; col < Cols; ++col) {
      const int64_t d = int64_t{GetDelay(col, row)} - level;
      if (d >= 255) continue;
      const float alpha = d < 0 ? 255.0f : static_cast<float>(255 - d);
      DRRECT(tile, left + col * w, top + row * h, left + (col + 1) * w, top + (row + 1) * h, alpha,
             alpha, alpha, alpha);
    }
  }
}

// --- TSlideFilter, TPushFilter

TSlideFilter::TSlideFilter(int32_t direction) : Direction(direction) { ExpandEdges = true; }

TFlatVector TSlideFilter::GetIncomingOffset(double width, double height) const {
  const double progress = Phase * InvLength;
  switch (Direction) {
    case 1:
      return {static_cast<float>(width * progress - width), 0};
    case 2:
      return {static_cast<float>(width - width * progress), 0};
    case 3:
      return {0, static_cast<float>(height * progress - height)};
    case 4:
      return {0, static_cast<float>(height - height * progress)};
    default:
      return {};
  }
}

void TSlideFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const TRect viewport = controller->GETVIEWPORT();
  const TFlatVector d = GetIncomingOffset(WidthOf(viewport), HeightOf(viewport));
  for (int32_t row = 0; row < controller->GetRowCount(); ++row) {
    for (int32_t col = 0; col < controller->GetColCount(); ++col) {
      TEffTile* tile = controller->GETTILE(col, row);
      TRect r;
      if (!tile || !INTERSECTRECT(r, viewport, tile->TileRect)) continue;
      const float l = static_cast<float>(r.Left);
      const float t = static_cast<float>(r.Top);
      const float rt = static_cast<float>(r.Right);
      const float b = static_cast<float>(r.Bottom);
      tile->BEGINDRAW(true, false);
      const TPointInfo source1[3] = {{l, t, 255}, {rt, t, 255}, {l, b, 255}};
      const TPointInfo dest1[3] = {
          {l + d.X, t + d.Y, 255}, {rt + d.X, t + d.Y, 255}, {l + d.X, b + d.Y, 255}};
      const TPointInfo source2[3] = {{rt, b, 255}, {l, b, 255}, {rt, t, 255}};
      const TPointInfo dest2[3] = {
          {rt + d.X, b + d.Y, 255}, {l + d.X, b + d.Y, 255}, {rt + d.X, t + d.Y, 255}};
      tile->ADDMAPTRIANGLE(source1, dest1);
      tile->ADDMAPTRIANGLE(source2, dest2);
      tile->ENDDRAW();
    }
  }
}

TFlatVector TPushFilter::GETPREVOFFS(const TRect& viewport) {
  const double progress = Phase * InvLength;
  const double w = WidthOf(viewport) * progress;
  const double h = HeightOf(viewport) * progress;
  switch (Direction) {
    case 1:
      return {static_cast<float>(w), 0};
    case 2:
      return {static_cast<float>(-w), 0};
    case 3:
      return {0, static_cast<float>(h)};
    case 4:
      return {0, static_cast<float>(-h)};
    default:
      return {};
  }
}

// --- The factory

namespace {

// The option arrays come from another reader: an index past the end reads false or 0.
struct TEffectOptions {
  const TTesEffect& Effect;

  bool Flag(size_t i) const { return i < Effect.Flags.size() && Effect.Flags[i]; }
  int32_t Int(size_t i) const { return i < Effect.IntParams.size() ? Effect.IntParams[i] : 0; }
  // The first set flag among the listed ones gives its direction; none gives 0.
  int32_t FirstDirection() const {
    static constexpr int32_t kDirections[4] = {2, 4, 1, 3};
    for (size_t i = 0; i < 4; ++i) {
      if (Flag(i)) return kDirections[i];
    }
    return 0;
  }
};

TCommonFilter* Reversed(TCommonFilter* filter, bool reverse) {
  filter->Reverse = reverse;
  return filter;
}

TDrawFilter* MakeShape(const TEffectOptions& o) {
  const float cx = static_cast<float>(o.Int(0) * 0.01);
  const float cy = static_cast<float>(o.Int(1) * 0.01);
  const bool reverse = o.Flag(0);
  if (o.Flag(2)) return new TCircleFilter(cx, cy, reverse);
  if (o.Flag(3)) return Reversed(new TRhombFilter(cx, cy), reverse);
  if (o.Flag(4)) return Reversed(new TSquareFilter(cx, cy), reverse);
  return nullptr;
}

TDrawFilter* MakeGates(const TEffectOptions& o) {
  if (o.Flag(0)) return Reversed(new THLines(0.5f, 0.5f), true);
  if (o.Flag(1)) return Reversed(new TVLines(0.5f, 0.5f), true);
  if (o.Flag(2)) return TDiagLines::CREATEEX(8, 1);
  if (o.Flag(3)) return TDiagLines::CREATEEX(8, 3);
  if (o.Flag(4)) return new THLines(0.5f, 0.5f);
  if (o.Flag(5)) return new TVLines(0.5f, 0.5f);
  if (o.Flag(6)) return TDiagLines::CREATEEX(8, 2);
  if (o.Flag(7)) return TDiagLines::CREATEEX(8, 4);
  return nullptr;
}

TDrawFilter* MakePage(const TEffectOptions& o) {
  if (o.Flag(0)) return TDiagLines::CREATEEX(10, 2);
  if (o.Flag(1)) return new TVLines(0.0f, 1.0f);
  if (o.Flag(2)) return TDiagLines::CREATEEX(10, 3);
  if (o.Flag(3)) return new THLines(1.0f, 0.0f);
  if (o.Flag(4)) return new THLines(0.0f, 0.0f);
  if (o.Flag(5)) return TDiagLines::CREATEEX(10, 4);
  if (o.Flag(6)) return new TVLines(0.0f, 0.0f);
  if (o.Flag(7)) return TDiagLines::CREATEEX(10, 1);
  return nullptr;
}

TDrawFilter* MakeMosaic(const TEffectOptions& o) {
  auto* filter = new TRandomFilter(o.Int(0), o.Int(1), static_cast<uint32_t>(o.Int(3)));
  filter->Spread = o.Int(2) >= 100 ? 1000.0f : static_cast<float>(o.Int(2));
  return filter;
}

TTransitionFilter* GetTransitionFilter(const TRect& rect, const TTesEffect* effect, double length,
                                       double edgeFactor, TDrawItem* item, bool flag) {
  return GETFILTER(rect, effect, length, edgeFactor, item, flag);
}

TGetTransitionFilterProc PreviousTransitionFilter = nullptr;

}  // namespace

TDrawFilter* GETFILERCLASS(TSize, const TTesEffect* effect, double, TDrawItem* item, bool flag) {
  if (!effect) return nullptr;
  const TEffectOptions o{*effect};
  switch (effect->Kind) {
    case ekShapes:
      return MakeShape(o);
    case ekGates:
      return MakeGates(o);
    case ekPage:
      return MakePage(o);
    case ekMosaic:
      return MakeMosaic(o);
    case ekPush: {
      const int32_t direction = o.FirstDirection();
      return direction ? new TPushFilter(direction) : nullptr;
    }
    case ekSlide: {
      const int32_t direction = o.FirstDirection();
      return direction ? new TSlideFilter(direction) : nullptr;
    }
    case ekCustom:
      if (GETSLIDEFILTER) return GETSLIDEFILTER(item, effect->Section, flag);
      return new TAlphaFilter;
    // The hour hand, the curling and the flip and swap come with their own units; until then
    // they dissolve, as every kind the factory cannot serve does.
    default:
      return new TAlphaFilter;
  }
}

TDrawFilter* GETFILTER(const TRect& rect, const TTesEffect* effect, double length,
                       double edgeFactor, TDrawItem* item, bool flag) {
  if (!effect) return nullptr;
  const double width = WidthOf(rect);
  const double height = HeightOf(rect);
  const TSize size{TRUNCSAT(width), TRUNCSAT(height)};
  TDrawFilter* filter = GETFILERCLASS(size, effect, length, item, flag);
  if (filter) {
    filter->INIT(rect, static_cast<float>(length), static_cast<float>(width * edgeFactor));
  }
  return filter;
}

namespace Dev3DEffects2 {

void InitUnit() {
  PreviousTransitionFilter = GETTRANSITIONFILTER;
  GETTRANSITIONFILTER = GetTransitionFilter;
}

void DoneUnit() { GETTRANSITIONFILTER = PreviousTransitionFilter; }

}  // namespace Dev3DEffects2

}  // namespace sp
