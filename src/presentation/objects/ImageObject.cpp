/*
 * Loads a slide object's picture, measures the part of it to show, and draws that with its shadow
 * and border. READPARAMS feeds the setters, which drop the picture when a change calls for another
 * one; NEEDBITMAP loads it on demand and has UPDATEPARTICLECROPSIZE derive the frame and the
 * object's size. CHOOSEMIPLEVEL picks the detail level from the visible size, and NEEDSHADOW
 * builds a shadow for that level. INTERNALDRAW then relies on all of these, so the picture has to
 * be loaded and measured before it. The picture, shadow and profile table belong to the object and
 * are freed together.
 */
#include "presentation/objects/ImageObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "base/math/SaturatedInt.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/wpStringUtils.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/ColorVolume.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

namespace {

// Levels beyond this would shift sizes past their width.
constexpr int32_t kDeepestLevel = 30;

// A number of the project text as a single: beyond the single's range it is clamped, and what is
// no number gives the fallback.
float Single(double value, float fallback) {
  return std::isnan(value) ? fallback : CLAMPTOSINGLE(value);
}

TFloatRect ScaledRect(const TFloatRect& r, double k) {
  auto f = [k](float v) { return static_cast<float>(v * k); };
  return {f(r.Left), f(r.Top), f(r.Right), f(r.Bottom)};
}

// The colour profile a decoder found in the picture; nil for none.
TColorProfile* PictureProfile(TImage* image) {
  // Only a JPEG store is asked for a profile; a null image or another kind of store comes out of
  // the cast as nil.
  auto* jpeg = dynamic_cast<TJpegBitmapStore*>(image ? image->Store : nullptr);
  return jpeg ? jpeg->ColorProfile : nullptr;
}

// What the frame rectangle (frame, full-size pixels) needs on screen, wantW x wantH, stretched to
// the whole picture: the frame may be a crop of it. Empty when there is no frame.
TSize WholePictureNeed(TSize picture, TSize frame, double wantW, double wantH) {
  if (frame.cx <= 0 || frame.cy <= 0) return {};
  // For a 2000 x 1500 frame of a 4000 x 3000 picture, wanted at 500 x 375, the whole picture is
  // needed at 1000 x 750.
  return {SATURATEDCEIL(wantW * picture.cx / frame.cx), SATURATEDCEIL(wantH * picture.cy / frame.cy)};
}

}  // namespace

void TTesImage::INITPARAMS() {
  TTesObject::INITPARAMS();
  Antialiased = true;
  Filtering = ifDefault;
  Border = DEF_BORDERPARAMS;
  Anim = DEF_ANIMPARAMS;
  MipLodBias = -0.5f;
  ImageIndex = NOIMAGEINDEX;
  // -1 stands for nothing prepared yet, so CHOOSEMIPLEVEL sets no lower bound on the level.
  PreloadedLevel = -1;
}

void TTesImage::DISPOSE() {
  FreeAndNil(Shadow);
  FreeAndNil(Image);
  TTesObject::DISPOSE();
  // The colour-grade holders may have been fed this table; they are gone now.
  FreeAndNil(EmbeddedProfile);
}

void TTesImage::DropImage() {
  // NEEDBITMAP returns early while Image is set, so clearing it is what makes the next call load
  // again. FrameRect and FrameSize keep their old values until then.
  FreeAndNil(Image);
  FreeAndNil(Shadow);
  FreeAndNil(EmbeddedProfile);
  ImageSize = {};
  LoadedName.clear();
}

// ---- Reading

