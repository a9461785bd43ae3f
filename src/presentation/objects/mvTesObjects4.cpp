#include "presentation/objects/mvTesObjects4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ini/mvIni.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "presentation/drawing/DeviceProjection.h"
#include "presentation/host/SlideHost.h"

namespace sp {

constinit THook<TObjFunc> OBJFUNC = nullptr;

namespace {

// Bits of TTesObject::Reported.
constexpr uint8_t kFitModeReported = 1;
constexpr uint8_t kPosModeReported = 2;
constexpr uint8_t kCenterModeReported = 4;

// Within this, a visibility bound still counts (milliseconds).
constexpr double kVisibilityTolerance = 0.00001;
// An axis no longer than this has no direction to push a margin along.
constexpr double kShortAxis = 1e-6;

T3DVector Row(const TCoordMatrix& m, int r) { return {m[r][0], m[r][1], m[r][2]}; }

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
  TCoordMatrix product{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = static_cast<float>(double(a[r][0]) * b[0][c] + double(a[r][1]) * b[1][c] +
                                         double(a[r][2]) * b[2][c]);
  return product;
}

T3DVector VECTORXMATRIX(T3DVector v, const TCoordMatrix& m) {
  auto column = [&](int c) {
    return static_cast<float>(double(v.X) * m[0][c] + double(v.Y) * m[1][c] +
                              double(v.Z) * m[2][c]);
  };
  return {column(0), column(1), column(2)};
}

double GETFITINZOOMF(TFloatSize a, TFloatSize b) {
  if (b.Width == 0 || b.Height == 0) return 0;
  return std::min(double(a.Width) / b.Width, double(a.Height) / b.Height);
}

double GETFITINZOOM(TSize a, TSize b) {
  if (b.cx == 0 || b.cy == 0) return 0;
  return std::min(double(a.cx) / b.cx, double(a.cy) / b.cy);
}

bool SETFLOATCHECK(float& a, float b) {
  const bool changed = std::fabs(double(a) - double(b)) > 1e-6;
  a = b;
  return changed;
}

// ---- TTesParams

TTesParams::TTesParams(TTesObjectProps* props) : Props(props) {
  if (!SP_ASSERT(props != nullptr, "TesObject without props")) return;
  SP_ASSERT(props->Obj == nullptr, "TesProps already have an object");
  props->Obj = this;
  sp::_ADDREF(props);
}

void TTesParams::DISPOSE() {
  if (Props && Props->Obj == this) Props->Obj = nullptr;
  FreeAndNil(Props);
  TDrawItem::DISPOSE();
}

// ---- TTesObject: construction and the tree

TTesObject::TTesObject(TTesObject* parent, TTesObjectProps* props)
    : TTesParams(props), Parent(parent) {
  ShadowColor = DEF_SHADOWCOLOR;
  ShadowProfiledColor = DEF_SHADOWCOLOR;
  if (Parent) Parent->ADDITEM(this);
}

void TTesObject::DISPOSE() {
  for (TColorGradeWrapper* grade : ColorGrades) Free(grade);
  ColorGrades.clear();
  // Children leaving find no list to leave, and no parent should one of them outlive us.
  std::vector<TTesObject*> children;
  children.swap(Items);
  for (TTesObject* child : children) {
    child->Parent = nullptr;
    Free(child);
  }
  if (Parent) Parent->REMOVEITEM(this);
  Parent = nullptr;
  TTesParams::DISPOSE();
}

void TTesObject::INITPARAMS() {}

void TTesObject::ADDITEM(TTesObject* child) {
  if (child) Items.push_back(child);
}

void TTesObject::REMOVEITEM(TTesObject* child) {
  auto at = std::find(Items.begin(), Items.end(), child);
  if (at != Items.end()) Items.erase(at);
}

TTesObject* TTesObject::GETITEM(int32_t index) const {
  return index >= 0 && index < GETCOUNT() ? Items[size_t(index)] : nullptr;
}

int32_t TTesObject::GETINDEX() const {
  if (!Parent) return -1;
  auto at = std::find(Parent->Items.begin(), Parent->Items.end(), this);
  return at == Parent->Items.end() ? -1 : static_cast<int32_t>(at - Parent->Items.begin());
}

std::u16string TTesObject::GETGUID() const {
  return Props ? Props->Guid.TOSTRING(0, Props->Guid.GETLEN()) : std::u16string();
}

TTesSlideHost* TTesObject::GETHOST() { return Parent ? Parent->GETHOST() : nullptr; }

TTesSlide* TTesObject::GETSLIDE() {
  TTesObject* root = this;
  while (root->Parent) root = root->Parent;
  auto* slide = dynamic_cast<TTesSlide*>(root);
  SP_ASSERT(slide != nullptr, "TesObject root is not a slide");
  return slide;
}

TFloatSize TTesObject::GETPARENTSIZE() { return Parent ? Parent->OrigSize : TFloatSize{}; }

T3DBasis TTesObject::GETPARENTCOORD() { return Parent ? Parent->Basis : UnitBasis(ZERROPOINT3D); }

TSysBitmap* TTesObject::GETEMBEDDEDPROFILE() { return nullptr; }

TSize TTesObject::GETORIGSIZE() { return {}; }

void TTesObject::INTERNALDRAW(TDeviceDrawer*) {}

void TTesObject::VISIBLESIZECHANGED() {}

void TTesObject::ReportOnce(uint8_t bit, const char* message) {
  if (Reported & bit) return;
  Reported |= bit;
  SP_ASSERT(false, message);
}

// ---- Loading

void TTesObject::LOADPARAMS(TTesObjectProps* props, bool reload) {
  READPARAMS(props, reload);
  LOADSUBOBJECTS();
}

void TTesObject::READPARAMS(TTesObjectProps* props, bool) {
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
  const int32_t hideMode = TOINT(key(u"HideMode"), 0);
  HideFront = (hideMode & 1) != 0;
  HideBack = hideMode > 1;
  ChildInvis = TOBOOL(key(u"ChildInvis"), false);
  Action = GETVALUE(key(u"Action"));
  ShadowProfiledColor = ShadowEnable && !DISABLECOLORMANAGEMENT.load()
                            ? SRGB2PROFILECOLOR(nullptr, ShadowColor)
                            : ShadowColor;
}

// Objects of child props that already have one are taken back in the props' order; the others
// are made through the factory. Objects whose props are gone are released.
void TTesObject::LOADSUBOBJECTS() {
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
      auto* existing = dynamic_cast<TTesObject*>(childProps->Obj);
      auto at = std::find(previous.begin(), previous.end(), existing);
      if (!SP_ASSERT(existing && at != previous.end(), "TesProps object is not a child")) continue;
      previous.erase(at);
      ADDITEM(existing);
      existing->LOADPARAMS(childProps, true);
      continue;
    }
    TTesObject* created = OBJFUNC ? OBJFUNC(childProps->Type, this, childProps) : nullptr;
    if (created) created->LOADPARAMS(childProps, false);
  }
}

