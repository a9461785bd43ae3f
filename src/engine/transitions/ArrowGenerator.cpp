#include "engine/transitions/ArrowGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sp {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double NEAR = 1e-6;
// Slices across each soft band, and sub-slices of each where the two bands cross.
constexpr int32_t SLICES = 10;
constexpr int32_t CROSSING = 3;

constexpr std::array<float, 256> MakeTable() {
  std::array<float, 256> t{};
  for (int32_t i = 0; i < 128; ++i) {
    t[static_cast<size_t>(i)] = static_cast<float>((i * i) >> 7);
    t[static_cast<size_t>(255 - i)] = 255.0f - t[static_cast<size_t>(i)];
  }
  return t;
}

struct TPt {
  double X, Y;
};

// A convex polygon: a rectangle cut by four lines has at most eight corners; rounding may add a
// few more, never beyond the capacity.
struct TPoly {
  std::array<TPt, 24> P{};
  int32_t N = 0;
  void Add(const TPt& p) {
    if (N < static_cast<int32_t>(P.size())) P[static_cast<size_t>(N++)] = p;
  }
};

// Keeps the part of the polygon where nx * x + ny * y + c >= 0.
TPoly ClipHalf(const TPoly& in, double nx, double ny, double c) {
  TPoly out;
  for (int32_t i = 0; i < in.N; ++i) {
    const TPt& a = in.P[static_cast<size_t>(i)];
    const TPt& b = in.P[static_cast<size_t>((i + 1) % in.N)];
    const double fa = nx * a.X + ny * a.Y + c;
    const double fb = nx * b.X + ny * b.Y + c;
    if (fa >= 0) out.Add(a);
    if ((fa >= 0) != (fb >= 0)) {
      const double t = fa / (fa - fb);
      out.Add({a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)});
    }
  }
  return out;
}

double Area(const TPoly& p) {
  double sum = 0;
  for (int32_t i = 0; i < p.N; ++i) {
    const TPt& a = p.P[static_cast<size_t>(i)];
    const TPt& b = p.P[static_cast<size_t>((i + 1) % p.N)];
    sum += a.X * b.Y - b.X * a.Y;
  }
  return std::abs(sum) / 2;
}

}  // namespace

const std::array<float, 256> TABLE = MakeTable();

float TABLEAT(double index) {
  if (!(index > 0)) return TABLE[0];
  if (index >= 255) return TABLE[255];
  return TABLE[static_cast<size_t>(std::nearbyint(index))];
}

TArrow::TArrow(const TBD& bd, float centerX, float centerY, float edgeWidth)
    : Bd(bd),
      CenterX(centerX),
      CenterY(centerY),
      EdgeWidth(edgeWidth > 0 && std::isfinite(edgeWidth) ? edgeWidth : 0.001f) {}

float TArrow::VESCOUNT(double x, double y) const {
  const double e = EdgeWidth;
  const double a = Angle;
  const double dx = x - CenterX, dy = y - CenterY;
  // How far right of the start line, and how far behind the hand in its turn; both as an index
  // across their band. The hand's is the signed distance from the hand's line, which stays exact
  // where the hand lies level.
  const double rs = TABLEAT((dx + e / 2) * 255 / e);
  const double rh = TABLEAT((e / 2 - (dx * std::cos(a) + dy * std::sin(a))) * 255 / e);
  double v;
  if (a < PI) {
    // Below a half turn the wedge is where both half-planes hold.
    const double m = std::min(rs, rh);
    v = m;
    if (a < 0.9 * PI) {
      const double w = (0.9 * PI - a) / (0.9 * PI);
      v = w * w * ((rs + rh - 255) - m) + m;
    }
  } else {
    const double m = std::max(rs, rh);
    v = m;
    if (a > 1.1 * PI) {
      const double w = (a - 1.1 * PI) / (0.9 * PI);
      v = w * w * ((rs + rh) - m) + m;
    }
  }
  return static_cast<float>(255 - std::clamp(v, 0.0, 255.0));
}

