/*
 * Turns paths and polygons into painted pixels. A painting runs from BEGINPAINT or BEGINPAINTEX
 * through ADDPATH or ADDPOLIGON to ENDPAINT, which gives the bitmap away. Points are transformed
 * and limited, curves are cut into short lines, and the result goes straight to the outline for a
 * fill, or by way of StrokePoints for a pen. The rasteriser then hands rows of coverage to
 * DOSCANLINE through the outline's callback, and the colour or gradient is blended into the bitmap
 * there.
 */
#include "imaging/vector/mvRasterizerUtils.h"

#include <algorithm>
#include <cmath>

#include "base/core/AssertHook.h"
#include "base/math/mvSplines.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

TFColorA TLinearGradient::GETCOLOR(TFloatPoint p) const {
  // The projection of p - Origin on the vector (V, -U), times Scale, is the table index; points
  // beyond either end take the end colour.
  const double t = ((double(p.X) - Origin.X) * V - (double(p.Y) - Origin.Y) * U) * Scale;
  const double clamped = std::clamp(std::nearbyint(t), 0.0, 1024.0);
  // std::clamp lets NaN through, so it is caught here, before a conversion to an index that would
  // be undefined.
  return Table[std::isnan(clamped) ? 0 : size_t(clamped)];
}

float REST(float v) {
  // At 2^26 a coordinate counted in 1/16 pixels is 2^30, still within 32 bits. NaN fails this
  // comparison and comes out as -2^26.
  if (std::fabs(v) <= 67108863.0f) return v;
  return v > 0 ? 67108864.0f : -67108864.0f;
}


TRasterHelper::TRasterHelper() : Rasterizer(new TRasterizer), Outline(new TOutline) {
  // The callback holds a plain pointer to this helper, so the outline must not be rasterised once
  // the helper is gone.
  Outline->OnScanLine = [this](TOutline* outline, int32_t y, int32_t x1, int32_t x2,
                               std::span<uint16_t> coverage) {
    DOSCANLINE(outline, y, x1, x2, coverage);
  };
  RESETTRANSFORM();
}

void TRasterHelper::DISPOSE() {
  if (Bitmap) {
    SP_ASSERT(false, "Previous TRasterHelper.BeginPaint not Closed");
    FreeAndNil(Bitmap);
  }
  Rasterizer.Reset();
  Outline.Reset();
  TRefObject::DISPOSE();
}

void TRasterHelper::RESETTRANSFORM() {
  Transform = {};
  MatrixUsed = false;
}

void TRasterHelper::SETMATRIXTRANSFORM(const TMatrix& m) {
  Matrix = m;
  MatrixUsed = true;
  // The lambda reads Matrix when a point is transformed, not now, so ADDMATRIXTRANSFORM need only
  // change the member.
  Transform = [this](TFloatPoint p) {
    TFloatPoint r;
    MATRIXPT(Matrix, p.X, p.Y, r.X, r.Y);
    return r;
  };
}

void TRasterHelper::ADDMATRIXTRANSFORM(const TMatrix& m) {
  if (!MatrixUsed) SETMATRIXTRANSFORM(UNITMATRIX);
  Matrix = MULMATRIX(Matrix, m);
}

void TRasterHelper::SETTRANSFORM(TPointTransform transform) {
  Transform = std::move(transform);
  MatrixUsed = false;
}

void TRasterHelper::BEGINPAINTEX(int32_t w, int32_t h, TFColorA colour) {
  if (Bitmap) {
    SP_ASSERT(false, "Previous TRasterHelper.BeginPaint not Closed");
    FreeAndNil(Bitmap);
  }
  if (w < 1 || h < 1) {
    SP_ASSERT(false, "TRasterHelper.BeginPaint: W or H = 0");
    return;
  }
  Bitmap = new TDirectBitmap(w, h, PF_BGRA8);
  Bitmap->FILLRECT(Bitmap->BOUNDS(), colour);
}

void TRasterHelper::BEGINPAINT(int32_t w, int32_t h) {
  TFColorA background = Color;
  background.A = 0;
  BEGINPAINTEX(w, h, background);
}