void TTesImage::READPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    auto key = [props](std::u16string_view name) { return props->FINDIDENT(name); };
    SETANTIALIASEDBORDER(TOBOOL(key(u"Antialiased"), true));
    SETFILTERING(static_cast<uint8_t>(
        SELECT(key(u"Filtering"), {u"Nearest", u"Bilinear", u"Default"}, true, ifDefault)));
    SETIMAGENAME(GETVALUE(key(u"ImageName")));
    SETMIPLODBIAS(Single(TOFLOAT(key(u"MipLodBias"), 0), 0));
    // Clamped before the cast to a byte, where 256 would otherwise wrap to 0 and switch the
    // replacement off.
    ReplaceWithEffectBuffer =
        static_cast<uint8_t>(std::clamp(TOINT(key(u"ReplaceWithEffectBuffer"), 0), 0, 255));

    TBorderParams border = DEF_BORDERPARAMS;
    border.BorderOn = TOBOOL(key(u"EnableBorder"), false);
    border.CropOn = TOBOOL(key(u"EnableCrop"), false);
    border.AspectOn = TOBOOL(key(u"EnableAspect"), false);
    // A width that is no number would carry into every size measured from it.
    const float borderWidth = Single(TOFLOAT(key(u"BorderWidth"), 1.5), 1.5f);
    border.BorderWidth = std::isfinite(borderWidth) ? borderWidth : 1.5f;
    border.BorderColor = READRGBA(key(u"BorderColor"), CLA_WHITE);
    const TDoubleRect crop = READFLOATRECT(key(u"CropRect"), {});
    border.CropLeft = Single(crop.Left, 0);
    border.CropTop = Single(crop.Top, 0);
    border.CropRight = Single(crop.Right, 0);
    border.CropBottom = Single(crop.Bottom, 0);
    border.AspectRatio = Single(TOFLOAT(key(u"Aspect"), 0), 0);
    border.Zoom = 100;
    border.Position = {0, 0};
    SETBORDERPARAMS(border);
    // The border is drawn from a copy of its colour converted to the output profile, or left as
    // read when colour management is off. Alpha takes no part in the conversion.
    const TFColor borderRgb{border.BorderColor.B, border.BorderColor.G, border.BorderColor.R};
    ProfiledBorderColor = FCOLORTOFCOLORA(
        DISABLECOLORMANAGEMENT.load() ? borderRgb : SRGB2PROFILECOLOR(nullptr, borderRgb),
        border.BorderColor.A);

    // A grid of no columns or rows would divide by zero wherever cells are measured.
    TImageAnimationParams anim = DEF_ANIMPARAMS;
    anim.Enabled = TOBOOL(key(u"AnimEnable"), false);
    anim.Columns = std::max(1, TOINT(key(u"AnimColumns"), 1));
    anim.Rows = std::max(1, TOINT(key(u"AnimRows"), 1));
    anim.RepetitionCount = TOINT(key(u"AnimRepCount"), 0);
    anim.Offset = TOFLOAT(key(u"AnimOffset"), 0);
    anim.FrameCount = TOINT(key(u"AnimCount"), 0);
    // Has to follow Columns, Rows and FrameCount, which decide how many delays are kept. Without
    // an AnimCount the list is empty, and GETCURPARTNUMBER stays on frame 0.
    STRINGTODELAYS(GETVALUE(key(u"AnimInterval")), anim);
    SETANIMPARAMS(anim);

    ImageIndex = TOINT(key(u"ImageIndex"), NOIMAGEINDEX);
    SETRESTALPHA(TOBOOL(key(u"RestoreAlpha"), false));
    // The setters above may just have dropped the picture; the framing size is then set by
    // NEEDBITMAP once the new one is loaded.
    if (Image) props->SETFRAMINGSIZE({float(ImageSize.cx), float(ImageSize.cy)});
  }
  TTesObject::READPARAMS(props, reload);
}

// ---- Setters

void TTesImage::SETANTIALIASEDBORDER(bool value) {
  // Like the setters after it, this one returns on an equal value, so ParamsModified is raised
  // only by a real change.
  if (Antialiased == value) return;
  Antialiased = value;
  ParamsModified = true;
}

void TTesImage::SETFILTERING(uint8_t value) {
  if (Filtering == value) return;
  Filtering = value;
  ParamsModified = true;
}

void TTesImage::SETMIPLODBIAS(float value) {
  if (MipLodBias == value) return;
  MipLodBias = value;
  ParamsModified = true;
}

void TTesImage::SETIMAGENAME(const std::u16string& value) {
  if (ImageName == value) return;
  ImageName = value;
  DropImage();
  ParamsModified = true;
}

