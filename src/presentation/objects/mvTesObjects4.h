// The tree of show objects. TTesObject is the base of every object of a slide: it owns its
// children, turns its animated values into a coordinate frame (a basis) on the slide, decides
// visibility and hidden sides, draws the tree in a fixed order through the drawing interface,
// answers hit tests and estimates how large the object gets on screen. TTesSlide is the root of a
// tree: it reads the slide's times and background, builds its objects through the factory hook
// OBJFUNC, draws its background and then its objects, answers the mouse and runs the visible-size
// pass. TColorGradeWrapper holds the colour-grade lookup of one key frame.
//
// Threads: a tree is built (CREATE, LOADNEW, LOADPARAMS) on the slide loader's thread and
// afterwards timed, placed, drawn and hit-tested only by the engine thread; handing the slide over
// is the synchronisation point, so nothing here takes a lock. The hooks are set during unit
// start-up only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "imaging/generators/BORDERGENERATOR.h"
#include "imaging/pixels/mvColorTypes.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "presentation/objects/mvTesObjectProps.h"

namespace sp {

class TSysBitmap;
class TTesSlideHost;
class TTesObject;
class TTesSlide;
class TImage;
class TIniSection;
class TObjectFilter;
class TColorGradeTexture;
class TTesEffect;
class TTransitionFilter;

// 3 × 3 singles, row-major: entry [r][c]. The rows of an object's matrix are its X, Y and Z axes
// expressed on the slide.
using TCoordMatrix = std::array<std::array<float, 3>, 3>;

// A × B: entry (r, c) is the sum over k of A(r, k) B(k, c).
TCoordMatrix MULTIPLYMATRICES(const TCoordMatrix& a, const TCoordMatrix& b);
// The row vector v times m.
T3DVector VECTORXMATRIX(T3DVector v, const TCoordMatrix& m);
// min(a.w / b.w, a.h / b.h): the zoom that fits b into a; 0 when b has a side of 0.
double GETFITINZOOMF(TFloatSize a, TFloatSize b);
double GETFITINZOOM(TSize a, TSize b);
// Stores b into a; true when they differed by more than 1e-6.
bool SETFLOATCHECK(float& a, float b);
// The value as a single; finite values beyond the single's range become its largest ones.
float CLAMPTOSINGLE(double value);

// FitMode: how an object's own size relates to its parent's.
enum : uint8_t { fmNone = 0, fmPlaceInto = 1, fmCover = 2 };
// PosMode and CenterMode: the unit of position and centre.
enum : uint8_t { pmAbsolute = 0, pmPercent = 1 };

// tan(30°): the depth factor of a slide whose camera has no depth.
inline constexpr float DEPTHCOEFF = 0.57735026918962576f;

// May veto a hit on the candidate object.
using TExtHitTestFunc = std::function<bool(TTesObject* candidate)>;

// The show-object factory: the object of that type made on the props as a child of parent (it
// joins the parent's Items), or nil when the type is not one of the kinds this link makes. Each
// unit that adds kinds keeps the previous value and hands it every type it does not make.
using TObjFunc = TTesObject* (*)(TTesObjectType type, TTesObject* parent, TTesObjectProps* props);
extern constinit THook<TObjFunc> OBJFUNC;

// The main picture of a tree: the object, its file name and (when loaded) its pixel size; nil
// when there is none. Chained like OBJFUNC (the video unit first, then FINDMAINIMAGE).
using TFindMainObjectFunc = TTesObject* (*)(TTesObject* object, std::u16string& fileName,
                                            TSize& size);
extern constinit THook<TFindMainObjectFunc> FINDMAINOBJECT;

// The custom transition's share of a slide, which belongs to the engine. CUSTOMEFFECTFILTER makes
// the draw filter of a slide whose incoming transition is the custom kind, for the drawer's
// viewport, with its effect slide prepared for the drawer (the slide owns it until the drawer
// takes it at the transition's first frame);
// ISCUSTOMEFFECTSLIDE tells whether a slide is being drawn as the picture of a custom transition.
// Both are empty until the engine starts.
using TCustomEffectFilterFunc = TTransitionFilter* (*)(TTesSlide* slide, TTesEffect* effect,
                                                       TDeviceDrawer* drawer, double length);
extern constinit THook<TCustomEffectFilterFunc> CUSTOMEFFECTFILTER;
using TIsCustomEffectSlideFunc = bool (*)(TTesSlide* slide);
extern constinit THook<TIsCustomEffectSlideFunc> ISCUSTOMEFFECTSLIDE;

// The last link of the factory: Frame, Box and Splitter make a box, Image and AniImage an image,
// Text a text and Button a button; every other type nil.
TTesObject* CREATETESOBJECTS(TTesObjectType type, TTesObject* parent, TTesObjectProps* props);
// An object of class exactly TTesImage with "ImageIndex" set, else the first main object among
// the children in order (asked through FINDMAINOBJECT); nil when none. size is left alone unless
// the picture is loaded.
TTesObject* FINDMAINIMAGE(TTesObject* object, std::u16string& fileName, TSize& size);

// The holder of one key frame's colour-grade lookup: the texture (owned, made for the drawer's
// screen by the rendering layer) and the filter chain it was built from (a reference held). The
// texture is fed again only when the chain, its revision or the kind changed.
class TColorGradeWrapper : public TRefObject {
 public:
  explicit TColorGradeWrapper(TObjectFilter* filter);

