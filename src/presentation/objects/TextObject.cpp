#include "presentation/objects/TextObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

#include "base/containers/mvRectUtils.h"
#include "base/ini/mvIni.h"
#include "base/text/mvStringUtils.h"
#include "base/text/wpTypes.h"
#include "imaging/bitmaps/mvCompoundBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "presentation/drawing/DeviceProjection.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/ButtonObject.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

namespace {

// IPTC application datasets of the macros; the repeatable ones answer their first value.
struct TIptcMacro {
  std::u16string_view Macro;
  TIPTCTagID Dataset;
  bool Repeatable;
};
constexpr TIptcMacro kIptcMacros[] = {
    {u"<%MainImg.IPTC.DocumentTitle%>", 5, false},
    {u"<%MainImg.IPTC.SpecialInstructions%>", 40, false},
    {u"<%MainImg.IPTC.AuthorByline%>", 80, true},
    {u"<%MainImg.IPTC.AuthorTitle%>", 85, true},
    {u"<%MainImg.IPTC.City%>", 90, false},
    {u"<%MainImg.IPTC.Sublocation%>", 92, false},
    {u"<%MainImg.IPTC.ProvinceState%>", 95, false},
    {u"<%MainImg.IPTC.Country%>", 101, false},
    {u"<%MainImg.IPTC.OTR%>", 103, false},
    {u"<%MainImg.IPTC.Headline%>", 105, false},
    {u"<%MainImg.IPTC.Credits%>", 110, false},
    {u"<%MainImg.IPTC.Source%>", 115, false},
    {u"<%MainImg.IPTC.Copyright%>", 116, false},
    {u"<%MainImg.IPTC.CaptionDescription%>", 120, false},
    {u"<%MainImg.IPTC.CaptionWriter%>", 122, true},
};

// Lines as a multi-line edit keeps them: a final line break starts no further line, and an
// empty text has no lines at all.
void SplitLines(const std::u16string& text, TStringList* lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines->ADD(std::u16string_view(text).substr(start, end - start));
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
      ++end;
    start = end + 1;
  }
}

double Frac(double v) {
  const double f = v - std::floor(v);
  return std::isfinite(f) ? f : 0.0;
}

int32_t FloorToInt(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(std::floor(v));
}

}  // namespace

// ---- Construction and the tree

void TTesText::INITPARAMS() {
  TTesImage::INITPARAMS();
  Parser = TRef<TMTParser>(
      new TMTParser([this](TMTParser* parser, const std::u16string& macro, std::u16string& value) {
        MACROCALLBACK(parser, macro, value);
      }));
  Lines.Reset(new TStringList);
  Lines->ADD(DEF_TEXT);
  Exif.Reset(new TExif);
  Iptc.Reset(new TIPTCData);
  State = bsNormal;
  Antialiased = false;
  FontName = DEFTEXTPARAMS.FontName;
  FontStyle = DEFTEXTPARAMS.Style;
  TextAlign = DEFTEXTPARAMS.Alignment;
  LineSpacing = DEFTEXTPARAMS.LineSpacing;
  TFColor colour = DEFTEXTCOLOR;
  if (TTesButton* button = INBUTTON()) {
    button->Label = this;
    colour = button->SkinTextColor;
  }
  ColorNormal = ColorHover = ColorClick = colour;
  UpdateProfiledColors();
}

void TTesText::DISPOSE() {
  if (auto* button = dynamic_cast<TTesButton*>(Parent); button && button->Label == this)
    button->Label = nullptr;
  FreeAndNil(Measure);
  for (TImage* tile : Tiles) Free(tile);
  Tiles.clear();
  TilePlaces.clear();
  TilesOf = nullptr;
  if (Parser) Parser->OnValue = {};
  Parser.Reset();
  TTesImage::DISPOSE();
}

TTesButton* TTesText::INBUTTON() {
  auto* button = dynamic_cast<TTesButton*>(Parent);
  return button && !button->Items.empty() && button->Items[0] == this ? button : nullptr;
}

void RECRESETMAINTXT(TTesObject* object) {
  if (!object) return;
  if (auto* text = dynamic_cast<TTesText*>(object)) text->MainText = false;
  for (TTesObject* child : object->Items) RECRESETMAINTXT(child);
}

// The tiles borrow the picture's pixels: they go first.
void TTesText::DropPicture() {
  for (TImage* tile : Tiles) Free(tile);
  Tiles.clear();
  TilePlaces.clear();
  TilesOf = nullptr;
  FreeAndNil(Image);
  FreeAndNil(Shadow);
  FreeAndNil(EmbeddedProfile);
  ImageSize = {};
  LoadedName.clear();
  RasterPart = {};
  ShadowPart = {};
  ShadowBlurCap = 0;
}

// ---- Reading

