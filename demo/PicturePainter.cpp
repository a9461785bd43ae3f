/*
 * Paints three pictures from formulas, one pixel at a time, at whatever size is asked for. Each
 * painter samples at pixel centres, measures a signed distance to a shape's edge, turns it into a
 * blend weight with Coverage and lays the colour over what is already there, so the order of the
 * blends is the order of the layers. Colours stay floats in 0..255 until Store rounds them into
 * the picture's bytes.
 */
#include "PicturePainter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sp::demo {
namespace {

using TColour = std::array<float, 3>;

constexpr float kPi = 3.14159265358979f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// t is not clamped here; callers keep it in 0..1, or the result would leave the range between a
// and b.
TColour Mix(const TColour& a, const TColour& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// How much of the pixel lies inside a shape, from the signed distance of its centre to the
// shape's edge (negative inside): a one-pixel ramp that smooths the edge.
float Coverage(float signedDistance) { return Clamp01(0.5f - signedDistance); }

float DiscDistance(float x, float y, float cx, float cy, float radius) {
  return std::hypot(x - cx, y - cy) - radius;
}

// qx and qy measure from the centre lines of the rounded corners. Outside, the hypot term gives
// the distance; inside, the min term gives the negative depth. With half sizes 10 and radius 2, a
// point 13 to the right of the centre has qx 5 and qy -8, so the distance is 5 + 0 - 2 = 3.
float RoundRectDistance(float x, float y, float cx, float cy, float halfW, float halfH,
                        float radius) {
  const float qx = std::fabs(x - cx) - halfW + radius;
  const float qy = std::fabs(y - cy) - halfH + radius;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
         radius;
}

// Inside when on the left of every edge of the anticlockwise (on screen: clockwise) corners.
float TriangleDistance(float x, float y, const std::array<std::array<float, 2>, 3>& corners) {
  // Starts below any real distance, so the first edge replaces it. The largest of the three wins:
  // being beyond one edge is enough to be outside.
  float distance = -1e9f;
  for (size_t i = 0; i < 3; ++i) {
    const auto& a = corners[i];
    const auto& b = corners[(i + 1) % 3];
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float length = std::hypot(ex, ey);
    // Outward normal of a clockwise polygon in y-down coordinates.
    const float outside = ((x - a[0]) * -ey + (y - a[1]) * ex) / length;
    // For corners in the order PaintShapes gives them, the value above is positive on the inner
    // side; negating it yields the negative-inside sign that Coverage expects.
    distance = std::max(distance, -outside);
  }
  return distance;
}

// Writes three bytes only, so a fourth channel is left to the caller. Clamping before rounding
// keeps the value within a byte.
void Store(uint8_t* pixel, const TColour& c) {
  for (size_t i = 0; i < 3; ++i)
    pixel[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 255.0f)));
}

// Hue, saturation and lightness in 0..1 to RGB in 0..255.
TColour FromHsl(float hue, float saturation, float lightness) {
  // Chroma is the spread between the largest and smallest channel, widest at lightness 0.5. Hue
  // 0.5 with full saturation and lightness 0.5 gives chroma 1, h 3 and x 1, hence sector 3 and the
  // colour 0, 255, 255. A hue of 1 wraps to sector 0, the same red as hue 0.
  const float chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const float h = hue * 6;
  const float x = chroma * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
  TColour rgb{};
  switch (static_cast<int>(h) % 6) {
    case 0: rgb = {chroma, x, 0}; break;
    case 1: rgb = {x, chroma, 0}; break;
    case 2: rgb = {0, chroma, x}; break;
    case 3: rgb = {0, x, chroma}; break;
    case 4: rgb = {x, 0, chroma}; break;
    default: rgb = {chroma, 0, x}; break;
  }
  const float m = lightness - chroma / 2;
  return {(rgb[0] + m) * 255, (rgb[1] + m) * 255, (rgb[2] + m) * 255};
}

}  // namespace

TPicture PaintDawn(int32_t width, int32_t height) {
  TPicture picture(width, height, 3);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float horizon = 0.66f * h;
  const TColour top{18, 28, 74}, middle{92, 70, 140}, low{250, 150, 90};
  const float sunX = 0.70f * w, sunY = 0.60f * h, sunRadius = 0.06f * h;
  const TColour glow{255, 200, 120}, sun{255, 236, 190};
  const TColour farHills{70, 50, 100}, nearTop{34, 26, 60}, nearBottom{14, 12, 30};
  for (int32_t y = 0; y < height; ++y) {
    const float py = y + 0.5f;
    const float t = Clamp01(py / horizon);
    // Two ramps that meet at middle when t is 0.55. At height 720 the horizon is 475.2, so py
    // 237.6 gives t 0.5, about 91% of the way from top to middle.
    const TColour sky = t < 0.55f ? Mix(top, middle, t / 0.55f) : Mix(middle, low, (t - 0.55f) / 0.45f);
    for (int32_t x = 0; x < width; ++x) {
      const float px = x + 0.5f;
      const float u = px / w;
      const float sunDistance = std::hypot(px - sunX, py - sunY);
      // A bell curve around the sun: 0.6 at its centre, about 0.22 a quarter of the height away.
      const float glowAmount = 0.6f * std::exp(-std::pow(sunDistance / (0.25f * h), 2.0f));
      TColour c = Mix(sky, glow, glowAmount);
      c = Mix(c, sun, Coverage(sunDistance - sunRadius));
      // y grows downwards, so farRidge - py is negative below the ridge, which Coverage takes as
      // inside. The hills are blended after the sun and so cover its lower part.
      const float farRidge = 0.62f * h + 0.05f * h * std::sin(u * 2 * kPi * 1.3f + 0.5f) +
                             0.02f * h * std::sin(u * 2 * kPi * 4.1f + 1.2f);
      c = Mix(c, farHills, Coverage(farRidge - py));
      const float nearRidge = 0.76f * h + 0.06f * h * std::sin(u * 2 * kPi * 0.8f + 2.0f) +
                              0.025f * h * std::sin(u * 2 * kPi * 3.3f);
      // The two waves lower the ridge to 0.845 of the height at most, so the divisor stays
      // positive.
      const TColour near = Mix(nearTop, nearBottom, Clamp01((py - nearRidge) / (h - nearRidge)));
      c = Mix(c, near, Coverage(nearRidge - py));
      Store(picture.At(x, y), c);
    }
  }
  return picture;
}