  // The same chain with another revision, or another chain: marks the texture for feeding.
  void SETFILTER(TObjectFilter* filter);
  // Makes the texture when there is none or its kind (volume for filter type 3) differs, then,
  // when marked, gives it the profile table (may be nil) and the chain.
  void SETTYPE(TDeviceDrawer* screen, int32_t filterType, TSysBitmap* profile);

  TColorGradeTexture* Texture = nullptr;
  TObjectFilter* Filter = nullptr;
  std::u16string Revision;
  bool Dirty = true;
  // The kind, the drawer and the profile table the texture was last fed for.
  int32_t Kind = 0;
  TDeviceDrawer* Screen = nullptr;
  TSysBitmap* Profile = nullptr;

 protected:
  void DISPOSE() override;
};

// The link between a drawable node and its props: reads the props' current animated values.
class TTesParams : public TDrawItem {
 public:
  // Holds a reference to the props and sets their back-link; props that already carry an object
  // are a contract violation (asserted), and the new object takes the link over.
  explicit TTesParams(TTesObjectProps* props);

  TTesObjectProps* GetProps() const { return Props; }

  // The current values after key-frame interpolation (Values of the props).
  float GETOPACITYVALUE() const { return Value(afOpacity); }
  // Percent of the parent's half size, or parent units (PosMode).
  TFloatPoint GETPOSITION() const { return {Value(afPosX), Value(afPosY)}; }
  // Percent of the parent's half height.
  float GETZPOSITION() const { return Value(afPosZ); }
  float GETSCALEX() const { return Value(afScaleX); }
  float GETSCALEY() const { return Value(afScaleY); }
  // Degrees about Z, X and Y.
  float GETANGLE() const { return Value(afAngle); }
  float GETANGLEX() const { return Value(afAngleX); }
  float GETANGLEY() const { return Value(afAngleY); }
  // -100 (left or top edge) .. 0 (middle) .. 100 (right or bottom edge).
  TFloatPoint GETCENTERPOS() const { return {Value(afCenterX), Value(afCenterY)}; }
  // A fraction of the slide width.
  float GETBLURVALUE() const { return Value(afBlur); }
  float GETFRAMEZOOM() const { return Value(afFrameS); }
  float GETFRAMEOFSX() const { return Value(afFrameX); }
  float GETFRAMEOFSY() const { return Value(afFrameY); }

  // Percent.
  virtual float GETOPACITY() { return GETOPACITYVALUE(); }
  virtual void UPDATECOORD(bool recurse) = 0;
  // The show time of a key-frame origin.
  virtual double GETTIMES(TKeyFrameOrigin origin) = 0;

 protected:
  // Clears the props' back-link and releases them.
  void DISPOSE() override;

  float Value(int32_t field) const { return Props ? Props->Values[field] : 0.0f; }

