/*
 * Turns a transition's settings into a draw filter and gives filters the means to draw a slide in
 * pieces. The effecter renders the slide into an off-screen cell and returns its controller; the
 * filter's GENPHASE then opens a tile of that controller with BEGINDRAW, adds triangles and closes
 * it with ENDDRAW, which paints the batch. Tiles borrow the effecter's two shared batches and rely
 * on its CellOrigin to find the right texels, so the slide has to be rendered, or a kept cell
 * chosen, before the filter draws. InitUnit hooks the filter factory and the effecter into the
 * engine.
 */
#include "engine/transitions/Dev3DEffects2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "base/core/AssertHook.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {

THook<TGetSlideFilterProc> GETSLIDEFILTER;
// Counts triangles that reach TD3DTriTile::Add, even those refused there for want of a batch;
// fully transparent ones dropped in ADDTRANSTRIANGLE are not counted.
std::atomic<int64_t> TRICOUNT{0};

namespace {

// Subtracts in double, because the span of two 32-bit edges may not fit 32 bits: 2147483647 - (-1)
// already overflows.
double WidthOf(const TRect& r) { return static_cast<double>(r.Right) - r.Left; }
double HeightOf(const TRect& r) { return static_cast<double>(r.Bottom) - r.Top; }

// Gives 1 to the number of whole pixels: 50 cells over 20 pixels become 20, a count of 0 becomes
// 1. The pixels are clamped first, so an empty or inverted rectangle still leaves a valid range
// for the second clamp.
int32_t ClampCount(int32_t count, double pixels) {
  const double most = std::clamp(pixels, 1.0, double{std::numeric_limits<int32_t>::max()});
  return std::clamp(count, 1, static_cast<int32_t>(most));
}

}  // namespace

// A linear congruential step modulo 2^32, relying on unsigned wrap-around. The state moves before
// it is returned, so seed 0 yields 1013904223 first. The same seed gives the same sequence.
uint32_t TRandom32::Next() {
  State = State * 1664525u + 1013904223u;
  return State;
}

float TRandom32::NextFloat() {
  // Puts 23 random bits into the mantissa of a float whose exponent is that of 1.0, giving a value
  // in [1, 2); subtracting 1 leaves [0, 1). Mantissa bits 0x400000 make 1.5, hence 0.5.
  const uint32_t bits = (Next() & 0x007FFFFFu) | 0x3F800000u;
  return std::bit_cast<float>(bits) - 1.0f;
}

// The opacities go round the rectangle: top left, top right, bottom right, bottom left. The two
// triangles share the diagonal from top right to bottom left and carry equal values on it, so no
// step shows there.
void DRRECT(TEffTile* tile, float x1, float y1, float x2, float y2, float a11, float a21, float a22,
            float a12) {
  const TPointInfo first[3] = {{x1, y1, a11}, {x2, y1, a21}, {x1, y2, a12}};
  const TPointInfo second[3] = {{x2, y1, a21}, {x2, y2, a22}, {x1, y2, a12}};
  tile->ADDTRANSTRIANGLE(first);
  tile->ADDTRANSTRIANGLE(second);
}

// --- TAlphaFilter

float TAlphaFilter::Alpha() const {
  return static_cast<float>(std::clamp(255.0 * Phase * InvLength, 0.0, 255.0));
}

bool TAlphaFilter::GETUNIFORMALPHA(uint8_t& alpha, TRect& rect) const {
  // The cast drops the fraction, as AlphaOf does for the triangles of GENPHASE: halfway, 127.5
  // becomes 127 on both paths, so switching between them does not change the picture.
  alpha = static_cast<uint8_t>(Alpha());
  rect = OutRect;
  return true;
}

void TAlphaFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const float alpha = Alpha();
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
  // DRAWPHASE divides by both counts, and they size the delay table; the clamps keep them at 1 or
  // more.
  Rows = ClampCount(Rows, HeightOf(Bounds));
  // Delays fall in 0 to range - 1: a Spread of 2 gives 0 to 199. A negative Spread, or one that is
  // not a number, counts as 0 and makes all cells start together.
  const int32_t range = TRUNCSAT(100.0 * std::max(0.0f, Spread));
  TRandom32 random(Seed);
  Delays.assign(static_cast<size_t>(Cols) * static_cast<size_t>(Rows), 0);
  // Rows outer, columns inner: the order fixes which cell gets which value.
  for (int32_t row = 0; row < Rows; ++row) {
    for (int32_t col = 0; col < Cols; ++col) {
      // Stored column by column although filled row by row; GetDelay has to use the same index.
      // With 3 rows, column 2 and row 1 sit at 2 * 3 + 1 = 7.
      Delays[static_cast<size_t>(col) * static_cast<size_t>(Rows) + static_cast<size_t>(row)] =
          TRUNCSAT(static_cast<double>(random.NextFloat()) * range);
    }
  }
}

int32_t TRandomFilter::GetDelay(int32_t column, int32_t row) const {
  // A cell outside the grid reads as having no delay.
  if (column < 0 || column >= Cols || row < 0 || row >= Rows || Delays.empty()) return 0;
  return Delays[static_cast<size_t>(column) * static_cast<size_t>(Rows) + static_cast<size_t>(row)];
}

void TRandomFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const double spread = std::max(0.0f, Spread);
  // Runs from -256, where even a cell with delay 0 is invisible, up to 100 * spread, where the
  // most delayed cell is opaque. With Spread 2, halfway gives 0.5 * 456 - 256 = -28: delay 0 then
  // shows at opacity 227 and delay 199 at 28.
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
      // In 64 bits, since a large delay minus a negative level may exceed 32. The difference tells
      // how many opacity steps the cell still lacks.
      const int64_t d = int64_t{GetDelay(col, row)} - level;
      if (d >= 255) continue;
      const float alpha = d < 0 ? 255.0f : static_cast<float>(255 - d);
      // The right edge is computed by the same expression as the next column's left edge, and
      // likewise for rows, so neighbouring cells meet without gaps or double blending from
      // rounding.
      DRRECT(tile, left + col * w, top + row * h, left + (col + 1) * w, top + (row + 1) * h, alpha,
             alpha, alpha, alpha);
    }
  }
}

// --- TSlideFilter, TPushFilter

TSlideFilter::TSlideFilter(int32_t direction) : Direction(direction) { ExpandEdges = true; }

TFlatVector TSlideFilter::GetIncomingOffset(double width, double height) const {
  // The offset shrinks from one full viewport to 0. At a quarter of the way with width 800,
  // direction 1 gives 200 - 800 = -600 (entering from the left) and direction 2 gives 600 (from
  // the right); 3 and 4 do the same from above and below.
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
      // Tested before BEGINDRAW, so a skipped tile leaves no batch open.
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
      // The source corners stay where the slide was rendered and the destination corners are
      // shifted by the offset: the picture moves, it is not uncovered in place.
      tile->ADDMAPTRIANGLE(source1, dest1);
      tile->ADDMAPTRIANGLE(source2, dest2);
      tile->ENDDRAW();
    }
  }
}

TFlatVector TPushFilter::GETPREVOFFS(const TRect& viewport) {
  // Moves the old slide by the distance the new one has advanced, so their edges stay together: at
  // a quarter of 800 pixels, direction 1 puts the old slide at 200, where the new one, offset by
  // -600, ends.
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
  // A reference, so the options may not outlive the effect record; the factory keeps them just for
  // the length of one call.
  const TTesEffect& Effect;

  bool Flag(size_t i) const { return i < Effect.Flags.size() && Effect.Flags[i]; }
  int32_t Int(size_t i) const { return i < Effect.IntParams.size() ? Effect.IntParams[i] : 0; }
  float Float(size_t i) const { return i < Effect.FloatParams.size() ? Effect.FloatParams[i] : 0; }
  // The first set flag among the listed ones gives its direction; none gives 0.
  int32_t FirstDirection() const {
    // Indexed by flag, not by direction: flag 0 means 2, flag 1 means 4, flag 2 means 1 and flag 3
    // means 3. With flags 1 and 2 both set the lower index wins and the result is 4.
    static constexpr int32_t kDirections[4] = {2, 4, 1, 3};
    for (size_t i = 0; i < 4; ++i) {
      if (Flag(i)) return kDirections[i];
    }
    return 0;
  }
};

// Hands back the filter it was given, so a factory line can create and set it in one expression.
TCommonFilter* Reversed(TCommonFilter* filter, bool reverse) {
  filter->Reverse = reverse;
  return filter;
}

TDrawFilter* MakeShape(const TEffectOptions& o) {
  // The centre comes in percent of the picture: 50 becomes 0.5.
  const float cx = static_cast<float>(o.Int(0) * 0.01);
  const float cy = static_cast<float>(o.Int(1) * 0.01);
  const bool reverse = o.Flag(0);
  if (o.Flag(2)) return new TCircleFilter(cx, cy, reverse);
  if (o.Flag(3)) return Reversed(new TRhombFilter(cx, cy), reverse);
  if (o.Flag(4)) return Reversed(new TSquareFilter(cx, cy), reverse);
  return nullptr;
}