void TTesText::LOADPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    const TIniItem* item = props->FINDIDENT(u"Text");
    const std::u16string raw = GETVALUE(item);
    // Without the key the text keeps what it shows.
    if (item && (!RawTextRead || raw != RawText)) {
      RawTextRead = true;
      RawText = raw;
      DropPicture();
      DefaultSize = {};
      Lines->CLEAR();
      SplitLines(INIVALUE2TEXT(GETDATA(item)), Lines.get());
      // A label shows one line only.
      if (INBUTTON())
        while (Lines->GETCOUNT() > 1) Lines->DELETE(Lines->GETCOUNT() - 1);
      bool allEmpty = true;
      for (int32_t i = 0; i < Lines->GETCOUNT() && allEmpty; ++i)
        allEmpty = Lines->GETSTRING(i).empty();
      // An empty text still measures one line high.
      if (allEmpty) Lines->ADD(u" ");
      TextChanged = true;
      ParamsModified = true;
    }
  }
  READPARAMS(props, reload);
}

void TTesText::READPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    auto key = [props](std::u16string_view name) { return props->FINDIDENT(name); };
    // A label keeps its skin's colour unless its block names one.
    SETCOLORNORMAL(READRGB(key(u"TextColor"), ColorNormal));
    SETCOLORHOVER(READRGB(key(u"TextColorHover"), ColorHover));
    SETCOLORCLICK(READRGB(key(u"TextColorClick"), ColorClick));
    const TIniItem* font = key(u"FontName");
    SETFONTNAME(font ? GETVALUE(font) : DEFTEXTPARAMS.FontName);
    const TIniItem* style = key(u"FontStyle");
    SETFONTSTYLESET(style ? READFONTSTYLE(style) : DEFTEXTPARAMS.Style);
    SETTEXTALIGN(static_cast<TTextAlign>(
        SELECT(key(u"TextAlign"), {u"Left", u"Center", u"Right"}, true, DEFTEXTPARAMS.Alignment)));
    SETLINESPACING(TOINT(key(u"LineSpacing"), DEFTEXTPARAMS.LineSpacing));
    SETRASTERIZE(TOBOOL(key(u"Rasterize"), false));
    RasterizedGUID = GETVALUE(key(u"RasterizedGUID"));
    SETMAINTEXT(TOBOOL(key(u"IsComment"), false));
  }
  TTesImage::READPARAMS(props, reload);
  SETANTIALIASEDBORDER(false);
  // The image keys may have placed a frame of their own on the picture.
  if (Image && !Rasterize) ApplyInk();
}

// ---- Setters

void TTesText::SETSTATE(TButtonState state) {
  if (State == state) return;
  State = state;
  CoordsModified = true;
}

// A picture rendered in the colour itself must be rendered again; a white one only takes the new
// tint.
void TTesText::SetStateColor(TFColor& field, TFColor colour) {
  if (ISEQUALCOLORS(field, colour)) return;
  const bool equalBefore = ISEQUALSTATECOLORS();
  field = colour;
  UpdateProfiledColors();
  if (equalBefore || ISEQUALSTATECOLORS()) TextChanged = true;
  ParamsModified = true;
}

void TTesText::SETCOLORNORMAL(TFColor colour) { SetStateColor(ColorNormal, colour); }
void TTesText::SETCOLORHOVER(TFColor colour) { SetStateColor(ColorHover, colour); }
void TTesText::SETCOLORCLICK(TFColor colour) { SetStateColor(ColorClick, colour); }

bool TTesText::ISEQUALSTATECOLORS() const {
  return ISEQUALCOLORS(ColorNormal, ColorHover) && ISEQUALCOLORS(ColorNormal, ColorClick);
}

void TTesText::UpdateProfiledColors() {
  if (DISABLECOLORMANAGEMENT.load()) {
    ProfiledNormal = ColorNormal;
    ProfiledHover = ColorHover;
    ProfiledClick = ColorClick;
    return;
  }
  ProfiledNormal = SRGB2PROFILECOLOR(nullptr, ColorNormal);
  ProfiledHover = ISEQUALCOLORS(ColorHover, ColorNormal) ? ProfiledNormal
                                                         : SRGB2PROFILECOLOR(nullptr, ColorHover);
  ProfiledClick = ISEQUALCOLORS(ColorClick, ColorNormal) ? ProfiledNormal
                                                         : SRGB2PROFILECOLOR(nullptr, ColorClick);
}

TFColor TTesText::TEXTCOLOR() const {
  return State == bsHover ? ColorHover : State == bsClick ? ColorClick : ColorNormal;
}

TFColor TTesText::PROFILEDCOLOR() const {
  return State == bsHover ? ProfiledHover : State == bsClick ? ProfiledClick : ProfiledNormal;
}

void TTesText::SETFONTNAME(const std::u16string& name) {
  if (FontName == name) return;
  FontName = name;
  ParamsModified = true;
}

void TTesText::SETFONTSTYLESET(TFontStyleSet style) {
  if (FontStyle == style) return;
  FontStyle = style;
  ParamsModified = true;
}

void TTesText::SETTEXTALIGN(TTextAlign align) {
  if (TextAlign == align) return;
  TextAlign = align;
  ParamsModified = true;
}

void TTesText::SETLINESPACING(int32_t spacing) {
  if (LineSpacing == spacing) return;
  LineSpacing = spacing;
  DropPicture();
  ParamsModified = true;
}

void TTesText::SETRASTERIZE(bool value) {
  if (Rasterize == value) return;
  Rasterize = value;
  DropPicture();
  ParamsModified = true;
}