TDirectBitmap* TRasterHelper::ENDPAINT() {
  if (!Bitmap) SP_ASSERT(false, "No Previous Call of TRasterHelper.BeginPaint");
  return std::exchange(Bitmap, nullptr);
}

TFloatPoint TRasterHelper::Condition(float x, float y) const {
  TFloatPoint p{x, y};
  if (Transform) p = Transform(p);
  return {REST(p.X), REST(p.Y)};
}

void TRasterHelper::SinkStart(TFloatPoint p) {
  if (Stroking)
    _STARTPOINT(p);
  else
    Outline->STARTPOINT(p);
}

void TRasterHelper::SinkAdd(TFloatPoint p) {
  if (Stroking)
    _ADDPOINT(p);
  else
    Outline->ADDPOINT(p);
}

void TRasterHelper::_STARTPOINT(TFloatPoint p) {
  _CLOSECONTOUR();
  StrokePoints.push_back(p);
}

void TRasterHelper::_ADDPOINT(TFloatPoint p) { StrokePoints.push_back(p); }

// Emits one side of the stroke by shifting both ends of each segment sideways by half the pen
// width. The backward pass walks the same points in reverse, which turns the shift to the other
// side.
void TRasterHelper::StrokePass(bool forward, bool& started) {
  const int32_t n = int32_t(StrokePoints.size());
  TFloatPoint prev = forward ? StrokePoints[0] : StrokePoints[n - 1];
  bool firstOfPass = true;
  const auto emit = [&](TFloatPoint p) {
    if (!started) {
      Outline->STARTPOINT(p);
      started = true;
    } else if (firstOfPass && !forward && PenMode == PEN_RING) {
      // A ring's second side is a contour of its own, running the other way, so that under nonzero
      // winding the two cancel inside the ring. Otherwise the second side continues the first,
      // making one closed band.
      Outline->STARTPOINT(p);
    } else {
      Outline->ADDPOINT(p);
    }
    firstOfPass = false;
  };
  for (int32_t k = 0; k < n - 1; ++k) {
    const TFloatPoint a = prev;
    const TFloatPoint b = forward ? StrokePoints[k + 1] : StrokePoints[n - 2 - k];
    const float len = GETVECTORLEN(GETFLATVECTOR(a, b));
    // The vector is perpendicular to the segment. From (0, 0) to (10, 0) with pen width 4 it is
    // (0, -10), the divisor is 10 × 2 / 4 = 5, and the offset is (0, -2).
    const TFlatVector o = NORMALIZEFLATVECTORBY({b.Y - a.Y, a.X - b.X}, len * 2 / PenWidth);
    emit({a.X + o.X, a.Y + o.Y});
    emit({b.X + o.X, b.Y + o.Y});
    prev = b;
  }
}

void TRasterHelper::_CLOSECONTOUR() {
  if (StrokePoints.size() >= 2 && PenWidth > 0.0001f) {
    bool started = false;
    StrokePass(true, started);
    StrokePass(false, started);
  }
  StrokePoints.clear();
}

namespace {

struct TBox {
  float MinX, MinY, MaxX, MaxY;
};

TBox HullBox(std::span<const TFloatPoint> hull) {
  TBox b{hull[0].X, hull[0].Y, hull[0].X, hull[0].Y};
  for (const TFloatPoint& p : hull) {
    b.MinX = std::min(b.MinX, p.X);
    b.MaxX = std::max(b.MaxX, p.X);
    b.MinY = std::min(b.MinY, p.Y);
    b.MaxY = std::max(b.MaxY, p.Y);
  }
  return b;
}

// De Casteljau halves of a Bezier with n control points, in double precision.
void SplitBezier(std::span<const TFloatPoint> c, TFloatPoint* low, TFloatPoint* high) {
  const size_t n = c.size();
  double x[4], y[4];
  for (size_t i = 0; i < n; ++i) {
    x[i] = c[i].X;
    y[i] = c[i].Y;
  }
  // Each level stores the outer points, then averages neighbours. For x = 0, 4, 8 the low half
  // gets 0, 2, 4 and the high half 4, 6, 8, sharing the midpoint.
  for (size_t level = 0; level < n; ++level) {
    low[level] = {float(x[0]), float(y[0])};
    high[n - 1 - level] = {float(x[n - 1 - level]), float(y[n - 1 - level])};
    for (size_t i = 0; i + 1 < n - level; ++i) {
      x[i] = (x[i] + x[i + 1]) * 0.5;
      y[i] = (y[i] + y[i + 1]) * 0.5;
    }
  }
}

// A curve piece is not divided further once it spans less than 2 pixels both ways.
bool SPLINEBARRIERFUNC(double dx, double dy, void*) {
  return std::fabs(dx) < 2.0 && std::fabs(dy) < 2.0;
}

}  // namespace

