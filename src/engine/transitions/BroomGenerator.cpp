/*
 * Builds the fan of a hand that sweeps clockwise over a picture from a pivot beside it. A
 * direction class's constructor works out the pivot and the two angles at which the sweep enters
 * and leaves the picture, and Place stores them with the soft angle. For a frame the caller sets
 * OnTriangle and passes GENERATOR an angle from GETPOSITIONINTERVAL; GENERATOR samples a full
 * turn, takes a value per direction from SAMPLEVALUE and hands out triangles reaching as far as
 * RADIUS.
 */
#include "engine/transitions/BroomGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sp {

namespace {

constexpr double PI = std::numbers::pi;
constexpr int32_t SAMPLES = 1000;
// One sample step is 2 pi / 1000, or 0.36 degrees.
constexpr double STEP = 2 * PI / SAMPLES;

}  // namespace

// Leaves the pivot and the angles at 0: the derived constructor has to call Place, and computes
// its arguments from the PivotDistance already clamped here, not from the raw parameter.
TBroom::TBroom(const TBD& bd, float pivotDistance, float edgeWidth)
    : Bd(bd),
      PivotDistance(std::isfinite(pivotDistance) ? std::clamp(pivotDistance, 0.0f, 1.0e9f) : 0),
      EdgeWidth(edgeWidth) {}

void TBroom::Place(double pivotX, double pivotY, double d, double start, double end, bool wrap) {
  Wrap = wrap;
  // An empty picture has no directions to sweep (its angles would divide 0 by 0).
  if (!(Bd.Width > 0 && Bd.Height > 0)) return;
  PivotX = pivotX;
  PivotY = pivotY;
  // 2 arccot(2D / edge); what is not a positive number gives a hard edge.
  const double soft = 2 * std::atan(EdgeWidth / (2 * d));
  SoftAngle = soft > 0 && std::isfinite(soft) ? soft : 0;
  // The soft band lies ahead of the hand, so the sweep starts one soft angle early: at StartAngle
  // the band ends just where the picture begins, and the whole picture still has the value 255.
  StartAngle = start - SoftAngle;
  EndAngle = end;
}

void TBroom::GETPOSITIONINTERVAL(double& start, double& end) const {
  start = StartAngle;
  end = EndAngle;
}

double TBroom::GETCENTERX() const { return Bd.Width != 0 ? PivotX / Bd.Width : 0; }

double TBroom::GETCENTERY() const { return Bd.Height != 0 ? PivotY / Bd.Height : 0; }

float TBroom::SAMPLEVALUE(double a) const {
  if (a < Angle) return 0;
  // With a SoftAngle of 0 one of the two tests holds for any number, so the division below is not
  // reached.
  if (a >= Angle + SoftAngle) return 255;
  return TABLEAT((a - Angle) * 255 / SoftAngle);
}

double TBroom::RADIUS() const {
  const double w = Bd.Width, h = Bd.Height;
  double farthest = 0;
  for (double x : {double(Bd.Left), Bd.Left + w}) {
    for (double y : {double(Bd.Top), Bd.Top + h})
      farthest = std::max(farthest, std::hypot(x - PivotX, y - PivotY));
  }
  // Far pivots would leave the far corner outside height + width + distance; the chords of the
  // fan lie a little inside the circle.
  return std::max(h + w + PivotDistance, farthest * 1.01 + 1);
}

void TBroom::GENERATOR(double angle) {
  Angle = angle;
  if (!OnTriangle || !(Bd.Width > 0 && Bd.Height > 0) || !std::isfinite(angle)) return;
  const double r = RADIUS();
  std::array<float, SAMPLES + 1> v;
  std::array<double, SAMPLES + 1> wrapped;
  for (int32_t i = 0; i <= SAMPLES; ++i) {
    double a = i * STEP;
    // Keeps the angles growing across straight up: a direction of 0.1 counts as 2 pi + 0.1, after
    // 2 pi - 0.1. The jump moves to straight down, which for the pivot below the picture points
    // away from it.
    if (Wrap && a < PI) a += 2 * PI;
    wrapped[static_cast<size_t>(i)] = a;
    v[static_cast<size_t>(i)] = SAMPLEVALUE(a);
  }
  const auto at = [&](int32_t j) {
    return TFloatPointV{static_cast<float>(PivotX + std::sin(j * STEP) * r),
                        static_cast<float>(PivotY - std::cos(j * STEP) * r),
                        v[static_cast<size_t>(j)]};
  };
  for (int32_t i = 0; i < SAMPLES;) {
    const double a = wrapped[static_cast<size_t>(i)];
    // Ten steps at once where the fan is wholly swept or wholly ahead of the soft edge.
    int32_t k = a + 10 * STEP < Angle || a > Angle + SoftAngle ? 10 : 1;
    // The last stride may not run past sample SAMPLES, the final entry of both arrays.
    k = std::min(k, SAMPLES - i);
    const TFloatPointV p = at(i), q = at(i + k);
    // The pivot takes the mean of its two rim points, so a slice keeps nearly one value along its
    // length. A single pivot value for the whole fan would smear the edge.
    const TFloatPointV pivot{static_cast<float>(PivotX), static_cast<float>(PivotY),
                             (p.V + q.V) / 2};
    OnTriangle({p, q, pivot});
    i += k;
  }
}