void TTesText::SETMAINTEXT(bool value) {
  if (value) {
    TTesObject* root = this;
    while (root->Parent) root = root->Parent;
    RECRESETMAINTXT(root);
  }
  MainText = value;
}

void TTesText::UPDATE() {
  TextChanged = true;
  ParamsModified = true;
}

void TTesText::VISIBLESIZECHANGED() { UPDATE(); }

bool TTesText::ISEQUALPARAMS() {
  return !TextChanged && BitmapParams.FontName == FontName && BitmapParams.Style == FontStyle &&
         BitmapParams.Alignment == TextAlign && BitmapParams.LineSpacing == LineSpacing;
}

// ---- Time, opacity and drawing parameters

void TTesText::INTERNALSETTIME(double t, bool recurse) {
  LastTime = t;
  TTesImage::INTERNALSETTIME(t, recurse);
}

float TTesText::GETIMAGEOPACITY() {
  if (TTesButton* button = INBUTTON())
    return static_cast<float>(double(button->GETOPACITY()) * GETOPACITYVALUE() / 100.0);
  return GETOPACITY();
}

TBitmapExtParams TTesText::GETIMAGEPARAMS(TDeviceDrawer* drawer) {
  TBitmapExtParams params = TTesImage::GETIMAGEPARAMS(drawer);
  params.UseColor = true;
  params.Color = Rasterize ? CL_WHITE : PROFILEDCOLOR();
  return params;
}

// ---- The picture

void TTesText::NEEDBITMAP() {
  if (Rasterize) {
    if (Image) return;
    const TFloatSize own = OrigSize;
    TTesImage::NEEDBITMAP();
    // A size the text already has is kept; the picture only fills a text without one.
    if (own.Width != 0 || own.Height != 0) SETSIZE(own);
    const int32_t n = std::max(1, Lines ? Lines->GETCOUNT() : 1);
    const double lines = (n - 1) * LineSpacing / 200.0 + n;
    if (Image && lines > 0) LineHeight = static_cast<float>(ImageSize.cy / lines);
    return;
  }
  // Parts chosen for another visible area (the view was resized) are chosen again.
  const bool partsValid =
      ISFLOATRECTEMPTY(PartsArea) || ISEQUALFLOATRECTS(PartsArea, VisibleArea());
  if (Image && ISEQUALPARAMS() && partsValid) return;
  if (!Image && Unrenderable && ISEQUALPARAMS() && partsValid) return;
  CREATEBITMAP2();
  TextChanged = false;
}

void TTesText::COPYPARAMS(TTextParams& params, std::vector<std::u16string>& lines) {
  params = DEFTEXTPARAMS;
  params.FontName = FontName;
  params.Style = FontStyle;
  params.Alignment = TextAlign;
  params.LineSpacing = LineSpacing;
  lines.clear();
  MainDataRead = false;
  const int32_t count = Lines ? Lines->GETCOUNT() : 0;
  for (int32_t i = 0; i < count; ++i) lines.push_back(MACROCONVERT(Lines->GETSTRING(i)));
}

std::u16string TTesText::Identifier(const TTextParams& params,
                                    const std::vector<std::u16string>& lines) {
  TRef<TStringList> list(new TStringList);
  for (const std::u16string& line : lines) list->ADD(line);
  TRef<TStringList> marked(MARKUPPERCASE(list.get()));
  return TXTPARAMSTOSTRING(marked.get(), params);
}

TFloatSize TTesText::GETDEFAULTSIZE() {
  TTextParams params = BitmapParams;
  params.Scale = 1;
  params.Factor = 1;
  params.OffsetX = 0;
  params.OffsetY = 0;
  const std::u16string identifier = Identifier(params, BitmapLines);
  if (!Measure || identifier != MeasureIdentifier) {
    FreeAndNil(Measure);
    MeasureIdentifier = identifier;
    TTesSlideHost* host = GETHOST();
    TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
    if (!accessor) return {};
    // A text that cannot be laid out is measured as nothing and shows nothing.
    try {
      Measure = TTextBitmapStore::CREATE(
          identifier, [accessor](const std::u16string& name) { return accessor->GETSTREAM(name); },
          DEFLOADFILTER);
    } catch (const std::exception&) {
      Measure = nullptr;
    }
  }
  if (!Measure) return {};
  const TFloatSize size = Measure->GETSIZE();
  return {std::max(0.0f, size.Width - 2), std::max(0.0f, size.Height - 2)};
}

// The largest absolute scale over the key frames that key the scale group; the current scale
// when none does.
double TTesText::LargestScale(TTesObject* object) {
  double best = 0;
  bool keyed = false;
  TTesObjectProps* props = object ? object->GetProps() : nullptr;
  if (props)
    for (const TTesKeyFrame* key : props->KeyFrames.Items) {
      if (!key->Carries(grScale)) continue;
      keyed = true;
      for (int32_t field : {afScaleX, afScaleY}) {
        float value = 0;
        key->GETVALUE(field, value);
        const double magnitude = std::fabs(double(value));
        // A value that is no number never wins.
        if (magnitude > best) best = magnitude;
      }
    }
  if (!keyed && object)
    best = std::max(std::fabs(double(object->GETSCALEX())), std::fabs(double(object->GETSCALEY())));
  return best;
}

