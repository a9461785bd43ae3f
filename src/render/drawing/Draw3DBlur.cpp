/*
 * Blurs or sharpens what the drawer draws by first rendering it into an off-screen target. For a
 * blur, the item is drawn sharp at full size, the part it covers is shrunk to half size, and
 * BLURPLAN decides between pairs of horizontal and vertical passes and a mix of the two pictures.
 * BlurBounds is shared by these steps: drawing gathers it, and the passes read it to find the
 * picture inside the half-size target. Unsharpening is split instead: STARTUNSHARPING redirects
 * the drawing, and ENDUNSHARPING composes the result and gives the target back.
 */
#include "render/drawing/Draw3DBlur.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "presentation/drawing/DeviceProjection.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {

// Works by three ranges of h. Radius 1 gives h = 0.5, a mix of about 0.5; radius 8 gives h = 4 and
// one pair at (4 - 1) / 6 = 0.5; radius 42 gives h = 21, log2(21 / 7) = 1.585, so two full pairs
// and a last one at step 4 with 0.585. A radius of zero or below falls into the middle range with
// fraction 0.
TBlurPlan BLURPLAN(double radius) {
  TBlurPlan plan;
  const double h = 0.5 * radius;
  if (h >= BLURSMALLEST && h < 1.0) {
    plan.Mix = true;
    plan.Fraction = (h - BLURSMALLEST) / BLURSMALLSCALE;
    return plan;
  }
  if (h <= BLURDIRECTRANGE) {
    plan.Fraction = h > 1 ? (h - 1) / BLURFRACTIONSTEP : 0;
    return plan;
  }
  const double v = std::log2(h / BLURDIRECTRANGE);
  const auto n = static_cast<int32_t>(std::trunc(v));
  double f = v - n;
  if (f > 0) {
    plan.Levels = n + 1;
  } else {
    // An exact power of two becomes a full last pair instead of an extra empty one: h = 14 gives v
    // = 1, so Levels 1, Fraction 1, step 2. That is the picture the next range starts from, so a
    // growing radius does not jump there.
    f += 1;
    plan.Levels = n;
  }
  plan.Fraction = f;
  plan.FinalStep = 1 << std::clamp(plan.Levels, 0, 30);
  return plan;
}

// At fraction 0.5 the weights are 0.032861, 0.054178, 0.089325 and 0.647272; with the first three
// counted twice they still add up to 1, so brightness holds. Fraction 0 gives 0, 0, 0, 1, which
// leaves the picture as it is.
void GAUSSPASSWEIGHTS(double fraction, float (&weights)[4]) {
  for (int32_t i = 0; i < 3; ++i) weights[i] = static_cast<float>(GAUSSWEIGHTS[i] * fraction);
  weights[3] = static_cast<float>((1 - fraction) + GAUSSWEIGHTS[3] * fraction);
}