// The pivot and the interval of each direction; s, the soft angle, is set by Place.

TBroomUp::TBroomUp(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  // Sweeps from the top right corner to the top left one, seen from above. With w = 200 and d =
  // 100 the arctangent is pi / 4, so the interval is 135 to 225 degrees, before Place moves the
  // start back.
  Place(bd.Left + w / 2, bd.Top - d, h / 2 + d, PI / 2 + std::atan(2 * d / w),
        3 * PI / 2 - std::atan(2 * d / w), false);
}

TBroomRight::TBroomRight(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  Place(bd.Left + w + d, bd.Top + h / 2, w / 2 + d, PI + std::atan(2 * d / h),
        2 * PI - std::atan(2 * d / h), false);
}

TBroomDown::TBroomDown(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  // From the bottom left corner over straight up to the bottom right one. The end lies beyond 2
  // pi, hence the wrap.
  Place(bd.Left + w / 2, bd.Top + h + d, h / 2 + d, 3 * PI / 2 + std::atan(2 * d / w),
        5 * PI / 2 - std::atan(2 * d / w), true);
}

TBroomLeft::TBroomLeft(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  Place(bd.Left - d, bd.Top + h / 2, w / 2 + d, std::atan(2 * d / h), PI - std::atan(2 * d / h),
        false);
}

namespace {
// Distance from a pivot set d outside a corner both ways to the picture's middle: 60 x 80 with d =
// 0 gives hypot(30, 40) = 50.
double CornerD(const TBD& bd, double d) { return std::hypot(bd.Width / 2 + d, bd.Height / 2 + d); }
}  // namespace

TBroomUpRight::TBroomUpRight(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  // From a corner pivot the sweep runs between the two neighbouring corners, here from the bottom
  // right to the top left; the other three corner classes follow the same pattern.
  Place(bd.Left + w + d, bd.Top - d, CornerD(bd, d), PI + std::atan(d / (d + h)),
        3 * PI / 2 - std::atan(d / (d + w)), false);
}

TBroomDownRight::TBroomDownRight(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  Place(bd.Left + w + d, bd.Top + h + d, CornerD(bd, d), 3 * PI / 2 + std::atan(d / (d + w)),
        2 * PI - std::atan(d / (d + h)), false);
}

TBroomDownLeft::TBroomDownLeft(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  Place(bd.Left - d, bd.Top + h + d, CornerD(bd, d), std::atan(d / (d + h)),
        PI / 2 - std::atan(d / (d + w)), false);
}

TBroomUpLeft::TBroomUpLeft(const TBD& bd, float pivotDistance, float edgeWidth)
    : TBroom(bd, pivotDistance, edgeWidth) {
  const double d = PivotDistance, w = bd.Width, h = bd.Height;
  Place(bd.Left - d, bd.Top - d, CornerD(bd, d), PI / 2 + std::atan(d / (d + w)),
        PI - std::atan(d / (d + h)), false);
}

TBroom* MAKEBROOM(int32_t direction, const TBD& bd, float pivotDistance, float edgeWidth) {
  switch (direction) {
    case 1:
      return new TBroomUp(bd, pivotDistance, edgeWidth);
    case 2:
      return new TBroomRight(bd, pivotDistance, edgeWidth);
    case 3:
      return new TBroomDown(bd, pivotDistance, edgeWidth);
    case 4:
      return new TBroomLeft(bd, pivotDistance, edgeWidth);
    case 5:
      return new TBroomUpRight(bd, pivotDistance, edgeWidth);
    case 6:
      return new TBroomDownRight(bd, pivotDistance, edgeWidth);
    case 7:
      return new TBroomDownLeft(bd, pivotDistance, edgeWidth);
    case 8:
      return new TBroomUpLeft(bd, pivotDistance, edgeWidth);
    default:
      return nullptr;
  }
}

}  // namespace sp