void TTesText::CREATEBITMAP2() {
  DropPicture();
  Unrenderable = true;
  ParamsModified = true;
  TTesSlide* slide = GETSLIDE();
  if (slide && !slide->VisSizeDone && !slide->INVISSIZEPASS()) slide->CALCVISSIZE();

  TTextParams params;
  std::vector<std::u16string> lines;
  COPYPARAMS(params, lines);
  BitmapParams = params;
  BitmapLines = lines;
  const double previousHeight = DefaultSize.Height;
  DefaultSize = GETDEFAULTSIZE();
  const double width = DefaultSize.Width, height = DefaultSize.Height;
  TTesButton* button = INBUTTON();
  Stretch = previousHeight > 0 && height > 0 && !button ? height / previousHeight : 1.0;
  // Without a height there is nothing to scale to the screen: the text shows nothing.
  if (!(height > 0) || !std::isfinite(height) || !std::isfinite(width)) return;

  double scale;
  if (!button) {
    const double parentHeight = Parent ? Parent->VisibleSize.Height : 0.0;
    scale = LargestScale(this) * parentHeight / 100.0 / height;
  } else {
    const double parentHeight = button->Parent ? button->Parent->VisibleSize.Height : 0.0;
    scale = std::fabs(double(GETSCALEY())) * LargestScale(button) * parentHeight / 10000.0 / height;
  }
  // A scale beyond any size (a key frame too large for a single) or of no size shows nothing,
  // and halving it would never end.
  if (!std::isfinite(scale) || !(scale > 0)) return;
  Shares = {};
  PartsArea = {};
  const TFloatRect area = VisibleArea();
  if (Measure && !ISFLOATRECTEMPTY(area) &&
      (width * scale > FLOATRECTWIDTH(area) + 2 * VISIBLEPARTMARGIN ||
       height * scale > FLOATRECTHEIGHT(area) + 2 * VISIBLEPARTMARGIN)) {
    Shares = SeenShares(area, Measure->GETBLACKBOX(1));
    if (Shares.Parts) PartsArea = area;
  }
  // Every size the parts are chosen by shrinks with the scale: once the whole picture is down to
  // a pixel, halving again cannot make it fit.
  const int halvings = HalvingsToOnePixel(scale);
  for (int done = 0; !ChooseParts(scale); ++done) {
    if (done >= halvings) return;
    scale /= 2;
  }
  if (!(static_cast<float>(scale) > 0)) return;
  RasterScale = static_cast<float>(scale);
  RasterScaleD = scale;

  OriginShift = CALCORIGINSHIFT();
  params.Scale = RasterScaleD;
  params.Factor = Stretch;
  params.OffsetX = OriginShift.X;
  params.OffsetY = OriginShift.Y;
  const std::u16string identifier = Identifier(params, lines);
  WholeIdentifier = identifier;
  const std::u16string name =
      RasterPart.IsEmpty() ? identifier : TEXTPARTTOSTRING(RasterPart, identifier);
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (!accessor) return;
  Image = accessor->GETIMAGE(name);
  if (!Image) return;
  LoadedName = name;
  ImageSize = {Image->Params.Width, Image->Params.Height};
  SYNCHRONIZEPARAMETERS(identifier);
  Unrenderable = false;
}

// ---- The part that can be seen

TFloatRect TTesText::VisibleArea() {
  TTesSlide* slide = GETSLIDE();
  TTesSlideHost* host = GETHOST();
  if (!slide || !host || !host->OnGetSize) return {};
  const TSize size = host->GETSLIDEVISIBLESIZE();
  if (size.cx <= 0 || size.cy <= 0) return {};
  // The visible area is centred on the slide's origin, which the view centres.
  const TFloatPoint centre = slide->OriginPoint;
  const float halfWidth = static_cast<float>(size.cx / 2.0);
  const float halfHeight = static_cast<float>(size.cy / 2.0);
  return {centre.X - halfWidth, centre.Y - halfHeight, centre.X + halfWidth, centre.Y + halfHeight};
}

namespace {

constexpr double kNoShare = std::numeric_limits<double>::infinity();

void Include(double* box, double x, double y) {
  box[0] = std::min(box[0], x);
  box[1] = std::min(box[1], y);
  box[2] = std::max(box[2], x);
  box[3] = std::max(box[3], y);
}

// The key times and three times between each two: a pose between key frames (a turn, a path)
// may show what none of them shows.
std::vector<double> PoseTimes(std::vector<double> keys, double now) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.empty()) return {now};
  std::vector<double> times;
  for (size_t i = 0; i < keys.size(); ++i) {
    times.push_back(keys[i]);
    if (i + 1 < keys.size() && std::isfinite(keys[i + 1] - keys[i]))
      for (int step = 1; step < 4; ++step)
        times.push_back(keys[i] + (keys[i + 1] - keys[i]) * step / 4);
  }
  return times;
}

}  // namespace