TPicture PaintShapes(int32_t width, int32_t height) {
  TPicture picture(width, height, 4);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  struct TShape {
    TColour Colour;
    float Alpha;
  };
  const TShape disc{{64, 196, 190}, 1.0f}, ring{{248, 150, 70}, 1.0f},
      square{{150, 110, 220}, 0.8f}, triangle{{250, 214, 90}, 1.0f};
  // Offsets from the apex use the height on both axes, so the triangle keeps its proportions at
  // any width. The order, apex, lower right, lower left, matters to TriangleDistance.
  const std::array<std::array<float, 2>, 3> corners{
      {{0.72f * w, 0.58f * h}, {0.72f * w + 0.21f * h, 0.94f * h}, {0.72f * w - 0.21f * h, 0.94f * h}}};
  for (int32_t y = 0; y < height; ++y) {
    const float py = y + 0.5f;
    for (int32_t x = 0; x < width; ++x) {
      const float px = x + 0.5f;
      // Straight (not premultiplied) colour and alpha, each shape laid over the ones before it.
      TColour c{0, 0, 0};
      float a = 0;
      // Fully covered, the 0.8 square over the opaque disc gives alpha 0.8 + 1 * 0.2 = 1 and red
      // 150 * 0.8 + 64 * 0.2 = 132.8.
      auto over = [&](const TShape& shape, float coverage) {
        const float sa = shape.Alpha * coverage;
        // Also prevents a division by zero below where nothing has been painted yet.
        if (sa <= 0) return;
        const float out = sa + a * (1 - sa);
        for (size_t i = 0; i < 3; ++i)
          c[i] = (shape.Colour[i] * sa + c[i] * a * (1 - sa)) / out;
        a = out;
      };
      over(disc, Coverage(DiscDistance(px, py, 0.27f * w, 0.36f * h, 0.20f * h)));
      const float ringCentre = std::hypot(px - 0.70f * w, py - 0.34f * h);
      // The distance to a circle of radius 0.17 h, less half the band's thickness: the ring spans
      // 0.13 h to 0.21 h.
      over(ring, Coverage(std::fabs(ringCentre - 0.17f * h) - 0.04f * h));
      over(square, Coverage(RoundRectDistance(px, py, 0.36f * w, 0.72f * h, 0.17f * h,
                                              0.17f * h, 0.05f * h)));
      over(triangle, Coverage(TriangleDistance(px, py, corners)));
      uint8_t* pixel = picture.At(x, y);
      Store(pixel, c);
      pixel[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  }
  return picture;
}

TPicture PaintColourPattern(int32_t width, int32_t height) {
  TPicture picture(width, height, 3);
  constexpr int32_t kColumns = 16, kRows = 9;
  const float tileW = static_cast<float>(width) / kColumns;
  const float tileH = static_cast<float>(height) / kRows;
  // Taken off every side of a tile: at 1280 × 720 the tiles are 80 square and the gap is 4.8,
  // which leaves 9.6 of ground between neighbours.
  const float gap = 0.06f * std::min(tileW, tileH);
  const float radius = 0.18f * std::min(tileW, tileH);
  const TColour ground{20, 20, 26};
  for (int32_t y = 0; y < height; ++y) {
    const float py = y + 0.5f;
    // The cap keeps the index inside the grid even if the division rounds up to the row count.
    const int32_t row = std::min(static_cast<int32_t>(py / tileH), kRows - 1);
    for (int32_t x = 0; x < width; ++x) {
      const float px = x + 0.5f;
      const int32_t column = std::min(static_cast<int32_t>(px / tileW), kColumns - 1);
      // Hue runs across the columns and lightness down the rows, from about 0.25 in the top row to
      // 0.75 in the bottom one, so no tile reaches black or white.
      const TColour tile = FromHsl((column + 0.5f) / kColumns, 0.75f,
                                   0.22f + 0.56f * (row + 0.5f) / kRows);
      const float distance =
          RoundRectDistance(px, py, (column + 0.5f) * tileW, (row + 0.5f) * tileH,
                            tileW / 2 - gap, tileH / 2 - gap, radius);
      Store(picture.At(x, y), Mix(ground, tile, Coverage(distance)));
    }
  }
  return picture;
}

}  // namespace sp::demo