bool TRasterHelper::CurveOffCanvas(std::span<const TFloatPoint> hull) const {
  // A piece whose hull lies wholly beside the canvas changes no visible winding when its chord
  // stands in for it; a stroke's offsets and joins stay within half the pen width of its points.
  const float margin = 1 + (Stroking ? PenWidth / 2 : 0);
  const float w = Bitmap ? float(std::min(Bitmap->Width, ClipRect.Right)) : 0;
  const float h = Bitmap ? float(std::min(Bitmap->Height, ClipRect.Bottom)) : 0;
  // A Bezier curve stays within the hull of its control points, so when their box is beside the
  // canvas the curve is too.
  const TBox b = HullBox(hull);
  return b.MaxX < -margin || b.MaxY < -margin || b.MinX > w + margin || b.MinY > h + margin;
}

void TRasterHelper::FlattenPiece(std::span<const TFloatPoint> c, int32_t level) {
  if (CurveOffCanvas(c)) {
    // The start point is already in the sink, so the chord needs just its end.
    SinkAdd(c.back());
    return;
  }
  // A piece much larger than the canvas (a damaged or far-scaled outline) is halved first, so
  // that the parts beside the canvas drop out before they are cut into 2-pixel pieces.
  const float limit = Bitmap ? 4.0f * float(std::max(Bitmap->Width, Bitmap->Height)) + 64 : 64;
  const TBox b = HullBox(c);
  // For a 100 × 50 canvas the limit is 4 × 100 + 64 = 464 pixels. The level cap bounds the
  // recursion whatever the coordinates.
  if (level < 40 && (b.MaxX - b.MinX > limit || b.MaxY - b.MinY > limit)) {
    TFloatPoint low[4], high[4];
    SplitBezier(c, low, high);
    // The low half goes first, as the sink takes points in order along the curve.
    FlattenPiece({low, c.size()}, level + 1);
    FlattenPiece({high, c.size()}, level + 1);
    return;
  }
  T2DSplineParams params;
  params.AddPoint = [this](TFloatPoint p) { SinkAdd(p); };
  params.Barrier = SPLINEBARRIERFUNC;
  params.P0 = c[0];
  params.P1 = c[1];
  params.P2 = c[2];
  if (c.size() == 3) {
    RECSQUARESPLINE2D(params, params.P0, params.P2, 1.0, 0.0, 32);
  } else {
    params.P3 = c[3];
    RECCUBICSPLINE2D(params, params.P0, params.P3, 1.0, 0.0, 32);
  }
}

void TRasterHelper::FlattenCurve(TFloatPoint from, const TPathItem* items, int32_t kind,
                                 TFloatPoint& last) {
  // The start is a copy and already conditioned, so ADDPATH can pass its current point both as
  // from and as last.
  TFloatPoint c[4] = {from};
  const size_t n = kind == PK_QUADRATIC ? 3 : 4;
  for (size_t i = 1; i < n; ++i) c[i] = Condition(items[i - 1].X, items[i - 1].Y);
  last = c[n - 1];
  FlattenPiece({c, n}, 0);
}

void TRasterHelper::Rasterize(int32_t width, int32_t height) {
  if (width > 0 && height > 0) Rasterizer->RASTERIZEOUTLINE(Outline.get(), width, height);
}