TDrawFilter* MakeGates(const TEffectOptions& o) {
  // Flags are tried in index order and the first one set wins. Flags 0 and 1 are the reversed
  // forms of 4 and 5. With none set the result is null, which GETFILTER passes on.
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

// The clock with flag 6; otherwise the broom whose direction the first set flag names, moved on by
// 8 (run backwards) with flag 1.
TDrawFilter* MakeHourHand(const TEffectOptions& o, TSize size) {
  if (o.Flag(6)) return new TClockEffect(0.5f, 0.5f, o.Flag(1));
  // Pairs of flag index and broom number, tried in this order. Flags 1 and 4 together give 8 + 5 =
  // 13.
  static constexpr std::pair<size_t, int32_t> kDirections[8] = {
      {2, 8}, {3, 1}, {4, 5}, {5, 4}, {7, 2}, {8, 7}, {9, 3}, {10, 6}};
  const int32_t base = o.Flag(1) ? 8 : 0;
  // A share of the mean of the two sides: 800 x 600 with a factor of 0.5 gives 700 * 0.5 = 350.
  // The sum is taken in double so that large sizes do not overflow.
  const float distance =
      static_cast<float>((double(size.cx) + size.cy) * 0.5 * static_cast<double>(o.Float(0)));
  for (const auto& [flag, n] : kDirections) {
    if (o.Flag(flag)) return new TBroomEffect(base + n, distance);
  }
  return nullptr;
}

TDrawFilter* MakeCurling(const TEffectOptions& o, TSize size) {
  // The eight flags form four pairs that share a direction and differ in kind: 3 and 4 both mean
  // direction 4, but 3 gives kind 14 and 4 gives kind 15. Flag 1 adds 4 to the direction, so flags
  // 1 and 3 give kind 14 with number 8.
  const int32_t kind = o.Flag(2) || o.Flag(4) || o.Flag(7) || o.Flag(9) ? 15 : 14;
  static constexpr std::pair<size_t, int32_t> kDirections[8] = {
      {2, 3}, {3, 4}, {4, 4}, {5, 3}, {6, 1}, {7, 2}, {8, 2}, {9, 1}};
  int32_t d = 1;
  for (const auto& [flag, n] : kDirections) {
    if (o.Flag(flag)) {
      d = n;
      break;
    }
  }
  auto* filter = new TRollEffect2(kind, (o.Flag(1) ? 4 : 0) + d);
  filter->FullTurn = o.Int(0) == 1;
  // The factor comes from the project text: a product beyond an integer saturates, and one that
  // is not a number gives the smallest radius.
  filter->Radius = std::max(TRUNCSAT(double(size.cx) * static_cast<double>(o.Float(0))), 2);
  filter->BackColoring = o.Flag(10);
  filter->BackColor = INTTOFCOLOR(static_cast<uint32_t>(o.Int(1)));
  filter->DepthFlag = o.Flag(11);
  filter->DepthFactor = o.Float(1);
  return filter;
}

TDrawFilter* MakeMosaic(const TEffectOptions& o) {
  auto* filter = new TRandomFilter(o.Int(0), o.Int(1), static_cast<uint32_t>(o.Int(3)));
  // The spread sets how sharply cells appear. At 1 a cell's fade takes 256 of 356 level steps,
  // most of the transition; at 1000 it takes 256 of 100256, so cells practically pop in one by
  // one.
  filter->Spread = o.Int(2) >= 100 ? 1000.0f : static_cast<float>(o.Int(2));
  return filter;
}

TTransitionFilter* GetTransitionFilter(const TRect& rect, const TTesEffect* effect, double length,
                                       double edgeFactor, TDrawItem* item, bool flag) {
  return GETFILTER(rect, effect, length, edgeFactor, item, flag);
}

// What InitUnit found in the hooks, held for DoneUnit to put back.
TGetTransitionFilterProc PreviousTransitionFilter = nullptr;
TAllocD3DEffecterProc PreviousEffecter = nullptr;

TCustomD3DEffecter* AllocEffecter(T3DScreen* screen, TRenderTargetManager* pool) {
  return new TD3DEffecter(screen, pool);
}

// The seam at the effecter's left and top edges is hidden by drawing 2 pixels beyond them.
constexpr float EDGEMOVE = 2.0f;
// Side of the square scratch target in COPYRECT, and so the largest piece copied in one go.
constexpr int32_t SCRATCHSIZE = 256;
// Bounds both the band that RenderInto clears beyond the slide and the reach of EXPANDIFNEED, so
// repeated edges land in cleared texels.
constexpr int32_t MAXEXPAND = CELLBAND;
// What a cell shows where its slide draws nothing.
constexpr TFColorA CELLBACKGROUND{128, 128, 128, 0};

uint8_t AlphaOf(float v) {
  // Written negated so that a value that is not a number gives 0 too; casting it, or a negative
  // one, to a byte would be undefined. Fractions are dropped: 0.9 gives 0.
  if (!(v > 0)) return 0;
  return static_cast<uint8_t>(std::min(v, 255.0f));
}

TFColorA WhiteWithAlpha(float v) {
  const uint8_t a = AlphaOf(v);
  return {255, 255, 255, a};
}

// The value goes into the colour, not the opacity: 128 gives an opaque mid grey here, while
// WhiteWithAlpha gives white at opacity 128.
TFColorA GreyOf(float v) {
  const uint8_t g = AlphaOf(v);
  return {g, g, g, 255};
}

}  // namespace

// --- TD3DTriController and TD3DTriTile

TEffTile* TD3DTriController::ALLOCTILE(const TRect& rect, TPoint origin) {
  return new TD3DTriTile(this, rect, origin);
}

TRect TD3DTriController::GETVIEWPORT() { return Effecter ? Effecter->VIEWPORT() : TRect{}; }

TD3DTriTile::TD3DTriTile(TD3DTriController* controller, const TRect& rect, TPoint origin)
    : TEffTile(controller, rect, origin), Effecter(controller->Effecter) {}

void TD3DTriTile::DISPOSE() {
  // Has to come before the base's part: it takes the tile off OpenTiles, which would otherwise
  // keep a pointer to a disposed tile.
  DISCARD();
  TEffTile::DISPOSE();
}