namespace {

// The top-left of the halved blur bounds, centred in a half-size target.
TFloatPoint HalfOrigin(const TRect& bounds, TSize half) {
  // In a target 480 wide, bounds 200 wide start at (480 - 100) / 2 = 190. The shrink, the passes
  // and the mix each work this out again, so BlurBounds must not change between them.
  return {float(std::trunc((half.cx - bounds.Width() / 2.0) / 2)),
          float(std::trunc((half.cy - bounds.Height() / 2.0) / 2))};
}

TFloatRect WholeOf(TCustomTexture* texture) {
  const TSize size = texture->SIZE();
  return {0, 0, float(size.cx), float(size.cy)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blur bounds

void T3DDrawer::RESETBLURBOUNDS() { BlurBounds = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }

TRect T3DDrawer::BLURBOUNDS() const {
  // Reset bounds are inverted, as are those of corners wholly off the screen; both come out as an
  // empty rectangle.
  if (BlurBounds.Right <= BlurBounds.Left || BlurBounds.Bottom <= BlurBounds.Top) return {};
  return BlurBounds;
}

TFloatPoint T3DDrawer::PROJECTPOINT(T3DPoint point) const {
  const TFloatPoint p = DEV_PROJECTPOINT(point, Camera);
  const TFloatRect editor = GETEDITORRECT();
  const TFloatSize slide = GETEDITORSLIDESIZE();
  const double width = FLOATRECTWIDTH(editor), height = FLOATRECTHEIGHT(editor);
  if (width <= 0 || height <= 0) return p;
  return {float((p.X - editor.Left) * slide.Width / width),
          float((p.Y - editor.Top) * slide.Height / height)};
}

void T3DDrawer::UPDATEBLURAROUNDBOX(T3DPoint origin, T3DVector vx, T3DVector vy) {
  const T3DPoint corners[4] = {origin, _3DPOINTMOVE(origin, vx), _3DPOINTMOVE(origin, vy),
                               _3DPOINTMOVE(_3DPOINTMOVE(origin, vx), vy)};
  UPDATEBLURAROUNDBOX2(corners);
}

void T3DDrawer::UPDATEBLURAROUNDBOX2(const T3DPoint (&corners)[4]) {
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (const T3DPoint& corner : corners) {
    TFloatPoint p;
    if (corner.Z <= Camera.Z) {
      // Behind the eye a point has no image: its side of the camera reaches the screen's edge.
      p = {float(corner.X < Camera.X ? DeviceRect.Left : DeviceRect.Right),
           float(corner.Y < Camera.Y ? DeviceRect.Top : DeviceRect.Bottom)};
    } else {
      p = PROJECTPOINT(corner);
    }
    minX = std::min<double>(minX, p.X);
    minY = std::min<double>(minY, p.Y);
    maxX = std::max<double>(maxX, p.X);
    maxY = std::max<double>(maxY, p.Y);
  }
  auto toInt = [](double v) {
    // Converting a double beyond the int32_t range is undefined, and corners close to the eye can
    // project very far out, so the value is limited first.
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN) / 2, double(INT32_MAX) / 2));
  };
  // Widens the box to take in the corners, then cuts it to the screen. Left and top round to
  // nearest while right and bottom round up: 10.4 to 20.2 gives 10 to 21.
  BlurBounds.Left = std::max(std::min(BlurBounds.Left, toInt(std::nearbyint(minX))), 0);
  BlurBounds.Top = std::max(std::min(BlurBounds.Top, toInt(std::nearbyint(minY))), 0);
  BlurBounds.Right = std::min(std::max(BlurBounds.Right, toInt(std::ceil(maxX))), DeviceRect.Right);
  BlurBounds.Bottom =
      std::min(std::max(BlurBounds.Bottom, toInt(std::ceil(maxY))), DeviceRect.Bottom);
}

// ---------------------------------------------------------------------------------------------
// Passes

bool T3DDrawer::RESTORECLIPAFTER() const { return Screen->GETRTCOUNT() > 1; }

void T3DDrawer::RestoreClipAndMatrices(const TClipStateInfo& clip) {
  const bool after = RESTORECLIPAFTER();
  if (!after) Screen->RESTORECLIPSTATE(clip);
  RestoreMatricesForTarget();
  if (after) Screen->RESTORECLIPSTATE(clip);
}

void T3DDrawer::SizePassPools() {
  const TRect viewport = GETVIEWPORT();
  if (!PassPool) PassPool = new TRenderTargetManager(true);
  PassPool->SETSIZE({viewport.Width(), viewport.Height()});
  if (!HalfPassPool) HalfPassPool = new TRenderTargetManager(true);
  HalfPassPool->SETSIZE({viewport.Width() / 2, viewport.Height() / 2});
}

