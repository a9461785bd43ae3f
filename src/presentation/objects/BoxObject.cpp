/*
 * Draws a rectangle in one colour or a gradient, with an optional shadow beneath it. READPARAMS
 * stores the colours as written and a second pair converted to the show's profile; drawing uses
 * the converted pair, while the transparency test and the shadow's alphas use the written one.
 * NEEDSHADOW keeps one shadow and replaces it when its parameters differ, and both PRELOAD and
 * INTERNALDRAW go through it.
 */
#include "presentation/objects/BoxObject.h"

#include <algorithm>
#include <cmath>

#include "imaging/colour/mvColorProfile.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

namespace {

// The drawing interface's style of each fill.
constexpr uint8_t kFillStyles[] = {8, 6, 5, 0, 1};

// The alpha is lost here; callers put it back through FCOLORTOFCOLORA.
TFColor Rgb(TFColorA c) { return {c.B, c.G, c.R}; }

}  // namespace

void TTesBox::DISPOSE() {
  FreeAndNil(Shadow);
  TTesObject::DISPOSE();
}

void TTesBox::READPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    auto key = [props](std::u16string_view name) { return props->FINDIDENT(name); };
    const TSize size = READSIZE(key(u"Size"), {0, 0});
    SETSIZE({float(size.cx), float(size.cy)});
    FillMode = static_cast<uint8_t>(SELECT(
        key(u"FillMode"), {u"Solid", u"HGradient", u"VGradient", u"TLBRGradient", u"TRBLGradient"},
        true, bfSolid));
    // A missing alpha means opaque, and values outside a byte are clamped: 300 becomes 255 and -5
    // becomes 0.
    const auto alpha = [&](std::u16string_view name) {
      return static_cast<uint8_t>(std::clamp(TOINT(key(name), 255), 0, 255));
    };
    Color1 = FCOLORTOFCOLORA(READRGB(key(u"Color1"), CL_BLACK), alpha(u"Alpha1"));
    Color2 = FCOLORTOFCOLORA(READRGB(key(u"Color2"), CL_BLACK), alpha(u"Alpha2"));
    Antialiased = TOBOOL(key(u"Antialiased"), false);

    const bool managed = !DISABLECOLORMANAGEMENT.load();
    ProfiledColor1 = managed && Color1.A > 0
                         ? FCOLORTOFCOLORA(SRGB2PROFILECOLOR(nullptr, Rgb(Color1)), Color1.A)
                         : Color1;
    if (managed && Color2.A > 0) {
      // A solid fill or two equal colours need no second conversion: the first result is reused
      // with the alpha of Color2.
      const bool same = FillMode == bfSolid || ISEQUALCOLORS(Rgb(Color1), Rgb(Color2));
      ProfiledColor2 = same ? FCOLORTOFCOLORA(Rgb(ProfiledColor1), Color2.A)
                            : FCOLORTOFCOLORA(SRGB2PROFILECOLOR(nullptr, Rgb(Color2)), Color2.A);
    } else {
      ProfiledColor2 = Color2;
    }
  }
  TTesObject::READPARAMS(props, reload);
}

TBoxExtParams TTesBox::GETBOXPARAMS() {
  TBoxExtParams params = DEFBOXEXTPARAMS;
  params.Opacity = GETOPACITY();
  params.Color1 = ProfiledColor1;
  params.Color2 = ProfiledColor2;
  std::fill(std::begin(params.EdgeAntialias), std::end(params.EdgeAntialias), Antialiased);
  // FillMode is the index into the style table, so bfVGradient (2) gives style 5. A mode beyond
  // the table raises the assertion and keeps the default style.
  if (FillMode < std::size(kFillStyles))
    params.Style = kFillStyles[FillMode];
  else
    SP_ASSERT(false, "TesBox: unknown fill mode");
  return params;
}

bool TTesBox::ISTRANSPARENT() {
  if (GETOPACITY() <= BOXTRANSPARENTOPACITY) return true;
  // A solid box ignores Color2, so its alpha matters only for gradients.
  if (FillMode == bfSolid) return Color1.A == 0;
  return Color1.A == 0 && Color2.A == 0;
}

void TTesBox::NEEDSHADOW(TDeviceDrawer*) {
  // Written as negated comparisons, the size tests also turn away a NaN.
  if (!ShadowEnable || !(OrigSize.Width > 0) || !(OrigSize.Height > 0)) return;
  TShadowParams params;
  params.CropRect = {0, 0, OrigSize.Width, OrigSize.Height};
  params.Margin = {0, 0};
  params.MarginAlpha = 255;
  params.Size = ShadowSize;
  params.SpreadIndex = ShadowSpreadIndex;
  params.AlphaFrom = Color1.A;
  params.AlphaTo = Color2.A;
  // The shadow takes the same style number as the box, so its change from AlphaFrom to AlphaTo
  // follows the box's gradient.
  params.Direction = GETBOXPARAMS().Style;
  params.MipLevel = 0;
  params.Is3D = Shadow3D;
  if (Shadow && Shadow->ISEQUALPARAMS(params)) return;
  // The outdated shadow goes before the accessor is looked up, so without a host or accessor
  // Shadow stays nil and INTERNALDRAW draws the box alone.
  FreeAndNil(Shadow);
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (accessor) Shadow = GETSHADOWBOX(params, accessor);
}

void TTesBox::INTERNALDRAW(TDeviceDrawer* drawer) {
  if (ISTRANSPARENT()) return;
  T3DPoint corners[4];
  GETAROUNDBOX3D(corners, 0);
  // Corners 1 and 3 are the neighbours of corner 0, so u and v are the two edges that span the box
  // in space.
  const T3DVector u = GET3DVECTOR(corners[0], corners[1]);
  const T3DVector v = GET3DVECTOR(corners[0], corners[3]);
  BoxParams = GETBOXPARAMS();
  NEEDSHADOW(drawer);
  if (ShadowEnable && Shadow) {
    // The scale is the geometric mean of the sides: a 400 by 100 box gives 200.
    Shadow->DistanceScale =
        static_cast<float>(std::sqrt(std::fabs(double(FLOATRECTWIDTH(Shadow->Params.CropRect)) *
                                               FLOATRECTHEIGHT(Shadow->Params.CropRect))));
    // Both opacities are percentages, so 80 for the box and 50 for the shadow give 40. The shadow
    // is drawn before the box so that the box lies over it.
    Shadow->DRAWSHADOW(drawer, corners[0], ShadowProfiledColor,
                       CLAMPTOSINGLE(BoxParams.Opacity * ShadowOpacity / 100.0),
                       CLAMPTOSINGLE(ShadowAngle), ShadowDistance, u, v, {1, 1});
  }
  drawer->DRAWBOX(corners[0], {0, 0}, u, v, BoxParams);
}

void TTesBox::PRELOAD(TDeviceDrawer* drawer) {
  if (drawer && drawer->GETINITED()) {
    NEEDSHADOW(drawer);
    if (Shadow) Shadow->PRELOAD(drawer);
  }
  TTesObject::PRELOAD(drawer);
}

void TTesBox::UNLOAD(TDeviceDrawer* drawer) {
  if (drawer && Shadow) Shadow->UNLOAD(drawer);
  TTesObject::UNLOAD(drawer);
}

}  // namespace sp