// Walks the slide's poses with the own size of the ink at scale 1 (the share of the ink a screen
// point falls on does not depend on the scale the picture is made at). A pose whose plane meets
// the visible area's rays behind the camera could show any of the text: then no part is chosen.
TTesText::TSeenShares TTesText::SeenShares(const TFloatRect& area, const TFloatRect& ink) {
  TSeenShares seen;
  TTesSlide* slide = GETSLIDE();
  TTesSlideHost* host = GETHOST();
  const double inkWidth = FLOATRECTWIDTH(ink), inkHeight = FLOATRECTHEIGHT(ink);
  if (!slide || !host || !host->OnGetCamera || !(inkWidth > 0) || !(inkHeight > 0)) return seen;
  const T3DPoint camera = host->OnGetCamera();
  if (camera.Z == 0) return seen;
  const double m = VISIBLEPARTMARGIN;
  const TFloatPoint corners[4] = {{float(area.Left - m), float(area.Top - m)},
                                  {float(area.Right + m), float(area.Top - m)},
                                  {float(area.Right + m), float(area.Bottom + m)},
                                  {float(area.Left - m), float(area.Bottom + m)}};
  double text[4] = {kNoShare, kNoShare, -kNoShare, -kNoShare};
  double shadow[4] = {kNoShare, kNoShare, -kNoShare, -kNoShare};
  bool bounded = true;
  const double angle = ShadowAngle * std::numbers::pi / 180;

  const TFloatSize saved = OrigSize;
  SETSIZE({static_cast<float>(inkWidth), static_cast<float>(inkHeight)});
  slide->WALKPOSES(PoseTimes(slide->KeyTimes, slide->LocalTime), [&] {
    if (!bounded || !BasisValid) return;
    // The screen point's place on the ink, 0..1 across it; false behind the camera.
    auto share = [&](TFloatPoint screen, double& x, double& y) {
      const T3DPoint p = DEV_PROJECTSCREENPOINTTOOBJECTPLANE(screen, Basis, camera);
      if (!((double(p.Z) - camera.Z) / -double(camera.Z) > 0)) return false;
      const T3DPoint local = _3DPOINTTONEWBASIS(Basis, p);
      x = (double(local.X) - CenterShift.X) / inkWidth;
      y = (double(local.Y) - CenterShift.Y) / inkHeight;
      return std::isfinite(x) && std::isfinite(y);
    };
    // The shadow is drawn moved by its distance (a share of the object's size on screen): what
    // shows of it at a point was cast by the ink that far back.
    const double flatX = std::hypot(double(Basis.X.X), double(Basis.X.Y));
    const double flatY = std::hypot(double(Basis.Y.X), double(Basis.Y.Y));
    const double distance =
        ShadowDistance * std::sqrt(inkWidth * inkHeight) * std::sqrt(flatX * flatY) / 100;
    const double dx = std::cos(angle) * distance, dy = std::sin(angle) * distance;
    const double lengthX = std::hypot(flatX, double(Basis.X.Z));
    const double lengthY = std::hypot(flatY, double(Basis.Y.Z));
    for (const TFloatPoint& corner : corners) {
      double x = 0, y = 0;
      if (!share(corner, x, y)) {
        bounded = false;
        return;
      }
      Include(text, x, y);
      if (!ShadowEnable) continue;
      if (Shadow3D) {
        // Moved in the object's plane.
        Include(shadow, x - dx / lengthX / inkWidth, y - dy / lengthY / inkHeight);
      } else if (share({static_cast<float>(corner.X - dx), static_cast<float>(corner.Y - dy)}, x,
                       y)) {
        Include(shadow, x, y);
      } else {
        bounded = false;
        return;
      }
    }
  });
  SETSIZE(saved);
  if (!bounded) return seen;
  seen.Parts = true;
  seen.TextSeen = text[0] < 1 && text[2] > 0 && text[1] < 1 && text[3] > 0;
  seen.ShadowSeen = shadow[0] < 1 && shadow[2] > 0 && shadow[1] < 1 && shadow[3] > 0;
  std::copy(std::begin(text), std::end(text), seen.Text);
  std::copy(std::begin(shadow), std::end(shadow), seen.Shadow);
  return seen;
}

int TTesText::HalvingsToOnePixel(double scale) {
  TVectorText* vector = Measure ? Measure->GetVectorText() : nullptr;
  if (!vector) return 0;
  const TFloatSize whole = vector->GETBMPSIZE(scale, Measure->GetTextParams().LineSpacing);
  const double side = std::max(double(whole.Width), double(whole.Height));
  if (!std::isfinite(side) || side <= 1) return 0;
  return static_cast<int>(std::ceil(std::log2(side)));
}