void TD3DTriTile::BEGINDRAW(bool textured, bool flag) {
  // A filter that raised between this tile's begin and end left its batch behind; drawing it
  // now would mix last frame's triangles into this one.
  if (!SP_ASSERT(!Batch, "Dev3DEffects2: TD3DTriTile.BeginDraw with a batch open")) DISCARD();
  Batch = Effecter->LOCKVERTEX(Origin.X, Origin.Y, textured);
  Flag = flag;
  // A tile is on this list exactly while its Batch is set. DISCARDBATCHES depends on that to find
  // open tiles and to come to an end.
  Effecter->OpenTiles.push_back(this);
}

void TD3DTriTile::ENDDRAW() {
  if (!SP_ASSERT(Batch, "Dev3DEffects2: TD3DTriTile.EndDraw without a batch")) return;
  // The tile lets go of the batch and leaves the list before painting, so if ENDPAINT raises, the
  // tile counts as closed and a later BEGINDRAW starts afresh.
  TVertexBuffer* batch = std::exchange(Batch, nullptr);
  std::erase(Effecter->OpenTiles, this);
  Effecter->UNLOCKVERTEX(batch);
}

void TD3DTriTile::DISCARD() {
  // Doing nothing without a batch lets DISPOSE call this at any time.
  if (!Batch) return;
  Batch->CANCELPAINT();
  Batch = nullptr;
  std::erase(Effecter->OpenTiles, this);
}

void TD3DTriTile::Add(const T3DPoint (&points)[3], const TFColorA (&colours)[3],
                      const TFloatPoint* texture) {
  ++TRICOUNT;
  if (!SP_ASSERT(Batch, "Dev3DEffects2: triangle outside BeginDraw")) return;
  // Colour triangles, and batches without a texture stage, get empty coordinate spans. With
  // CellOrigin (100, 50), a texture point (130, 70) reads texel (30, 20).
  const int32_t stages = texture && Batch->STAGES() > 0 ? 1 : 0;
  const TPoint origin = Effecter->CellOrigin;
  TFloatPoint coords[3];
  std::span<const TFloatPoint> perVertex[3];
  for (int i = 0; i < 3; ++i) {
    // Texels of the cell: its texel (0, 0) shows the device pixel at the cell's origin.
    if (stages) coords[i] = {texture[i].X - origin.X, texture[i].Y - origin.Y};
    perVertex[i] = std::span<const TFloatPoint>(&coords[i], static_cast<size_t>(stages));
  }
  Batch->ADDSLICEDTRIANGLE(stages, colours, points, perVertex);
}

void TD3DTriTile::ADDTRANSTRIANGLE(TTriPoints points) {
  // Blended over what lies under it, a triangle with no opacity at any corner changes no pixel.
  if (AlphaOf(points[0].V) == 0 && AlphaOf(points[1].V) == 0 && AlphaOf(points[2].V) == 0) return;
  const TRect& edge = Effecter->InitRect;
  T3DPoint positions[3];
  TFloatPoint texture[3];
  TFColorA colours[3];
  for (int i = 0; i < 3; ++i) {
    float x = points[i].X, y = points[i].Y;
    // Just corners exactly on the edge move: with Left at 0, x = 0 becomes -2 while 0.5 stays. The
    // texture point takes the moved position as well, so the picture is extended rather than
    // stretched.
    if (x == static_cast<float>(edge.Left)) x -= EDGEMOVE;
    if (y == static_cast<float>(edge.Top)) y -= EDGEMOVE;
    positions[i] = {x, y, 0};
    texture[i] = {x, y};
    colours[i] = WhiteWithAlpha(points[i].V);
  }
  Add(positions, colours, texture);
}

void TD3DTriTile::ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) {
  // The V of the points is ignored here; opacity comes from the alpha of the corner colours.
  const T3DPoint positions[3] = {
      {points[0].X, points[0].Y, 0}, {points[1].X, points[1].Y, 0}, {points[2].X, points[2].Y, 0}};
  const TFColorA colours[3] = {colors[0], colors[1], colors[2]};
  Add(positions, colours, nullptr);
}

void TD3DTriTile::ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) {
  const T3DPoint positions[3] = {
      {dest[0].X, dest[0].Y, 0}, {dest[1].X, dest[1].Y, 0}, {dest[2].X, dest[2].Y, 0}};
  TFloatPoint texture[3];
  TFColorA colours[3];
  for (int i = 0; i < 3; ++i) {
    // Where to read comes from the source and where to draw from the destination, so the two may
    // differ in place and shape. The V of the source sets the grey; that of the destination is not
    // read.
    texture[i] = {source[i].X - Origin.X, source[i].Y - Origin.Y};
    colours[i] = GreyOf(source[i].V);
  }
  Add(positions, colours, texture);
}

void TD3DTriTile::ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) {
  const T3DPoint positions[3] = {{points[0].X, points[0].Y, points[0].Z},
                                 {points[1].X, points[1].Y, points[1].Z},
                                 {points[2].X, points[2].Y, points[2].Z}};
  const TFColorA colours[3] = {colors[0], colors[1], colors[2]};
  Add(positions, colours, nullptr);
}

