/*
 * Produces shadow pictures and draws them beneath objects. GETSHADOWIMG and GETSHADOWBOX write the
 * parameters into an identifier, ask the image source for the picture of that name and keep it in
 * a TShadow, whose DRAWSHADOW places it. CREATESHADOW does the rendering: it builds a silhouette,
 * reduced if large, and passes it to the producer for blurring. Rendering and drawing both derive
 * the reduction from GETDIVIDER with the same crop and margins, so a change to that calculation
 * must reach both.
 */
#include "imaging/generators/ShadowGenerator2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/SaturatedInt.h"
#include "base/core/AssertHook.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/generators/IdentifierFields.h"
#include "imaging/images/LoadCallback.h"

namespace sp {

bool ISEQUALSHADOWPARAMS(const TShadowParams& a, const TShadowParams& b) {
  return ISEQUALFLOATRECTS(a.CropRect, b.CropRect) && ISEQUALFLOATPOINTS(a.Margin, b.Margin) &&
         a.MarginAlpha == b.MarginAlpha && a.SpreadIndex == b.SpreadIndex &&
         a.AlphaFrom == b.AlphaFrom && a.AlphaTo == b.AlphaTo && a.Direction == b.Direction &&
         a.MipLevel == b.MipLevel && a.IsAnimated == b.IsAnimated &&
         std::fabs(a.Size - b.Size) < 0.001f;
}

namespace {

// Two decimals limit the precision of an identifier, so values that round to the same hundredth
// share one picture.
std::u16string Float2(float x) { return FLOATTOSTR(x, 2); }

}  // namespace

// STRINGTOSHADOWPARAMS reads the fields in exactly this order. The image name comes last because
// it may contain colons itself. Is3D and IsAnimated are not written, so they do not distinguish
// pictures.
std::u16string SHADOWPARAMSTOSTRING(const TShadowParams& p) {
  const std::u16string sep = u":";
  return std::u16string(SHADOWIDPREFIX) + Float2(p.CropRect.Left) + sep + Float2(p.CropRect.Top) +
         sep + Float2(p.CropRect.Right) + sep + Float2(p.CropRect.Bottom) + sep +
         Float2(p.Margin.X) + sep + Float2(p.Margin.Y) + sep + INTTOSTR(p.MarginAlpha) + sep +
         Float2(p.Size) + sep + INTTOSTR(p.SpreadIndex) + sep + INTTOSTR(p.Direction) + sep +
         INTTOSTR(p.AlphaFrom) + sep + INTTOSTR(p.AlphaTo) + sep + INTTOSTR(p.MipLevel) + sep +
         p.ImageName;
}

namespace {

// A field that is absent leaves out at its earlier value, while one that does not parse sets it to
// 0.
void ReadFloat(TIdentifierFieldReader& r, float& out) {
  std::u16string_view f;
  if (r.Next(f)) out = IDENTIFIERFLOATVALUE(f, 0);
}

void ReadByte(TIdentifierFieldReader& r, uint8_t& out, uint8_t fallback) {
  std::u16string_view f;
  if (!r.Next(f)) return;
  const int64_t v = IDENTIFIERINT64(f, -1);
  // Larger numbers keep their low eight bits: 300 becomes 44. A negative result, which also marks
  // text that does not parse, gives the fallback.
  out = v < 0 ? fallback : static_cast<uint8_t>(v & 0xFF);
}

void ReadInt(TIdentifierFieldReader& r, int32_t& out) {
  std::u16string_view f;
  if (r.Next(f)) out = IDENTIFIERINT(f, 0);
}

}  // namespace

TShadowParams STRINGTOSHADOWPARAMS(std::u16string_view identifier) {
  TShadowParams p;
  // The prefix is skipped by length without being compared. The reader holds only a view, so this
  // copy has to live until the last field is read.
  std::u16string text(identifier.substr(std::min(identifier.size(), SHADOWIDPREFIX.size())));
  TIdentifierFieldReader r(text);
  ReadFloat(r, p.CropRect.Left);
  ReadFloat(r, p.CropRect.Top);
  ReadFloat(r, p.CropRect.Right);
  ReadFloat(r, p.CropRect.Bottom);
  ReadFloat(r, p.Margin.X);
  ReadFloat(r, p.Margin.Y);
  ReadByte(r, p.MarginAlpha, 255);
  ReadFloat(r, p.Size);
  ReadInt(r, p.SpreadIndex);
  ReadByte(r, p.Direction, 8);
  ReadByte(r, p.AlphaFrom, 0);
  ReadByte(r, p.AlphaTo, 0);
  ReadInt(r, p.MipLevel);
  std::u16string_view name;
  // Rest keeps the colons inside a name, where Next would cut the name at the first one.
  if (r.Rest(name)) p.ImageName = name;
  return p;
}

// Crop and margins shrink or grow by one common factor. A crop of 380 by 380 with margins of 10
// covers 400 by 400, so k is 0.5 and the result is 190 with margins of 5, 200 by 200 in all. Size
// is left alone; GETSHADOWBOX adapts it separately.
void RENEWSIZE(TShadowParams& p) {
  SP_ASSERT(p.CropRect.Left == 0 && p.CropRect.Top == 0, "");
  const double area = (double(p.CropRect.Right) + 2.0 * p.Margin.X) *
                      (double(p.CropRect.Bottom) + 2.0 * p.Margin.Y);
  // A box without area (or a nonsensical one) has no size to normalise.
  if (!(area > 0) || !std::isfinite(area)) return;
  const double k = std::sqrt(40000.0 / area);
  auto scaled = [k](float v) { return static_cast<float>(std::nearbyint(v * k)); };
  p.CropRect.Right = scaled(p.CropRect.Right);
  p.CropRect.Bottom = scaled(p.CropRect.Bottom);
  p.Margin.X = scaled(p.Margin.X);
  p.Margin.Y = scaled(p.Margin.Y);
}

// The width and height are changed in place, and divider is 2 to the power of levels. A box of
// 2000 by 1000 is halved once to 1000 by 500, giving divider 2 and levels 1. One of 20000 by 10
// passes the area limit but is halved once for its width.
int32_t GETDIVIDER(float& width, float& height, int32_t& levels) {
  int32_t divider = 1;
  levels = 0;
  // Thirty halvings bring any finite single within the limits; the cap keeps the divider in range.
  auto halve = [&] {
    width *= 0.5f;
    height *= 0.5f;
    divider *= 2;
    ++levels;
  };
  while (levels < 30 && double(width) * double(height) > 700000) halve();
  while (levels < 30 && (width > 10000 || height > 10000)) halve();
  return divider;
}

// --- The shadow handle ---------------------------------------------------------------------------

bool TShadow::ISEQUALPARAMS(const TShadowParams& params) const {
  TShadowParams given = params;
  // A box stores its normalised parameters, so the given ones must go through the same scaling
  // before they can match.
  if (IsBox) RENEWSIZE(given);
  return ISEQUALSHADOWPARAMS(Params, given);
}

void TShadow::PRELOAD(TImageDrawer* drawer) {
  if (Image) drawer->PRELOADIMAGE(Image.get());
}

void TShadow::UNLOAD(TImageDrawer* drawer) {
  if (Image) drawer->UNLOADIMAGE(Image.get());
}

namespace {

// Z is ignored: this is the length of the axis as seen in the picture plane.
float FlatLength(T3DVector v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

T3DVector Scaled(T3DVector v, double k) { return _3DVECTORSCALE(v, k); }

}  // namespace

void TShadow::DRAWSHADOW(TImageDrawer* drawer, T3DPoint origin, TFColor color, float opacity,
                         float angle, float distance, T3DVector axisX, T3DVector axisY,
                         TFloatPoint texScale) {
  // Written as a negation so that a NaN opacity is also turned away.
  if (!(opacity > 0) || !Image) return;
  TImageDrawParams params;
  params.Opacity = opacity;
  params.Tinted = true;
  params.TintColor = color;
  // The crop is measured in pixels of the chosen mip level, and k converts these to pixels of
  // level 0: level 2 gives 4.
  const double k = std::ldexp(1.0, std::clamp(Params.MipLevel, 0, 30));
  float W = FLOATRECTWIDTH(Params.CropRect) + 2 * Params.Margin.X;
  float H = FLOATRECTHEIGHT(Params.CropRect) + 2 * Params.Margin.Y;
  // Dividing by the normalised sides turns axes spanning the box into steps per shadow pixel. This
  // has to precede GETDIVIDER, which reduces W and H.
  if (IsBox && W != 0 && H != 0) {
    axisX = Scaled(axisX, 1.0 / W);
    axisY = Scaled(axisY, 1.0 / H);
  }
  const double a = angle * std::numbers::pi / 180;
  // The offset follows the geometric mean of the two axis lengths, so it grows with the object. A
  // distance of 50 with both axes of length 2 and DistanceScale 1 gives 1.
  const double d =
      double(distance) * DistanceScale * std::sqrt(FlatLength(axisY) * FlatLength(axisX)) / 100;
  if (!Params.Is3D) {
    origin.X = static_cast<float>(origin.X + std::cos(a) * d);
    origin.Y = static_cast<float>(origin.Y + std::sin(a) * d);
  } else {
    // In 3D the offset runs along the object's own unit axes, which keeps the shadow in the
    // object's plane.
    origin = _3DPOINTMOVE(origin, _3DVECTORSUMEX(NORMALIZE3DVECTOR(axisX), NORMALIZE3DVECTOR(axisY),
                                                 std::cos(a) * d, std::sin(a) * d));
  }
  int32_t levels = 0;
  const int32_t divider = GETDIVIDER(W, H, levels);
  TBitmap* picture = Image->GETORIGINALBITMAP();
  const double iw = picture ? picture->Width : 0, ih = picture ? picture->Height : 0;
  // Blurring may make the picture larger than the silhouette, and half the excess belongs on each
  // side. With W 100, a picture 120 wide, divider 2 and k 1, the origin moves back by 20 steps of
  // the X axis.
  const double cx = divider * (iw - W) / 2 * k, cy = divider * (ih - H) / 2 * k;
  origin = _3DPOINTMOVE(origin, _3DVECTORSUMEX(axisX, axisY, -cx, -cy));
  // The axes are enlarged only after the origin has moved, because cx and cy already contain
  // divider and k. The texture scale shrinks by the same factor.
  axisX = Scaled(axisX, divider * k);
  axisY = Scaled(axisY, divider * k);
  texScale.X = static_cast<float>(texScale.X / divider / k);
  texScale.Y = static_cast<float>(texScale.Y / divider / k);
  drawer->DRAWIMAGE(params, origin, axisX, axisY, texScale, Image.get());
}

TShadow* GETSHADOWIMG(TImage* image, const std::u16string& imageName, const TShadowParams& params,
                      TImageSource* fileAccessor, float scale) {
  TRef<TShadow> shadow(new TShadow);
  shadow->Params = params;
  // A silhouette needs a picture with an alpha channel, a name to load it by and no animation.
  // Otherwise the shadow is that of a plain box.
  const bool silhouette = image && image->Store &&
                          image->Store->GetParams().PixelFormat == PF_BGRA8 &&
                          !imageName.empty() && !params.IsAnimated;
  shadow->Params.ImageName = silhouette ? imageName : std::u16string(BOXSHADOWNAME);
  // Only the identifier gets the scaled size. The handle keeps the size as given, so ISEQUALPARAMS
  // can compare it with later unscaled parameters.
  TShadowParams scaled = shadow->Params;
  scaled.Size = params.Size * scale;
  shadow->Image = TRef<TImage>(fileAccessor->GETIMAGE(SHADOWPARAMSTOSTRING(scaled)));
  return shadow.Detach();
}

TShadow* GETSHADOWBOX(const TShadowParams& params, TImageSource* fileAccessor) {
  TRef<TShadow> shadow(new TShadow);
  TShadowParams renewed = params;
  RENEWSIZE(renewed);
  renewed.ImageName = BOXSHADOWNAME;
  TShadowParams id = renewed;
  // The blur is adapted to the normalised crop: at 200 by 200 the root is 200, so a size of 20
  // becomes 10. The stored parameters keep the 20.
  id.Size = static_cast<float>(
      std::sqrt(std::fabs(double(FLOATRECTWIDTH(renewed.CropRect)) *
                          FLOATRECTHEIGHT(renewed.CropRect))) *
      params.Size / 400);
  shadow->Image = TRef<TImage>(fileAccessor->GETIMAGE(SHADOWPARAMSTOSTRING(id)));
  shadow->IsBox = true;
  shadow->Params = renewed;
  return shadow.Detach();
}

// --- The generator -------------------------------------------------------------------------------

TShadowGenerator::TShadowGenerator(TResampleProgress onProgress)
    : Producer(new TShadowProducer(std::move(onProgress))) {}

namespace {

// A side for a bitmap: at least 1 pixel, and a finite value however the float came.
float SaneSide(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0e9f) : 0; }
int32_t Pixels(double v) { return std::max(1, SATURATEDROUND(v)); }

// Blends from AlphaFrom to AlphaTo along the direction, with n as the steps taken out of d.
// Direction 6 across 100 columns from 0 to 200 gives 100 at column 50 and 198 at the last one,
// since n stays below d. The 64-bit signed product also allows a falling gradient.
uint8_t GradientAlpha(const TShadowParams& p, int32_t x, int32_t r, int32_t w, int32_t h) {
  int64_t n = 0, d = 1;
  switch (p.Direction) {
    case 0: n = x + r, d = w + h; break;
    case 1: n = (w - 1 - x) + r, d = w + h; break;
    case 2: n = (w - 1 - x) + (h - 1 - r), d = w + h; break;
    case 3: n = x + (h - 1 - r), d = w + h; break;
    case 4: n = h - 1 - r, d = h; break;
    case 5: n = r, d = h; break;
    case 6: n = x, d = w; break;
    case 7: n = w - 1 - x, d = w; break;
    default: return p.AlphaFrom;
  }
  return static_cast<uint8_t>(p.AlphaFrom + (int64_t(p.AlphaTo) - p.AlphaFrom) * n / d);
}

void FillBox(TBitmap* base, const TShadowParams& p, const TRect& inner) {
  // A fully opaque box fills only the inner part and leaves the margin at MarginAlpha. In the
  // other case the gradient is written over the whole bitmap, margin included.
  if (p.AlphaFrom == 255 && p.AlphaTo == 255) {
    base->FILLRECT(inner, CLA_BLACK);
    return;
  }
  for (int32_t y = 0; y < base->Height; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(base->SCANLINE(y));
    for (int32_t x = 0; x < base->Width; ++x)
      row[x] = {0, 0, 0, GradientAlpha(p, x, y, base->Width, base->Height)};
    if (!POLLLOADCALLBACK(nullptr)) return;
  }
}

// Halves src levels times into dst through intermediates of the crop's size shifted right.
void HalveInto(TBitmap* src, TBitmap* dst, int32_t levels) {
  // current keeps the latest intermediate alive while the next halving reads it, so it is replaced
  // only after that halving is done. With levels 3, a source of 800 by 600 passes through 400 by
  // 300 and 200 by 150 before dst. At levels 0 one halving would still run, so the caller copies
  // directly in that case.
  TRef<TBitmap> current;
  TBitmap* from = src;
  for (int32_t i = 1; i < levels; ++i) {
    TRef<TBitmap> next(ALLOCSYSBITMAP(std::max(1, src->Width >> i), std::max(1, src->Height >> i),
                                      PF_BGRA8));
    BMP32_MAKEMIPLEVEL(from, next.get());
    current = std::move(next);
    from = current.get();
  }
  BMP32_MAKEMIPLEVEL(from, dst);
}

}  // namespace

// The whole frame is first filled with MarginAlpha, then the box or the cropped source goes into
// its inner part. The bitmap passes to the caller, and without a usable source it holds the frame
// alone.
TSysBitmap* TShadowGenerator::MakeSilhouette(const TShadowParams& p, TImageSource* fileAccessor) {
  float W = SaneSide(FLOATRECTWIDTH(p.CropRect) + 2 * p.Margin.X);
  float H = SaneSide(FLOATRECTHEIGHT(p.CropRect) + 2 * p.Margin.Y);
  int32_t levels = 0;
  const int32_t divider = GETDIVIDER(W, H, levels);
  TSysBitmap* base = ALLOCSYSBITMAP(Pixels(W), Pixels(H), PF_BGRA8);
  base->FILLRECT(base->BOUNDS(), {0, 0, 0, p.MarginAlpha});
  // W and H are already reduced here, but the margins are not, so they are divided first: a margin
  // of 40 at divider 2 and W 1000 leaves columns 20 to 980.
  const TRect inner{static_cast<int32_t>(std::nearbyint(SaneSide(p.Margin.X) / divider)),
                    static_cast<int32_t>(std::nearbyint(SaneSide(p.Margin.Y) / divider)),
                    static_cast<int32_t>(std::nearbyint(W - SaneSide(p.Margin.X) / divider)),
                    static_cast<int32_t>(std::nearbyint(H - SaneSide(p.Margin.Y) / divider))};
  if (p.ImageName == BOXSHADOWNAME) {
    FillBox(base, p, inner);
    return base;
  }
  TRef<TImage> source(fileAccessor->GETIMAGE(p.ImageName));
  auto* level = source && source->Store
                    ? dynamic_cast<TSysBitmap*>(source->Store->GETBITMAP(
                          std::max(p.MipLevel, 0), PF_BGRA8, TSysBitmap::CLASS()))
                    : nullptr;
  TRect crop;
  // Converting a float beyond the int32_t range is undefined in C++, hence the limits of a
  // thousand million either way.
  const TRect wanted{static_cast<int32_t>(std::nearbyint(std::clamp(p.CropRect.Left, -1e9f, 1e9f))),
                     static_cast<int32_t>(std::nearbyint(std::clamp(p.CropRect.Top, -1e9f, 1e9f))),
                     static_cast<int32_t>(std::nearbyint(std::clamp(p.CropRect.Right, -1e9f, 1e9f))),
                     static_cast<int32_t>(std::nearbyint(std::clamp(p.CropRect.Bottom, -1e9f, 1e9f)))};
  // Nothing of the source inside the crop: the frame alone casts the shadow.
  if (!level || !INTERSECTRECT(crop, wanted, level->BOUNDS())) return base;
  TRef<TCropBitmap> view(new TCropBitmap(crop, level, false));
  // Without a margin the crop fills base and can be written there directly. With one it is reduced
  // in a bitmap of its own and then copied to its place inside the frame.
  const bool framed = p.Margin.X > 0 || p.Margin.Y > 0;
  TRef<TBitmap> own;
  TBitmap* target = base;
  if (framed) {
    own = TRef<TBitmap>(ALLOCSYSBITMAP(Pixels(FLOATRECTWIDTH(p.CropRect) / divider),
                                       Pixels(FLOATRECTHEIGHT(p.CropRect) / divider), PF_BGRA8));
    target = own.get();
  }
  if (levels == 0)
    target->ASSIGNPIXELS(view->BOUNDS(), view.get(), {0, 0}, 0);
  else
    HalveInto(view.get(), target, levels);
  if (framed) {
    // The sides of target and inner are rounded separately and may differ, so the copy takes the
    // smaller of each.
    TRect from{0, 0, std::min(target->Width, inner.Width()), std::min(target->Height, inner.Height())};
    if (!from.IsEmpty()) base->ASSIGNPIXELS(from, target, {inner.Left, inner.Top}, 0);
  }
  return base;
}

TImage* TShadowGenerator::CREATESHADOW(const TShadowParams& params, TImageSource* fileAccessor) {
  // These sides must be calculated as in MakeSilhouette, so that the blur is divided by the factor
  // the silhouette was reduced by: size 30 at divider 2 becomes 15.
  float W = SaneSide(FLOATRECTWIDTH(params.CropRect) + 2 * params.Margin.X);
  float H = SaneSide(FLOATRECTHEIGHT(params.CropRect) + 2 * params.Margin.Y);
  int32_t levels = 0;
  const int32_t divider = GETDIVIDER(W, H, levels);
  TRef<TImage> silhouette(
      ALLOCIMAGEFROMBITMAP(MakeSilhouette(params, fileAccessor), true, SHADOWPARAMSTOSTRING(params)));
  Producer->Size = double(params.Size) / divider;
  // The picture is made in white and gets its colour from the tint in DRAWSHADOW, so one picture
  // serves shadows of different colours.
  Producer->Color = CLA_WHITE;
  Producer->GETSPREAD().SETSPREADINDEX(params.SpreadIndex);
  return Producer->GENERATESHADOW(silhouette.get());
}

}  // namespace sp