void T3DDrawer::MAKE_BLUR_LEVELS(TDrawItem* item, double radius) {
  TShader* h7 = Shaders[SH_GAUSS_BLUR_H7];
  TShader* v7 = Shaders[SH_GAUSS_BLUR_V7];
  TShader* mix = Shaders[SH_GAUSS_MIX];
  if (GETINITED()) SizePassPools();
  const bool ready = GETINITED() && CANUSESHADER() && PassPool && HalfPassPool && h7 &&
                     h7->GPUSHADER() && v7 && v7->GPUSHADER() && mix && mix->GPUSHADER();
  if (!ready) {
    // Without the passes the item is shown sharp rather than not at all.
    TDeviceDrawer::DRAWITEM(item);
    return;
  }
  TClipStateInfo clip;
  Screen->STORECLIPSTATE(clip);
  // Drawing the item below resets and refills BlurBounds, so the caller's value, perhaps of an
  // outer blur, is put back at the end.
  const TRect savedBounds = BlurBounds;
  const TRect r = Screen->GETFORMERCLIPRECT();
  const TRect device = Screen->DEVICERECT();
  const int32_t deviceWidth = std::max(device.Width(), 1),
                deviceHeight = std::max(device.Height(), 1);

  TRef<TRenderTargetTexture> sharp(PassPool->GETTARGET(Screen));
  Screen->SETRENDERTARGET(sharp.get());
  Screen->CLEAREX({0, 0, 0, 0}, {0, 0, sharp->SIZE().cx, sharp->SIZE().cy});
  Screen->SETCLIPCUBE({0, 0, r.Width(), r.Height()}, 0, 1);
  Screen->SETMATRICES(r.Left, r.Top, r.Width(), r.Height(), deviceWidth, deviceHeight);
  RESETBLURBOUNDS();
  TDeviceDrawer::DRAWITEM(item);
  TRect bounds = BLURBOUNDS();
  if (bounds.IsEmpty() && !r.IsEmpty()) {
    // Draws that report no corners (pictures) leave the bounds empty: the whole clip is blurred.
    bounds = {r.Left, r.Top, r.Right, r.Bottom};
  }
  // From device coordinates to those of the sharp target, whose corner is the clip's: with r.Left
  // 100, a left edge of 130 becomes 30. The final draw adds r.Left and r.Top back.
  bounds = {bounds.Left - r.Left, bounds.Top - r.Top, bounds.Right - r.Left, bounds.Bottom - r.Top};
  BlurBounds = bounds;
  Screen->SETRENDERTARGET(nullptr);

  TRef<TRenderTargetTexture> half(HalfPassPool->GETTARGET(Screen));
  Screen->SETRENDERTARGET(half.get());
  Screen->CLEAR({0, 0, 0, 0}, false);
  const TFloatPoint origin = HalfOrigin(bounds, half->SIZE());
  const TFloatRect content{float(bounds.Left), float(bounds.Top), float(bounds.Right),
                           float(bounds.Bottom)};
  Screen->DRAWQUAD(sharp.get(), {origin.X, origin.Y, 0}, {bounds.Width() / 2.0f, 0, 0},
                   {0, bounds.Height() / 2.0f, 0}, content);
  Screen->SETRENDERTARGET(nullptr);

  const TBlurPlan plan = BLURPLAN(radius);
  if (!plan.Mix) {
    TRef<TRenderTargetTexture> other(HalfPassPool->GETTARGET(Screen));
    int32_t step = 1;
    // Each round ends with the picture back in half. Levels 2 runs steps 1 and 2 and leaves step
    // at 4 for the last pair, the same as plan.FinalStep.
    for (int32_t level = 0; level < plan.Levels; ++level, step *= 2) {
      GAUSSBLURPASS(half.get(), other.get(), 0, 0, 1, false, step);
      GAUSSBLURPASS(other.get(), half.get(), 0, 0, 1, true, step);
    }
    GAUSSBLURPASS(half.get(), other.get(), 0, 0, plan.Fraction, false, step);
    // The last vertical pass draws to the caller's target, so the caller's clip and matrices must
    // be back before it.
    Screen->RESTORECLIPSTATE(clip);
    RestoreMatricesForTarget();
    GAUSSBLURPASS(other.get(), nullptr, r.Left, r.Top, plan.Fraction, true, step);
    HalfPassPool->RETURNTARGET(other.Detach());
  } else {
    if (Screen->GETRTCOUNT() <= 1) Screen->RESTORECLIPSTATE(clip);
    RestoreMatricesForTarget();
    TRenderTargetTexture* targets[2] = {sharp.get(), half.get()};
    BlurSources = targets;
    GAUSSBLURMIX(r.Left, r.Top, plan.Fraction);
    BlurSources = nullptr;
  }
  HalfPassPool->RETURNTARGET(half.Detach());
  PassPool->RETURNTARGET(sharp.Detach());
  RestoreClipAndMatrices(clip);
  BlurBounds = savedBounds;
}