void TD3DTriTile::ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) {
  // Same as the flat version, except that the destination keeps its depth instead of lying at 0.
  const T3DPoint positions[3] = {{dest[0].X, dest[0].Y, dest[0].Z},
                                 {dest[1].X, dest[1].Y, dest[1].Z},
                                 {dest[2].X, dest[2].Y, dest[2].Z}};
  TFloatPoint texture[3];
  TFColorA colours[3];
  for (int i = 0; i < 3; ++i) {
    texture[i] = {source[i].X - Origin.X, source[i].Y - Origin.Y};
    colours[i] = GreyOf(source[i].V);
  }
  Add(positions, colours, texture);
}

// --- TD3DEffecter

TD3DEffecter::TD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool)
    : Screen(screen),
      SharedPool(sharedPool),
      OwnPool(new TRenderTargetManager(false)),
      MapBatch(new TVertexBuffer(screen, true)),
      ColorBatch(new TVertexBuffer(screen, true)),
      Controller(new TD3DTriController(this)) {
  // Map triangles carry grey in their colour, so the batch takes whole vertex colours.
  MapBatch->SETCOLOREDQUAD(true);
  ColorBatch->SETCOLOREDQUAD(true);
  const TRect device = screen ? screen->DEVICERECT() : TRect{};
  // A first size for the pool, empty without a screen; INIT replaces it with the size of its
  // rectangle.
  OwnPool->SETSIZE({device.Width(), device.Height()});
}

void TD3DEffecter::DISPOSE() {
  // The order matters: open batches are cancelled while tiles and batches still exist, cells go
  // back before OwnPool, which may have lent them, is freed, and the controller goes before the
  // batches its tiles point to.
  DISCARDBATCHES();
  CLEARCELLS();
  FreeAndNil(Controller);
  FreeAndNil(MapBatch);
  FreeAndNil(ColorBatch);
  FreeAndNil(Scratch);
  FreeAndNil(OwnPool);
  TCustomD3DEffecter::DISPOSE();
}

void TD3DEffecter::INIT(const TRect& rect) {
  OwnPool->SETSIZE({rect.Width(), rect.Height()});
  InitRect = rect;
  // Two edges each way make one column and one row, so a single tile covers the rectangle.
  const float cols[2] = {static_cast<float>(rect.Left), static_cast<float>(rect.Right)};
  const float rows[2] = {static_cast<float>(rect.Top), static_cast<float>(rect.Bottom)};
  // The tiles go: none may keep a batch of the old rectangle.
  DISCARDBATCHES();
  Controller->INIT(cols, rows);
}

void TD3DEffecter::SETVIEWPORT(const TRect& rect) {
  Viewport = rect;
  // An unchanged rectangle keeps the tiles and the pool's size; INIT would rebuild them on each
  // call.
  if (rect != InitRect) INIT(rect);
}

void TD3DEffecter::INITCELLS(bool two) {
  // Two cells come from the shared pool and stay null without one, which KEEPCELLS and
  // DRAWTOBUFFER check for. A single cell comes from the effecter's own pool. Slots already filled
  // are left as they are.
  if (two) {
    for (TRenderTargetTexture*& cell : Cells)
      if (!cell) cell = SharedPool ? SharedPool->GETTARGET(Screen) : nullptr;
    return;
  }
  if (Kept) CLEARCELLS();
  if (!Cells[0]) Cells[0] = OwnPool->GETTARGET(Screen);
}

void TD3DEffecter::CLEARCELLS() {
  KeptCell = nullptr;
  // The pool may have been resized while kept cells were out.
  const bool kept = std::exchange(Kept, false);
  for (TRenderTargetTexture*& cell : Cells) {
    // The slot is emptied before the target is handed on, so it does not point at a target that
    // belongs to the pool again or is freed.
    TRenderTargetTexture* taken = std::exchange(cell, nullptr);
    if (!taken) continue;
    if (TRenderTargetManager* lender = taken->LENDER())
      kept ? lender->GIVEBACK(taken) : lender->RETURNTARGET(taken);
    else
      Free(taken);
  }
}

void TD3DEffecter::KEEPCELLS() {
  // Keeping makes sense just for a full pair; with one missing, the other is given up too.
  if (!Cells[0] || !Cells[1]) {
    CLEARCELLS();
    return;
  }
  Kept = true;
  // Remembered so that CELLSINTACT can tell whether a cell lost its contents since: any change in
  // the count makes the pair unusable.
  for (int32_t i = 0; i < 2; ++i) KeptLosses[i] = Cells[i]->LOSSES();
}

bool TD3DEffecter::CELLSINTACT() const {
  if (!Kept) return false;
  for (int32_t i = 0; i < 2; ++i)
    if (!Cells[i] || !Cells[i]->GPUTEXTURE() || Cells[i]->LOSSES() != KeptLosses[i]) return false;
  return true;
}

TCustomTexture* TD3DEffecter::GETBUFFER(int32_t index) const {
  if (index < 0 || index > 1) return nullptr;
  return Cells[index];
}

void TD3DEffecter::DISCARDBATCHES() {
  // DISCARD takes each tile off the list.
  while (!OpenTiles.empty()) OpenTiles.back()->DISCARD();
}