// ---- Time

void TTesObject::SETTIME(double t, bool recurse) {
  INTERNALSETTIME(t, recurse);
  UPDATECOORD(recurse);
}

void TTesObject::INTERNALSETTIME(double t, bool recurse) {
  TTesSlide* slide = GETSLIDE();
  if (Props) Props->SETTIME(t - (slide ? slide->SlideStart : 0.0), false);
  if (recurse)
    for (TTesObject* child : Items) child->INTERNALSETTIME(t, true);
  const bool visible =
      t - GETVISTIMEBEGIN() > -kVisibilityTolerance && t - GETVISTIMEEND() < kVisibilityTolerance;
  if (visible != Visible) {
    Visible = visible;
    CoordsModified = true;
  }
}

double TTesObject::GETTIMES(TKeyFrameOrigin origin) {
  TTesSlide* slide = GETSLIDE();
  return slide ? slide->GETTIMES(origin) : 0.0;
}

double TTesObject::GETVISTIMEBEGIN() {
  return GETTIMES(koSlideBegin) + (Props ? Props->DeltaTime1 : 0.0);
}

double TTesObject::GETVISTIMEEND() {
  return GETTIMES(koSlideEnd) - (Props ? Props->DeltaTime2 : 0.0);
}

// ---- Values

float TTesObject::GETOPACITY() {
  TTesSlide* slide = GETSLIDE();
  const double value = GETOPACITYVALUE();
  return static_cast<float>(slide ? slide->SLIDEOPACITY() * value / 100.0 : value);
}

