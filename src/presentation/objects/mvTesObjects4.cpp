/*
 * Implements the base show object, the slide at the root of its tree, and the colour-grade holders
 * used while drawing. Loading reads an object's parameters from its props, then matches child
 * objects to child props, making missing ones through OBJFUNC. Setting a time first animates the
 * props of the tree and then recomputes coordinates from parent to child, since each child builds
 * on its parent's matrix, basis and hidden state. The coordinate pass compares new values with
 * those of the last draw and raises the modified flags; drawing clears them again. The slide adds
 * timing, background, a measuring pass over the key-frame poses, and mouse handling.
 */
#include "presentation/objects/mvTesObjects4.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "base/ini/mvIni.h"
#include "imaging/bitmaps/SysBilinearUtils.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"
#include "presentation/drawing/ColorGradeTexture.h"
#include "presentation/drawing/DeviceProjection.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/BoxObject.h"
#include "presentation/objects/ButtonObject.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/TextObject.h"
#include "presentation/show/ProjectClips.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

// Null until InitUnit sets it; while it is null LOADSUBOBJECTS makes no new children and keeps
// just the objects that props already have.
constinit THook<TObjFunc> OBJFUNC = nullptr;
constinit THook<TFindMainObjectFunc> FINDMAINOBJECT = nullptr;
constinit THook<TCustomEffectFilterFunc> CUSTOMEFFECTFILTER = nullptr;
constinit THook<TIsCustomEffectSlideFunc> ISCUSTOMEFFECTSLIDE = nullptr;

namespace {

// Bits of TTesObject::Reported.
constexpr uint8_t kFitModeReported = 1;
// One bit for each kind of report, so ReportOnce can silence one without hiding the others.
constexpr uint8_t kPosModeReported = 2;
constexpr uint8_t kCenterModeReported = 4;

// Within this, a visibility bound still counts (milliseconds).
constexpr double kVisibilityTolerance = 0.00001;
// An axis no longer than this has no direction to push a margin along.
constexpr double kShortAxis = 1e-6;

// Vectors are rows here, so row r of a matrix is where the object's own axis r ends up.
T3DVector Row(const TCoordMatrix& m, int r) { return {m[r][0], m[r][1], m[r][2]}; }

// An axis too short to have a direction gives the zero vector, so a margin pushed along it moves
// nothing instead of dividing by almost zero.
T3DVector UnitOrZero(T3DVector v) {
  const double length = std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
  if (length <= kShortAxis) return NULL3DVECTOR;
  return {static_cast<float>(v.X / length), static_cast<float>(v.Y / length),
          static_cast<float>(v.Z / length)};
}

T3DBasis UnitBasis(T3DPoint origin) {
  T3DBasis basis;
  _3DINITBASIS(basis, origin, UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ);
  return basis;
}

}  // namespace

// ---- Free functions