TVertexBuffer* TD3DEffecter::LOCKVERTEX(int32_t, int32_t, bool textured) {
  if (textured) {
    // A cell chosen through KEPTCONTROLLER takes precedence over the effecter's own first cell.
    // The origin arguments are unused, as Add shifts the coordinates itself.
    TCustomTexture* cell = KeptCell ? KeptCell : Cells[0];
    MapBatch->BEGINPAINT({&cell, 1}, 1);
    return MapBatch;
  }
  ColorBatch->BEGINPAINT({}, 0);
  return ColorBatch;
}

void TD3DEffecter::UNLOCKVERTEX(TVertexBuffer* batch) {
  if (batch) batch->ENDPAINT();
}

void TD3DEffecter::RestoreScreen(const TClipStateInfo& clip) {
  // With targets stacked the clip belongs to the target, so it comes back after its matrices.
  const bool clipAfter = Screen->GETRTCOUNT() > 1;
  if (!clipAfter) Screen->RESTORECLIPSTATE(clip);
  const TRect device = Screen->DEVICERECT();
  const int32_t width = device.Width(), height = device.Height();
  if (Screen->GETRTCOUNT() > 1) {
    // Another target is still open beneath the one just closed: the matrices have to fit its size
    // and offset, not the device's, or the outer rendering would go on in the wrong place.
    const TRect target = Screen->GETRTRECT();
    const TPoint offset = Screen->TARGETOFFSET();
    Screen->SETMATRICES(offset.X, offset.Y, target.Width(), target.Height(), width, height);
  } else {
    Screen->SETMATRICES(0, 0, width, height, width, height);
  }
  if (clipAfter) Screen->RESTORECLIPSTATE(clip);
}

TRect TD3DEffecter::RenderInto(TCustomTexture* target, TFColorA background, const TDrawProc& draw) {
  if (!target || !Screen || !Screen->GETINITED()) return {};
  const TSize size = target->SIZE();
  TRect r;
  // The cell lies with its corner on that of InitRect, and what it shares with the viewport is the
  // part that can be rendered. A 1024 x 1024 cell at (0, 0) under a 1920 x 1080 viewport gives
  // 1024 x 1024. An empty result tells callers that nothing was drawn.
  const TRect placed{InitRect.Left, InitRect.Top, InitRect.Left + size.cx, InitRect.Top + size.cy};
  if (!INTERSECTRECT(r, placed, Viewport) || r.IsEmpty()) return {};
  TClipStateInfo clip;
  Screen->STORECLIPSTATE(clip);
  // A target whose GPU side cannot be made is not pushed: nothing to render into.
  const int32_t depth = Screen->GETRTCOUNT();
  Screen->SETRENDERTARGET(target, r.Left, r.Top);
  if (Screen->GETRTCOUNT() <= depth) return {};
  // Only the slide's part and the band beyond it that edge moves, filtering and expansion
  // read are cleared: a full 2048 x 2048 cell would cost more than the slide itself.
  const TRect used{0, 0, std::min(size.cx, r.Width() + MAXEXPAND),
                   std::min(size.cy, r.Height() + MAXEXPAND)};
  Screen->CLEAREX(background, used);
  try {
    if (draw) draw();
  } catch (...) {
    // The target is closed and the screen put back before the exception travels on; otherwise
    // later drawing would still go into the cell.
    Screen->SETRENDERTARGET(nullptr);
    RestoreScreen(clip);
    throw;
  }
  // What the scene drew beyond the viewport does not belong to the slide's picture.
  const TRect right{r.Width(), 0, used.Right, used.Bottom};
  // Stops at the slide's width, because the strip to the right already covers the corner.
  const TRect below{0, r.Height(), r.Width(), used.Bottom};
  if (!right.IsEmpty()) Screen->CLEAREX(background, right);
  if (!below.IsEmpty()) Screen->CLEAREX(background, below);
  // Closed before RestoreScreen, which picks its matrices by the targets still open.
  Screen->SETRENDERTARGET(nullptr);
  RestoreScreen(clip);
  return r;
}

void TD3DEffecter::DRAWTOBUFFER(const TDrawProc& draw, bool wide) {
  TRenderTargetTexture* target = Cells[Swapped ? 1 : 0];
  if (!SP_ASSERT(target, "Dev3DEffects2: DrawToBuffer without a cell")) return;
  const TRect r = RenderInto(target, {0, 0, 0, 0}, draw);
  if (r.IsEmpty()) return;
  // Follows cell 0, the one LOCKVERTEX binds when no kept cell is chosen.
  if (!Swapped) CellOrigin = {r.Left, r.Top};
  EXPANDIFNEED(target, {0, 0, r.Width(), r.Height()}, wide);
}

TEffController* TD3DEffecter::GETEFFECTCONTROLLER(const TDrawProc& draw, bool expandEdges) {
  // A slide effect's kept cell must not take another picture behind its back.
  if (Kept || !Cells[0]) INITCELLS(false);
  // Makes LOCKVERTEX use the cell rendered here instead of one left from KEPTCONTROLLER.
  KeptCell = nullptr;
  const TRect r = RenderInto(Cells[0], CELLBACKGROUND, draw);
  if (!r.IsEmpty()) {
    CellOrigin = {r.Left, r.Top};
    if (expandEdges) EXPANDIFNEED(Cells[0], {0, 0, r.Width(), r.Height()}, false);
  }
  return Controller;
}

