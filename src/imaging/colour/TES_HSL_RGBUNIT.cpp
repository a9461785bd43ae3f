/*
 * Shifts hue, saturation and lightness by taking each pixel to integer HSL and back.
 * ADJUSTCOLORS32 scales degrees and percentages to the 0..255 axes once, then ShiftPixel runs
 * RGBTOHSLINT, adds the shifts and runs HSLTORGBINT for each pixel in the clipped rectangle. Both
 * conversions overwrite their arguments, and each rounds to integers, so a round trip can change a
 * colour slightly.
 */
#include "imaging/colour/TES_HSL_RGBUNIT.h"

#include <algorithm>
#include <cmath>

#include "imaging/images/LoadCallback.h"

namespace sp {

namespace {

// Nearest integer, halves to even (the default floating-point rounding mode).
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void RGBTOHSLINT(int32_t& a, int32_t& b, int32_t& c) {
  const int32_t r = a, g = b, bl = c;
  const int32_t mx = std::max({r, g, bl});
  const int32_t mn = std::min({r, g, bl});
  const double l = (mx + mn) / 2.0;
  double h = 0, s = 0;
  // Greys keep hue and saturation 0, which also avoids dividing by zero for black and white.
  if (mx != mn) {
    const double d = mx - mn;
    s = l >= 128 ? d * 255 / (511 - mx - mn) : d * 255 / (mx + mn);
    double hp;
    if (mx == r)
      hp = (g - bl) / d;
    else if (mx == g)
      hp = (bl - r) / d + 2;
    else
      hp = (r - g) / d + 4;
    // One sixth of the circle is 255 / 6 = 42.5. Magenta (255, 0, 255) counts red as the maximum,
    // gives hp = -1 and h = -42.5, and wraps to 212.5.
    h = hp * 42.5;
    if (h < 0) h += 255;
    if (h > 255) h -= 255;
  }
  a = RoundEven(h);
  b = RoundEven(s);
  c = RoundEven(l);
}

// Gives one channel from its hue: a ramp up from m1 to m2, a plateau at m2, a ramp down and a
// floor at m1. The single wrap is enough for the ±85 offsets of HSLTORGBINT.
int32_t HSLVALUEINT(double hue, double m2, double m1) {
  double h = hue;
  if (h > 255) h -= 255;
  if (h < 0) h += 255;
  double v;
  if (h < 42.5)
    v = m1 + (m2 - m1) * h / 42.5;
  else if (h < 127.5)
    v = m2;
  else if (h < 170)
    v = m1 + (m2 - m1) * (170 - h) / 42.5;
  else
    v = m1;
  return RoundEven(255 * v);
}

void HSLTORGBINT(int32_t& a, int32_t& b, int32_t& c) {
  const double h = a, s = b, l = c;
  if (s == 0) {
    a = b = c = RoundEven(l);
    return;
  }
  // m2 and m1 are the largest and smallest channel on a 0..1 scale, with the lightness midway
  // between them.
  const double m2 = l >= 128 ? (l + s - l * s / 255) / 255 : l * (s + 255) / 65025;
  const double m1 = l * 2 / 255 - m2;
  a = HSLVALUEINT(h + 85, m2, m1);
  b = HSLVALUEINT(h, m2, m1);
  c = HSLVALUEINT(h - 85, m2, m1);
}

namespace {

struct THslShift {
  int32_t dH, dS, dL;
};

// Any shift beyond ±256 saturates the channel anyway; clamping keeps the sum from overflowing.
int32_t ClampShift(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -256, 256)); }

void ShiftPixel(TFColorA& p, const THslShift& shift) {
  int32_t h = p.R, s = p.G, l = p.B;
  RGBTOHSLINT(h, s, l);
  // Wrapped by modulo so that shifts beyond a full turn still land on the hue circle.
  h = ((h + shift.dH) % 256 + 256) % 256;
  s = std::clamp(s + shift.dS, 0, 255);
  l = std::clamp(l + shift.dL, 0, 255);
  HSLTORGBINT(h, s, l);
  // HSL results stay in 0..255, but clamp so that a rounding edge cannot wrap a byte.
  p.R = static_cast<uint8_t>(std::clamp(h, 0, 255));
  p.G = static_cast<uint8_t>(std::clamp(s, 0, 255));
  p.B = static_cast<uint8_t>(std::clamp(l, 0, 255));
}

}  // namespace

void ADJUSTCOLORS32(TBitmap* bitmap, const TRect& rect, TObject* sender, int32_t hueDegrees,
                    int32_t saturationPercent, int32_t lightnessPercent) {
  // Not just a shortcut: pure red becomes (0, 255, 128) in HSL and returns as (255, 1, 1), so a
  // zero shift would still alter pixels.
  if (hueDegrees == 0 && saturationPercent == 0 && lightnessPercent == 0) return;
  if (!bitmap || bitmap->PixelFormat != PF_BGRA8) return;
  TRect area;
  if (!INTERSECTRECT(area, rect, bitmap->BOUNDS())) return;
  // 90 degrees become 64 and 450 degrees also 64, since whole turns drop out; 50 percent becomes
  // 128. The 64-bit products keep large arguments from overflowing.
  const THslShift shift{static_cast<int32_t>(int64_t{hueDegrees} * 256 / 360 % 256),
                        ClampShift(int64_t{saturationPercent} * 256 / 100),
                        ClampShift(int64_t{lightnessPercent} * 256 / 100)};
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    if (row)
      for (int32_t x = area.Left; x < area.Right; ++x) ShiftPixel(row[x], shift);
    // Stopping here leaves the rows already done in their shifted state.
    if (!POLLLOADCALLBACK(sender)) return;
  }
}

}  // namespace sp