TCoordMatrix MULTIPLYMATRICES(const TCoordMatrix& a, const TCoordMatrix& b) {
  // With row vectors the product applies a first and b second. The sums are kept in double, so
  // rounding to float happens once per element.
  TCoordMatrix product{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = static_cast<float>(double(a[r][0]) * b[0][c] + double(a[r][1]) * b[1][c] +
                                         double(a[r][2]) * b[2][c]);
  return product;
}

// Row vector times matrix, the same convention as MULTIPLYMATRICES: VECTORXMATRIX(v, a·b) turns v
// by a and then by b.
T3DVector VECTORXMATRIX(T3DVector v, const TCoordMatrix& m) {
  auto column = [&](int c) {
    return static_cast<float>(double(v.X) * m[0][c] + double(v.Y) * m[1][c] +
                              double(v.Z) * m[2][c]);
  };
  return {column(0), column(1), column(2)};
}

// The zoom at which b just fits inside a: for a = 1920×1080 and b = 1000×1000 it is min(1.92,
// 1.08) = 1.08. An empty b gives 0 instead of a division by zero.
double GETFITINZOOMF(TFloatSize a, TFloatSize b) {
  if (b.Width == 0 || b.Height == 0) return 0;
  return std::min(double(a.Width) / b.Width, double(a.Height) / b.Height);
}

double GETFITINZOOM(TSize a, TSize b) {
  if (b.cx == 0 || b.cy == 0) return 0;
  return std::min(double(a.cx) / b.cx, double(a.cy) / b.cy);
}

// Infinities and values beyond float range become ±FLT_MAX; NaN passes through as NaN, so a caller
// that must exclude it has to test for it.
float CLAMPTOSINGLE(double value) {
  if (std::isnan(value)) return static_cast<float>(value);
  return static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

// The new value is stored even when the difference is too small to be reported, so the result says
// whether to react, not whether a was written.
bool SETFLOATCHECK(float& a, float b) {
  const bool changed = std::fabs(double(a) - double(b)) > 1e-6;
  a = b;
  return changed;
}

// ---- TTesParams

TTesParams::TTesParams(TTesObjectProps* props) : Props(props) {
  // The link runs both ways but is owned one way: the object holds a reference to the props, while
  // the props keep a bare pointer back. Without props the object stays usable, which is why later
  // code tests Props for null.
  if (!SP_ASSERT(props != nullptr, "TesObject without props")) return;
  SP_ASSERT(props->Obj == nullptr, "TesProps already have an object");
  props->Obj = this;
  sp::_ADDREF(props);
}

void TTesParams::DISPOSE() {
  // The back link is cleared before the reference goes, because releasing it may destroy the
  // props. It is cleared only when it still names this object, so another object's link survives.
  if (Props && Props->Obj == this) Props->Obj = nullptr;
  FreeAndNil(Props);
  TDrawItem::DISPOSE();
}

// ---- TTesObject: construction and the tree

TTesObject::TTesObject(TTesObject* parent, TTesObjectProps* props)
    : TTesParams(props), Parent(parent) {
  ShadowColor = DEF_SHADOWCOLOR;
  ShadowProfiledColor = DEF_SHADOWCOLOR;
  // Construction itself enters the object into its parent's list, so code that creates an object
  // with a parent must not call ADDITEM as well. The list takes no extra reference; the parent's
  // DISPOSE releases the child.
  if (Parent) Parent->ADDITEM(this);
}

void TTesObject::DISPOSE() {
  for (TColorGradeWrapper* grade : ColorGrades) Free(grade);
  ColorGrades.clear();
  // Children leaving find no list to leave, and no parent should one of them outlive us.
  std::vector<TTesObject*> children;
  // Emptying the list first also keeps the loop steady: a child that called REMOVEITEM during its
  // own disposal would otherwise change the vector being walked.
  children.swap(Items);
  for (TTesObject* child : children) {
    child->Parent = nullptr;
    Free(child);
  }
  // This matters when an object is released on its own; when the parent is going, it has already
  // cleared this pointer. The base comes last, since it lets go of Props.
  if (Parent) Parent->REMOVEITEM(this);
  Parent = nullptr;
  TTesParams::DISPOSE();
}

void TTesObject::INITPARAMS() {}

void TTesObject::ADDITEM(TTesObject* child) {
  // The list order is the drawing order, so an added child lies on top of its siblings, and
  // HITTESTEX asks it first.
  if (child) Items.push_back(child);
}

void TTesObject::REMOVEITEM(TTesObject* child) {
  auto at = std::find(Items.begin(), Items.end(), child);
  // Only the entry is removed. The child is not released and its Parent is left as it was; a child
  // not in the list is ignored.
  if (at != Items.end()) Items.erase(at);
}

TTesObject* TTesObject::GETITEM(int32_t index) const {
  return index >= 0 && index < GETCOUNT() ? Items[size_t(index)] : nullptr;
}

int32_t TTesObject::GETINDEX() const {
  // -1 stands for a root and also for an object its parent does not list at the moment, as happens
  // while LOADSUBOBJECTS is sorting the children.
  if (!Parent) return -1;
  auto at = std::find(Parent->Items.begin(), Parent->Items.end(), this);
  return at == Parent->Items.end() ? -1 : static_cast<int32_t>(at - Parent->Items.begin());
}

std::u16string TTesObject::GETGUID() const {
  return Props ? Props->Guid.TOSTRING(0, Props->Guid.GETLEN()) : std::u16string();
}

// The question climbs to the root, where TTesSlide answers with its host; a tree whose root is no
// slide has none.
TTesSlideHost* TTesObject::GETHOST() { return Parent ? Parent->GETHOST() : nullptr; }

TTesSlide* TTesObject::GETSLIDE() {
  // Climbs to the root on each call, so it follows a change of parent. The result is null when the
  // root is not a slide, and callers then fall back to slide-free values.
  TTesObject* root = this;
  while (root->Parent) root = root->Parent;
  auto* slide = dynamic_cast<TTesSlide*>(root);
  SP_ASSERT(slide != nullptr, "TesObject root is not a slide");
  return slide;
}

// A root without an override sees an empty parent, which makes its fit zoom 0; TTesSlide returns
// its own size instead.
TFloatSize TTesObject::GETPARENTSIZE() { return Parent ? Parent->OrigSize : TFloatSize{}; }

T3DBasis TTesObject::GETPARENTCOORD() { return Parent ? Parent->Basis : UnitBasis(ZERROPOINT3D); }

// Without an embedded profile GETCOLORGRADE grades by the key frames' filters alone.
TSysBitmap* TTesObject::GETEMBEDDEDPROFILE() { return nullptr; }

TSize TTesObject::GETORIGSIZE() { return {}; }

void TTesObject::INTERNALDRAW(TDeviceDrawer*) {}

void TTesObject::VISIBLESIZECHANGED() {}

void TTesObject::CHOOSEMIPLEVEL() {}

void TTesObject::ReportOnce(uint8_t bit, const char* message) {
  // UPDATECOORD runs at each time step, so an unsupported mode would otherwise be reported again
  // and again. The bit stays set for the object's lifetime.
  if (Reported & bit) return;
  Reported |= bit;
  SP_ASSERT(false, message);
}

// ---- Loading

void TTesObject::LOADPARAMS(TTesObjectProps* props, bool reload) {
  // The object's own parameters come before its children, so a child being loaded finds its parent
  // already set up.
  READPARAMS(props, reload);
  LOADSUBOBJECTS();
}

void TTesObject::READPARAMS(TTesObjectProps* props, bool) {
  // Without props the fields keep their values. Otherwise each reader is given the default for its
  // key, so a key removed from the text puts its field back to the default on a reload.
  if (!props) return;
  auto key = [props](std::u16string_view name) { return props->FINDIDENT(name); };
  FitMode = static_cast<uint8_t>(
      SELECT(key(u"FitMode"), {u"None", u"PlaceInto", u"Cover"}, true, fmPlaceInto));
  PosMode =
      static_cast<uint8_t>(SELECT(key(u"PosMode"), {u"Absolute", u"Percent"}, true, pmPercent));
  CenterMode =
      static_cast<uint8_t>(SELECT(key(u"CenterMode"), {u"Absolute", u"Percent"}, true, pmPercent));
  TranspForClick = TOBOOL(key(u"TranspForClick"), false);
  TreeNode = TOBOOL(key(u"TreeNode"), true);
  // Texts carry a shadow unless told otherwise; every other kind does not.
  SETSHADOWENABLE(TOBOOL(key(u"ShadowEnable"), props->Type == otText));
  ShadowSize = static_cast<float>(TOFLOAT(key(u"ShadowSize"), 16));
  ShadowColor = READRGB(key(u"ShadowColor"), DEF_SHADOWCOLOR);
  ShadowOpacity = static_cast<float>(TOFLOAT(key(u"ShadowOpacity"), 59));
  SETSHADOWDISTANCE(static_cast<float>(TOFLOAT(key(u"ShadowDistance"), 1.5)));
  SETSHADOWANGLE(TOFLOAT(key(u"ShadowAngle"), 45));
  ShadowSpreadIndex = TOINT(key(u"ShadowSpreadIndex"), 0);
  Shadow3D = TOBOOL(key(u"3DShadow"), false);
  // The mode works as two flags: 0 shows both sides, 1 hides the front, 2 hides the back and 3
  // hides both.
  const int32_t hideMode = TOINT(key(u"HideMode"), 0);
  HideFront = (hideMode & 1) != 0;
  HideBack = hideMode > 1;
  ChildInvis = TOBOOL(key(u"ChildInvis"), false);
  Action = GETVALUE(key(u"Action"));
  // Must follow the reading of ShadowEnable and ShadowColor, on which it depends. The conversion
  // is skipped when there is no shadow to colour or colour management is switched off.
  ShadowProfiledColor = ShadowEnable && !DISABLECOLORMANAGEMENT.load()
                            ? SRGB2PROFILECOLOR(nullptr, ShadowColor)
                            : ShadowColor;
}

// Objects of child props that already have one are taken back in the props' order; the others
// are made through the factory. Objects whose props are gone are released.
void TTesObject::LOADSUBOBJECTS() {
  // The old children are moved aside and start out as leftovers; one that is matched is taken out
  // again. The guard releases what remains on each way out, including the early return without
  // props and an exception.
  std::vector<TTesObject*> previous;
  previous.swap(Items);
  struct ReleaseLeftOvers {
    std::vector<TTesObject*>& Objects;
    ~ReleaseLeftOvers() {
      for (TTesObject* object : Objects) {
        object->Parent = nullptr;
        Free(object);
      }
    }
  } release{previous};
  if (!Props) return;
  for (TTesObjectProps* childProps : Props->Children.Items) {
    if (!childProps) continue;
    if (childProps->Obj) {
      // An object that is not among the old children belongs elsewhere or is no show object; it is
      // reported and skipped, so it never gets two parents.
      auto* existing = dynamic_cast<TTesObject*>(childProps->Obj);
      auto at = std::find(previous.begin(), previous.end(), existing);
      if (!SP_ASSERT(existing && at != previous.end(), "TesProps object is not a child")) continue;
      // Taking it out of the leftovers keeps the guard from releasing an object that is in use
      // again.
      previous.erase(at);
      ADDITEM(existing);
      existing->LOADPARAMS(childProps, true);
      continue;
    }
    // The constructor has already put the new object into Items, so there is no ADDITEM here. The
    // factory returns null for types it does not make, and their props are passed over.
    TTesObject* created = OBJFUNC ? OBJFUNC(childProps->Type, this, childProps) : nullptr;
    if (created) created->LOADPARAMS(childProps, false);
  }
}

// ---- Time

void TTesObject::SETTIME(double t, bool recurse) {
  // The whole subtree gets its new time before any coordinate is computed. UPDATECOORD then walks
  // from parent to child and finds current animated values everywhere.
  INTERNALSETTIME(t, recurse);
  UPDATECOORD(recurse);
}

void TTesObject::INTERNALSETTIME(double t, bool recurse) {
  TTesSlide* slide = GETSLIDE();
  // Props count time from the slide's start, objects on the show's time line: with a slide
  // starting at 5000, t = 5300 reaches the props as 300. The props do not recurse, because each
  // object passes the time to its own.
  if (Props) Props->SETTIME(t - (slide ? slide->SlideStart : 0.0), false);
  if (recurse)
    for (TTesObject* child : Items) child->INTERNALSETTIME(t, true);
  // Both bounds count as visible, within the tolerance. For a slide from 5000 to 10000 with
  // DeltaTime1 = 200 and DeltaTime2 = 300 the object shows from 5200 to 9700.
  const bool visible =
      t - GETVISTIMEBEGIN() > -kVisibilityTolerance && t - GETVISTIMEEND() < kVisibilityTolerance;
  if (visible != Visible) {
    Visible = visible;
    // Appearing or vanishing needs a redraw even when nothing moved.
    CoordsModified = true;
  }
}

double TTesObject::GETTIMES(TKeyFrameOrigin origin) {
  TTesSlide* slide = GETSLIDE();
  return slide ? slide->GETTIMES(origin) : 0.0;
}

// The delay is counted from the slide's start, before any incoming transition has ended.
double TTesObject::GETVISTIMEBEGIN() {
  return GETTIMES(koSlideBegin) + (Props ? Props->DeltaTime1 : 0.0);
}

// The end includes the outgoing transition, because koSlideEnd adds EffectOutLength.
double TTesObject::GETVISTIMEEND() {
  return GETTIMES(koSlideEnd) - (Props ? Props->DeltaTime2 : 0.0);
}

// ---- Values

float TTesObject::GETOPACITY() {
  // Both factors are percentages, so the product is divided by 100: a slide opacity of 50 and a
  // value of 80 give 40.
  TTesSlide* slide = GETSLIDE();
  const double value = GETOPACITYVALUE();
  return static_cast<float>(slide ? slide->SLIDEOPACITY() * value / 100.0 : value);
}

// The animated value is a share of the slide's width, so the look does not depend on the project's
// size: 0.01 on a slide 1920 wide gives 19.2. Without a slide the blur is 0.
float TTesObject::GETBLUR() {
  TTesSlide* slide = GETSLIDE();
  return static_cast<float>(double(GETBLURVALUE()) * (slide ? slide->OrigSize.Width : 0.0f));
}

void TTesObject::SETPRESSED(bool pressed) {
  if (Pressed == pressed) return;
  Pressed = pressed;
  CoordsModified = true;
}

// Like the two setters below, it raises ParamsModified only on a real change, so reading the same
// text again does not by itself call for a redraw.
void TTesObject::SETSHADOWENABLE(bool value) {
  if (ShadowEnable == value) return;
  ShadowEnable = value;
  ParamsModified = true;
}

void TTesObject::SETSHADOWDISTANCE(float value) {
  if (ShadowDistance == value) return;
  ShadowDistance = value;
  ParamsModified = true;
}

void TTesObject::SETSHADOWANGLE(double value) {
  if (ShadowAngle == value) return;
  ShadowAngle = value;
  ParamsModified = true;
}

// ---- Coordinates

// A zero side divides into an infinite or undefined zoom in Cover as in PlaceInto: either way the
// object has no size to show, and a zoom that is not finite is 0.
double TTesObject::FitZoom(TFloatSize parent) {
  // For a 1920×1080 parent and a 1000×1000 object PlaceInto gives 1.08, with the whole object
  // inside, and Cover gives 1.92, with the parent filled. An unknown mode is reported once and
  // then treated as Cover.
  double zoom;
  if (FitMode == fmPlaceInto) {
    zoom = GETFITINZOOMF(parent, OrigSize);
  } else {
    if (FitMode != fmCover) ReportOnce(kFitModeReported, "FitMode not supported");
    zoom = std::max(double(parent.Width) / OrigSize.Width, double(parent.Height) / OrigSize.Height);
  }
  return std::isfinite(zoom) ? zoom : 0.0;
}

void TTesObject::UPDATECOORD(bool recurse) {
  // The parent must be updated before this runs, since its matrix, basis, size and Hidden are read
  // here. That is why the recursion into the children stands at the very end.
  const TFloatSize parentSize = GETPARENTSIZE();
  const double zoom = FitZoom(parentSize);
  // The animated scale is in percent of the fitted size, so 100 with a zoom of 1.08 gives 1.08.
  ScaleX = GETSCALEX() * zoom * 0.01;
  ScaleY = GETSCALEY() * zoom * 0.01;

  constexpr double kRadians = std::numbers::pi / 180.0;
  const double ax = GETANGLEX() * kRadians, ay = GETANGLEY() * kRadians, az = GETANGLE() * kRadians;
  SinX = std::sin(ax), CosX = std::cos(ax);
  SinY = std::sin(ay), CosY = std::cos(ay);
  SinZ = std::sin(az), CosZ = std::cos(az);
  const double kx = ScaleX, ky = ScaleY;
  const double sX = SinX, cX = CosX, sY = SinY, cY = CosY, sZ = SinZ, cZ = CosZ;
  // The Z row takes the Y scale: objects have no depth scale of their own.
  auto f = [](double v) { return static_cast<float>(v); };
  // Each row is one object axis, turned and scaled. With all angles 0 this is the diagonal kx, ky,
  // ky; with 90° about Z the X axis becomes (0, kx, 0) and the Y axis (-ky, 0, 0).
  const TCoordMatrix own{{
      {f(kx * cY * cZ), f(kx * cY * sZ), f(kx * sY)},
      {f(ky * (sY * sX * cZ - sZ * cX)), f(ky * (cZ * cX + sY * sX * sZ)), f(-ky * sX * cY)},
      {f(-ky * (sZ * sX + sY * cX * cZ)), f(ky * (cZ * sX - cX * sY * sZ)), f(ky * cX * cY)},
  }};
  // Own turn and scale first, then the parent's, in the row-vector order of MULTIPLYMATRICES.
  Matrix = Parent ? MULTIPLYMATRICES(own, Parent->Matrix) : own;

  TTesSlide* slide = GETSLIDE();
  const double depth = slide ? slide->DepthFactor : 1.0;
  // The depth factor goes into copies of the axes, not into Matrix. Children multiply by Matrix
  // and apply the factor themselves, so storing it there would stretch them once more at each
  // level.
  T3DVector axes[3];
  for (int r = 0; r < 3; ++r) {
    axes[r] = Row(Matrix, r);
    axes[r].Z = static_cast<float>(axes[r].Z * depth);
  }

  const T3DBasis parentCoord = GETPARENTCOORD();
  const TFloatPoint position = GETPOSITION();
  T3DPoint local{position.X, position.Y, 0};
  if (PosMode == pmPercent) {
    // A position of 100 is half the parent's size, so ±100 reaches its edges when the origin lies
    // in the middle: 50 in a parent 1920 wide is 480. Absolute positions are taken as they are.
    local.X = static_cast<float>(double(position.X) * parentSize.Width * 0.005);
    local.Y = static_cast<float>(double(position.Y) * parentSize.Height * 0.005);
  } else if (PosMode != pmAbsolute) {
    ReportOnce(kPosModeReported, "PosMode not supported");
  }
  // Depth is a share of the parent's height in both position modes: 100 is half that height.
  local.Z = static_cast<float>(double(GETZPOSITION()) * parentSize.Height / 200.0);
  // Kept to detect movement further down; Basis is overwritten in the next step.
  const T3DBasis previousBasis = Basis;
  BasisValid = _3DINITBASIS(Basis, _3DPOINTATBASIS(parentCoord, local), axes[0], axes[1], axes[2]);

  if (CenterMode != pmPercent) ReportOnce(kCenterModeReported, "CenterMode not supported");
  const TFloatPoint previousShift = CenterShift;
  const TFloatPoint centre = GETCENTERPOS();
  // The object's top left corner in its own unscaled units, measured from its pivot. Centre 0
  // gives minus half the size, so it turns about its middle; 100 puts the pivot on the right or
  // bottom edge and -100 on the left or top.
  CenterShift = {static_cast<float>(-OrigSize.Width * (0.5 + 0.005 * centre.X)),
                 static_cast<float>(-OrigSize.Height * (0.5 + 0.005 * centre.Y))};

  // Runs once scale, basis and shift are known. The frame has to be brought up to date before the
  // comparison below, which looks at FrameRect.
  CHOOSEMIPLEVEL();
  if (Props && (Props->Type == otImage || Props->Type == otAniImage || Props->Type == otVideo))
    UpdateFrame();

  // With ChildInvis, an object turned to a hidden side takes its whole subtree along, because each
  // child inherits Hidden from its parent. Without it only the object itself is left out, by the
  // side test in DRAWTO.
  Hidden = (ChildInvis && !ISVISIBLESIDE()) || (Parent && Parent->Hidden);

  // Once raised, the flag stays until RESETMODIFIEDFLAGS, so a change is not lost when several
  // updates pass before a draw. Opacity, blur and frame are compared with the last draw, basis and
  // centre with the previous update.
  if (!CoordsModified) {
    CoordsModified = GETOPACITY() != LastOpacity || GETBLUR() != LastBlur || MODIFIEDDUETOCOLOR() ||
                     !ISEQUAL3DBASISES(Basis, previousBasis) ||
                     !ISEQUALFLOATPOINTS(CenterShift, previousShift) ||
                     !ISEQUALFLOATRECTS(FrameRect, LastFrameRect);
  }

  if (recurse)
    for (TTesObject* child : Items) child->UPDATECOORD(true);
}

// The declared border with the animated zoom and offset, and the picture rectangle it gives.
void TTesObject::UpdateFrame() {
  FrameBorder = Border;
  // Without a declared aspect the ratio is 0, so a crop that comes only from zoom or offset does
  // not also force a shape.
  if (!Border.AspectOn) FrameBorder.AspectRatio = 0;
  // The animated zoom enlarges the picture, while the border's zoom gives the part shown, hence
  // the reciprocal: 200 becomes 50 and 100 stays 100.
  FrameZoom = static_cast<float>(100.0 / (0.01 * GETFRAMEZOOM()));
  FrameOffset = {GETFRAMEOFSX(), GETFRAMEOFSY()};
  FrameActive = Border.AspectOn || FrameZoom != 100 || FrameOffset.X != 0 || FrameOffset.Y != 0;
  FrameBorder.Zoom = FrameZoom;
  FrameBorder.Position = FrameOffset;
  // The border must count as switched on as soon as zoom or offset is in play, even if the text
  // declares no aspect.
  FrameBorder.AspectOn = FrameActive;
  float border = 0;
  FrameRect = GETFOOLPROOFRECT(FrameBorder, GETORIGSIZE(), 1.0f, border);
  // The border lies on both sides: a rectangle 800 wide with a border of 10 gives 820.
  FrameSize = {FLOATRECTWIDTH(FrameRect) + 2 * border, FLOATRECTHEIGHT(FrameRect) + 2 * border};
}

bool TTesObject::CameraPoint(T3DPoint& camera) {
  TTesSlideHost* host = GETHOST();
  // On false the caller's point is left unwritten.
  if (!host || !host->OnGetCamera) return false;
  camera = host->OnGetCamera();
  return true;
}

// The signed volume of origin, origin + X, origin + Y and the camera: (X × Y) · (origin - camera)
// is positive for an unturned object seen from in front.
bool TTesObject::ISVISIBLESIDE() {
  T3DPoint camera;
  // Without a camera no side can be told, so the object counts as visible.
  if (!CameraPoint(camera)) return true;
  const T3DVector normal = VECTORPRODUCT(Basis.X, Basis.Y);
  const double volume = double(normal.X) * (double(Basis.Origin.X) - camera.X) +
                        double(normal.Y) * (double(Basis.Origin.Y) - camera.Y) +
                        double(normal.Z) * (double(Basis.Origin.Z) - camera.Z);
  // An object seen exactly edge-on gives 0 and counts as its front.
  return volume >= 0 ? !HideFront : !HideBack;
}

bool TTesObject::MODIFIEDDUETOCOLOR() {
  if (!Props) return false;
  const TKFGroupInfo& info = Props->GroupInfo[grColor];
  const int32_t count = Props->KeyFrames.Count();
  // When both indexes name the same key frame nothing is being blended, so the colours stand still
  // whatever the fraction. The range tests matter because the cursor may be older than the
  // key-frame list.
  if (info.Last < 0 || info.Prev < 0 || info.Next < 0 || info.Prev >= count || info.Next >= count ||
      info.Prev == info.Next)
    return false;
  const std::vector<TTesKeyFrame*>& keys = Props->KeyFrames.Items;
  if (!keys[size_t(info.Prev)]->Filters && !keys[size_t(info.Next)]->Filters) return false;
  // Between two key frames with a filter on at least one side, a new fraction means new colours
  // although nothing moved.
  return info.Frac != LastColorBlend;
}

// ---- Drawing

bool TTesObject::GETMODIFIED() {
  // One modified descendant is enough to make the whole subtree count as modified.
  if (ParamsModified || CoordsModified) return true;
  return std::any_of(Items.begin(), Items.end(),
                     [](TTesObject* child) { return child->GETMODIFIED(); });
}

void TTesObject::DRAWTO(TDeviceDrawer* drawer) {
  if (Visible && ISVISIBLESIDE() && !Hidden) {
    // One broken object must not take the rest of the slide with it.
    try {
      INTERNALDRAW(drawer);
    } catch (...) {
    }
  }
  // The flags are cleared even when nothing was drawn; a hidden object would otherwise report
  // itself modified forever. Only its own flags go here, as the children are handed to the drawer
  // separately.
  RESETMODIFIEDFLAGS(false);
  // Children are passed on even when this object is not shown; their own Visible and Hidden decide
  // about them.
  for (TTesObject* child : Items) drawer->DRAWITEM(child);
}

void TTesObject::RESETMODIFIEDFLAGS(bool recurse) {
  // These snapshots are what UPDATECOORD and MODIFIEDDUETOCOLOR compare with next time, so they
  // must be taken together with clearing the flags.
  LastOpacity = GETOPACITY();
  LastBlur = GETBLUR();
  LastFrameRect = FrameRect;
  LastColorBlend = Props ? Props->GroupInfo[grColor].Frac : 0.0;
  ParamsModified = false;
  CoordsModified = false;
  if (Props) Props->KeyFrames.SAVED();
  if (recurse)
    for (TTesObject* child : Items) child->RESETMODIFIEDFLAGS(true);
}

void TTesObject::PERFORMENDDRAW(TDeviceDrawer* drawer) {
  for (TTesObject* child : Items) child->PERFORMENDDRAW(drawer);
}

void TTesObject::PRELOAD(TDeviceDrawer* drawer) {
  // Nothing can be prepared before the device is ready, so the subtree is left for a later call.
  if (!drawer || !drawer->GETINITED()) return;
  for (TTesObject* child : Items) child->PRELOAD(drawer);
}

void TTesObject::PRELOADEX(TDeviceDrawer* drawer, double t) {
  if (!drawer || !drawer->GETINITED()) return;
  for (TTesObject* child : Items) child->PRELOADEX(drawer, t);
}

void TTesObject::UNLOAD(TDeviceDrawer* drawer) {
  for (TTesObject* child : Items) child->UNLOAD(drawer);
}

// ---- Hit tests

bool TTesObject::ISSELECTED() {
  TTesSlideHost* host = GETHOST();
  return host && host->OnIsSelected && host->OnIsSelected(this);
}

bool TTesObject::SELFHITTEST(TFloatPoint screen, float& x, float& y) {
  // Set first, so the caller gets defined coordinates on a miss as well.
  x = 0;
  y = 0;
  T3DBasis basis = Basis;
  if (!BasisValid) {
    if (!ISSELECTED()) return false;
    // A selected object without a plane is tested on the slide's axes at its origin.
    basis = UnitBasis(Basis.Origin);
  }
  T3DPoint camera;
  if (!CameraPoint(camera)) return false;
  // The line from the camera through the screen point is cut with the object's plane, then
  // expressed in the object's basis. That basis carries turn and scale, so the result compares
  // directly with the unscaled OrigSize; the edges count as inside.
  const T3DPoint onPlane = DEV_PROJECTSCREENPOINTTOOBJECTPLANE(screen, basis, camera);
  const T3DPoint local = _3DPOINTTONEWBASIS(basis, onPlane);
  x = local.X;
  y = local.Y;
  return CenterShift.X <= x && x <= CenterShift.X + OrigSize.Width && CenterShift.Y <= y &&
         y <= CenterShift.Y + OrigSize.Height;
}

TTesObject* TTesObject::HITTESTEX(float x, float y, TFloatPoint& local,
                                  const TExtHitTestFunc& filter) {
  // Later children are drawn on top and are therefore asked first. A child may be hit where it
  // reaches beyond its parent's box.
  for (auto child = Items.rbegin(); child != Items.rend(); ++child)
    if (TTesObject* hit = (*child)->HITTESTEX(x, y, local, filter)) return hit;
  float lx, ly;
  if (!SELFHITTEST({x, y}, lx, ly)) return nullptr;
  // A refused object acts as if it were not there: the search goes on with whatever lies below it.
  // Its children were asked before, so refusing a parent does not refuse them.
  if (filter && !filter(this)) return nullptr;
  local = {lx, ly};
  return this;
}

TTesObject* TTesObject::HITTEST(float x, float y, TFloatPoint& local, bool deep) {
  // An empty filter accepts each object that is hit.
  if (deep) return HITTESTEX(x, y, local, {});
  float lx, ly;
  const bool hit = SELFHITTEST({x, y}, lx, ly);
  // Written on a miss too, with the coordinates SELFHITTEST left.
  local = {lx, ly};
  return hit ? this : nullptr;
}

// ---- Outline and screen size

void TTesObject::GETAROUNDBOX3D(std::span<T3DPoint> corners, float margin) {
  if (!SP_ASSERT(corners.size() >= 4, "GetAroundBox3D: fewer than four points")) return;
  const float left = CenterShift.X, top = CenterShift.Y;
  const float right = left + OrigSize.Width, bottom = top + OrigSize.Height;
  // The corners go round from top left by top right and bottom right to bottom left. RECUPDVISSIZE
  // and the background drawing rely on this order.
  corners[0] = _3DPOINTATBASIS(Basis, {left, top, 0});
  corners[1] = _3DPOINTATBASIS(Basis, {right, top, 0});
  corners[2] = _3DPOINTATBASIS(Basis, {right, bottom, 0});
  corners[3] = _3DPOINTATBASIS(Basis, {left, bottom, 0});
  if (margin == 0) return;
  // Unit axes make the margin a distance in the scene, independent of the object's scale: a margin
  // of 5 moves each corner by 5 along both axes, whether the object is shown at 10 % or 300 %.
  const T3DVector ux = UnitOrZero(Basis.X), uy = UnitOrZero(Basis.Y);
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    corners[i] = _3DPOINTMOVE(corners[i],
                              _3DVECTORSUMEX(ux, uy, signs[i][0] * margin, signs[i][1] * margin));
}

void TTesObject::GETAROUNDBOXFLAT(std::span<TFloatPoint> points, float margin) {
  if (!SP_ASSERT(points.size() >= 4, "GetAroundBoxFlat: fewer than four points")) return;
  T3DPoint corners[4];
  // The margin is applied before projecting, so on screen it follows the perspective like the
  // object itself.
  GETAROUNDBOX3D(corners, margin);
  T3DPoint camera;
  CameraPoint(camera);
  for (int i = 0; i < 4; ++i) points[i] = DEV_PROJECTPOINT(corners[i], camera);
}

void TTesObject::RECGETTIMES(std::vector<double>& times) {
  // Times are slide-local and collected without exact duplicates, in the order they are met; they
  // are not sorted.
  if (Props)
    for (const TTesKeyFrame* key : Props->KeyFrames.Items)
      if (std::find(times.begin(), times.end(), key->Time) == times.end())
        times.push_back(key->Time);
  for (TTesObject* child : Items) child->RECGETTIMES(times);
}

void TTesObject::RECRESETKXKYMINZ() {
  // Start values for a running maximum and minimum; this must precede the first RECUPDVISSIZE of a
  // measuring pass.
  KX = 0;
  KY = 0;
  MinZ = 1000000.0;
  for (TTesObject* child : Items) child->RECRESETKXKYMINZ();
}

void TTesObject::RECUPDVISSIZE() {
  T3DPoint c[4];
  GETAROUNDBOX3D(c, 0);
  const double zoom = 0.01 * GETFRAMEZOOM();
  // Opposite edges can differ slightly after float rounding, so the longer one counts. The frame
  // zoom is included because a picture zoomed to 200 needs twice the pixels for the same outline.
  const double width = std::max(GET3DDISTANCE(c[0], c[1]), GET3DDISTANCE(c[3], c[2]));
  const double height = std::max(GET3DDISTANCE(c[0], c[3]), GET3DDISTANCE(c[1], c[2]));
  KX = std::max(KX, zoom * width);
  KY = std::max(KY, zoom * height);
  // The smallest Z is the point nearest the camera, where the object looks largest.
  for (const T3DPoint& corner : c) MinZ = std::min(MinZ, double(corner.Z));
  for (TTesObject* child : Items) child->RECUPDVISSIZE();
}

// Nearer the camera than the screen plane an object shows larger: by camera / (camera - depth).
void TTesObject::RECIMPLEMENTVISSIZE(bool apply, bool force) {
  double k = 1;
  T3DPoint camera;
  // With the camera at Z = -1000, a nearest point at Z = -500 gives 1 / (1 - 0.5) = 2, and one on
  // the screen plane gives 1. If the nearest point is level with the camera or behind it the
  // formula has no meaning, and k stays 1.
  if (CameraPoint(camera) && camera.Z != 0 && camera.Z < MinZ) k = 1 / (1 - MinZ / camera.Z);
  const auto width = static_cast<float>(k * KX), height = static_cast<float>(k * KY);
  if (!apply || force) {
    VisibleSize = {width, height};
  } else {
    // Both results are taken before they are combined; calling the second check inside the ||
    // would skip storing the height whenever the width had changed.
    const bool widthChanged = SETFLOATCHECK(VisibleSize.Width, width);
    const bool heightChanged = SETFLOATCHECK(VisibleSize.Height, height);
    if (widthChanged || heightChanged) VISIBLESIZECHANGED();
  }
  for (TTesObject* child : Items) child->RECIMPLEMENTVISSIZE(apply, force);
}

// ---- Colour grading

TColorGradeParams TTesObject::GETCOLORGRADE(TDeviceDrawer* drawer) {
  TColorGradeParams result;
  if (!Props) return result;
  TSysBitmap* profile = GETEMBEDDEDPROFILE();
  const std::vector<TTesKeyFrame*>& keys = Props->KeyFrames.Items;
  // Holders are matched to key frames by position and the array only grows, so a texture once made
  // can be used again.
  if (ColorGrades.size() < keys.size()) ColorGrades.resize(keys.size(), nullptr);
  // Makes the holder for a key frame or hands the current filter to the existing one, which then
  // notices by itself whether its texture is out of date.
  auto holder = [&](size_t index) {
    TObjectFilter* filter = keys[index]->Filters;
    if (!ColorGrades[index])
      ColorGrades[index] = new TColorGradeWrapper(filter);
    else
      ColorGrades[index]->SETFILTER(filter);
    return ColorGrades[index];
  };
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i]->Filters || profile) holder(i);

  const TKFGroupInfo& info = Props->GroupInfo[grColor];
  const auto count = static_cast<int32_t>(keys.size());
  const int32_t a = info.Prev, b = info.Next;
  if (a < 0 || b < 0 || a >= count || b >= count) return result;
  // With no key frame carrying the colour group there is nothing to grade, unless an embedded
  // profile has to be applied anyway.
  if (info.Last < 0 && !profile) return result;
  TObjectFilter* filterA = keys[size_t(a)]->Filters;
  TObjectFilter* filterB = keys[size_t(b)]->Filters;
  // Both ends of a blend must use the same kind of texture, so the more demanding filter decides
  // for both. A profile asks for the mixing kind, whatever the filters are.
  int32_t kind = 0;
  if (profile)
    kind = FILTERTYPE_MIXING;
  else if (filterA || filterB)
    kind = std::max(filterA ? filterA->GETFILTERTYPE() : 0, filterB ? filterB->GETFILTERTYPE() : 0);
  // Up to this type the filters need no grade texture, and the empty result is returned.
  if (kind <= FILTERTYPE_VALUE) return result;
  // A key frame without filters between two graded ones still needs a holder to blend from.
  TColorGradeWrapper* gradeA = holder(size_t(a));
  TColorGradeWrapper* gradeB = holder(size_t(b));
  gradeA->SETTYPE(drawer, kind, profile);
  gradeB->SETTYPE(drawer, kind, profile);
  result.GradeA = gradeA;
  result.GradeB = gradeB;
  result.Blend = static_cast<float>(info.Frac);
  // Tells the drawer which texture to expect: 1 for the colour volume, 2 for the linear one,
  // matching the choice made in SETTYPE.
  result.Kind = kind == FILTERTYPE_MIXING ? 1 : 2;
  return result;
}

