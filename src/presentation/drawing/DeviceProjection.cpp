/*
 * Projects points onto the plane z = 0 and back onto an object's plane, along rays from the
 * camera.
 */
#include "presentation/drawing/DeviceProjection.h"

#include <cmath>

#include "base/core/SysObj2.h"

namespace sp {

namespace {

// Zero and tiny divisors of either sign become 1e-6, so neither projection divides by zero.
double Guarded(double divisor) {
  return std::fabs(divisor) < PROJECTIONGUARD ? PROJECTIONGUARD : divisor;
}

}  // namespace

TFloatPoint DEV_PROJECTPOINT(T3DPoint point, T3DPoint camera) {
  const double dz = Guarded(double(point.Z) - camera.Z);
  // Camera z -10 and point z 10 give k = 10 / 20 = 0.5, so an x offset of 5 lands at 2.5.
  const double k = -double(camera.Z) / dz;
  return {static_cast<float>(camera.X + (double(point.X) - camera.X) * k),
          static_cast<float>(camera.Y + (double(point.Y) - camera.Y) * k)};
}

T3DPoint DEV_PROJECTSCREENPOINTTOOBJECTPLANE(TFloatPoint screen, const T3DBasis& basis,
                                             T3DPoint camera) {
  // Without a camera depth the ray's direction divides by zero.
  if (!SP_ASSERT(camera.Z != 0, "  Camera.Z = 0  ")) return {screen.X, screen.Y, 0};
  const double cz = camera.Z;
  const T3DVector n = VECTORPRODUCT(basis.X, basis.Y);
  // Sideways travel of the ray per unit of z.
  const double dx = (double(screen.X) - camera.X) / -cz;
  const double dy = (double(screen.Y) - camera.Y) / -cz;
  const double denominator = Guarded(n.X * dx + n.Y * dy + n.Z);
  const T3DPoint& o = basis.Origin;
  const double z =
      (double(o.Z) * n.Z + (double(o.Y) - screen.Y) * n.Y + (double(o.X) - screen.X) * n.X) /
      denominator;
  // t is 0 at the camera and 1 on the screen plane; z = 10 with cz = -10 gives 2.
  const double t = (z - cz) / -cz;
  return {static_cast<float>(camera.X + (double(screen.X) - camera.X) * t),
          static_cast<float>(camera.Y + (double(screen.Y) - camera.Y) * t), static_cast<float>(z)};
}

}  // namespace sp