void T3DDrawer::GAUSSBLURPASS(TRenderTargetTexture* source, TRenderTargetTexture* destination,
                              int32_t x, int32_t y, double fraction, bool vertical, int32_t step) {
  TShader* shader = Shaders[vertical ? SH_GAUSS_BLUR_V7 : SH_GAUSS_BLUR_H7];
  T3DRenderer* renderer = Screen->RENDERER();
  if (!source || !shader || !renderer) return;
  if (destination) {
    Screen->SETRENDERTARGET(destination);
    Screen->CLEAR({0, 0, 0, 0}, false);
  }
  const TSize size = source->SIZE();
  const TRect& bounds = BlurBounds;
  const TFloatPoint origin = HalfOrigin(bounds, size);
  // The kernel reaches 3 taps of step texels; the rest of the margin keeps later passes whole.
  const float reach = 7.0f * step;
  // With step 4 the margin is 28 texels, of which the kernel needs 12; it is cut at the edges of
  // the source.
  const TFloatRect src{std::max(origin.X - reach, 0.0f), std::max(origin.Y - reach, 0.0f),
                       std::min(origin.X + bounds.Width() / 2.0f + reach, float(size.cx)),
                       std::min(origin.Y + bounds.Height() / 2.0f + reach, float(size.cy))};
  const float w = src.Right - src.Left, h = src.Bottom - src.Top;
  SETSHADER(shader);
  float weights[4];
  GAUSSPASSWEIGHTS(fraction, weights);
  renderer->SETSHADERCONSTANTF(0, weights, 4, 1);
  const int32_t backing = vertical ? source->BACKINGHEIGHT() : source->BACKINGWIDTH();
  // The tap distance is a share of the backing size, not of SIZE(): step 2 on a backing of 1024 is
  // 2 / 1024.
  const float texel = backing > 0 ? float(step) / backing : 0;
  renderer->SETSHADERCONSTANTF(1, &texel, 1, 1);
  if (destination) {
    Screen->DRAWQUAD(source, {src.Left, src.Top, 0}, {w, 0, 0}, {0, h, 0}, src);
  } else {
    // Back to full size: a texel of the half-size picture covers two screen pixels.
    const float left = x + bounds.Left + 2 * (src.Left - origin.X);
    // With y 100, bounds.Top 30, origin.Y 190 and src.Top 183 this is 130 - 14 = 116, so the blur
    // can spill 14 pixels past the bounds.
    const float top = y + bounds.Top + 2 * (src.Top - origin.Y);
    Screen->DRAWQUAD(source, {left, top, 0}, {2 * w, 0, 0}, {0, 2 * h, 0}, src);
  }
  SETSHADER(nullptr);
  if (destination) Screen->SETRENDERTARGET(nullptr);
}