// ---- TColorGradeWrapper

TColorGradeWrapper::TColorGradeWrapper(TObjectFilter* filter) { SETFILTER(filter); }

void TColorGradeWrapper::DISPOSE() {
  // The texture and the filter reference are owned here; Profile and Screen are bare pointers,
  // kept for comparison.
  FreeAndNil(Texture);
  FreeAndNil(Filter);
  TRefObject::DISPOSE();
}

void TColorGradeWrapper::SETFILTER(TObjectFilter* filter) {
  // The revision catches a filter edited in place, where the pointer stays the same but the
  // texture no longer fits.
  const std::u16string revision = filter ? filter->GETFILTERLISTREVISION() : std::u16string();
  if (filter != Filter) {
    // The new reference is taken before the old one is released, so a filter that is reachable
    // only through the old one does not vanish in between.
    if (filter) sp::_ADDREF(filter);
    FreeAndNil(Filter);
    Filter = filter;
    Dirty = true;
  } else if (revision != Revision) {
    Dirty = true;
  }
  Revision = revision;
}

void TColorGradeWrapper::SETTYPE(TDeviceDrawer* screen, int32_t filterType, TSysBitmap* profile) {
  const int32_t kind = filterType == FILTERTYPE_MIXING ? CGK_VOLUME : CGK_LINEAR;
  // A texture belongs to one device and one kind, so a change of either means a new one, which has
  // to be filled.
  if (!Texture || Kind != kind || Screen != screen) {
    FreeAndNil(Texture);
    Texture = ALLOCCOLORGRADETEXTURE ? ALLOCCOLORGRADETEXTURE(screen, kind) : nullptr;
    Kind = kind;
    Screen = screen;
    Dirty = true;
  }
  if (profile != Profile) {
    Profile = profile;
    Dirty = true;
  }
  // When no texture could be made Dirty stays set, so a later call that succeeds still fills it.
  if (!Dirty || !Texture) return;
  Texture->SETPROFILE(profile, false);
  Texture->SETTRANSFORM(Filter);
  Dirty = false;
}

