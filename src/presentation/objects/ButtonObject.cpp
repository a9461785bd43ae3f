/*
 * Shows a skinned button face whose width follows its text label, with a picture for each of the
 * normal, hover and click states. READPARAMS loads the skin through INITIALIZE, and the setters
 * record what changed. UPDATECOORD calls NEEDBITMAP, which fits the width, builds a picture name
 * from theme, state, width and colour shifts, and fetches the picture when FaceChanged is set.
 * PRELOAD runs the same path ahead of time for hover and click and keeps those faces. Image and
 * the kept faces may be one picture, each holding its own reference.
 */
#include "presentation/objects/ButtonObject.h"

#include <algorithm>
#include <cmath>

#include "base/ini/mvIni.h"
#include "base/text/mvCaseFolding.h"
#include "imaging/images/mvImage.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/host/SlideHost.h"
#include "presentation/objects/TextObject.h"

namespace sp {

namespace {

// Wider faces than this are cut by the generator anyway; the width stays an integer.
constexpr double kWidestFace = 1 << 20;

// NaN and infinities give the fallback; finite values are limited to what a float can hold.
float FiniteOr(double value, float fallback) {
  return std::isfinite(value) ? CLAMPTOSINGLE(value) : fallback;
}

bool SameTheme(const std::u16string& a, const std::u16string& b) { return COMPAREFOLD(a, b); }

}  // namespace

void TTesButton::INITPARAMS() {
  TTesImage::INITPARAMS();
  State = bsNormal;
  BtnOpacity = 100;
  TxtOpacity = 100;
}

void TTesButton::DISPOSE() {
  // The children go with the base; the label must not reach back here meanwhile.
  Label = nullptr;
  DropFaces();
  TTesImage::DISPOSE();
}

// Image and a kept face may point to the same picture, but each holds a reference, so each is
// released. The names are cleared along with the faces because NEEDBITMAP matches a face by its
// stored name.
void TTesButton::DropFaces() {
  FreeAndNil(Image);
  FreeAndNil(NormalFace);
  FreeAndNil(HoverFace);
  FreeAndNil(ClickFace);
  NormalFaceName.clear();
  HoverFaceName.clear();
  ClickFaceName.clear();
  ImageSize = {};
  LoadedName.clear();
}

// ---- Reading

void TTesButton::READPARAMS(TTesObjectProps* props, bool reload) {
  auto key = [props](std::u16string_view name) { return props ? props->FINDIDENT(name) : nullptr; };
  if (props) {
    const std::u16string theme = GETVALUE(key(u"Theme"));
    // The first reading loads a skin even for an empty name: the fallback then.
    if (!SkinRead || !SameTheme(theme, Theme)) {
      Theme = theme;
      INITIALIZE();
    }
    SETBTNOPACITY(FiniteOr(TOFLOAT(key(u"BtnOpacity"), 100), 100));
    SETTXTOPACITY(FiniteOr(TOFLOAT(key(u"TxtOpacity"), 100), 100));
    SETHUE(TOINT(key(u"Hue"), 0));
    SETSATURATION(TOINT(key(u"Saturation"), 0));
    SETLIGHTNESS(TOINT(key(u"Lightness"), 0));
  }
  TTesImage::READPARAMS(props, reload);
  if (props) {
    // The present value serves as the default, so a block without this key keeps the minimum width
    // that INITIALIZE took from the skin.
    SETBTNMINWIDTH(FiniteOr(TOFLOAT(key(u"BtnMinWidth"), BtnMinWidth), BtnMinWidth));
    SETBTNOFFSETX(FiniteOr(TOFLOAT(key(u"BtnOffsetX"), 100), 100));
    // Unless the block says otherwise the face is filtered as its skin asks.
    if (Producer && !key(u"Filtering")) SETFILTERING(Producer->Filtering);
  }
  SETMIPLODBIAS(0);
}

void TTesButton::LOADSUBOBJECTS() {
  TTesImage::LOADSUBOBJECTS();
  // Only a text object in first place counts as the label. With any other child there, or none,
  // Label is nil and the face is not fitted to text.
  Label = Items.empty() ? nullptr : dynamic_cast<TTesText*>(Items[0]);
}

void TTesButton::SETDIRECTORY(const std::u16string& theme) {
  if (SkinRead && SameTheme(theme, Theme)) return;
  Theme = theme;
  INITIALIZE();
}

void TTesButton::INITIALIZE() {
  // Set before anything can fail, so a theme that cannot be loaded is not tried again at each
  // reading while its name stays the same.
  SkinRead = true;
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (!accessor) return;
  // The path is built from Theme at each call, so the second call below, after Theme has changed
  // to the fallback, names the other skin.
  auto iniName = [&] {
    return std::u16string(host->SkinFolder).append(Theme).append(u"\\").append(DEF_INIFILE);
  };
  TRef<TStream> stream(accessor->GETSTREAM(iniName()));
  if (!stream) {
    Theme = DEFBUTTONTHEME;
    stream.Reset(accessor->GETSTREAM(iniName()));
  }
  if (!stream) return;
  Producer = host->GETBTNPROD(Theme);
  if (!Producer) return;
  // Producers are shared by every button of the show: a skin is read once.
  if (!Producer->Loaded || Producer->SkinName != Theme)
    Producer->READFROMSTREAM(stream.get(), Theme);
  ButtonHeight = Producer->SkinHeight;
  ButtonWidth = Producer->SkinWidth;
  SETFILTERING(Producer->Filtering);
  // The skin's layout values apply only while there is no face yet; changing the theme of a button
  // already shown keeps its offsets and minimum width.
  if (!Image) {
    BtnOffsetX = 100;
    if (Label) SETBTNOFFSETY(Producer->BtnOffset);
    BtnMinWidth = Producer->BtnMinWidth;
  }
  SkinTextColor = Producer->TextColor;
  if (Label) {
    Label->SETCOLORNORMAL(SkinTextColor);
    Label->SETCOLORHOVER(SkinTextColor);
    Label->SETCOLORCLICK(SkinTextColor);
  }
  // This has to come after the test of Image above: dropping the faces earlier would make each
  // change of theme look like the first load.
  DropFaces();
  FaceChanged = true;
  ParamsModified = true;
}

// ---- Setters

void TTesButton::SETBTNMINWIDTH(float value) {
  if (BtnMinWidth == value) return;
  BtnMinWidth = value;
  ParamsModified = true;
}

void TTesButton::SETBTNOFFSETX(float value) {
  if (BtnOffsetX == value) return;
  BtnOffsetX = value;
  ParamsModified = true;
}

// The opacity is applied through GETIMAGEOPACITY and is not part of the picture's name, so the
// face is not marked as changed.
void TTesButton::SETBTNOPACITY(float value) {
  if (BtnOpacity == value) return;
  BtnOpacity = value;
  ParamsModified = true;
}

void TTesButton::SETTXTOPACITY(float value) {
  if (TxtOpacity == value) return;
  TxtOpacity = value;
  ParamsModified = true;
}

// Hue, like saturation and lightness, goes into the picture's name, so a new value calls for
// another face.
void TTesButton::SETHUE(int32_t value) {
  if (Hue == value) return;
  Hue = value;
  FaceChanged = true;
  ParamsModified = true;
}

void TTesButton::SETSATURATION(int32_t value) {
  if (Saturation == value) return;
  Saturation = value;
  FaceChanged = true;
  ParamsModified = true;
}

void TTesButton::SETLIGHTNESS(int32_t value) {
  if (Lightness == value) return;
  Lightness = value;
  FaceChanged = true;
  ParamsModified = true;
}

// Setting the current state again does nothing, so the face is fetched anew only on a real change.
void TTesButton::SETSTATE(TButtonState state) {
  if (State == state) return;
  State = state;
  FaceChanged = true;
  ParamsModified = true;
  CoordsModified = true;
}

// The offset is not stored but worked out from the vertical scale in the label's first key frame:
// a scale of 80 means an offset of 20. Without a label or key frame it is 0.
float TTesButton::GETBTNOFFSETY() {
  TTesObjectProps* props = Label ? Label->GetProps() : nullptr;
  if (!props || props->KeyFrames.Items.empty()) return 0;
  float scale = 100;
  props->KeyFrames.Items[0]->GETVALUE(afScaleY, scale);
  return 100 - scale;
}

void TTesButton::SETBTNOFFSETY(float value) {
  TTesObjectProps* props = Label ? Label->GetProps() : nullptr;
  if (!props) return;
  if (!SP_ASSERT(props->KeyFrames.Count() == 1, "Button label needs exactly one key frame")) return;
  if (GETBTNOFFSETY() == value) return;
  TTesKeyFrame* key = props->KeyFrames.Items[0];
  // Both axes get the same scale, so the label keeps its proportions: an offset of 20 sets both to
  // 80.
  key->SETVALUE(afScaleX, 100 - value);
  key->SETVALUE(afScaleY, 100 - value);
  props->KeyFrames.MODIFIED();
  ParamsModified = true;
}

// ---- Time and opacity

void TTesButton::INTERNALSETTIME(double t, bool recurse) {
  LastTime = t;
  TTesImage::INTERNALSETTIME(t, recurse);
}

float TTesButton::GETIMAGEOPACITY() {
  // Both factors are percentages: an object at 50 with BtnOpacity 80 shows its face at 40.
  return static_cast<float>(double(GETOPACITY()) * BtnOpacity / 100.0);
}

float TTesButton::SHADOWSCALE() { return 3.0f * float(ButtonHeight); }

// ---- The face

void TTesButton::FITBUTTON(double aspect) {
  const double h = ButtonHeight;
  if (!(h > 0) || !std::isfinite(aspect)) return;
  // With h 40, an offset of 20 takes y = 8 from the label's height. An aspect of 3 then needs 32 *
  // 3 = 96, and BtnOffsetX 100 adds 40, giving 136. A BtnMinWidth of 200 asks for at least 80, so
  // 136 wins; the face is never narrower than it is high.
  const double y = std::nearbyint(h * GETBTNOFFSETY() / 100.0);
  const double least = std::nearbyint(h * BtnMinWidth / 100.0);
  const double fitted = std::nearbyint((h - y) * aspect + h * BtnOffsetX / 100.0);
  double width = std::max(h, std::max(least, fitted));
  if (!std::isfinite(width)) width = h;
  // The limit is applied while the width is still a double, so the conversion to an integer cannot
  // overflow.
  ButtonWidth = static_cast<int32_t>(std::min(width, kWidestFace));
  if (!Image || ImageSize.cx != ButtonWidth) FaceChanged = true;
}

// The slot is returned by reference so that PRELOAD can replace the face in it, and name is
// pointed at the string that belongs to that slot.
TImage*& TTesButton::PreparedFace(TButtonState state, std::u16string*& name) {
  if (state == bsHover) {
    name = &HoverFaceName;
    return HoverFace;
  }
  if (state == bsClick) {
    name = &ClickFaceName;
    return ClickFace;
  }
  name = &NormalFaceName;
  return NormalFace;
}

void TTesButton::NEEDBITMAP() {
  if (Label) {
    TFloatSize natural = Label->DefaultSize;
    if (!Label->Image || !(natural.Height > 0)) {
      // Without a label picture or a usable height, the label's current text settings are copied
      // into it first, so that GETDEFAULTSIZE measures the present text.
      TTextParams params;
      std::vector<std::u16string> lines;
      Label->COPYPARAMS(params, lines);
      Label->BitmapParams = params;
      Label->BitmapLines = lines;
      natural = Label->GETDEFAULTSIZE();
    }
    // A label without height has no shape to fit: the face keeps the skin's width.
    if (natural.Height > 0) FITBUTTON(double(natural.Width) / natural.Height);
  }
  // Tested only after the fitting above, since FITBUTTON sets FaceChanged when the label asks for
  // another width.
  if (Image && !FaceChanged) return;
  if (!Producer) return;
  TTesSlideHost* host = GETHOST();
  TFileAccessor* accessor = host ? host->GetFileAccessor() : nullptr;
  if (!accessor) return;
  const std::u16string name =
      BTNPARAMSTOSTRING(Theme, State, ButtonWidth, Hue, Saturation, Lightness);
  std::u16string* preparedName = nullptr;
  TImage* prepared = PreparedFace(State, preparedName);
  TImage* face = nullptr;
  // The name has to match too: after a change of width or hue the kept face is out of date, and
  // the accessor is asked instead.
  if (prepared && *preparedName == name) {
    face = prepared;
    sp::_ADDREF(face);
  } else {
    face = accessor->GETIMAGE(name);
  }
  // The new face is already held here, so if it is the same picture as the old one, this release
  // cannot free it.
  FreeAndNil(Image);
  Image = face;
  LoadedName = name;
  if (Image) {
    ImageSize = {Image->Params.Width, Image->Params.Height};
    const TFloatSize size{float(ImageSize.cx), float(ImageSize.cy)};
    SETSIZE(size);
    FrameSize = size;
    FrameRect = {0, 0, size.Width, size.Height};
    CropOffset = {0, 0};
  }
  // Cleared even when no picture came. The test at the top also looks at Image, so a missing face
  // is asked for again at the next call.
  FaceChanged = false;
  ParamsModified = true;
}

// ---- Coordinates and preloading

// The face's height fills its parent's height times the scale: PlaceInto for a face relatively
// narrower than the parent and Cover otherwise give exactly that zoom.
void TTesButton::UPDATECOORD(bool recurse) {
  // This comes first because it may bring a new face and with it a new size, which the choice of
  // FitMode below depends on.
  NEEDBITMAP();
  NEEDSHADOW();
  const TFloatSize parent = GETPARENTSIZE();
  FitMode = OrigSize.Height > 0 && parent.Height > 0 &&
                    double(OrigSize.Width) / OrigSize.Height > double(parent.Width) / parent.Height
                ? fmCover
                : fmPlaceInto;
  TTesObject::UPDATECOORD(recurse);
}

// The hover and click faces are made and prepared now, so that the mouse later only swaps them.
void TTesButton::PRELOAD(TDeviceDrawer* drawer) {
  if (drawer && drawer->GETINITED() && Producer) {
    for (TButtonState state : {bsHover, bsClick}) {
      // Changing the state sets FaceChanged, which makes the next call really fetch this state's
      // face instead of returning early.
      SETSTATE(state);
      NEEDBITMAP();
      if (!Image) continue;
      PRELOADIMAGE(drawer, Image);
      std::u16string* name = nullptr;
      TImage*& slot = PreparedFace(state, name);
      // When the slot already holds this picture it keeps its one reference; otherwise it drops
      // the old face and takes a reference of its own beside that of Image.
      if (slot != Image) {
        FreeAndNil(slot);
        slot = Image;
        sp::_ADDREF(slot);
      }
      *name = LoadedName;
    }
    // Back to normal before the base class preloads, with FaceChanged set so that the next
    // NEEDBITMAP brings back the normal face.
    SETSTATE(bsNormal);
  }
  TTesImage::PRELOAD(drawer);
  if (drawer && drawer->GETINITED() && Image && State == bsNormal) {
    // The normal face is kept like the other two, so returning from hover or click finds it under
    // its name without asking the accessor.
    if (NormalFace != Image) {
      FreeAndNil(NormalFace);
      NormalFace = Image;
      sp::_ADDREF(NormalFace);
    }
    NormalFaceName = LoadedName;
  }
}

void TTesButton::UNLOAD(TDeviceDrawer* drawer) {
  // The face on show is left to the base call below. The references are kept, so NEEDBITMAP can
  // still find these faces by name.
  if (drawer)
    for (TImage* face : {NormalFace, HoverFace, ClickFace})
      if (face && face != Image) drawer->UNLOADIMAGE(face);
  TTesImage::UNLOAD(drawer);
}

}  // namespace sp