TRect TD3DEffecter::RENDERKEPT(TCustomTexture* target, const TDrawProc& draw, bool cell,
                               bool expandEdges) {
  // Leaves CellOrigin alone: the top left corner of the returned rectangle is the origin to give
  // KEPTCONTROLLER when this target is drawn.
  const TRect r = RenderInto(target, cell ? CELLBACKGROUND : TFColorA{0, 0, 0, 0}, draw);
  if (cell && expandEdges && !r.IsEmpty())
    EXPANDIFNEED(target, {0, 0, r.Width(), r.Height()}, false);
  return r;
}

TEffController* TD3DEffecter::KEPTCONTROLLER(TCustomTexture* cell, TPoint origin) {
  if (!cell) return nullptr;
  // Stays in force until GETEFFECTCONTROLLER or CLEARCELLS resets it. The cell is borrowed, so it
  // has to live until then.
  KeptCell = cell;
  CellOrigin = origin;
  return Controller;
}

void TD3DEffecter::COPYRECT(TCustomTexture* target, const TRect& src, TPoint dest) {
  if (!target || !Screen || !Screen->GETINITED() || src.IsEmpty()) return;
  T3DRenderer* renderer = Screen->RENDERER();
  // Made at the first copy and kept until DISPOSE. The detour is needed because source and
  // destination are the same texture, which cannot be read while it is being rendered into.
  if (!Scratch) Scratch = new TRenderTargetTexture(Screen, {SCRATCHSIZE, SCRATCHSIZE}, false);
  TClipStateInfo clip;
  Screen->STORECLIPSTATE(clip);
  // Exact copies: texels are read unfiltered and written over a cleared area by the maximum of
  // source and destination, so alpha is neither blended nor filtered.
  const bool filter = target->PointFilter;
  target->PointFilter = true;
  Scratch->PointFilter = true;
  renderer->SETBLENDOPERATION(1);
  const TFColorA clear{0, 0, 0, 0};
  auto quad = [&](TCustomTexture* from, const TRect& area, TPoint to) {
    const float w = static_cast<float>(area.Width()), h = static_cast<float>(area.Height());
    // Without clearing, the maximum would keep old texels brighter than the copied ones.
    Screen->CLEAREX(clear, {to.X, to.Y, to.X + area.Width(), to.Y + area.Height()});
    Screen->DRAWQUAD(from, {static_cast<float>(to.X), static_cast<float>(to.Y), 0}, {w, 0, 0},
                     {0, h, 0},
                     {static_cast<float>(area.Left), static_cast<float>(area.Top),
                      static_cast<float>(area.Right), static_cast<float>(area.Bottom)});
  };
  auto pushed = [&](TCustomTexture* texture) {
    const int32_t depth = Screen->GETRTCOUNT();
    Screen->SETRENDERTARGET(texture, 0, 0);
    // A target that could not be opened must not be closed either, as that would close the one
    // beneath it.
    return Screen->GETRTCOUNT() > depth;
  };
  // A piece of src, where it waits in the scratch target and where it goes.
  struct TPiece {
    TRect From;
    TPoint Parked;
    TPoint To;
  };
  std::vector<TPiece> pass;
  // Every switch of render target costs the renderer a flush, so the pieces of a strip share
  // one trip through the scratch target, laid out in shelves. Copies onto an overlapping area
  // keep one piece a trip: a later piece may read what an earlier one wrote.
  TRect common;
  const bool overlapping =
      INTERSECTRECT(common, src, {dest.X, dest.Y, dest.X + src.Width(), dest.Y + src.Height()});
  auto flush = [&] {
    if (pass.empty()) return;
    if (pushed(Scratch)) {
      for (const TPiece& piece : pass) quad(target, piece.From, piece.Parked);
      Screen->SETRENDERTARGET(nullptr);
      if (pushed(target)) {
        for (const TPiece& piece : pass)
          quad(Scratch,
               {piece.Parked.X, piece.Parked.Y, piece.Parked.X + piece.From.Width(),
                piece.Parked.Y + piece.From.Height()},
               piece.To);
        Screen->SETRENDERTARGET(nullptr);
      }
    }
    // Emptied even when a target could not be opened: those pieces are given up, not retried.
    pass.clear();
  };
  int32_t shelfX = 0, shelfY = 0, shelfHeight = 0;
  for (int32_t y = src.Top; y < src.Bottom; y += SCRATCHSIZE) {
    for (int32_t x = src.Left; x < src.Right; x += SCRATCHSIZE) {
      const TRect piece{x, y, std::min(x + SCRATCHSIZE, src.Right),
                        std::min(y + SCRATCHSIZE, src.Bottom)};
      // The shelf is full, so the next one starts below its tallest piece. A 600 x 1 row splits
      // into widths 256, 256 and 88, parked at (0, 0), (0, 1) and (0, 2), and takes one trip.
      if (shelfX + piece.Width() > SCRATCHSIZE) {
        shelfY += shelfHeight;
        shelfX = shelfHeight = 0;
      }
      if (shelfY + piece.Height() > SCRATCHSIZE || (overlapping && !pass.empty())) {
        flush();
        shelfX = shelfY = shelfHeight = 0;
      }
      pass.push_back({piece, {shelfX, shelfY}, {dest.X + (x - src.Left), dest.Y + (y - src.Top)}});
      shelfX += piece.Width();
      shelfHeight = std::max(shelfHeight, piece.Height());
    }
  }
  flush();
  renderer->SETBLENDOPERATION(0);
  target->PointFilter = filter;
  RestoreScreen(clip);
}