float TTesObject::GETBLUR() {
  TTesSlide* slide = GETSLIDE();
  return static_cast<float>(double(GETBLURVALUE()) * (slide ? slide->OrigSize.Width : 0.0f));
}

void TTesObject::SETPRESSED(bool pressed) {
  if (Pressed == pressed) return;
  Pressed = pressed;
  CoordsModified = true;
}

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
  const TFloatSize parentSize = GETPARENTSIZE();
  const double zoom = FitZoom(parentSize);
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
  const TCoordMatrix own{{
      {f(kx * cY * cZ), f(kx * cY * sZ), f(kx * sY)},
      {f(ky * (sY * sX * cZ - sZ * cX)), f(ky * (cZ * cX + sY * sX * sZ)), f(-ky * sX * cY)},
      {f(-ky * (sZ * sX + sY * cX * cZ)), f(ky * (cZ * sX - cX * sY * sZ)), f(ky * cX * cY)},
  }};
  Matrix = Parent ? MULTIPLYMATRICES(own, Parent->Matrix) : own;

  TTesSlide* slide = GETSLIDE();
  const double depth = slide ? slide->DepthFactor : 1.0;
  T3DVector axes[3];
  for (int r = 0; r < 3; ++r) {
    axes[r] = Row(Matrix, r);
    axes[r].Z = static_cast<float>(axes[r].Z * depth);
  }

  const T3DBasis parentCoord = GETPARENTCOORD();
  const TFloatPoint position = GETPOSITION();
  T3DPoint local{position.X, position.Y, 0};
  if (PosMode == pmPercent) {
    local.X = static_cast<float>(double(position.X) * parentSize.Width * 0.005);
    local.Y = static_cast<float>(double(position.Y) * parentSize.Height * 0.005);
  } else if (PosMode != pmAbsolute) {
    ReportOnce(kPosModeReported, "PosMode not supported");
  }
  local.Z = static_cast<float>(double(GETZPOSITION()) * parentSize.Height / 200.0);
  const T3DBasis previousBasis = Basis;
  BasisValid = _3DINITBASIS(Basis, _3DPOINTATBASIS(parentCoord, local), axes[0], axes[1], axes[2]);

  if (CenterMode != pmPercent) ReportOnce(kCenterModeReported, "CenterMode not supported");
  const TFloatPoint previousShift = CenterShift;
  const TFloatPoint centre = GETCENTERPOS();
  CenterShift = {static_cast<float>(-OrigSize.Width * (0.5 + 0.005 * centre.X)),
                 static_cast<float>(-OrigSize.Height * (0.5 + 0.005 * centre.Y))};

  if (Props && (Props->Type == otImage || Props->Type == otAniImage || Props->Type == otVideo))
    UpdateFrame();

  Hidden = (ChildInvis && !ISVISIBLESIDE()) || (Parent && Parent->Hidden);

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
  if (!Border.AspectOn) FrameBorder.AspectRatio = 0;
  FrameZoom = static_cast<float>(100.0 / (0.01 * GETFRAMEZOOM()));
  FrameOffset = {GETFRAMEOFSX(), GETFRAMEOFSY()};
  FrameActive = Border.AspectOn || FrameZoom != 100 || FrameOffset.X != 0 || FrameOffset.Y != 0;
  FrameBorder.Zoom = FrameZoom;
  FrameBorder.Position = FrameOffset;
  FrameBorder.AspectOn = FrameActive;
  float border = 0;
  FrameRect = GETFOOLPROOFRECT(FrameBorder, GETORIGSIZE(), 1.0f, border);
  FrameSize = {FLOATRECTWIDTH(FrameRect) + 2 * border, FLOATRECTHEIGHT(FrameRect) + 2 * border};
}

bool TTesObject::CameraPoint(T3DPoint& camera) {
  TTesSlideHost* host = GETHOST();
  if (!host || !host->OnGetCamera) return false;
  camera = host->OnGetCamera();
  return true;
}