  TTesObjectProps* Props = nullptr;
};

class TTesObject : public TTesParams {
 public:
  // Joins the parent's Items (which then holds the reference from new) and sets the defaults of
  // every kind. Make objects with CREATE, which then runs the kind's INITPARAMS.
  TTesObject(TTesObject* parent, TTesObjectProps* props);

  // new T(args...), then the kind's own defaults.
  template <class T, class... Args>
  static T* CREATE(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->INITPARAMS();
    return object;
  }

  // ---- Tree
  TTesObject* Parent = nullptr;
  // Children in drawing order; the list holds one reference to each.
  std::vector<TTesObject*> Items;
  // One slot per key frame (nil until used); references.
  std::vector<TColorGradeWrapper*> ColorGrades;

  // ---- Settings read from the project text
  uint8_t FitMode = fmPlaceInto;
  uint8_t PosMode = pmPercent;
  uint8_t CenterMode = pmPercent;
  bool TranspForClick = false;
  bool TreeNode = true;
  std::u16string Action;
  bool HideFront = false;
  bool HideBack = false;
  bool ChildInvis = false;

  // ---- Drop shadow
  bool ShadowEnable = false;
  float ShadowSize = 16;
  TFColor ShadowColor{};
  // ShadowColor in the show's colour profile.
  TFColor ShadowProfiledColor{};
  float ShadowOpacity = 59;
  float ShadowDistance = 1.5f;
  double ShadowAngle = 45;
  int32_t ShadowSpreadIndex = 0;
  bool Shadow3D = false;

  // ---- Geometry, recomputed by UPDATECOORD
  // Own width and height in own units, set by the kind.
  TFloatSize OrigSize{};
  double SinX = 0, CosX = 1, SinY = 0, CosY = 1, SinZ = 0, CosZ = 1;
  double ScaleX = 0;
  double ScaleY = 0;
  TCoordMatrix Matrix{};
  T3DBasis Basis{};
  bool BasisValid = false;
  // The top-left corner of the object's rectangle in basis coordinates.
  TFloatPoint CenterShift{};

  // ---- State
  // The show time lies in the object's visible interval.
  bool Visible = false;
  // A hidden side of the object itself (with ChildInvis) or of an ancestor.
  bool Hidden = false;
  bool Pressed = false;
  // Values seen at the last draw.
  float LastOpacity = 0;
  float LastBlur = 0;
  TFloatRect LastFrameRect{};
  double LastColorBlend = 0;

  // ---- Screen-size estimation over the slide's key frames
  double KX = 0;
  double KY = 0;
  double MinZ = 1000000.0;
  TFloatSize VisibleSize{};

  // ---- Picture frame (Image, AniImage and Video only)
  // As declared; the kind reads it.
  TBorderParams Border{};
  // As drawn: Border with the animated zoom and offset.
  TBorderParams FrameBorder{};
  float FrameZoom = 100;
  TFloatPoint FrameOffset{};
  bool FrameActive = false;
  TFloatRect FrameRect{};
  TFloatSize FrameSize{};

  // ---- Drawable item
  bool GETMODIFIED() override;
  float GETBLUR() override;
  void PERFORMENDDRAW(TDeviceDrawer* drawer) override;
  // The kind's INTERNALDRAW when visible, shown and not hidden (its exceptions dropped), the
  // modified flags cleared, then every child through the drawer, later ones over earlier ones.
  void DRAWTO(TDeviceDrawer* drawer) override;

