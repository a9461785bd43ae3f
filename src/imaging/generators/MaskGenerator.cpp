/*
 * Draws grey masks pixel by pixel from a distance to the shape's edge and converts their
 * parameters to and from an identifier. CREATEMASK bounds the parameters, allocates the bitmap and
 * picks one of two drawing routines, which both get their grey from GETCOLOR24. After each row the
 * progress callback may end the drawing, and the picture is then returned as far as it got.
 */
#include "imaging/generators/MaskGenerator.h"

#include <algorithm>
#include <cmath>

#include "base/core/AssertHook.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/generators/IdentifierFields.h"

namespace sp {

// The order of the fields is the one STRINGTOMASKPARAMS reads by index, so both must change
// together. The prefix brings its own colon.
std::u16string MASKPARAMSTOSTRING(const TMaskParams& params) {
  return std::u16string(MASKIDPREFIX) + INTTOSTR(params.Width) + u":" + INTTOSTR(params.Height) +
         u":" + INTTOSTR(params.Kind) + u":" + IDENTIFIERFLOAT(params.Softness) + u":" +
         IDENTIFIERFLOAT(params.Radius);
}

// "PresetedMask:640:360:1" gives a 640 by 360 ellipse with softness and radius 0. A missing side
// becomes 512, and a kind other than 1 becomes the rounded rectangle.
TMaskParams STRINGTOMASKPARAMS(std::u16string_view identifier) {
  const auto fields = SPLITIDENTIFIERFIELDS(identifier, MASKIDPREFIX.size());
  TMaskParams p;
  p.Width = IDENTIFIERFIELDINT(fields, 0, 512);
  p.Height = IDENTIFIERFIELDINT(fields, 1, 512);
  const int32_t kind = IDENTIFIERFIELDINT(fields, 2, 0);
  p.Kind = kind == 1 ? 1 : 0;
  p.Softness = IDENTIFIERFIELDFLOAT(fields, 3, 0);
  p.Radius = IDENTIFIERFIELDFLOAT(fields, 4, 0);
  return p;
}

namespace MaskGenerator {
// Two parabolas that meet at 0.5 with the same slope: 0.25 gives 0.125 and 0.75 gives 0.875.
float SMOOTH(float x) { return x < 0.5f ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }
}  // namespace MaskGenerator

// v runs from 0 inside to 255 outside and is inverted at the end. With soft 10, radius 50 and
// distance 42.5, t is 0.25, v is 32 and the grey is 223.
TFColor GETCOLOR24(float soft, float radius, float distance) {
  uint8_t v;
  if (distance > radius)
    v = 255;
  else if (soft <= 0 || distance < radius - soft)
    v = 0;
  else {
    // An endless band leaves no number here: its limit is the outer end of the ramp.
    float t = (distance - radius + soft) / soft;
    if (std::isnan(t)) t = 1;
    v = static_cast<uint8_t>(
        std::clamp(std::nearbyint(255 * MaskGenerator::SMOOTH(t)), 0.0f, 255.0f));
  }
  const auto g = static_cast<uint8_t>(255 - v);
  return {g, g, g};
}

namespace {

// The sizes and percentages a mask is drawn with: sides within 1..MAXMASKSIDE before anything is
// allocated, radius within 0..100 %, softness within 0..1000000 % (beyond that every band covers
// the whole picture anyway).
TMaskParams Bounded(const TMaskParams& p) {
  TMaskParams b = p;
  b.Width = std::clamp(p.Width, 1, MAXMASKSIDE);
  b.Height = std::clamp(p.Height, 1, MAXMASKSIDE);
  // std::clamp would let a NaN through, so values that are not finite become 0 first, infinity
  // included.
  b.Radius = std::isfinite(p.Radius) ? std::clamp(p.Radius, 0.0f, 100.0f) : 0;
  b.Softness = std::isfinite(p.Softness) ? std::clamp(p.Softness, 0.0f, 1.0e6f) : 0;
  return b;
}

void Put(TBitmap* bitmap, int32_t x, int32_t y, TFColor c) {
  reinterpret_cast<TFColor*>(bitmap->SCANLINE(y))[x] = c;
}

}  // namespace

bool TMaskGenerator::RowDone() {
  bool stop = false;
  if (OnProgress) OnProgress(this, stop);
  return !stop;
}

void TMaskGenerator::DrawRoundRect(TBitmap* bitmap, const TMaskParams& p) {
  const int32_t w = p.Width, h = p.Height;
  const float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f;
  const auto r = static_cast<int32_t>(std::nearbyint(std::min(w, h) * p.Radius / 100));
  // The extra pixel keeps the edge smoothed even at softness 0: a radius of 20 pixels with
  // softness 50 gives a band of 11.
  const float soft = r * p.Softness / 100 + 1;
  const float fr = static_cast<float>(r);
  auto corner = [&](int32_t x, int32_t y, float ox, float oy) {
    return GETCOLOR24(soft, fr, std::hypot(x - ox, y - oy));
  };
  // Corner pixels measure from the centre of their arc, the strips between them from the middle
  // line of the picture. Both ramps reach black at the outermost pixels and depend on the depth
  // below the edge, so they meet without a step.
  for (int32_t y = 0; y < h; ++y) {
    const bool top = y < r, bottom = y >= h - r;
    for (int32_t x = 0; x < w; ++x) {
      const bool left = x < r, right = x >= w - r;
      TFColor c = CL_WHITE;
      if (top && left)
        c = corner(x, y, fr, fr);
      else if (top && right)
        c = corner(x, y, w - 1 - fr, fr);
      else if (bottom && left)
        c = corner(x, y, fr, h - 1 - fr);
      else if (bottom && right)
        c = corner(x, y, w - 1 - fr, h - 1 - fr);
      else if (top || bottom)
        c = GETCOLOR24(soft, cy, std::fabs(y - cy));
      else if (left || right)
        c = GETCOLOR24(soft, cx, std::fabs(x - cx));
      Put(bitmap, x, y, c);
    }
    if (!RowDone()) return;
  }
}

void TMaskGenerator::DrawEllipse(TBitmap* bitmap, const TMaskParams& p) {
  const int32_t w = p.Width, h = p.Height;
  const float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f;
  float soft = std::min(w, h) * p.Softness / 100;
  // Any soft edge spans at least one pixel; softness 0 is the hard edge.
  if (soft > 0) soft = std::max(soft, 1.0f);
  // Stretching the vertical distance by the aspect turns the ellipse into a circle of radius cx.
  // At 400 by 200 the top row lies 99.5 from the centre and counts as 199, close to cx at 199.5.
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  for (int32_t y = 0; y < h; ++y) {
    const float dy = (y - cy) * aspect;
    for (int32_t x = 0; x < w; ++x)
      Put(bitmap, x, y, GETCOLOR24(soft, cx, std::sqrt((x - cx) * (x - cx) + dy * dy)));
    if (!RowDone()) return;
  }
}

TImage* TMaskGenerator::CREATEMASK(const TMaskParams& params) {
  const TMaskParams p = Bounded(params);
  TSysBitmap* bitmap = ALLOCSYSBITMAP(p.Width, p.Height, PF_BGR8);
  if (p.Kind == 0)
    DrawRoundRect(bitmap, p);
  else if (p.Kind == 1)
    DrawEllipse(bitmap, p);
  else
    SP_ASSERT(false, "");
  // The name comes from the parameters as given, not from the bounded copy, so an oversized
  // request keeps its own identifier.
  return ALLOCIMAGEFROMBITMAP(bitmap, true, MASKPARAMSTOSTRING(params));
}

}  // namespace sp