bool TRasterHelper::ADDPATH(const TPath& path, bool evenOdd) {
  Outline->RESET();
  Stroking = PenMode != PEN_FILL;
  if (Stroking) {
    if (PenWidth < 0.0001f) return true;
    StrokePoints.clear();
    // Strokes use nonzero winding, since overlapping parts would cancel into holes under even-odd.
    Outline->EvenOdd = false;
  } else {
    Outline->EvenOdd = evenOdd;
  }
  const int32_t count = std::min<int32_t>(path.Count, int32_t(path.Items.size()));
  TFloatPoint current;
  bool needMove = true;
  for (int32_t i = 0; i < count; ++i) {
    const TPathItem& item = path.Items[i];
    if (needMove && item.Kind != PK_MOVETO) return false;
    needMove = false;
    if (item.Kind == PK_CLOSE) {
      // A close adds no point; a filled outline closes its own contour when the next one starts.
      needMove = true;
      continue;
    }
    const TFloatPoint p = Condition(item.X, item.Y);
    switch (item.Kind) {
      case PK_MOVETO:
        SinkStart(p);
        current = p;
        break;
      case PK_LINETO:
        SinkAdd(p);
        current = p;
        break;
      case PK_QUADRATIC:
      case PK_CUBIC: {
        const int32_t needed = item.Kind == PK_QUADRATIC ? 2 : 3;
        // A cubic at item 3 needs items 3 to 5, so count must be at least 6; i then moves to 5 and
        // the loop goes on at 6.
        if (count - i < needed) return false;
        FlattenCurve(current, &item, item.Kind, current);
        i += needed - 1;
        break;
      }
      default:
        SP_ASSERT(false, "Unknown Path Command");
        current = p;
        break;
    }
  }
  // No further move-to will flush the last contour, so it is stroked here, before rasterising.
  if (Stroking) _CLOSECONTOUR();
  if (Bitmap)
    Rasterize(std::min(Bitmap->Width, ClipRect.Right), std::min(Bitmap->Height, ClipRect.Bottom));
  return true;
}

void TRasterHelper::ADDPOLIGON(std::span<const TFloatPoint> points, int32_t count,
                               bool evenOdd) {
  count = std::min<int32_t>(count, int32_t(points.size()));
  if (!SP_ASSERT(count >= 2, "")) return;
  Outline->RESET();
  Outline->EvenOdd = evenOdd;
  Outline->STARTPOINT(Condition(points[0].X, points[0].Y));
  for (int32_t i = 1; i < count; ++i) Outline->ADDPOINT(Condition(points[i].X, points[i].Y));
  if (Bitmap) Rasterize(Bitmap->Width, Bitmap->Height);
}

void TRasterHelper::DOSCANLINE(TOutline*, int32_t y, int32_t x1, int32_t x2,
                               std::span<uint16_t> coverage) {
  if (!Bitmap || y < ClipRect.Top || y >= Bitmap->Height) return;
  // The rasteriser is given only a width and height from 0, so the left and top limits of ClipRect
  // are applied here.
  x1 = std::max(x1, ClipRect.Left);
  x2 = std::min(x2, Bitmap->Width - 1);
  auto* row = reinterpret_cast<TFColorA*>(Bitmap->SCANLINE(y));
  for (int32_t x = x1; x <= x2; ++x) {
    const uint32_t c = coverage[x];
    if (c == 0) continue;
    TFColorA colour = Gradient ? Gradient->GETCOLOR({float(x), float(y)}) : Color;
    // Coverage scales alpha: 128 of 256 with alpha 200 gives 100. At 256 the alpha stays as it is.
    if (c < 256) colour.A = uint8_t((c * colour.A) >> 8);
    // The common cases of source-over, without the call.
    if (colour.A == 255 || (row[x].A == 0 && colour.A != 0))
      row[x] = colour;
    else
      DRAWFCOLORATOFCOLORA(row[x], colour);
  }
}

}  // namespace sp