void TTesImage::SETRESTALPHA(bool value) {
  if (RestoreAlpha == value) return;
  RestoreAlpha = value;
  // The flag puts a "Mask: " prefix on the name asked of the accessor, so the picture already held
  // is the wrong one.
  DropImage();
  ParamsModified = true;
}

void TTesImage::SETBORDERPARAMS(const TBorderParams& value) {
  if (ISEQUALBORDERPARAMS(Border, value)) return;
  Border = value;
  ParamsModified = true;
  // A new border or crop needs no reload, only new measures from the picture held; without a
  // picture this does nothing and NEEDBITMAP measures later.
  UPDATEPARTICLECROPSIZE();
}

void TTesImage::SETANIMPARAMS(const TImageAnimationParams& value) {
  if (ISEQUALANIMPARAMS(Anim, value)) return;
  const bool switched = Anim.Enabled != value.Enabled;
  Anim = value;
  // Switching animation can change the name loaded, as a GIF is then asked for as a frames atlas.
  // Other animation changes keep the picture and only measure it again.
  if (switched) DropImage();
  ParamsModified = true;
  UPDATEPARTICLECROPSIZE();
}

// ---- The picture

void TTesImage::NEEDBITMAP() {
  // A failed load leaves Image nil, so the next call asks the accessor again.
  if (Image) return;
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (!accessor) return;
  const bool effectBuffer = ReplaceWithEffectBuffer > 0;
  if (effectBuffer) {
    // The buffer's size takes the place of the image name. With a 1920 x 1080 resource and number
    // 1, ImageName becomes "1920, 1080" and LoadedName "EffectResource1, 1920, 1080".
    ImageName = INTTOSTR(host->EffectResourceSize.cx)
                    .append(u", ")
                    .append(INTTOSTR(host->EffectResourceSize.cy));
    TTesSlide* slide = GETSLIDE();
    // The hook may be unset, so it is tested before the call; without it, or without a slide, the
    // name starts with "EffectResource".
    const bool custom = slide && ISCUSTOMEFFECTSLIDE && ISCUSTOMEFFECTSLIDE(slide);
    LoadedName = std::u16string(custom ? u"SlideEffectBuffer" : u"EffectResource")
                     .append(INTTOSTR(ReplaceWithEffectBuffer))
                     .append(u", ")
                     .append(ImageName);
  } else {
    // The mask prefix goes on first and the extension is tested afterwards, in lower case: an
    // animated "cat.GIF" is asked for as "cat.gif|framesatlas".
    LoadedName = RestoreAlpha ? std::u16string(u"Mask: ").append(ImageName) : ImageName;
    // The GIF loader delivers every frame of the file as one sprite sheet under this name.
    if (ISANIMATED() && WIDELOWERCASE(EXTRACTFILEEXT(LoadedName)) == u".gif")
      LoadedName = CHANGEFILEEXT(LoadedName, u".gif|framesatlas");
  }
  Image = accessor->GETIMAGE(LoadedName);
  if (Image) {
    ImageSize = {Image->Params.Width, Image->Params.Height};
    if (Props) Props->SETFRAMINGSIZE({float(ImageSize.cx), float(ImageSize.cy)});
    // The whole picture's size is provisional: UPDATEPARTICLECROPSIZE below replaces it with the
    // size of the frame or of one cell.
    SETSIZE({float(ImageSize.cx), float(ImageSize.cy)});
    if (!effectBuffer && !DISABLECOLORMANAGEMENT.load()) {
      // The profile conversion runs on the GPU as a colour-grade lookup through this volume.
      if (TColorTransform* transform = GETCOLORTRANSFORM(PictureProfile(Image), nullptr)) {
        EmbeddedProfile = ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8);
        // The table starts as the identity, each entry holding its own colour, and running the
        // transform over it leaves the converted colours. The transform can be freed at once
        // because the table holds the result.
        SETIDENTITYVOL24(EmbeddedProfile);
        transform->APPLYPROFILE(EmbeddedProfile);
        Free(transform);
      }
    }
  }
  UPDATEPARTICLECROPSIZE();
  ParamsModified = true;
}