bool TTesText::ChooseParts(double scale) {
  RasterPart = {};
  ShadowPart = {};
  ShadowBlurCap = 0;
  WholeSize = {};
  TVectorText* vector = Measure ? Measure->GetVectorText() : nullptr;
  if (!vector) return true;
  const TFloatSize whole = vector->GETBMPSIZE(scale, Measure->GetTextParams().LineSpacing);
  const double wholeWidth = std::ceil(double(whole.Width));
  const double wholeHeight = std::ceil(double(whole.Height));
  // Outlines of no size (a damaged stored text) give nothing to halve.
  if (!std::isfinite(wholeWidth) || !std::isfinite(wholeHeight)) return true;
  if (wholeWidth > MAXTEXTWHOLESIDE || wholeHeight > MAXTEXTWHOLESIDE) return false;
  WholeSize = {static_cast<int32_t>(wholeWidth), static_cast<int32_t>(wholeHeight)};
  auto within = [](double w, double h) {
    return w <= MAXTEXTRASTERSIDE && h <= MAXTEXTRASTERSIDE && w * h <= MAXTEXTRASTERPIXELS;
  };
  if (!Shares.Parts) return within(wholeWidth, wholeHeight);

  // A share of the ink becomes pixels of the whole picture, grown by a margin and kept inside it;
  // nothing seen keeps one pixel, which is never on screen.
  const TFloatRect ink = Measure->GETBLACKBOX(scale);
  const double inkWidth = FLOATRECTWIDTH(ink), inkHeight = FLOATRECTHEIGHT(ink);
  auto pixels = [&](const double* share, bool seen, double grow) -> TRect {
    if (!seen) return {0, 0, 1, 1};
    const double left = std::floor(ink.Left + 1 + share[0] * inkWidth - grow);
    const double top = std::floor(ink.Top + 1 + share[1] * inkHeight - grow);
    const double right = std::ceil(ink.Left + 1 + share[2] * inkWidth + grow);
    const double bottom = std::ceil(ink.Top + 1 + share[3] * inkHeight + grow);
    TRect part{static_cast<int32_t>(std::clamp(left, 0.0, wholeWidth)),
               static_cast<int32_t>(std::clamp(top, 0.0, wholeHeight)),
               static_cast<int32_t>(std::clamp(right, 0.0, wholeWidth)),
               static_cast<int32_t>(std::clamp(bottom, 0.0, wholeHeight))};
    return part.IsEmpty() ? TRect{0, 0, 1, 1} : part;
  };
  RasterPart = pixels(Shares.Text, Shares.TextSeen, 2);
  if (RasterPart == TRect{0, 0, WholeSize.cx, WholeSize.cy}) RasterPart = {};
  const double rasterWidth = RasterPart.IsEmpty() ? wholeWidth : RasterPart.Width();
  const double rasterHeight = RasterPart.IsEmpty() ? wholeHeight : RasterPart.Height();
  if (!within(rasterWidth, rasterHeight)) return false;
  if (RasterPart.IsEmpty() || !ShadowEnable) return true;

  // The blur's reach (two and a half radii) is cut at half the part's larger side: beyond the
  // visible area's own size a wider blur only spreads a haze.
  ShadowPart = pixels(Shares.Shadow, Shares.ShadowSeen, 0);
  const double side = std::max(ShadowPart.Width(), ShadowPart.Height());
  const double radius = std::fabs(double(ShadowSize)) * std::sqrt(wholeWidth * wholeHeight) / 400;
  ShadowBlurCap = static_cast<float>(std::max(1.0, side / 5));
  const double reach = 2.5 * std::min(radius, double(ShadowBlurCap)) + 2;
  ShadowPart = pixels(Shares.Shadow, Shares.ShadowSeen, reach);
  return within(ShadowPart.Width(), ShadowPart.Height());
}

TShadowSource TTesText::SHADOWSOURCE() {
  if (RasterPart.IsEmpty() || ShadowPart.IsEmpty() || WholeIdentifier.empty())
    return TTesImage::SHADOWSOURCE();
  TShadowSource source;
  source.Name = ShadowPart == RasterPart ? LoadedName : TEXTPARTTOSTRING(ShadowPart, WholeIdentifier);
  source.Size = {ShadowPart.Width(), ShadowPart.Height()};
  source.BlurBase = WholeSize;
  source.BlurCap = ShadowBlurCap;
  source.Offset = {static_cast<float>(ShadowPart.Left), static_cast<float>(ShadowPart.Top)};
  return source;
}

// The ink placed by the centre of rotation as the object's rectangle is; its fractional pixel
// position becomes the rendering offset, so that the ink lands on the pixel grid.
TFloatPoint TTesText::CALCORIGINSHIFT() {
  BlackBox = Measure ? Measure->GETBLACKBOX(RasterScaleD) : TFloatRect{};
  const double width = FLOATRECTWIDTH(BlackBox), height = FLOATRECTHEIGHT(BlackBox);
  const TFloatPoint centre = GETCENTERPOS();
  const double placeX = -width * (0.5 + 0.005 * centre.X);
  const double placeY = -height * (0.5 + 0.005 * centre.Y);
  return {static_cast<float>(Frac(Basis.Origin.X + placeX)),
          static_cast<float>(Frac(Basis.Origin.Y + placeY))};
}