void T3DDrawer::GAUSSBLURMIX(int32_t x, int32_t y, double fraction) {
  TShader* shader = Shaders[SH_GAUSS_MIX];
  T3DRenderer* renderer = Screen->RENDERER();
  if (!BlurSources || !shader || !renderer) return;
  TRenderTargetTexture* sharp = BlurSources[0];
  TRenderTargetTexture* half = BlurSources[1];
  const TRect& bounds = BlurBounds;
  const TFloatPoint origin = HalfOrigin(bounds, half->SIZE());
  // Both stages cover the same screen area: the sharp picture is read at full size, the other from
  // its centred half-size area.
  const TQuadStage stages[2] = {
      {sharp, {float(bounds.Left), float(bounds.Top), float(bounds.Right), float(bounds.Bottom)}},
      {half,
       {origin.X, origin.Y, origin.X + bounds.Width() / 2.0f, origin.Y + bounds.Height() / 2.0f}}};
  const TFColorA white{255, 255, 255, 255};
  const TFColorA colours[4] = {white, white, white, white};
  SETSHADER(shader);
  const float f = static_cast<float>(fraction);
  renderer->SETSHADERCONSTANTF(0, &f, 1, 1);
  Screen->DRAWCOLOREDQUAD({float(x + bounds.Left), float(y + bounds.Top), 0},
                          {float(bounds.Width()), 0, 0}, {0, float(bounds.Height()), 0}, colours,
                          stages);
  SETSHADER(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Unsharp mask

void T3DDrawer::STARTUNSHARPING() {
  T3DEngine* engine = D3D();
  TShader* shader = Shaders[SH_UNSHARP];
  // Less than full shader support leaves the item to draw unsharpened where it is.
  if (UnsharpTarget || !GETINITED() || !engine || engine->CANUSESHADER(0) < 2 || !shader ||
      !shader->GPUSHADER())
    return;
  SizePassPools();
  Screen->STORECLIPSTATE(UnsharpClip);
  const TRect r = Screen->GETFORMERCLIPRECT();
  UnsharpTarget = PassPool->GETTARGET(Screen);
  Screen->SETRENDERTARGET(UnsharpTarget);
  Screen->CLEAR({0, 0, 0, 0}, false);
  // The clip keeps its device position here, unlike in the blur, because APPLYUNSHARP draws the
  // whole target back at (0, 0).
  Screen->SETCLIPCUBE(r, 0, 1);
  const TFloatRect editor = GETEDITORRECT();
  const TFloatSize slide = GETEDITORSLIDESIZE();
  Screen->SETMATRICES(editor.Left, editor.Top, FLOATRECTWIDTH(editor), FLOATRECTHEIGHT(editor),
                      slide.Width, slide.Height);
}

void T3DDrawer::ENDUNSHARPING(float amount) {
  if (!UnsharpTarget) return;
  APPLYUNSHARP(amount);
  // Goes back after APPLYUNSHARP has read it; the null left behind lets the next start go ahead.
  PassPool->RETURNTARGET(std::exchange(UnsharpTarget, nullptr));
}

void T3DDrawer::APPLYUNSHARP(float amount) {
  if (!UnsharpTarget || !GETINITED()) return;
  Screen->SETRENDERTARGET(nullptr);
  const bool after = RESTORECLIPAFTER();
  if (!after) Screen->RESTORECLIPSTATE(UnsharpClip);
  if (T3DRenderer* renderer = Screen->RENDERER()) {
    SETSHADER(Shaders[SH_UNSHARP]);
    const float texel[2] = {
        UnsharpTarget->BACKINGWIDTH() > 0 ? 1.0f / UnsharpTarget->BACKINGWIDTH() : 0,
        UnsharpTarget->BACKINGHEIGHT() > 0 ? 1.0f / UnsharpTarget->BACKINGHEIGHT() : 0};
    renderer->SETSHADERCONSTANTF(0, texel, 2, 1);
    const float threshold = 0;
    renderer->SETSHADERCONSTANTF(1, &threshold, 1, 1);
    // The amount is a percentage: 50 gives 0.5.
    const float strength = amount / 100;
    renderer->SETSHADERCONSTANTF(2, &strength, 1, 1);
    const TSize size = UnsharpTarget->SIZE();
    Screen->DRAWQUAD(UnsharpTarget, {0, 0, 0}, {float(size.cx), 0, 0}, {0, float(size.cy), 0},
                     WholeOf(UnsharpTarget));
    SETSHADER(nullptr);
  }
  RestoreMatricesForTarget();
  if (after) Screen->RESTORECLIPSTATE(UnsharpClip);
}

}  // namespace sp