  // ---- Values and coordinates
  // The slide's opacity times the opacity value / 100.
  float GETOPACITY() override;
  void UPDATECOORD(bool recurse) override;
  double GETTIMES(TKeyFrameOrigin origin) override;
  virtual TFloatSize GETPARENTSIZE();
  virtual T3DBasis GETPARENTCOORD();
  // Whether the screen point falls on the object's rectangle, and where in basis coordinates.
  // An invalid basis is never hit (unless the host's selection query selects the object);
  // visibility is not looked at. Nothing is hit without a host, which has the camera.
  virtual bool SELFHITTEST(TFloatPoint screen, float& x, float& y);
  // The kind draws itself here.
  virtual void INTERNALDRAW(TDeviceDrawer* drawer);
  // The colour-profile volume of the object's picture; nil in the base.
  virtual TSysBitmap* GETEMBEDDEDPROFILE();
  // Makes or re-adds the object of every child props, in order (see the source).
  virtual void LOADSUBOBJECTS();
  virtual void READPARAMS(TTesObjectProps* props, bool reload);
  // READPARAMS, then LOADSUBOBJECTS.
  virtual void LOADPARAMS(TTesObjectProps* props, bool reload);
  // t is show time in milliseconds: the props animate at t minus the slide's start.
  virtual void INTERNALSETTIME(double t, bool recurse);
  // The kind's own defaults, run once by CREATE after construction.
  virtual void INITPARAMS();
  // The size of the object's picture; (0, 0) in the base.
  virtual TSize GETORIGSIZE();
  virtual void SETPRESSED(bool pressed);
  virtual TTesSlideHost* GETHOST();
  // The root of the tree; asserted to be a slide (nil otherwise).
  virtual TTesSlide* GETSLIDE();
  // The host's selection query; false without one (the player installs none).
  virtual bool ISSELECTED();
  // The same call on every child when the drawer is initialised.
  virtual void PRELOAD(TDeviceDrawer* drawer);
  virtual void PRELOADEX(TDeviceDrawer* drawer, double t);
  virtual void UNLOAD(TDeviceDrawer* drawer);
  // The deepest, latest object under the point that the filter accepts (children from the last
  // to the first, then the object itself); local is the hit point in its basis.
  virtual TTesObject* HITTESTEX(float x, float y, TFloatPoint& local,
                                const TExtHitTestFunc& filter);
  // Without deep only the object itself.
  virtual TTesObject* HITTEST(float x, float y, TFloatPoint& local, bool deep);
  // INTERNALSETTIME, then UPDATECOORD.
  virtual void SETTIME(double t, bool recurse);
  // The values of this draw become the last ones; the flags and the key-frame list's change
  // mark are cleared.
  virtual void RESETMODIFIEDFLAGS(bool recurse);

  // ---- Tree access
  void ADDITEM(TTesObject* child);
  // Leaves the child's reference to the caller.
  void REMOVEITEM(TTesObject* child);
  int32_t GETCOUNT() const { return static_cast<int32_t>(Items.size()); }
  TTesObject* GETITEM(int32_t index) const;
  // The position in the parent's Items; -1 without a parent.
  int32_t GETINDEX() const;

  std::u16string GETGUID() const;
  void SETSIZE(TFloatSize size) { OrigSize = size; }
  // Show times of the visible interval.
  double GETVISTIMEBEGIN();
  double GETVISTIMEEND();

  // Setters that mark ParamsModified when the value changes.
  void SETSHADOWENABLE(bool value);
  void SETSHADOWDISTANCE(float value);
  void SETSHADOWANGLE(double value);

  // The corners of the object's rectangle on the slide: top-left, top-right, bottom-right,
  // bottom-left, each pushed out by margin along the unit X and Y axes. Needs room for four.
  void GETAROUNDBOX3D(std::span<T3DPoint> corners, float margin);
  // The same corners projected onto the screen through the camera.
  void GETAROUNDBOXFLAT(std::span<TFloatPoint> points, float margin);
  // Adds every key-frame time (slide-local) of the subtree that the list does not hold yet.
  void RECGETTIMES(std::vector<double>& times);
  void RECRESETKXKYMINZ();
  // Records the on-screen extent of the current pose over the subtree.
  void RECUPDVISSIZE();
  // Turns the recorded extents into VisibleSize over the subtree.
  void RECIMPLEMENTVISSIZE(bool apply, bool force);
  // Whether the side turned to the camera is shown (HideFront, HideBack).
  bool ISVISIBLESIDE();
  // The colour filters between the current key frames blend differently from the last draw.
  bool MODIFIEDDUETOCOLOR();
  // The grading of the current pose: the key frames' holders (made on first use) set up for the
  // drawer's screen, the blend between them and the kind of lookup.
  TColorGradeParams GETCOLORGRADE(TDeviceDrawer* drawer);