void TArrow::GENERATOR(double angle) {
  if (!OnTriangle || !(angle >= NEAR)) return;
  if (std::abs(angle - PI) < NEAR) angle = PI - NEAR;
  Angle = angle;
  const double left = Bd.Left, top = Bd.Top;
  const double right = left + Bd.Width, bottom = top + Bd.Height;
  if (!(Bd.Width > 0 && Bd.Height > 0)) return;
  const auto point = [](double x, double y, float v) {
    return TFloatPointV{static_cast<float>(x), static_cast<float>(y), v};
  };
  if (angle > 2 * PI - NEAR) {
    Angle = 2 * PI;
    OnTriangle({point(left, top, 0), point(right, top, 0), point(left, bottom, 0)});
    OnTriangle({point(right, top, 0), point(right, bottom, 0), point(left, bottom, 0)});
    return;
  }
  // The picture is cut along both bands' slice lines: the lines x - cx = const of the start band
  // and the lines (p - c) . n = const of the hand's band, n the hand's normal. Every piece is
  // convex and lies in one slice (or outside) of each band, so the value varies smoothly over it.
  const double e = EdgeWidth;
  const double cx = CenterX, cy = CenterY;
  const double nx = std::cos(angle), ny = std::sin(angle);
  std::array<double, SLICES + 1> cuts;
  for (int32_t i = 0; i <= SLICES; ++i) cuts[static_cast<size_t>(i)] = -e / 2 + i * e / SLICES;
  cuts[SLICES] = e / 2;
  TPoly rect;
  rect.P[0] = {left, top};
  rect.P[1] = {right, top};
  rect.P[2] = {right, bottom};
  rect.P[3] = {left, bottom};
  rect.N = 4;
  const double base = nx * cx + ny * cy;
  const auto emit = [&](const TPoly& piece) {
    if (piece.N < 3 || !(Area(piece) > 1e-9)) return;
    std::array<TFloatPointV, 24> v;
    for (int32_t k = 0; k < piece.N; ++k) {
      const TPt& p = piece.P[static_cast<size_t>(k)];
      v[static_cast<size_t>(k)] = point(p.X, p.Y, VESCOUNT(p.X, p.Y));
    }
    for (int32_t k = 1; k + 1 < piece.N; ++k)
      OnTriangle({v[0], v[static_cast<size_t>(k)], v[static_cast<size_t>(k + 1)]});
  };
  // The part of poly between the start band's lines lo and hi (open without a side).
  const auto startStrip = [&](const TPoly& poly, const double* lo, const double* hi) {
    TPoly out = poly;
    if (lo) out = ClipHalf(out, 1, 0, -(cx + *lo));
    if (hi && out.N > 0) out = ClipHalf(out, -1, 0, cx + *hi);
    return out;
  };
  const auto handStrip = [&](const TPoly& poly, const double* lo, const double* hi) {
    TPoly out = poly;
    if (lo) out = ClipHalf(out, nx, ny, -(base + *lo));
    if (hi && out.N > 0) out = ClipHalf(out, -nx, -ny, base + *hi);
    return out;
  };
  const auto at = [&](int32_t i) { return &cuts[static_cast<size_t>(i)]; };
  for (int32_t i = 0; i <= SLICES + 1; ++i) {
    // Slice i of the start band lies between cuts i - 1 and i; 0 and SLICES + 1 are open.
    const TPoly strip = startStrip(rect, i > 0 ? at(i - 1) : nullptr, i <= SLICES ? at(i) : nullptr);
    if (strip.N < 3) continue;
    for (int32_t j = 0; j <= SLICES + 1; ++j) {
      const bool inBoth = i > 0 && i <= SLICES && j > 0 && j <= SLICES;
      if (!inBoth) {
        emit(handStrip(strip, j > 0 ? at(j - 1) : nullptr, j <= SLICES ? at(j) : nullptr));
        continue;
      }
      // Where the bands cross, the value bends inside a cell: finer cells follow it.
      const TPoly cell = handStrip(strip, at(j - 1), at(j));
      if (cell.N < 3) continue;
      const double step = e / SLICES / CROSSING;
      for (int32_t a = 0; a < CROSSING; ++a) {
        const double lo = cuts[static_cast<size_t>(i - 1)] + a * step, hi = lo + step;
        const TPoly sub = startStrip(cell, a > 0 ? &lo : nullptr, a + 1 < CROSSING ? &hi : nullptr);
        if (sub.N < 3) continue;
        for (int32_t b = 0; b < CROSSING; ++b) {
          const double lo2 = cuts[static_cast<size_t>(j - 1)] + b * step, hi2 = lo2 + step;
          emit(handStrip(sub, b > 0 ? &lo2 : nullptr, b + 1 < CROSSING ? &hi2 : nullptr));
        }
      }
    }
  }
}

}  // namespace sp