void TTesImage::UPDATEPARTICLECROPSIZE() {
  if (!Image) return;
  if (!ISANIMATED()) {
    TBorderParams border = Border;
    // Zoom and position are neutralised in a copy, so the frame is measured without them and
    // Border itself stays unchanged.
    border.Zoom = 100;
    border.Position = {0, 0};
    float width = 0;
    FrameRect = GETFOOLPROOFRECT(border, ImageSize, 1.0f, width);
    // GETFOOLPROOFRECT also hands back the border's width, which is added on both sides: an 800 x
    // 600 rectangle with a width of 10 makes an 820 x 620 frame.
    FrameSize = {FLOATRECTWIDTH(FrameRect) + 2 * width, FLOATRECTHEIGHT(FrameRect) + 2 * width};
    SETSIZE(FrameSize);
    CropOffset = {width, width};
  } else {
    // One cell is the object's size, with no crop or border: a 400 x 300 sheet in 4 x 3 gives 100
    // x 100. The rectangle kept is the first cell's; INTERNALDRAW works out the current one.
    const TFloatSize cell{static_cast<float>(double(ImageSize.cx) / Anim.Columns),
                          static_cast<float>(double(ImageSize.cy) / Anim.Rows)};
    SETSIZE(cell);
    FrameSize = cell;
    CropOffset = {0, 0};
    FrameRect = {0, 0, cell.Width, cell.Height};
  }
}

TSize TTesImage::GETORIGSIZE() { return Image ? ImageSize : TSize{}; }

TSysBitmap* TTesImage::GETEMBEDDEDPROFILE() { return EmbeddedProfile; }

float TTesImage::GETIMAGEOPACITY() { return GETOPACITY(); }

// ---- Time and coordinates

// Delays below 0 count as 0: the running sum then only grows, and whole cycles can be skipped by
// division instead of walking them one by one.
int32_t TTesImage::GETCURPARTNUMBER() {
  if (!ISANIMATED() || (Anim.Columns == 1 && Anim.Rows == 1) || Anim.Delays.empty()) return 0;
  const int64_t cells = int64_t(Anim.Columns) * Anim.Rows;
  // The least of the three counts keeps the index inside both the grid and the delay list,
  // whichever is shorter.
  const auto n = static_cast<int32_t>(
      std::min<int64_t>({int64_t(Anim.FrameCount), cells, int64_t(Anim.Delays.size())}));
  if (n <= 0) return 0;
  double cycle = 0;
  for (int32_t i = 0; i < n; ++i) cycle += std::max(0, Anim.Delays[size_t(i)]);
  // Delays that are all 0 give no cycle to divide by, so the first frame stays.
  if (!(cycle > 0)) return 0;
  const double local = Props ? Props->Time : 0.0;
  const double t = std::max(0.0, local - Anim.Offset);
  if (!std::isfinite(t)) return n - 1;
  // Cycles that end before t; a t on a cycle's end belongs to that cycle's last frame.
  const double full = t > 0 ? std::ceil(t / cycle) - 1 : 0;
  // A count of 0 or less repeats without end. With a count of 2, the t of 620 above has two full
  // cycles behind it and holds the last frame.
  if (Anim.RepetitionCount > 0 && full >= Anim.RepetitionCount) return n - 1;
  // Rounding in the product could leave slightly more than a cycle, so the rest is capped.
  const double rest = std::min(cycle, t - full * cycle);
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum += std::max(0, Anim.Delays[size_t(i)]);
    // A frame of delay 0 after the first is passed over here, since the frame before it has
    // already reached the same sum.
    if (sum >= rest) return i;
  }
  return n - 1;
}

void TTesImage::UPDATECOORD(bool recurse) {
  // Loading sets the object's size, so it comes before the base works out coordinates, and before
  // NEEDSHADOW, which does nothing without a picture.
  NEEDBITMAP();
  NEEDSHADOW();
  TTesObject::UPDATECOORD(recurse);
}