void TTesText::SYNCHRONIZEPARAMETERS(const std::u16string& identifier) {
  BitmapParams = DEFTEXTPARAMS;
  {
    TRef<TStringList> lines(new TStringList);
    STRINGTOTEXTPARAMS(UNMARKUPPERCASE(identifier), lines.get(), BitmapParams);
  }
  if (auto* store = dynamic_cast<TTextBitmapStore*>(Image ? Image->Store : nullptr)) {
    BlackBox = store->GETBLACKBOX(0);
    LineHeight = store->GETFONTHEIGHT();
  } else if (Measure) {
    LineHeight = static_cast<float>(Measure->GETFONTHEIGHT() * RasterScaleD);
  }
  ApplyInk();

  if (SkipStretch) {
    SkipStretch = false;
  } else if (Props && Stretch != 1 && std::isfinite(Stretch) && Stretch > 0) {
    // The text keeps its size on screen when its natural height changes.
    for (TTesKeyFrame* key : Props->KeyFrames.Items) {
      if (!key->Carries(grScale)) continue;
      for (int32_t field : {afScaleX, afScaleY}) {
        float value = 0;
        key->GETVALUE(field, value);
        key->SETVALUE(field, CLAMPTOSINGLE(value * Stretch));
      }
    }
    Props->KeyFrames.MODIFIED();
    TTesSlide* slide = GETSLIDE();
    Props->SETTIME(LastTime - (slide ? slide->SlideStart : 0.0), false);
  }
  if (!INBUTTON()) ChooseFitByHeight();
}

void TTesText::ApplyInk() {
  const float width = std::max(0.0f, FLOATRECTWIDTH(BlackBox));
  const float height = std::max(0.0f, FLOATRECTHEIGHT(BlackBox));
  // The picture keeps a pixel of margin round the text; a part holds the whole from its corner.
  const auto left = static_cast<float>(BlackBox.Left + 1 - RasterPart.Left);
  const auto top = static_cast<float>(BlackBox.Top + 1 - RasterPart.Top);
  FrameRect = {left, top, left + width, top + height};
  FrameSize = {width, height};
  CropOffset = {0, 0};
  SETSIZE({width, height});
}

// With PlaceInto for a text relatively narrower than its parent and Cover otherwise, the fit
// zoom is the parent's height over the ink's: the ink fills scale Y percent of that height.
void TTesText::ChooseFitByHeight() {
  const TFloatSize parent = GETPARENTSIZE();
  if (!(OrigSize.Height > 0) || !(parent.Height > 0)) {
    // Nothing to fit: any supported mode gives no size.
    FitMode = fmPlaceInto;
    return;
  }
  FitMode = double(OrigSize.Width) / OrigSize.Height <= double(parent.Width) / parent.Height
                ? fmPlaceInto
                : fmCover;
}

// ---- Coordinates

void TTesText::UPDATECOORD(bool recurse) {
  if (Rasterize) {
    TTesImage::UPDATECOORD(recurse);
    return;
  }
  TTesSlide* slide = GETSLIDE();
  if (!slide || !slide->INVISSIZEPASS()) {
    NEEDBITMAP();
    NEEDSHADOW();
  }
  ChooseFitByHeight();
  TTesObject::UPDATECOORD(recurse);
}

// ---- Macros

std::u16string TTesText::MACROCONVERT(const std::u16string& text) {
  return Parser ? Parser->PARSE(text) : text;
}

void TTesText::ReadMainPictureData() {
  if (MainDataRead) return;
  MainDataRead = true;
  MainFileName.clear();
  MainSize = {};
  MainFound = false;
  MainIsImage = false;
  Exif->INIT();
  Iptc->CLEAR();
  TTesSlide* slide = GETSLIDE();
  if (!slide) return;
  std::u16string name;
  TSize size{};
  TTesObject* main =
      FINDMAINOBJECT ? FINDMAINOBJECT(slide, name, size) : FINDMAINIMAGE(slide, name, size);
  if (!main) return;
  MainFound = true;
  MainFileName = name;
  if (typeid(*main) == typeid(TTesImage)) {
    auto* image = static_cast<TTesImage*>(main);
    // The picture may come after the text in the slide and not be loaded yet.
    if (!image->Image) image->NEEDBITMAP();
    if (image->Image) size = image->ImageSize;
    MainIsImage = true;
    TTesSlideHost* host = GETHOST();
    TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
    TRef<TStream> stream(accessor ? accessor->GETSTREAM(name) : nullptr);
    if (stream) {
      Exif->READFROMSTREAM(stream.get());
      stream->SETPOSITION(0);
      Iptc->LOADFROMJPEG(stream.get());
    }
  }
  MainSize = size;
}

void TTesText::MACROCALLBACK(TMTParser*, const std::u16string& macro, std::u16string& value) {
  value.clear();
  if (macro == u"<%SlideIndex%>") {
    TTesSlide* slide = GETSLIDE();
    value = INTTOSTR(slide ? slide->SlideIndex : 0);
    return;
  }
  if (macro == u"<%SlidesCount%>") {
    TTesSlideHost* host = GETHOST();
    value = INTTOSTR(host ? host->SlidesCount : 0);
    return;
  }
  if (!macro.starts_with(u"<%MainImg.")) return;
  ReadMainPictureData();
  if (!MainFound) return;
  if (macro == u"<%MainImg.PathNameExt%>") {
    value = MainFileName;
  } else if (macro == u"<%MainImg.Width%>") {
    value = INTTOSTR(MainSize.cx);
  } else if (macro == u"<%MainImg.Height%>") {
    value = INTTOSTR(MainSize.cy);
  } else if (!MainIsImage) {
    return;
  } else if (macro == u"<%MainImg.Exif.Date%>" || macro == u"<%MainImg.Exif.Time%>") {
    value = TRIM(Exif->DateTime);
  } else if (macro == u"<%MainImg.Exif.Comment%>") {
    value = TRIM(Exif->UserComment);
  } else if (macro == u"<%MainImg.Exif.Description%>") {
    value = TRIM(Exif->ImageDescription);
  } else {
    for (const TIptcMacro& entry : kIptcMacros) {
      if (macro != entry.Macro) continue;
      if (entry.Repeatable) {
        const std::vector<std::u16string> values = Iptc->GETAPPLICATIONSTRINGS(entry.Dataset);
        value = values.empty() ? std::u16string() : TRIM(values.front());
      } else {
        value = TRIM(Iptc->GETAPPLICATIONSTRING(entry.Dataset));
      }
      return;
    }
  }
}