// ---- The factory and the main picture

TTesObject* CREATETESOBJECTS(TTesObjectType type, TTesObject* parent, TTesObjectProps* props) {
  // Animated images share the class of plain ones. For the remaining types the result is null and
  // the caller leaves the object out.
  switch (type) {
    case otFrame:
    case otBox:
    case otSplitter:
      return TTesObject::CREATE<TTesBox>(parent, props);
    case otImage:
    case otAniImage:
      return TTesObject::CREATE<TTesImage>(parent, props);
    case otText:
      return TTesObject::CREATE<TTesText>(parent, props);
    case otButton:
      return TTesObject::CREATE<TTesButton>(parent, props);
    default:
      return nullptr;
  }
}

TTesObject* FINDMAINIMAGE(TTesObject* object, std::u16string& fileName, TSize& size) {
  if (!object) return nullptr;
  // The exact type is compared, so classes derived from TTesImage do not count as the main
  // picture.
  if (typeid(*object) == typeid(TTesImage)) {
    auto* image = static_cast<TTesImage*>(object);
    if (image->ImageIndex != NOIMAGEINDEX) {
      fileName = image->ImageName;
      // The size is written only when the picture is loaded; otherwise the caller's value stays,
      // though the file name is returned.
      if (image->Image) size = image->ImageSize;
      return object;
    }
  }
  for (TTesObject* child : object->Items) {
    // The search goes down depth first, and through the hook, so a replacement for it also sees
    // the nested objects. The first hit ends it.
    TTesObject* found = FINDMAINOBJECT ? FINDMAINOBJECT(child, fileName, size)
                                       : FINDMAINIMAGE(child, fileName, size);
    if (found) return found;
  }
  return nullptr;
}