void TTesImage::CHOOSEMIPLEVEL() {
  // Without a visible area the last level and fit size stay as they were.
  if (VisibleSize.Width > 0 && VisibleSize.Height > 0) {
    if (!ISANIMATED()) {
      TTesSlideHost* host = GETHOST();
      const double scale = host ? host->LoadImageScale : DEFLOADIMAGESCALECOEFF;
      const double wantW = std::max(1.0, std::nearbyint(VisibleSize.Width * scale));
      const double wantH = std::max(1.0, std::nearbyint(VisibleSize.Height * scale));
      const TSize size{SATURATEDFLOOR(FLOATRECTWIDTH(FrameRect)),
                       SATURATEDFLOOR(FLOATRECTHEIGHT(FrameRect))};
      // Converting a double beyond the 32-bit range to an integer is undefined, so such sizes and
      // infinite ones skip the casts and take the full picture.
      const bool huge = wantW >= 2147483647.0 || wantH >= 2147483647.0 ||
                        !std::isfinite(wantW) || !std::isfinite(wantH);
      MipLevel = huge ? 0 : GETMIPLEVELINDEX(size, int32_t(wantW), int32_t(wantH));
      FitSize = huge ? TSize{} : WholePictureNeed(ImageSize, size, wantW, wantH);
    } else {
      MipLevel = 0;
      FitSize = {};
    }
  }
  // Never finer than the drawer prepared it.
  if (PreloadedLevel > 0 && MipLevel < PreloadedLevel) MipLevel = PreloadedLevel;
}

bool TTesImage::GETMODIFIED() {
  // A running animation thus asks for redrawing without any parameter changing. LastFrame is
  // brought up to date by RESETMODIFIEDFLAGS and by INTERNALDRAW.
  return TTesObject::GETMODIFIED() || GETCURPARTNUMBER() != LastFrame;
}

void TTesImage::RESETMODIFIEDFLAGS(bool recurse) {
  LastFrame = GETCURPARTNUMBER();
  TTesObject::RESETMODIFIEDFLAGS(recurse);
}

// ---- Shadow

bool TTesImage::CASTSFRAMESHADOW() { return typeid(*this) == typeid(TTesImage) && !ISANIMATED(); }

float TTesImage::SHADOWSCALE() {
  // The geometric mean of the sides: a 400 x 100 object gives 200.
  return static_cast<float>(std::sqrt(double(OrigSize.Width) * OrigSize.Height));
}

void TTesImage::NEEDSHADOW() {
  // The negated comparisons also turn away sizes that are not numbers. A shadow left from before
  // is kept when shadows are off, and DRAWIMAGESHADOW checks the flag itself.
  if (!ShadowEnable || !Image || !(OrigSize.Width > 0) || !(OrigSize.Height > 0)) return;
  const int32_t level = std::clamp(MipLevel, 0, kDeepestLevel);
  TShadowParams params;
  params.AlphaFrom = 255;
  params.AlphaTo = 255;
  params.Direction = 8;
  params.MipLevel = MipLevel;
  params.Is3D = Shadow3D;
  params.IsAnimated = ISANIMATED();
  params.Size = ShadowSize;
  params.SpreadIndex = ShadowSpreadIndex;
  TShadowSource source;
  double blurWidth, blurHeight;
  // The test is for the exact class, so a derived object such as the button takes the other
  // branch, as does an animated picture.
  if (CASTSFRAMESHADOW()) {
    // Each level halves the sizes: at level 2 a frame 800 pixels wide is measured as 200.
    const double k = std::ldexp(1.0, -level);
    params.CropRect = ScaledRect(FrameRect, k);
    params.Margin = {static_cast<float>(CropOffset.X * k), static_cast<float>(CropOffset.Y * k)};
    params.MarginAlpha = ProfiledBorderColor.A;
    source.Name = LoadedName;
    blurWidth = FLOATRECTWIDTH(params.CropRect);
    blurHeight = FLOATRECTHEIGHT(params.CropRect);
  } else {
    source = SHADOWSOURCE();
    if (source.Name.empty() || source.Size.cx <= 0 || source.Size.cy <= 0) {
      // With nothing to cast from, the old shadow is released so that it is not drawn for a
      // picture that has gone.
      FreeAndNil(Shadow);
      return;
    }
    params.CropRect = {0, 0, static_cast<float>((source.Size.cx >> level) / Anim.Columns),
                       static_cast<float>((source.Size.cy >> level) / Anim.Rows)};
    params.Margin = {0, 0};
    params.MarginAlpha = 255;
    blurWidth = double(source.BlurBase.cx >> level) / Anim.Columns;
    blurHeight = double(source.BlurBase.cy >> level) / Anim.Rows;
  }
  // The blur keeps its share of the picture at every level, as a box shadow's does of the box.
  double blurScale = std::sqrt(std::fabs(blurWidth * blurHeight)) / 400.0;
  // The cap shrinks with the level too, and 0 means none. A BlurCap of 40 at level 1 is 20; a size
  // of 50 at scale 1 exceeds it, so the scale becomes 20 / 50 = 0.4.
  const double cap = std::ldexp(double(source.BlurCap), -level);
  if (cap > 0 && std::fabs(double(params.Size)) * blurScale > cap)
    blurScale = cap / std::fabs(double(params.Size));
  if (Shadow && Shadow->ISEQUALPARAMS(params) && ShadowFrom == source.Name &&
      ISEQUALFLOATPOINTS(ShadowOffset, source.Offset))
    return;
  FreeAndNil(Shadow);
  // Noted before the accessor is checked. If there is none, Shadow stays nil, so the comparison
  // above fails and the next call tries again.
  ShadowFrom = source.Name;
  ShadowOffset = source.Offset;
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (!accessor) return;
  Shadow = GETSHADOWIMG(Image, source.Name, params, accessor, static_cast<float>(blurScale));
}

