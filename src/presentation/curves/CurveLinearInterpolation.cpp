/*
 * Turns a parametric curve into a lookup of y by x, in two ways. INIT samples the curve through
 * FUNC, halves the parameter range until the chords are flat and stores them as pieces, which
 * CACHEDCALC then finds through FINDKUSOK. QUICKCALC stores nothing and searches the curve anew on
 * each call.
 */
#include "presentation/curves/CurveLinearInterpolation.h"

#include <algorithm>

#include "base/math/mvSplines.h"

namespace sp {

using namespace CurveLinearInterpolation;

TFloatPoint LERP(TFloatPoint a, TFloatPoint b, double f) {
  return {static_cast<float>(a.X + (double(b.X) - a.X) * f),
          static_cast<float>(a.Y + (double(b.Y) - a.Y) * f)};
}

TFloatPoint CUBICBEZIERPOINT(const TFloatPoint& p0, const TFloatPoint& p1, const TFloatPoint& p2,
                             const TFloatPoint& p3, double t) {
  return {static_cast<float>(CUBICSPLINEOPT(p0.X, p1.X, p2.X, p3.X, t)),
          static_cast<float>(CUBICSPLINEOPT(p0.Y, p1.Y, p2.Y, p3.Y, t))};
}

TFloatPoint TCubicBezier::FUNC(double t) { return CUBICBEZIERPOINT(P0, P1, P2, P3, t); }

void TCurveSeparator::INIT(double t0, double t1, double eps) {
  Pieces.clear();
  PiecesMade = true;
  Cursor = 0;
  Subdivide(t0, t1, FUNC(t0), FUNC(t1), eps, 0);
}

void TCurveSeparator::Subdivide(double t0, double t1, TFloatPoint a, TFloatPoint b, double eps,
                                int32_t depth) {
  auto func = [this](double t) { return FUNC(t); };
  // Once the piece limit is reached, each pending half still becomes one chord, so the whole range
  // stays covered and the list can end slightly above MAXPIECES.
  if (depth >= MAXDEPTH || Pieces.size() >= MAXPIECES || IsFlat(func, t0, t1, a, b, eps)) {
    AddPiece(a, b);
    return;
  }
  const double tm = (t0 + t1) * 0.5;
  const TFloatPoint m = FUNC(tm);
  // The left half goes first, so pieces are appended in parameter order, which the walk in
  // FINDKUSOK relies on.
  Subdivide(t0, tm, a, m, eps, depth + 1);
  Subdivide(tm, t1, m, b, eps, depth + 1);
}

void TCurveSeparator::AddPiece(TFloatPoint a, TFloatPoint b) {
  TRef<TKusochek> piece(new TKusochek());
  piece->X0 = a.X;
  piece->X1 = b.X;
  // A vertical chord is any finite piece: a slope of 0 at a.y.
  piece->Slope = b.X == a.X ? 0 : (double(b.Y) - a.Y) / (double(b.X) - a.X);
  piece->Y0 = a.Y;
  Pieces.push_back(std::move(piece));
}

double TCurveSeparator::QUICKCALC(double t0, double t1, double x, double eps) {
  auto func = [this](double t) { return FUNC(t); };
  return QuickCalc(func, t0, t1, x, eps);
}

TKusochek* TCurveSeparator::FINDKUSOK(double x) {
  if (!SP_ASSERT(PiecesMade, "FINDKUSOK before INIT") || Pieces.empty()) return nullptr;
  const int32_t last = static_cast<int32_t>(Pieces.size()) - 1;
  int32_t c = std::clamp(Cursor, 0, last);
  // With pieces 0..0.5 and 0.5..1 and the cursor on the first, x = 0.7 moves one step right, while
  // x = 0.5 stays.
  if (x < Pieces[c]->X0) {
    while (c > 0 && x < Pieces[c]->X0) --c;
  } else {
    while (c < last && x > Pieces[c]->X1) ++c;
  }
  Cursor = c;
  return Pieces[c].get();
}

double TCurveSeparator::CACHEDCALC(double x) {
  const TKusochek* piece = FINDKUSOK(x);
  return piece ? piece->Y(x) : x;
}

}  // namespace sp