void TD3DEffecter::EXPANDIFNEED(TCustomTexture* target, const TRect& rect, bool wide) {
  if (!target || rect.IsEmpty()) return;
  const TSize size = target->SIZE();
  if (!wide) {
    // One extra column and one extra row are enough here; the texel diagonally beyond the corner
    // stays as cleared.
    if (rect.Right < size.cx)
      COPYRECT(target, {rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, {rect.Right, rect.Top});
    if (rect.Bottom < size.cy)
      COPYRECT(target, {rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom},
               {rect.Left, rect.Bottom});
    return;
  }
  // After step k the edge repeats over 2^(k+1) - 1 further pixels; the steps stop at 31.
  auto extra = [](int32_t room) {
    const int32_t n = std::min(room + 1, MAXEXPAND);
    int32_t done = 0;
    // Finds the largest number of the form 2^m - 1 that fits: 10 gives 7.
    for (int32_t k = 0; (2 << k) - 1 <= n; ++k) done = (2 << k) - 1;
    return done;
  };
  // Limited again because extra works with room + 1: a room of 2 yields 3, one more than there is.
  const int32_t right = std::min(extra(size.cx - rect.Right), size.cx - rect.Right);
  for (int32_t width = 1; width <= right; width *= 2) {
    const int32_t from = rect.Right - 1;
    // Each pass copies the edge with what earlier passes added, doubling the run. With rect.Right
    // = 100 and right = 7, column 99 goes to 100, then 99 to 100 go to 101 and 102, then 99 to 102
    // go to 103 through 106. The minimum trims the last pass when right is not of that form.
    const int32_t copy = std::min(width, rect.Right + right - (from + width));
    if (copy > 0)
      COPYRECT(target, {from, rect.Top, from + copy, rect.Bottom}, {from + width, rect.Top});
  }
  // The rows are copied at the widened width, so the corner beyond both edges is filled too.
  const int32_t widened = rect.Right + right;
  const int32_t below = std::min(extra(size.cy - rect.Bottom), size.cy - rect.Bottom);
  for (int32_t height = 1; height <= below; height *= 2) {
    const int32_t from = rect.Bottom - 1;
    const int32_t copy = std::min(height, rect.Bottom + below - (from + height));
    if (copy > 0)
      COPYRECT(target, {rect.Left, from, widened, from + copy}, {rect.Left, from + height});
  }
}

TDrawFilter* GETFILERCLASS(TSize size, const TTesEffect* effect, double, TDrawItem* item,
                           bool flag) {
  // Null means that no filter applies. The kinds that need a direction also return it when none of
  // their four flags is set.
  if (!effect) return nullptr;
  const TEffectOptions o{*effect};
  switch (effect->Kind) {
    case ekHourHand:
      return MakeHourHand(o, size);
    case ekCurling:
      return MakeCurling(o, size);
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
    case ekFlip: {
      const int32_t direction = o.FirstDirection();
      return direction ? new TOverturnEffect(direction, o.Float(0), o.Flag(4), o.Flag(5)) : nullptr;
    }
    case ekSwap: {
      const int32_t direction = o.FirstDirection();
      return direction ? new TTwoSlidesEffect(direction, o.Float(0), o.Float(1), o.Float(2))
                       : nullptr;
    }
    case ekCustom:
      // The hook's answer is final, even a null one; the dissolve stands in just when no hook is
      // set.
      if (GETSLIDEFILTER) return GETSLIDEFILTER(item, effect->Section, flag);
      return new TAlphaFilter;
    // Every kind the factory cannot serve dissolves.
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
    // Filters are unusable before INIT; TRandomFilter, for one, has no delays to draw. The soft
    // edge is a share of the width: 800 with a factor of 0.1 gives 80 pixels.
    filter->INIT(rect, static_cast<float>(length), static_cast<float>(width * edgeFactor));
  }
  return filter;
}

namespace Dev3DEffects2 {

void InitUnit() {
  // Saved before being replaced. There is one slot per hook, so a second InitUnit without DoneUnit
  // between them would save this unit's own procedures and lose the earlier ones.
  PreviousTransitionFilter = GETTRANSITIONFILTER;
  GETTRANSITIONFILTER = GetTransitionFilter;
  PreviousEffecter = ALLOCD3DEFFECTER;
  ALLOCD3DEFFECTER = AllocEffecter;
}

void DoneUnit() {
  ALLOCD3DEFFECTER = PreviousEffecter;
  GETTRANSITIONFILTER = PreviousTransitionFilter;
}

}  // namespace Dev3DEffects2

}  // namespace sp