TShadowSource TTesImage::SHADOWSOURCE() { return {LoadedName, ImageSize, ImageSize, 0, {0, 0}}; }

// ---- Drawing

TBitmapExtParams TTesImage::GETIMAGEPARAMS(TDeviceDrawer* drawer) {
  // PRELOADIMAGE and INTERNALDRAW both build their parameters here, so the picture is prepared
  // with the same settings it is drawn with. The source rectangle is added only for drawing.
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  const bool animated = ISANIMATED();
  params.Animated = animated;
  params.Antialias = Antialiased && !animated;
  params.Opacity = GETIMAGEOPACITY();
  params.Filtering = Filtering;
  params.Premultiplied = false;
  params.Level = MipLevel;
  if (!animated) params.FitSize = FitSize;
  params.LodBias = MipLodBias;
  params.Columns = animated ? Anim.Columns : 1;
  params.Rows = animated ? Anim.Rows : 1;
  if (Border.BorderOn && !animated) params.BorderColor = ProfiledBorderColor;
  params.UseColor = true;
  params.Color = CL_WHITE;
  params.ColorGrade = GETCOLORGRADE(drawer);
  return params;
}

void TTesImage::DRAWIMAGESHADOW(TDeviceDrawer* drawer, float opacity, const T3DVector& u,
                                const T3DVector& v) {
  if (!ShadowEnable || !Shadow) return;
  T3DPoint corners[4];
  GETAROUNDBOX3D(corners, 0);
  // The offset is applied along the scaled axes, so the shadow keeps its place when the object is
  // stretched or turned.
  const T3DPoint origin =
      _3DPOINTMOVE(corners[0], _3DVECTORSUMEX(u, v, ShadowOffset.X, ShadowOffset.Y));
  // Asked for at each draw through a method that the button overrides, so each kind of object can
  // set its own base for the distance.
  Shadow->DistanceScale = SHADOWSCALE();
  // Both opacities are percentages: 80 for the picture and 50 for the shadow give 40.
  Shadow->DRAWSHADOW(drawer, origin, ShadowProfiledColor,
                     CLAMPTOSINGLE(opacity * ShadowOpacity / 100.0), CLAMPTOSINGLE(ShadowAngle),
                     ShadowDistance, u, v, {1, 1});
}