// ---- Hit test

const TRectList* TTesText::GlyphBoxes() {
  if (!Image) return nullptr;
  for (TList* tags : {Image->GETTAGS(), Image->Store ? Image->Store->GETTAGS() : nullptr}) {
    if (!tags) continue;
    for (int32_t i = 0; i < tags->GetCount(); ++i)
      if (auto* boxes = dynamic_cast<TRectListWrapper*>(tags->GETITEMS(i))) return &boxes->List;
  }
  return nullptr;
}

bool TTesText::SELFHITTEST(TFloatPoint screen, float& x, float& y) {
  if (!TTesImage::SELFHITTEST(screen, x, y)) return false;
  if (Rasterize) return true;
  const TRectList* boxes = GlyphBoxes();
  if (!boxes) return true;
  // Basis units are picture pixels: the own rectangle is the ink rectangle of the picture.
  const double px = double(x) - CenterShift.X + FrameRect.Left;
  const double py = double(y) - CenterShift.Y + FrameRect.Top;
  return PTINRECTLIST(*boxes, FloorToInt(px), FloorToInt(py));
}

// ---- Drawing

// A picture laid out in tiles carries them as a compound bitmap; each tile becomes a picture of
// its own, made once per picture.
void TTesText::PrepareTiles() {
  if (TilesOf == Image && !Tiles.empty()) return;
  for (TImage* tile : Tiles) Free(tile);
  Tiles.clear();
  TilePlaces.clear();
  TilesOf = Image;
  if (!Image || !ALLOCIMAGEFROMBITMAP) return;
  TCompoundBitmap* compound = nullptr;
  for (TList* tags : {Image->GETTAGS(), Image->Store ? Image->Store->GETTAGS() : nullptr}) {
    if (!tags) continue;
    for (int32_t i = 0; i < tags->GetCount() && !compound; ++i)
      compound = dynamic_cast<TCompoundBitmap*>(tags->GETITEMS(i));
    if (compound) break;
  }
  if (!compound) return;
  for (int32_t i = 0; i < compound->GETCOUNT(); ++i) {
    const TCompoundItem& item = compound->GETITEM(i);
    if (!item.Bitmap) continue;
    // The compound keeps the tile's pixels; the picture only borrows them.
    TImage* tile = ALLOCIMAGEFROMBITMAP(item.Bitmap, false, LoadedName + u"|tile" + INTTOSTR(i));
    if (!tile) continue;
    Tiles.push_back(tile);
    TilePlaces.push_back({item.X, item.Y});
  }
}

void TTesText::INTERNALDRAW(TDeviceDrawer* drawer) {
  if (Rasterize) {
    TTesImage::INTERNALDRAW(drawer);
    return;
  }
  PrepareTiles();
  if (Tiles.empty() && RasterPart.IsEmpty()) {
    TTesImage::INTERNALDRAW(drawer);
    return;
  }
  const float opacity = GETIMAGEOPACITY();
  if (opacity == 0 || !Image) return;
  if (!(FrameSize.Width > 0) || !(FrameSize.Height > 0)) return;
  const TFloatPoint s{OrigSize.Width / FrameSize.Width, OrigSize.Height / FrameSize.Height};
  if (!(s.X > 0) || !(s.Y > 0)) return;
  const T3DVector u = _3DVECTORSCALE(Basis.X, s.X);
  const T3DVector v = _3DVECTORSCALE(Basis.Y, s.Y);
  DRAWIMAGESHADOW(drawer, opacity, u, v);
  TBitmapExtParams params = GETIMAGEPARAMS(drawer);
  params.SrcRect = {};
  // The picture point that lies at the basis origin, in each tile's own pixels.
  const TFloatPoint centre{FrameRect.Left - CenterShift.X / s.X,
                           FrameRect.Top - CenterShift.Y / s.Y};
  if (Tiles.empty()) {
    // A part of the whole picture: only the ink inside it is drawn, where it lies in the whole.
    const TFloatRect picture{0, 0, float(ImageSize.cx), float(ImageSize.cy)};
    if (!INTERSECTFLOATRECT(params.SrcRect, FrameRect, picture)) return;
    drawer->DRAWIMAGE(Image, Basis.Origin, centre, u, v, params);
    return;
  }
  for (size_t i = 0; i < Tiles.size(); ++i)
    drawer->DRAWIMAGE(Tiles[i], Basis.Origin,
                      {centre.X - float(TilePlaces[i].X), centre.Y - float(TilePlaces[i].Y)}, u, v,
                      params);
}

}  // namespace sp