// ---- TTesSlide

namespace {

// Slide times in whole milliseconds; what lies beyond 32 bits is clamped, not wrapped.
int32_t WholeMilliseconds(double value) {
  if (std::isnan(value)) return 0;
  const double clamped = std::clamp(value, double(INT32_MIN), double(INT32_MAX));
  // Clamping comes before the conversion, because casting a double outside the int32_t range is
  // undefined.
  return static_cast<int32_t>(std::nearbyint(clamped));
}

// A background picture smaller than this share of the slide would be tiled without end.
constexpr float kSmallestBackgroundSize = 1.0f;
// Tiles drawn on each side of the centre tile, at most.
constexpr int32_t kMostTilesASide = 128;

}  // namespace

TTesSlide::TTesSlide(TTesSlideHost* host, int32_t repetition, TObject* creator)
    : TTesObject(nullptr, TRef<TTesObjectProps>(new TTesObjectProps).get()),
      Host(host),
      Repetition(repetition),
      Creator(creator) {
  SP_ASSERT(host != nullptr, "TesSlide without host");
}

void TTesSlide::DISPOSE() {
  // The filter was made for the effect, so it goes first, as in SETEFFECT.
  FreeAndNil(EffectFilter);
  FreeAndNil(Effect);
  for (TSlideBackground& background : BgPictures) Free(background.Image);
  BgPictures.clear();
  KeyTimes.clear();
  TTesObject::DISPOSE();
  // The props pointed into the copies: they go last.
  FreeAndNil(MainCopy);
  FreeAndNil(SlideCopy);
  FreeAndNil(TimesCopy);
}

