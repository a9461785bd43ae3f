// The perspective arithmetic between the slide's 3-D space and the screen plane z = 0, seen from
// the drawer's camera: show objects use it for hit tests and screen bounds, the rendering layer for
// its blur bounds.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include "base/math/FloatGeometry.h"

namespace sp {

// Below this magnitude a projection divisor is replaced by it.
inline constexpr double PROJECTIONGUARD = 1e-6;

// Where the ray from the camera through the point meets the screen plane z = 0.
TFloatPoint DEV_PROJECTPOINT(T3DPoint point, T3DPoint camera);
// Where the ray from the camera through the screen point (at z = 0) meets the plane of the basis
// (through its origin, spanned by its X and Y axes). A camera at z = 0 sees no depth: after the
// assertion the screen point itself is the answer.
T3DPoint DEV_PROJECTSCREENPOINTTOOBJECTPLANE(TFloatPoint screen, const T3DBasis& basis,
                                             T3DPoint camera);

}  // namespace sp