// The signed volume of origin, origin + X, origin + Y and the camera: (X × Y) · (origin - camera)
// is positive for an unturned object seen from in front.
bool TTesObject::ISVISIBLESIDE() {
  T3DPoint camera;
  if (!CameraPoint(camera)) return true;
  const T3DVector normal = VECTORPRODUCT(Basis.X, Basis.Y);
  const double volume = double(normal.X) * (double(Basis.Origin.X) - camera.X) +
                        double(normal.Y) * (double(Basis.Origin.Y) - camera.Y) +
                        double(normal.Z) * (double(Basis.Origin.Z) - camera.Z);
  return volume >= 0 ? !HideFront : !HideBack;
}

bool TTesObject::MODIFIEDDUETOCOLOR() {
  if (!Props) return false;
  const TKFGroupInfo& info = Props->GroupInfo[grColor];
  const int32_t count = Props->KeyFrames.Count();
  if (info.Last < 0 || info.Prev < 0 || info.Next < 0 || info.Prev >= count || info.Next >= count ||
      info.Prev == info.Next)
    return false;
  const std::vector<TTesKeyFrame*>& keys = Props->KeyFrames.Items;
  if (!keys[size_t(info.Prev)]->Filters && !keys[size_t(info.Next)]->Filters) return false;
  return info.Frac != LastColorBlend;
}

// ---- Drawing

bool TTesObject::GETMODIFIED() {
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
  RESETMODIFIEDFLAGS(false);
  for (TTesObject* child : Items) drawer->DRAWITEM(child);
}

void TTesObject::RESETMODIFIEDFLAGS(bool recurse) {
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
  const T3DPoint onPlane = DEV_PROJECTSCREENPOINTTOOBJECTPLANE(screen, basis, camera);
  const T3DPoint local = _3DPOINTTONEWBASIS(basis, onPlane);
  x = local.X;
  y = local.Y;
  return CenterShift.X <= x && x <= CenterShift.X + OrigSize.Width && CenterShift.Y <= y &&
         y <= CenterShift.Y + OrigSize.Height;
}

TTesObject* TTesObject::HITTESTEX(float x, float y, TFloatPoint& local,
                                  const TExtHitTestFunc& filter) {
  for (auto child = Items.rbegin(); child != Items.rend(); ++child)
    if (TTesObject* hit = (*child)->HITTESTEX(x, y, local, filter)) return hit;
  float lx, ly;
  if (!SELFHITTEST({x, y}, lx, ly)) return nullptr;
  if (filter && !filter(this)) return nullptr;
  local = {lx, ly};
  return this;
}

TTesObject* TTesObject::HITTEST(float x, float y, TFloatPoint& local, bool deep) {
  if (deep) return HITTESTEX(x, y, local, {});
  float lx, ly;
  const bool hit = SELFHITTEST({x, y}, lx, ly);
  local = {lx, ly};
  return hit ? this : nullptr;
}

// ---- Outline and screen size

void TTesObject::GETAROUNDBOX3D(std::span<T3DPoint> corners, float margin) {
  if (!SP_ASSERT(corners.size() >= 4, "GetAroundBox3D: fewer than four points")) return;
  const float left = CenterShift.X, top = CenterShift.Y;
  const float right = left + OrigSize.Width, bottom = top + OrigSize.Height;
  corners[0] = _3DPOINTATBASIS(Basis, {left, top, 0});
  corners[1] = _3DPOINTATBASIS(Basis, {right, top, 0});
  corners[2] = _3DPOINTATBASIS(Basis, {right, bottom, 0});
  corners[3] = _3DPOINTATBASIS(Basis, {left, bottom, 0});
  if (margin == 0) return;
  const T3DVector ux = UnitOrZero(Basis.X), uy = UnitOrZero(Basis.Y);
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    corners[i] = _3DPOINTMOVE(corners[i],
                              _3DVECTORSUMEX(ux, uy, signs[i][0] * margin, signs[i][1] * margin));
}