void TTesSlide::SETEFFECT(TTesEffect* effect) {
  // The slide takes over the caller's reference. Setting the same effect again must return here,
  // or it would be released and then kept.
  if (effect == Effect) return;
  FreeAndNil(EffectFilter);
  FreeAndNil(Effect);
  Effect = effect;
}

void TTesSlide::ReadTimes(TIniList* timesSection, int32_t index) {
  auto key = [timesSection](std::u16string_view name, int32_t n) -> TIniItem* {
    return timesSection ? timesSection->FINDIDENTNUM(name, n) : nullptr;
  };
  const int32_t count = timesSection ? TOINT(timesSection->FINDIDENT(u"opt_slidescount"), 0) : 0;
  // "opt_synchpos" n is where slide n - 1 ends.
  SlideStart = index > 0 && index <= count ? double(TOINT64(key(u"opt_synchpos", index), 0)) : 0.0;
  SlideEnd = index >= 0 && index < count
                 ? double(TOINT64(key(u"opt_synchpos", index + 1), int64_t(SlideStart)))
                 : SlideStart;
}

void TTesSlide::LOADNEW(TIniList* mainSection, TIniSection* slideSection, TIniList* timesSection,
                        bool copy, int32_t index, double effectIn, double effectOut,
                        bool timesSet) {
  // New content needs new measurements, so the next UPDATECOORD runs CALCVISSIZE again.
  VisSizeDone = false;
  // The previous copies stay until the props have left them.
  TRef<TIniList> oldMain(MainCopy), oldTimes(TimesCopy);
  TRef<TIniSection> oldSlide(SlideCopy);
  MainCopy = nullptr, SlideCopy = nullptr, TimesCopy = nullptr;
  // Props keep bare pointers into the text. With copy the slide owns that text; without it the
  // caller's sections must outlive the props.
  if (copy) {
    if (mainSection) MainCopy = static_cast<TIniList*>(mainSection->DUP());
    if (slideSection) SlideCopy = static_cast<TIniSection*>(slideSection->DUP());
    if (timesSection) TimesCopy = static_cast<TIniList*>(timesSection->DUP());
    mainSection = MainCopy, slideSection = SlideCopy, timesSection = TimesCopy;
  }
  SlideIndex = index;
  // With timesSet the start, end and effect lengths already on the slide are used as they are.
  if (!timesSet) {
    ReadTimes(timesSection, index);
    EffectInLength = effectIn;
    EffectOutLength = effectOut;
  }
  // A slide from 5000 to 9000 with an outgoing effect of 1000 is visible for 5000 ms.
  const TTesSlideTimes real{WholeMilliseconds(EffectOutLength + (SlideEnd - SlideStart)),
                            WholeMilliseconds(EffectInLength), WholeMilliseconds(EffectOutLength)};

  // Rescaling: key frames were authored against other times.
  bool rescale = false;
  float factor = 1;
  TTesSlideTimes authored = real;
  const int32_t scaleMode = slideSection ? TOINT(slideSection->FINDIDENT(u"ScaleMode"), 0) : 0;
  if (scaleMode == 1 || scaleMode == 2) {
    const TDouble3DPoint times = READ3DPOINT(slideSection->FINDIDENT(u"ScaleTimes"), {});
    // Mode 1 compares the whole visible time, mode 2 the slide without its outgoing transition.
    // With ScaleTimes 4000, 500, 1000, mode 1 and a visible time of 10000 the factor is 10000 /
    // 5000 = 2.
    const double divisor = scaleMode == 1 ? times.X + times.Z : times.X;
    const double dividend = scaleMode == 1 ? double(real.VisibleEnd) : SlideEnd - SlideStart;
    const double quotient = dividend / divisor;
    // A zero, infinite or oversized quotient cannot serve as a factor; the key frames then load
    // against the real times.
    if (divisor != 0 && std::isfinite(quotient) && std::fabs(quotient) <= FLT_MAX) {
      factor = static_cast<float>(quotient);
      rescale = true;
      authored = {WholeMilliseconds(times.X + times.Z), WholeMilliseconds(times.Y),
                  WholeMilliseconds(times.Z)};
    }
  }

  LOADFONEPARAMSNEW(mainSection, slideSection);
  SectionName = GETNAME(slideSection);
  TIniObject* root = slideSection ? GETROOTOBJECTINSLIDESECTION(slideSection) : nullptr;
  // Key frames are first placed against the times they were written for, because their origins
  // depend on those, and only then stretched to the real ones. Loading against the real times and
  // scaling afterwards would count the change twice.
  Props->LOAD(root, rescale ? authored : real);
  if (rescale) Props->SETSLIDETIMES(real, factor, false);
  // Makes the next SETTIME run in full even if the time is the same as before.
  UpdatePending = true;
  LOADSUBOBJECTS();
}

void TTesSlide::LOADFONEPARAMSNEW(TIniList* mainSection, TIniList* slideSection) {
  Background = {};
  HasBackground = true;
  // A slide with a bstyle of its own supplies all the background keys; otherwise all come from the
  // project's, with the "opt_" prefix. The two are never mixed key by key.
  const bool own = slideSection && TOINT(slideSection->FINDIDENT(u"bstyle"), 0) != 0;
  TIniList* list = own ? slideSection : mainSection;
  const std::u16string prefix = own ? u"" : u"opt_";
  auto key = [&](std::u16string_view name) -> TIniItem* {
    return list ? list->FINDIDENT(std::u16string(prefix).append(name)) : nullptr;
  };
  auto color = [&](std::u16string_view name) {
    return INTTOFCOLOR(static_cast<uint32_t>(TOINT(key(name), 0)));
  };
  switch (TOINT(key(u"bstyle"), 0)) {
    case 1:
      Background.Color1 = color(u"bcolor");
      break;
    case 2: {
      const std::u16string file = GETVALUE(key(u"bfn"));
      // Without a file name the picture mode is not chosen, so no empty path gets as far as
      // NEEDTEXTURE.
      if (!file.empty()) {
        Background.FillMode = 3;
        Background.FileName = file;
      }
      const double size = TOFLOAT(key(u"bsize"), 100);
      Background.Size =
          std::isfinite(size)
              ? static_cast<float>(std::clamp(size, double(kSmallestBackgroundSize), 1e30))
              : 100.0f;
      break;
    }
    case 3:
      // The text's numbering and FillMode run opposite ways here: style 1 becomes mode 2 and style
      // 2 becomes mode 1.
      switch (TOINT(key(u"bcolorstyle"), 0)) {
        case 1:
          Background.FillMode = 2;
          break;
        case 2:
          Background.FillMode = 1;
          break;
        default:
          break;
      }
      if (Background.FillMode != 0) {
        Background.Color1 = color(u"bcolor1");
        Background.Color2 = color(u"bcolor2");
      }
      break;
    default:
      break;
  }
  if (DISABLECOLORMANAGEMENT.load()) {
    Background.ProfiledColor1 = Background.Color1;
    Background.ProfiledColor2 = Background.Color2;
    return;
  }
  Background.ProfiledColor1 = SRGB2PROFILECOLOR(nullptr, Background.Color1);
  // The second colour is converted only when a gradient uses it and it differs from the first;
  // otherwise the first result serves for both.
  Background.ProfiledColor2 =
      Background.FillMode != 0 && !ISEQUALCOLORS(Background.Color1, Background.Color2)
          ? SRGB2PROFILECOLOR(nullptr, Background.Color2)
          : Background.ProfiledColor1;
}

double TTesSlide::GETTIMES(TKeyFrameOrigin origin) {
  // For a slide from 5000 to 9000 with effects of 500 in and 1000 out the four origins are 5000,
  // 5500, 9000 and 10000.
  switch (origin) {
    case koSlideBegin:
      return SlideStart;
    case koPrevEffectEnd:
      return SlideStart + EffectInLength;
    case koNextEffectBegin:
      return SlideEnd;
    case koSlideEnd:
      return SlideEnd + EffectOutLength;
  }
  SP_ASSERT(false, "TesSlide: unknown time origin");
  return 0;
}

float TTesSlide::SLIDEOPACITY() { return 100; }

// Being its own parent size gives the slide a fit zoom of 1, so its scale comes from its animated
// values alone.
TFloatSize TTesSlide::GETPARENTSIZE() { return OrigSize; }

T3DBasis TTesSlide::GETPARENTCOORD() { return UnitBasis(_3DPOINT(OriginPoint, 0)); }

TTesSlideHost* TTesSlide::GETHOST() { return Host; }

TTesSlide* TTesSlide::GETSLIDE() { return this; }