 protected:
  // Frees the colour grades and the children (detached first), leaves the parent.
  void DISPOSE() override;
  // Called by RECIMPLEMENTVISSIZE when an applied VisibleSize changed: the text kind renders
  // itself again at the new size.
  virtual void VISIBLESIZECHANGED();
  // Called by UPDATECOORD once the basis is placed: kinds with a picture choose the mip level to
  // draw from VisibleSize here.
  virtual void CHOOSEMIPLEVEL();

 private:
  bool CameraPoint(T3DPoint& camera);
  double FitZoom(TFloatSize parent);
  void UpdateFrame();
  // Contract violations are reported once per object, not on every frame.
  void ReportOnce(uint8_t bit, const char* message);
  uint8_t Reported = 0;
};

// A slide's background layer as read from the project text.
struct TBackgroundParams {
  // 0 solid colour 1; 1 and 2 gradients between colour 1 and colour 2; 3 picture.
  uint8_t FillMode = 0;
  std::u16string FileName;
  // Percent of the slide.
  float Size = 100;
  TFColor Color1 = CL_BLACK;
  TFColor Color2 = CL_BLACK;
  // The colours in the show's colour profile.
  TFColor ProfiledColor1 = CL_BLACK;
  TFColor ProfiledColor2 = CL_BLACK;
};

// What the mouse did; the same type as the forms' mouse action, so that both headers can meet in
// one unit.
using TMouseAction = uint8_t;
enum : uint8_t { maMove = 0, maDown = 1, maUp = 2, maDoubleClick = 3 };
// The shift-state flag of a held mouse button.
inline constexpr uint32_t SS_MOUSEBUTTON = 16;

// A background picture cached for its slide, resized for its tile.
struct TSlideBackground {
  std::u16string Identifier;
  // Owned.
  TImage* Image = nullptr;
  // Slide units.
  TFloatSize Tile{};
  // The picture's own size, which the drawer places it by.
  TSize Pixels{};
  // Every pixel's alpha is 255: drawn at full opacity it hides whatever lies below it.
  bool Opaque = false;
};

// The root of a slide's tree: owns the root props, the slide's times, background and transition.
class TTesSlide : public TTesObject {
 public:
  // The host must be given (asserted); the slide makes its own root props.
  TTesSlide(TTesSlideHost* host, int32_t repetition, TObject* creator);

  // Not owned.
  TTesSlideHost* Host = nullptr;
  // The show pass the slide belongs to.
  int32_t Repetition = 0;
  // Not owned.
  TObject* Creator = nullptr;
  int32_t SlideIndex = 0;
  // Show milliseconds.
  double SlideStart = 0;
  double SlideEnd = 0;
  double EffectInLength = 0;
  double EffectOutLength = 0;
  // Show time minus SlideStart, as last set.
  double LocalTime = 0;
  double LastTime = -1;
  // Where the slide's basis origin lies (depth 0); set by the slide producer.
  TFloatPoint OriginPoint{};
  // Multiplies the Z component of every object's axes.
  float DepthFactor = DEPTHCOEFF;

  // Copies of the sections loaded from when LOADNEW was asked to copy them (owned), else nil.
  TIniList* MainCopy = nullptr;
  TIniSection* SlideCopy = nullptr;
  TIniList* TimesCopy = nullptr;
  // The name of the slide's section.
  std::u16string SectionName;
  TBackgroundParams Background;
  // The layer was read (LOADFONEPARAMSNEW); a slide made without it draws only its objects.
  bool HasBackground = false;
  // The opacity byte of the background layer.
  uint8_t BackgroundOpacity = 255;
  std::vector<TSlideBackground> BgPictures;
  // The drawer the slide was last preloaded for (not owned); nil when unloaded.
  TDeviceDrawer* PreloadedFor = nullptr;
  // Slide-local times of every key frame of the tree, for the visible-size pass.
  std::vector<double> KeyTimes;
  bool VisSizeDone = false;
  // The incoming transition (owned) and, for the custom kind, its draw filter (owned).
  TTesEffect* Effect = nullptr;
  TTransitionFilter* EffectFilter = nullptr;
  // Set by the engine: draw the objects without the background.
  bool ObjectsOnly = false;
  // A time must be applied even when it equals the last one (after loading).
  bool UpdatePending = true;