void TTesObject::GETAROUNDBOXFLAT(std::span<TFloatPoint> points, float margin) {
  if (!SP_ASSERT(points.size() >= 4, "GetAroundBoxFlat: fewer than four points")) return;
  T3DPoint corners[4];
  GETAROUNDBOX3D(corners, margin);
  T3DPoint camera;
  CameraPoint(camera);
  for (int i = 0; i < 4; ++i) points[i] = DEV_PROJECTPOINT(corners[i], camera);
}

void TTesObject::RECGETTIMES(std::vector<double>& times) {
  if (Props)
    for (const TTesKeyFrame* key : Props->KeyFrames.Items)
      if (std::find(times.begin(), times.end(), key->Time) == times.end())
        times.push_back(key->Time);
  for (TTesObject* child : Items) child->RECGETTIMES(times);
}

void TTesObject::RECRESETKXKYMINZ() {
  KX = 0;
  KY = 0;
  MinZ = 1000000.0;
  for (TTesObject* child : Items) child->RECRESETKXKYMINZ();
}

void TTesObject::RECUPDVISSIZE() {
  T3DPoint c[4];
  GETAROUNDBOX3D(c, 0);
  const double zoom = 0.01 * GETFRAMEZOOM();
  const double width = std::max(GET3DDISTANCE(c[0], c[1]), GET3DDISTANCE(c[3], c[2]));
  const double height = std::max(GET3DDISTANCE(c[0], c[3]), GET3DDISTANCE(c[1], c[2]));
  KX = std::max(KX, zoom * width);
  KY = std::max(KY, zoom * height);
  for (const T3DPoint& corner : c) MinZ = std::min(MinZ, double(corner.Z));
  for (TTesObject* child : Items) child->RECUPDVISSIZE();
}

// Nearer the camera than the screen plane an object shows larger: by camera / (camera - depth).
void TTesObject::RECIMPLEMENTVISSIZE(bool apply, bool force) {
  double k = 1;
  T3DPoint camera;
  if (CameraPoint(camera) && camera.Z != 0 && camera.Z < MinZ) k = 1 / (1 - MinZ / camera.Z);
  const auto width = static_cast<float>(k * KX), height = static_cast<float>(k * KY);
  if (!apply || force) {
    VisibleSize = {width, height};
  } else {
    const bool widthChanged = SETFLOATCHECK(VisibleSize.Width, width);
    const bool heightChanged = SETFLOATCHECK(VisibleSize.Height, height);
    if (widthChanged || heightChanged) VISIBLESIZECHANGED();
  }
  for (TTesObject* child : Items) child->RECIMPLEMENTVISSIZE(apply, force);
}

// ---- TTesSlide

TTesSlide::TTesSlide(TTesSlideHost* host, int32_t repetition, TObject* creator)
    : TTesObject(nullptr, TRef<TTesObjectProps>(new TTesObjectProps).get()),
      Host(host),
      Repetition(repetition),
      Creator(creator) {
  SP_ASSERT(host != nullptr, "TesSlide without host");
}

double TTesSlide::GETTIMES(TKeyFrameOrigin origin) {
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

TFloatSize TTesSlide::GETPARENTSIZE() { return OrigSize; }

T3DBasis TTesSlide::GETPARENTCOORD() { return UnitBasis(_3DPOINT(OriginPoint, 0)); }

TTesSlideHost* TTesSlide::GETHOST() { return Host; }

TTesSlide* TTesSlide::GETSLIDE() { return this; }

bool TTesSlide::SELFHITTEST(TFloatPoint, float& x, float& y) {
  x = 0;
  y = 0;
  return false;
}

void TTesSlide::INTERNALSETTIME(double t, bool recurse) {
  LocalTime = t - SlideStart;
  TTesObject::INTERNALSETTIME(t, recurse);
}

// A camera in front of the screen stretches depth with its distance against the slide's height.
void TTesSlide::UPDATECOORD(bool recurse) {
  T3DPoint camera{};
  if (Host && Host->OnGetCamera) camera = Host->OnGetCamera();
  DepthFactor = camera.Z < 0 && OrigSize.Height > 0
                    ? static_cast<float>(DEPTHCOEFF / OrigSize.Height * -double(camera.Z))
                    : DEPTHCOEFF;
  TTesObject::UPDATECOORD(recurse);
}

}  // namespace sp