// The slide itself is never hit, so a click on bare background finds no object; HITTESTEX still
// asks the children.
bool TTesSlide::SELFHITTEST(TFloatPoint, float& x, float& y) {
  x = 0;
  y = 0;
  return false;
}

void TTesSlide::INTERNALSETTIME(double t, bool recurse) {
  // Remembered so that CALCVISSIZE and WALKPOSES can return to the current pose.
  LocalTime = t - SlideStart;
  TTesObject::INTERNALSETTIME(t, recurse);
}

void TTesSlide::SETTIME(double t, bool recurse) {
  // The same time on an unmodified tree would give the same pose, so the work is skipped. A fresh
  // load sets UpdatePending to get past this test.
  if (t == LastTime && !UpdatePending && !GETMODIFIED()) return;
  TTesObject::SETTIME(t, recurse);
  LastTime = t;
  UpdatePending = false;
}

// A camera in front of the screen stretches depth with its distance against the slide's height.
void TTesSlide::UPDATECOORD(bool recurse) {
  T3DPoint camera{};
  if (Host && Host->OnGetCamera) camera = Host->OnGetCamera();
  // Must be set before the base call, which stretches the axes' Z by it. A camera as far away as
  // the slide is high gives DEPTHCOEFF itself, one twice as far gives double.
  DepthFactor = camera.Z < 0 && OrigSize.Height > 0
                    ? static_cast<float>(DEPTHCOEFF / OrigSize.Height * -double(camera.Z))
                    : DEPTHCOEFF;
  // The measuring pass sets times and so comes back into this method; the flag keeps it from
  // starting itself again.
  if (!VisSizeDone && !InVisSizePass) CALCVISSIZE();
  TTesObject::UPDATECOORD(recurse);
}

// Every key frame's pose once, so that pictures are made at the largest size they are shown.
void TTesSlide::CALCVISSIZE() {
  InVisSizePass = true;
  struct Done {
    TTesSlide& Slide;
    ~Done() {
      // Done is set on each way out, also after an abort or an exception, so a pass that fails is
      // not repeated at every update.
      Slide.InVisSizePass = false;
      Slide.VisSizeDone = true;
    }
  } done{*this};
  const double saved = SlideStart + LocalTime;
  KeyTimes.clear();
  RECGETTIMES(KeyTimes);
  RECRESETKXKYMINZ();
  for (double time : KeyTimes) {
    // The base method is called directly, because the slide's own SETTIME may skip the work and
    // would overwrite LastTime.
    TTesObject::SETTIME(SlideStart + time, true);
    bool abort = false;
    if (Host) Host->ONPROGRESS(this, abort);
    // After an abort the sizes rest on the poses measured so far; the old pose is still restored
    // below.
    if (abort) break;
    RECUPDVISSIZE();
  }
  TTesObject::SETTIME(saved, true);
  // Objects make their pictures after this, at the sizes set here: nothing to tell them yet.
  RECIMPLEMENTVISSIZE(false, false);
}

void TTesSlide::WALKPOSES(const std::vector<double>& times, const std::function<void()>& atPose) {
  struct Restore {
    TTesSlide& Slide;
    bool InPass;
    double Time;
    ~Restore() {
      // The pose is restored while the pass flag is still set, so this update cannot start a
      // measuring pass. It happens even when atPose throws.
      Slide.TTesObject::SETTIME(Time, true);
      Slide.InVisSizePass = InPass;
    }
  } restore{*this, InVisSizePass, SlideStart + LocalTime};
  InVisSizePass = true;
  for (double time : times) {
    TTesObject::SETTIME(SlideStart + time, true);
    atPose();
  }
}

namespace {

// A 32-bit bitmap whose every alpha byte is 255.
bool AllOpaque(TSysBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    const auto* row = reinterpret_cast<const TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < bitmap->Width; ++x)
      if (row[x].A != 255) return false;
  }
  return true;
}

}  // namespace

TSlideBackground* TTesSlide::NEEDTEXTURE(const TBackgroundParams& layer) {
  // Size and file name together identify a prepared tile, so a change of either makes another
  // entry. Failures are not remembered, and the next call tries again.
  const std::u16string identifier = std::u16string(u"SlideBg: ")
                                        .append(FLOAT2STR_(layer.Size))
                                        .append(u":")
                                        .append(layer.FileName);
  for (TSlideBackground& background : BgPictures)
    if (background.Identifier == identifier) return &background;
  TFileAccessor* accessor = Host ? Host->GetFileAccessor() : nullptr;
  if (!accessor || !(OrigSize.Width > 0) || !(OrigSize.Height > 0)) return nullptr;
  TRef<TImage> picture(accessor->GETIMAGE(layer.FileName));
  if (!picture || !picture->Store) return nullptr;
  auto* source =
      static_cast<TSysBitmap*>(picture->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS()));
  if (!source || source->Width <= 0 || source->Height <= 0) return nullptr;
  const double pw = source->Width, ph = source->Height;

  // At 100 % the tile fits into the slide: on a slide relatively wider than the picture the
  // height decides, otherwise the width.
  const double share = layer.Size / 100.0;
  TFloatSize tile;
  // For a 1920×1080 slide, a 1000×1000 picture and a size of 50, 1.78 ≥ 1, so the height decides:
  // the tile is 540 by 540.
  if (double(OrigSize.Width) / OrigSize.Height >= pw / ph) {
    tile.Height = static_cast<float>(share * OrigSize.Height);
    tile.Width = static_cast<float>(tile.Height * pw / ph);
  } else {
    tile.Width = static_cast<float>(share * OrigSize.Width);
    tile.Height = static_cast<float>(tile.Width * ph / pw);
  }
  if (!(tile.Width > 0) || !(tile.Height > 0) || !std::isfinite(tile.Width) ||
      !std::isfinite(tile.Height))
    return nullptr;

  // Resampled to the tile's size on screen; never above the picture's own resolution, which
  // bilinear enlarging cannot add to, so the copy stays within the image limit.
  const double scale = ScaleX > 0 && std::isfinite(ScaleX) ? ScaleX : 1.0;
  // A tile of 540 at scale 1 gets 540 pixels, but a picture only 300 wide stays at 300. At least
  // one pixel is kept, so a tiny tile does not end up empty.
  double width = std::min(pw, std::max(1.0, std::nearbyint(tile.Width * scale)));
  double height = std::min(ph, std::max(1.0, std::nearbyint(tile.Height * scale)));
  if (!ISIMAGESIZEALLOWED(int64_t(width), int64_t(height))) return nullptr;
  TSysBitmap* resized = ALLOCSYSBITMAP(int32_t(width), int32_t(height), PF_BGRA8);
  if (!resized) return nullptr;
  BILINEARRESIZE32(SYSBITMAP2BITMAPPARAMS(source), SYSBITMAP2BITMAPPARAMS(resized));

  if (!DISABLECOLORMANAGEMENT.load()) {
    auto* jpeg = dynamic_cast<TJpegBitmapStore*>(picture->Store);
    if (TColorTransform* transform =
            GETCOLORTRANSFORM(jpeg ? jpeg->ColorProfile : nullptr, nullptr)) {
      // The transform maps the colour volume; the pixels are looked up in it.
      TRef<TColorProfile> lookup(new TColorProfile(u"", {}));
      lookup->LUT = ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8);
      // An identity volume sent through the transform becomes a table of its results, so the
      // transform runs on the volume and not on each pixel.
      SETIDENTITYVOL24(lookup->LUT);
      transform->APPLYPROFILE(lookup->LUT);
      Free(transform);
      for (int32_t y = 0; y < resized->Height; ++y) {
        auto* row = reinterpret_cast<TFColorA*>(resized->SCANLINE(y));
        for (int32_t x = 0; x < resized->Width; ++x) {
          const TFColor mapped = lookup->MAPCOLOR({row[x].B, row[x].G, row[x].R});
          // Only the colour is mapped; the pixel's alpha is carried over.
          row[x] = FCOLORTOFCOLORA(mapped, row[x].A);
        }
      }
    }
  }
  const bool opaque = AllOpaque(resized);
  TImage* image = ALLOCIMAGEFROMBITMAP(resized, true, identifier);
  if (!image) return nullptr;
  BgPictures.push_back({identifier, image, tile, {int32_t(width), int32_t(height)}, opaque});
  return &BgPictures.back();
}

void TTesSlide::PRELOAD(TDeviceDrawer* drawer) {
  // Done once per drawer; UNLOAD clears the mark, so the slide can be prepared again.
  if (!drawer || !drawer->GETINITED() || PreloadedFor == drawer) return;
  // A slide that cannot prepare everything still draws what it has.
  try {
    // The scale must be known before NEEDTEXTURE picks the tile's pixel size.
    UPDATECOORD(true);
    if (Background.FillMode == 3)
      if (TSlideBackground* background = NEEDTEXTURE(Background))
        drawer->PRELOADIMAGE(background->Image, DEFBITMAPEXTPARAMS);
    TTesObject::PRELOAD(drawer);
  } catch (...) {
  }
  if (Effect && Effect->Kind == ekCustom && !EffectFilter && CUSTOMEFFECTFILTER)
    EffectFilter = CUSTOMEFFECTFILTER(this, Effect, drawer, EffectInLength);
  // Set even when something above failed, so a slide that cannot be prepared is not tried again on
  // each call.
  PreloadedFor = drawer;
}