  // The slide's own root props.
  TTesObjectProps* GETROOTPROPS() const { return Props; }

  // Reads the times (unless timesSet), the background and the objects of the slide's section.
  // With copy the slide keeps copies of the three sections and reads those.
  void LOADNEW(TIniList* mainSection, TIniSection* slideSection, TIniList* timesSection, bool copy,
               int32_t index, double effectIn, double effectOut, bool timesSet);
  // The main background layer: the slide's own keys when its "bstyle" is not 0, else those of
  // "Main" with the prefix "opt_".
  void LOADFONEPARAMSNEW(TIniList* mainSection, TIniList* slideSection);
  // Attaches the incoming transition; the slide owns it.
  void SETEFFECT(TTesEffect* effect);

  // SlideBegin the start, PrevEffectEnd start + incoming, NextEffectBegin the end, SlideEnd
  // end + outgoing.
  double GETTIMES(TKeyFrameOrigin origin) override;
  // Percent; 100 for a slide.
  virtual float SLIDEOPACITY();
  // The slide's own size.
  TFloatSize GETPARENTSIZE() override;
  // Unit axes at the origin point.
  T3DBasis GETPARENTCOORD() override;
  TTesSlideHost* GETHOST() override;
  TTesSlide* GETSLIDE() override;
  // The slide itself is never hit.
  bool SELFHITTEST(TFloatPoint screen, float& x, float& y) override;
  void INTERNALSETTIME(double t, bool recurse) override;
  // Skips a time equal to the last one when nothing is pending or modified.
  void SETTIME(double t, bool recurse) override;
  // The depth factor from the host's camera, the visible-size pass once, then the tree.
  void UPDATECOORD(bool recurse) override;
  // Once per drawer: coordinates, the background picture, the tree; failures are swallowed.
  void PRELOAD(TDeviceDrawer* drawer) override;
  void UNLOAD(TDeviceDrawer* drawer) override;
  // The custom transition's filter made at preload, handed over to the caller; nil when none.
  TTransitionFilter* TAKEEFFECTFILTER() { return std::exchange(EffectFilter, nullptr); }
  // The background (unless objects only), then the objects; under a custom transition the
  // objects before the first splitter are left out.
  void DRAWTO(TDeviceDrawer* drawer) override;
  // Hands the mouse to the object under (x, y) (objects with TranspForClick let it through);
  // action receives what a click hands out. Buttons and texts with an action show their hover
  // and pressed looks; every other one is back to normal first. Answers the object hit, or nil.
  TTesObject* MOUSEPROC(uint32_t shift, float x, float y, int32_t button, TMouseAction mouse,
                        TTesActionInfo& action, bool enabled);
  // Records every object's largest on-screen size over the slide's key frames.
  void CALCVISSIZE();
  // Sets the tree to each slide-local time in turn and calls atPose there, with the visible-size
  // pass marked (no picture is made meanwhile), then back to the current time.
  void WALKPOSES(const std::vector<double>& times, const std::function<void()>& atPose);
  // The background picture of the layer, cached in BgPictures; nil without a file accessor.
  TSlideBackground* NEEDTEXTURE(const TBackgroundParams& layer);
  // The visible-size pass is running: pictures made now would be made at the wrong size.
  bool INVISSIZEPASS() const { return InVisSizePass; }

 protected:
  void DISPOSE() override;

 private:
  void ReadTimes(TIniList* timesSection, int32_t index);
  void DrawBackground(TDeviceDrawer* drawer);
  void DrawPicture(TDeviceDrawer* drawer, T3DPoint topLeft, T3DVector u, T3DVector v);
  bool InVisSizePass = false;
};

namespace mvTesObjects4 {
void InitUnit();
void DoneUnit();
}  // namespace mvTesObjects4

}  // namespace sp