void TTesImage::INTERNALDRAW(TDeviceDrawer* drawer) {
  const float opacity = GETIMAGEOPACITY();
  if (opacity == 0 || !Image) return;
  const bool animated = ISANIMATED();
  const float w = OrigSize.Width, h = OrigSize.Height;
  TFloatPoint s{1, 1};
  if (!animated) {
    // A frame without area shows nothing.
    if (!(FrameSize.Width > 0) || !(FrameSize.Height > 0)) return;
    // Object units per picture pixel: a frame 800 wide shown 400 wide gives 0.5. An animated
    // picture keeps 1.
    s = {w / FrameSize.Width, h / FrameSize.Height};
    // The scale is a divisor below, so a zero, negative or undefined one ends the drawing here.
    if (!(s.X > 0) || !(s.Y > 0)) return;
  }
  const T3DVector u = _3DVECTORSCALE(Basis.X, s.X);
  const T3DVector v = _3DVECTORSCALE(Basis.Y, s.Y);

  DRAWIMAGESHADOW(drawer, opacity, u, v);

  TBitmapExtParams params = GETIMAGEPARAMS(drawer);
  TFloatPoint centre;
  if (!animated) {
    params.SrcRect = FrameRect;
    centre = {FrameRect.Left - (CenterShift.X + CropOffset.X) / s.X,
              FrameRect.Top - (CenterShift.Y + CropOffset.Y) / s.Y};
  } else {
    const int32_t frame = GETCURPARTNUMBER();
    // Remembered so that GETMODIFIED compares against the frame really drawn.
    LastFrame = frame;
    // Cells are counted row by row: frame 5 in 4 columns is row 1, column 1, which the shift below
    // moves by 3 pixels each way.
    const int32_t row = frame / Anim.Columns, column = frame % Anim.Columns;
    TFloatRect cell = CALCRECT(ImageSize.cx, ImageSize.cy, Anim.Columns, Anim.Rows, column, row);
    // The cells of a frames atlas are kept apart by one-pixel gutters.
    const auto dx = static_cast<float>(2 * column + 1), dy = static_cast<float>(2 * row + 1);
    cell = {cell.Left + dx, cell.Top + dy, cell.Right + dx, cell.Bottom + dy};
    params.SrcRect = cell;
    centre = {cell.Left - CenterShift.X, cell.Top - CenterShift.Y};
  }
  if (Border.BorderOn && !animated) {
    // What the scaled frame leaves of the object, split between two sides: 820 less 800 gives a
    // border of 10.
    const TFloatSize border{(w - FLOATRECTWIDTH(FrameRect) * s.X) / 2,
                            (h - FLOATRECTHEIGHT(FrameRect) * s.Y) / 2};
    drawer->DRAWBORDERBOXES(Basis.Origin,
                            {w > 0 ? -CenterShift.X / w : 0.0f, h > 0 ? -CenterShift.Y / h : 0.0f},
                            border, OrigSize, ProfiledBorderColor, opacity, Antialiased);
  }
  drawer->DRAWIMAGE(Image, Basis.Origin, centre, u, v, params);
}

// ---- Preloading

void TTesImage::PRELOADIMAGE(TDeviceDrawer* drawer, TImage* image) {
  // The level is noted because CHOOSEMIPLEVEL must not go finer than it later; level 0 sets no
  // bound.
  PreloadedLevel = MipLevel;
  drawer->PRELOADIMAGE(image, GETIMAGEPARAMS(drawer));
}

void TTesImage::PRELOAD(TDeviceDrawer* drawer) {
  NEEDBITMAP();
  // Without a ready drawer the picture is still loaded and the base still preloads; only the
  // drawer's share is skipped.
  if (OrigSize.Width > 0 && OrigSize.Height > 0 && Image && drawer && drawer->GETINITED()) {
    PRELOADIMAGE(drawer, Image);
    NEEDSHADOW();
    if (Shadow) Shadow->PRELOAD(drawer);
  }
  TTesObject::PRELOAD(drawer);
}

void TTesImage::UNLOAD(TDeviceDrawer* drawer) {
  if (drawer) {
    // Only what the drawer holds is released. Image and Shadow stay with the object, so showing it
    // again needs no new load from the accessor.
    if (Image) drawer->UNLOADIMAGE(Image);
    if (Shadow) Shadow->UNLOAD(drawer);
  }
  TTesObject::UNLOAD(drawer);
}

}  // namespace sp