void TTesSlide::UNLOAD(TDeviceDrawer* drawer) {
  // Only the device's copies go; the prepared pictures stay in BgPictures for the next PRELOAD.
  if (drawer)
    for (TSlideBackground& background : BgPictures) drawer->UNLOADIMAGE(background.Image);
  TTesObject::UNLOAD(drawer);
  PreloadedFor = nullptr;
}

void TTesSlide::DRAWTO(TDeviceDrawer* drawer) {
  if (!ObjectsOnly && HasBackground) DrawBackground(drawer);
  // The whole tree is reset at once, so objects skipped below, before the splitter, do not keep
  // the slide modified.
  RESETMODIFIEDFLAGS(true);
  size_t first = 0;
  // Under a custom transition the effect draws what lies before the splitter itself.
  if (ObjectsOnly && drawer->GETDRAWWITHCUSTEFFECT())
    for (size_t i = 0; i < Items.size(); ++i)
      if (Items[i]->GetProps() && Items[i]->GetProps()->Type == otSplitter) {
        // Without a splitter first stays 0 and all children are drawn.
        first = i + 1;
        break;
      }
  for (size_t i = first; i < Items.size(); ++i) drawer->DRAWITEM(Items[i]);
}

void TTesSlide::DrawBackground(TDeviceDrawer* drawer) {
  T3DPoint corners[4];
  GETAROUNDBOX3D(corners, 0);
  // The full top and left edges as vectors, so the background follows the slide's turn and scale.
  const T3DVector u = GET3DVECTOR(corners[0], corners[1]);
  const T3DVector v = GET3DVECTOR(corners[0], corners[3]);
  TBoxExtParams box = DEFBOXEXTPARAMS;
  switch (Background.FillMode) {
    case 0:
      box.Color1 = FCOLORTOFCOLORA(Background.Color1, 255);
      drawer->DRAWBOX(corners[0], {0, 0}, u, v, box);
      break;
    case 1:
    case 2:
      box.Style = Background.FillMode == 1 ? 6 : 5;
      box.Color1 = FCOLORTOFCOLORA(Background.ProfiledColor1, 255);
      box.Color2 = FCOLORTOFCOLORA(Background.ProfiledColor2, 255);
      drawer->DRAWBOX(corners[0], {0, 0}, u, v, box);
      break;
    case 3:
      DrawPicture(drawer, corners[0], u, v);
      break;
    default:
      break;
  }
}

// Tiles from the centre outwards, enough to cover the slide on every side.
void TTesSlide::DrawPicture(TDeviceDrawer* drawer, T3DPoint topLeft, T3DVector u, T3DVector v) {
  TSlideBackground* background = NEEDTEXTURE(Background);
  if (!background || !(OrigSize.Width > 0) || !(OrigSize.Height > 0)) return;
  const TSize pixels = background->Pixels;
  if (pixels.cx <= 0 || pixels.cy <= 0) return;
  const TFloatSize tile = background->Tile;
  // One tile's edges in the scene: the slide's edge shortened by the tile's share of it.
  const T3DVector tu = _3DVECTORSCALE(u, tile.Width / OrigSize.Width);
  const T3DVector tv = _3DVECTORSCALE(v, tile.Height / OrigSize.Height);
  // Each tile is drawn by its picture's pixels, centred on the picture's middle.
  const T3DVector pu = _3DVECTORSCALE(tu, 1.0 / pixels.cx);
  const T3DVector pv = _3DVECTORSCALE(tv, 1.0 / pixels.cy);
  const TFloatPoint middle{pixels.cx / 2.0f, pixels.cy / 2.0f};
  // Beside the centred tile, enough on each side to reach the slide's edge: none when the tile
  // covers the slide. A picture thinner than the slide by thousands would need that many tiles;
  // past this many on each side of the centre the tiles are too thin to show anyway.
  auto count = [](double side, double tileSide) {
    // A slide 1920 wide with tiles of 540 gives (3.56 - 1) / 2 = 1.28, rounded up to 2 on each
    // side: five tiles, 2700 wide. A tile as large as the slide gives 0.
    const double beside = std::max(0.0, std::ceil((side / tileSide - 1) / 2));
    return static_cast<int32_t>(std::min(beside, double(kMostTilesASide)));
  };
  const int32_t nx = count(OrigSize.Width, tile.Width);
  const int32_t ny = count(OrigSize.Height, tile.Height);
  const T3DPoint centre = _3DPOINTMOVE(topLeft, _3DVECTORSUMEX(u, v, 0.5, 0.5));
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  // Turns an opacity of 0 to 255 into percent: 255 becomes 100.
  params.Opacity = static_cast<float>(BackgroundOpacity * 100.0 / 255.0);
  params.ColorGrade = GETCOLORGRADE(drawer);
  for (int32_t i = -nx; i <= nx; ++i)
    for (int32_t j = -ny; j <= ny; ++j)
      drawer->DRAWIMAGE(background->Image, _3DPOINTMOVE(centre, _3DVECTORSUMEX(tu, tv, i, j)),
                        middle, pu, pv, params);
}

namespace {

// Every button and text of the subtree takes the look given to it and is normal otherwise; a
// state set only once per event leaves the others unmodified.
void SetMouseLooks(TTesObject* object, const TTesObject* lookButton, const TTesObject* lookText,
                   TButtonState look) {
  if (auto* button = dynamic_cast<TTesButton*>(object))
    button->SETSTATE(object == lookButton ? look : bsNormal);
  else if (auto* text = dynamic_cast<TTesText*>(object))
    text->SETSTATE(object == lookText ? look : bsNormal);
  for (TTesObject* child : object->Items) SetMouseLooks(child, lookButton, lookText, look);
}

}  // namespace

TTesObject* TTesSlide::MOUSEPROC(uint32_t shift, float x, float y, int32_t button,
                                 TMouseAction mouse, TTesActionInfo& action, bool enabled) {
  action = DEFACTION;
  TTesObject* hit = nullptr;
  // Any other modifier leaves hit null, but the method still runs on, so that looks from earlier
  // events are taken back.
  if (enabled && (shift == 0 || shift == SS_MOUSEBUTTON)) {
    TFloatPoint local;
    hit = HITTESTEX(x, y, local, [](TTesObject* candidate) { return !candidate->TranspForClick; });
  }
  // The letters of a label belong to their button unless the label has an action of its own.
  if (auto* text = dynamic_cast<TTesText*>(hit))
    if (TTesButton* owner = text->INBUTTON();
        owner && !owner->TranspForClick && String2ActionInfo(text->Action).Action == 0)
      hit = owner;

  const TTesActionInfo info = hit ? String2ActionInfo(hit->Action) : DEFACTION;
  auto* hitButton = dynamic_cast<TTesButton*>(hit);
  auto* hitText = dynamic_cast<TTesText*>(hit);
  // A button or text without an action does not react visibly to the mouse.
  const bool looks = (hitButton || hitText) && info.Action != 0;
  TButtonState look = bsNormal;
  if (looks) {
    switch (mouse) {
      case maMove:
        look = (shift & SS_MOUSEBUTTON) != 0 ? bsClick : bsHover;
        break;
      case maDown:
        look = button == 1 ? bsClick : bsNormal;
        break;
      case maUp:
        // After the release the pointer is still over the object, so it goes back to hover, not to
        // normal.
        look = button == 1 ? bsHover : bsNormal;
        break;
      default:
        break;
    }
  }
  // Runs even without a hit, which returns the object the pointer has left to normal. A button's
  // label shares its look.
  SetMouseLooks(
      this, looks ? hitButton : nullptr,
      looks ? (hitButton ? static_cast<TTesObject*>(hitButton->Label) : hitText) : nullptr, look);
  if (!hit) return nullptr;

  if (looks) {
    if (button == 1 && mouse == maDown) {
      hit->SETPRESSED(true);
    } else if (button == 1 && mouse == maUp) {
      // The action is handed out on release, not on the press; until then the caller sees
      // DEFACTION.
      action = info;
      hit->SETPRESSED(false);
    }
    return hit;
  }
  // Objects without mouse looks react to whichever button is used; their action may be empty.
  switch (mouse) {
    case maDown:
      hit->SETPRESSED(true);
      break;
    case maUp:
      action = info;
      hit->SETPRESSED(false);
      break;
    default:
      break;
  }
  return hit;
}

namespace mvTesObjects4 {

void InitUnit() {
  // Must run before slides are loaded, as LOADSUBOBJECTS makes its objects through this hook.
  OBJFUNC = CREATETESOBJECTS;
  FINDMAINOBJECT = FINDMAINIMAGE;
}

void DoneUnit() {
  OBJFUNC = nullptr;
  FINDMAINOBJECT = nullptr;
}

}  // namespace mvTesObjects4

}  // namespace sp
